// oneTBB before Qt: TBB declares members named emit.
#include "mesh/MeshTexturizerPrivate.h"

#include "mesh/FacePatches.h"

#include "core/Approximator.h"
#include "model/HolmvarenMesh.h"

#include <iostream>

namespace {

void stepOnce(Approximator::Proxy *progress)
{
    if (!progress)
        return;
    auto stepper = progress->cast<Approximator::Stepper>(1);
    stepper->step(1);
    stepper->checkPoint();
}

} // namespace

std::vector<UndirectedEdge<unsigned int>>
MeshTexturizer::Private::calculateAdjecentFaces(Approximator::Proxy *progress) const
{
    std::cout << "Calculating adjecent faces" << std::endl;
    std::vector<UndirectedEdge<unsigned int>> pairs = adjacentFacePairs(mesh->triangles());
    stepOnce(progress);
    return pairs;
}

std::vector<Patch> MeshTexturizer::Private::getPatches(const std::vector<UndirectedEdge<unsigned int>> &adjacency,
                                                       const std::vector<std::uint16_t> &labels,
                                                       Approximator::Proxy *progress) const
{
    std::vector<Patch> patches = facePatches(mesh->triangles(), adjacency, labels);
    stepOnce(progress);
    return patches;
}
