#include "nurvo/cuda/GpuModelParameters.h"

#include <cmath>

namespace nurvo::cuda {

ModelParameters gpuModelParameters(const NURVOOptions &o)
{
    const float n = o.colorSimilaritySigma;
    const float t = o.minTriangulationAngle;
    ModelParameters k{};
    k.colorDispersionNormalization = 1.f / (2.f * o.colorDispersion * o.colorDispersion);
    k.spatialDispersionNormalization = 1.f / (2.f * o.spatialDispersion * o.spatialDispersion);
    k.colorSimilarityNormalization = 1.f / (2.f * n * n);
    k.visibilityProbabilityNormalization =
        static_cast<float>(1.0 / (1.2533141373155001 * double(n) * double(std::erf(1.4142135f / n))));
    k.incidentPriorNormalization = 1.f / (2.f * o.incidentPriorSigma * o.incidentPriorSigma);
    k.triangulationPriorNormalization = 1.f / (t * t);
    k.minTriangulationPrior = t;
    return k;
}

} // namespace nurvo::cuda
