#include "io/formats/GeometryLayers.h"

int findOrAddLayer(const HolmvarenGeometryData::Layer &layer, HolmvarenGeometryData *data)
{
    for (auto it = data->layers.cbegin(); it != data->layers.cend(); ++it) {
        if (it.value().name == layer.name)
            return it.key();
    }
    return data->addLayer(layer, false);
}
