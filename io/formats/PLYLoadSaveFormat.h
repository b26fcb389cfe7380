#pragma once

#include "model/LoadSaveFormat.h"

#include <memory>

#include <QString>

class HolmvarenMesh;
class HolmvarenPointCloud;

// PLY files of point clouds and meshes, through the own ply layer. Saves
// write world coordinates (doubles) or local ones (floats) in the handler's
// units; loads make the first vertex the origin.
template <typename T> class PLYLoadSaveFormat : public LoadSaveFormat<T>
{
public:
    // Add the origin and write doubles; false: local floats.
    bool worldCoordinates = true;
    // Binary little-endian; false: text.
    bool binary = false;
    bool colors = true;
    // Normal, confidence and value, when the object has normals.
    bool normals = true;

    LoadSaveResult save(LoadSaveOptions &options, const T &object) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<T> &object) const override;
};

extern template class PLYLoadSaveFormat<HolmvarenPointCloud>;
extern template class PLYLoadSaveFormat<HolmvarenMesh>;

// Writes mesh as the text PLY "<base>-<name>.ply" beside options.fileName
// (base: the file name up to its first dot) through options' handler and
// progress; ok becomes false when the save failed. Returns the file name
// without folder.
QString saveVolumeMeshPly(const LoadSaveOptions &options, bool &ok, const std::shared_ptr<HolmvarenMesh> &mesh,
                          const char *name, Approximator::Proxy *progress);
