#include "model/VolumeRecord.h"

#include "io/base/ValueCodecs.h"
#include "model/HolmvarenVolume.h"
#include "model/MeshRecord.h"
#include "model/RenderedObjectRecord.h"

namespace HolmvarenAvro {

void encodeVolume(CachingEncoder &encoder, const HolmvarenVolume &volume)
{
    encodeRenderedObject(encoder, volume);
    encoder.encodeDouble(volume.fill);
    encoder.encodeDouble(volume.cut);
    encoder.encodeDouble(volume.area2D);
    encoder.encodeDouble(volume.area3D);
    encodeQPointFVector(encoder, volume.selectionPolygon);
    encoder.encodeBool(volume.selectionPolygonGenerated);
    encodeMesh(encoder, *volume.meshBefore);
    encodeMesh(encoder, *volume.meshAfter);
    encodeMesh(encoder, *volume.meshDiff);
}

void decodeVolume(CachingDecoder &decoder, HolmvarenVolume &volume)
{
    decodeRenderedObject(decoder, volume);
    volume.fill = decoder.decodeDouble();
    volume.cut = decoder.decodeDouble();
    volume.area2D = decoder.decodeDouble();
    volume.area3D = decoder.decodeDouble();
    decodeQPointFVector(decoder, volume.selectionPolygon);
    volume.selectionPolygonGenerated = decoder.decodeBool();
    decodeMesh(decoder, *volume.meshBefore);
    decodeMesh(decoder, *volume.meshAfter);
    decodeMesh(decoder, *volume.meshDiff);
    volume.updateBorders();
}

} // namespace HolmvarenAvro
