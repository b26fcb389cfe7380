#pragma once

namespace pairs {

// Depth of a viewing pyramid's base along the optical axis: the prior's
// target distance when positive; else the height above ground (the prior's
// when finite and positive, otherwise the fly height when finite) divided by
// the axis's downward cosine, when both are positive; else 100000.
double frustumBaseDepth(double priorHeightAboveGround, double priorTargetDistance, double downwardCosine,
                        double flyHeight);

} // namespace pairs
