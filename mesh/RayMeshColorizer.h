#pragma once

#include "mesh/MeshColorizer.h"

#include <memory>
#include <vector>

class RayInputSource;

// Colours a mesh fused from laser scans from the colours of its rays: each
// ray credits its point's colour to the first front-facing triangle it meets
// within hitToleranceFactor x point size of the measured point, and every
// triangle hands its colour sums to its corners, weighted by their angles.
// The sources are not owned and must outlive the colorizer's calls.
class RayMeshColorizer : public MeshColorizer
{
public:
    explicit RayMeshColorizer(HolmvarenMesh *mesh);
    ~RayMeshColorizer() override;

    // A null source is allowed and skipped.
    void addRaySource(RayInputSource *source);
    void clearRaySources();
    // Half the width of the accepted window around the measured point, in point sizes (50).
    void setHitToleranceFactor(float factor);
    float hitToleranceFactor() const;

protected:
    // With a proxy: a stepper of one unit per source entry, stepped by every
    // source that has rays. The accumulators change only once every ray ran.
    void accumulateImpl(std::vector<MeshVertexColorAccumulator> &accumulators,
                        Approximator::Proxy *proxy) const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
