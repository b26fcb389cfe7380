#pragma once

#include "model/LoadSaveFormat.h"

#include <memory>

class HolmvarenMesh;

// Write-only mesh formats for printing and modelling software. Both write
// the mesh's local vertex positions as stored: no origin, no handler.

// STL, binary (little-endian, 50 bytes per triangle) or ASCII.
class STLLoadSaveFormat : public LoadSaveFormat<HolmvarenMesh>
{
public:
    bool binary = true;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenMesh &mesh) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenMesh> &mesh) const override;
};

// COLLADA 1.4.1 with one polylist, in metres with z up.
class DAELoadSaveFormat : public LoadSaveFormat<HolmvarenMesh>
{
public:
    bool colors = true;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenMesh &mesh) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenMesh> &mesh) const override;
};
