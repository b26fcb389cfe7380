#pragma once

#include "model/LoadSaveFormat.h"

#include <optional>
#include <set>

class HolmvarenGeometryData;
class HolmvarenMesh;
class HolmvarenVolume;

// LandXML 2.0 documents: a mesh as one TIN surface, a volume as its two
// surfaces and the cut/fill figures, CAD data as materials, survey points and
// plan features. Meshes and CAD data also load (into the object given).
template <typename T> class LandXMLLoadSaveFormat : public LoadSaveFormat<T>
{
public:
    // CAD data save only: the layers written; every layer when absent.
    std::optional<std::set<int>> layers;

    LoadSaveResult save(LoadSaveOptions &options, const T &data) const override;
    LoadSaveResult load(LoadSaveOptions &options, typename LoadSaveTarget<T>::type &data) const override;
};

extern template class LandXMLLoadSaveFormat<HolmvarenMesh>;
extern template class LandXMLLoadSaveFormat<HolmvarenVolume>;
extern template class LandXMLLoadSaveFormat<HolmvarenGeometryData>;
