#pragma once

#include "products/orthophoto/TrueOrthophotoCalculation.h"

#include <cstdint>
#include <utility>
#include <vector>

class HolmvarenMesh;

// The true orthophoto of a mesh (a DSM mesh included) with its vertex
// colours and texture pages: the texture where it is opaque, the vertex
// colour where it is transparent, mixed in squared intensities between.
// Tiles are drawn with multisampling; uncovered pixels stay (0, 0, 0, 0).
class MeshTrueOrthophotoCalculation : public TrueOrthophotoCalculation
{
public:
    // A range of vertices in the buffer: first vertex and count.
    using DrawRange = std::pair<std::int64_t, std::int64_t>;

    explicit MeshTrueOrthophotoCalculation(const HolmvarenMesh *mesh);

    std::shared_ptr<HolmvarenDOF> run(Approximator::Proxy *proxy) override;

    // Uploads three vertices per drawn triangle (per texture page, the
    // page's triangles; triangles in no page are left out) and sets the
    // attributes; one range per page, or one for an untextured mesh.
    std::vector<DrawRange> uploadVertices();

private:
    const HolmvarenMesh *mMesh;
};
