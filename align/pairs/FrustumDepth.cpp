#include "align/pairs/FrustumDepth.h"

#include <cmath>
#include <limits>

namespace pairs {

double frustumBaseDepth(double priorHeightAboveGround, double priorTargetDistance, double downwardCosine,
                        double flyHeight)
{
    constexpr double farDepth = 100000.0;
    double height = 0.0;
    if (std::isfinite(priorHeightAboveGround) && priorHeightAboveGround > 0.0)
        height = priorHeightAboveGround;
    else if (std::isfinite(flyHeight))
        height = flyHeight;
    const double target =
        std::isfinite(priorTargetDistance) && priorTargetDistance > 0.0 ? priorTargetDistance : 0.0;

    if (target > 0.0)
        return target;
    if (downwardCosine > std::numeric_limits<double>::epsilon() && height > 0.0)
        return height / downwardCosine;
    return farDepth;
}

} // namespace pairs
