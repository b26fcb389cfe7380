#pragma once

#include "mesh/MeshVertexColorAccumulator.h"

#include <cstdint>
#include <vector>

class HolmvarenMesh;

namespace Approximator {
class Proxy;
}

// A source of mesh vertex colours. Subclasses add weighted contributions per
// vertex (accumulateImpl); run colours the mesh completely: accumulate, fill
// vertices that received nothing from their neighbours, write the colours.
// The mesh is not owned and must outlive every call.
class MeshColorizer
{
public:
    virtual ~MeshColorizer() = default;

    HolmvarenMesh *mesh() const { return mMesh; }
    void setMesh(HolmvarenMesh *mesh) { mMesh = mesh; }
    unsigned long interpolationMaxIterations() const { return mInterpolationMaxIterations; }
    void setInterpolationMaxIterations(unsigned long value) { mInterpolationMaxIterations = value; }
    float interpolationTolerance() const { return mInterpolationTolerance; }
    void setInterpolationTolerance(float value) { mInterpolationTolerance = value; }
    bool interpolationEnabled() const { return mInterpolationEnabled; }
    void setInterpolationEnabled(bool value) { mInterpolationEnabled = value; }
    // 0xAARRGGBB of vertices left without colour; alpha is ignored.
    std::uint32_t blankColor() const { return mBlankColor; }
    void setBlankColor(std::uint32_t value) { mBlankColor = value; }

    // Adds this source's contributions: an empty vector is first sized to the
    // vertex count; another size than that throws std::invalid_argument and
    // runs nothing. A null proxy: no progress, no pause or stop.
    void accumulate(std::vector<MeshVertexColorAccumulator> &accumulators, Approximator::Proxy *proxy) const;
    // Colours the mesh; an exception before the write leaves its colours as they were.
    void run(Approximator::Proxy *proxy);

protected:
    explicit MeshColorizer(HolmvarenMesh *mesh);

    // Adds contributions to accumulators, whose size is the vertex count.
    virtual void accumulateImpl(std::vector<MeshVertexColorAccumulator> &accumulators,
                                Approximator::Proxy *proxy) const = 0;

private:
    HolmvarenMesh *mMesh;
    unsigned long mInterpolationMaxIterations = 500;
    float mInterpolationTolerance = 0.1f;
    bool mInterpolationEnabled = true;
    std::uint32_t mBlankColor = 0xFF000000u;
};
