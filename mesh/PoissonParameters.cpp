#include "mesh/PoissonParameters.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace poisson {

namespace {

[[noreturn]] void refuse(const cmdLineReadable &option)
{
    throw std::invalid_argument("Poisson option \"" + option.name +
                                "\" cannot be changed: the solver has its value built in");
}

template <typename T>
void requireValue(const cmdLineParameter<T> &option, const T &fixed)
{
    if (option.value != fixed)
        refuse(option);
}

void requireUnset(const cmdLineReadable &option)
{
    if (option.set)
        refuse(option);
}

} // namespace

PoissonReconsPrivate::PoissonReconsPrivate()
    : threads("threads", int(std::max(1u, std::thread::hardware_concurrency())))
{
}

void PoissonReconsPrivate::checkFixedOptions() const
{
    requireValue(width, 0.0f);
    requireValue(degree, 1);
    requireValue(bType, 3);
    requireValue(data, 32.0f);
    requireValue(samplesPerNode, 1.5f);
    requireValue(pointWeight, 2.0f);
    requireValue(iters, 8);
    requireValue(fullDepth, 5);
    requireValue(baseDepth, 0);
    requireValue(baseVCycles, 1);
    requireValue(cgAccuracy, 0.001f);
    requireValue(confidence, 0.0f);
    requireValue(confidenceBias, 0.0f);
    if (kernelDepth.set && kernelDepth.value != depth.value - 2)
        refuse(kernelDepth);
    requireUnset(exact);
    requireUnset(primalGrid);
    requireUnset(showResidual);
    requireUnset(polygonMesh);
    requireUnset(xForm);
    requireUnset(tree);
    requireUnset(grid);
}

} // namespace poisson
