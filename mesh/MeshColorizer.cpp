#include "mesh/MeshColorizer.h"

#include "mesh/MeshColorUtils.h"
#include "model/HolmvarenMesh.h"

#include <stdexcept>

namespace {

void requireMesh(const HolmvarenMesh *mesh)
{
    if (!mesh)
        throw std::runtime_error("MeshColorizer error - missing mesh");
}

} // namespace

MeshColorizer::MeshColorizer(HolmvarenMesh *mesh) : mMesh(mesh) {}

void MeshColorizer::accumulate(std::vector<MeshVertexColorAccumulator> &accumulators,
                               Approximator::Proxy *proxy) const
{
    requireMesh(mMesh);
    const std::size_t n = mMesh->size();
    if (accumulators.empty())
        accumulators.resize(n);
    else if (accumulators.size() != n)
        throw std::invalid_argument("MeshColorizer::accumulate: accumulator size does not match the mesh");
    accumulateImpl(accumulators, proxy);
}

void MeshColorizer::run(Approximator::Proxy *proxy)
{
    requireMesh(mMesh);
    std::vector<MeshVertexColorAccumulator> accumulators(mMesh->size());
    accumulate(accumulators, proxy);
    if (mInterpolationEnabled)
        MeshColorUtils::interpolateUncoloredVertices(*mMesh, accumulators, mInterpolationMaxIterations,
                                                     mInterpolationTolerance);
    MeshColorUtils::finalizeColors(*mMesh, accumulators, mBlankColor);
}
