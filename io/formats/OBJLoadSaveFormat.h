#pragma once

#include "model/LoadSaveFormat.h"

#include <memory>

class HolmvarenMesh;

// Wavefront OBJ meshes with optional vertex colours; textured meshes also
// write a material library and one image per atlas beside the file, and
// read them back.
template <typename T> class OBJLoadSaveFormat;

template <> class OBJLoadSaveFormat<HolmvarenMesh> : public LoadSaveFormat<HolmvarenMesh>
{
public:
    // Texture coordinates, the material file and the atlas images, when the mesh has textures.
    bool useTexture = true;
    bool colors = true;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenMesh &mesh) const override;
    // Polygons become triangle fans; relative (negative) indices count back
    // from the last vertex read; an index past the vertices read is a
    // "parse error".
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenMesh> &mesh) const override;
};
