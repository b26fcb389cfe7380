#pragma once

#include "mesh/MeshColorizer.h"

#include <memory>

class HolmvarenImageSet;

// Colours mesh vertices from the aligned photographs of an image set: every
// enabled, oriented view adds, to each vertex it sees and that no part of the
// mesh hides from it, the colour of the vertex's nearest pixel weighted by the
// reciprocal of its distance from the principal point. Only JPEG photographs
// contribute. The image set is not owned.
class ViewMeshColorizer : public MeshColorizer
{
public:
    ViewMeshColorizer(HolmvarenMesh *mesh, HolmvarenImageSet *imageSet);
    ~ViewMeshColorizer() override;

    HolmvarenImageSet *imageSet() const;
    void setImageSet(HolmvarenImageSet *imageSet);

protected:
    // With a proxy: a stepper of one unit per view, stepped by each view that decodes.
    void accumulateImpl(std::vector<MeshVertexColorAccumulator> &accumulators,
                        Approximator::Proxy *proxy) const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
