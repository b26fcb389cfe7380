#include "nurvo/NURVOOptions.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

void require(bool ok, const char *field)
{
    if (!ok)
        throw std::invalid_argument(std::string("Invalid NURVO option: ") + field);
}

bool positive(float value)
{
    return std::isfinite(value) && value > 0.f;
}

} // namespace

NURVOOptions NURVOOptions::stageValues()
{
    NURVOOptions options;
    options.colorDispersion = 0.1f;
    options.filterMinColorSimilarity = 0.2f;
    return options;
}

void NURVOOptions::check() const
{
    require(std::isfinite(depthMin) && depthMin >= 0.f, "depthMin");
    require(std::isfinite(depthMax) && depthMax > depthMin, "depthMax");
    require(windowRadius >= 0 && windowRadius <= 64, "windowRadius");
    require(std::isfinite(perturbation) && perturbation >= 0.f, "perturbation");
    require(monteCarloSamples >= 0, "monteCarloSamples");
    require(std::isfinite(geometricConsistencyWeight), "geometricConsistencyWeight");
    require(std::isfinite(maxReprojectionError) && maxReprojectionError >= 0.f, "maxReprojectionError");
    require(positive(spatialDispersion), "spatialDispersion");
    require(positive(colorDispersion), "colorDispersion");
    require(positive(incidentPriorSigma), "incidentPriorSigma");
    require(positive(minTriangulationAngle), "minTriangulationAngle");
    require(positive(colorSimilaritySigma), "colorSimilaritySigma");
    require(std::isfinite(filterMinColorSimilarity), "filterMinColorSimilarity");
    require(std::isfinite(filterMinTriangulationAngle), "filterMinTriangulationAngle");
    require(std::isfinite(filterMaxReprojectionError), "filterMaxReprojectionError");
}
