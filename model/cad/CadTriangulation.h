#pragma once

#include "model/HolmvarenMesh.h"

#include <set>

class HolmvarenGeometryData;

namespace Approximator {
class Proxy;
}

// What the TIN from CAD data is made of: a drawing (not owned) and the ids of its chosen layers.
class CadTriangulationParameters
{
public:
    CadTriangulationParameters() = default;

    void setDrawing(const HolmvarenGeometryData *drawing) { mDrawing = drawing; }
    const HolmvarenGeometryData *drawing() const { return mDrawing; }
    void setLayers(const std::set<int> &layers) { mLayers = layers; }
    const std::set<int> &layers() const { return mLayers; }

private:
    const HolmvarenGeometryData *mDrawing = nullptr;
    std::set<int> mLayers;
};

// Triangulates the points and line vertices of the chosen layers in plan,
// the line segments kept as constraints, into a new mesh named
// "TriangulatedMesh_<local date and time>" in the drawing's frame (the mesh's
// origin is the drawing's origin), coloured by element or layer. progress
// may be null. Throws tr_exception "too_few_points" when fewer than three
// distinct plan positions are collected (also for a missing drawing),
// "no_triangles" when they all lie on one line, and the progress stop when a
// stop is requested; no mesh is returned then. Points whose position is not
// finite (a NaN height too) are not used.
HolmvarenMesh::Ptr triangulateMeshFromCad(const CadTriangulationParameters &parameters,
                                          Approximator::Proxy *progress);
