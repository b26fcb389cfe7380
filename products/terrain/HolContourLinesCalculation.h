#pragma once

#include "model/HolmvarenContourLines.h"
#include "model/HolmvarenMeshCloud.h"

struct ContourLinesSimplification;

namespace Approximator {
class Proxy;
}

// Contour lines of a triangle mesh (in practice a DSM): every triangle is cut
// by the horizontal planes at whole multiples of the equidistance, and the
// cuts of each level are chained into polylines. Holds settings only, so
// calculate may run again; the surface is shared with the project and only
// read during a run.
class HolContourLinesCalculation
{
public:
    HolContourLinesCalculation() = default;

    // Contour interval in world height units.
    double equidistance() const { return mEquidistance; }
    void setEquidistance(double equidistance) { mEquidistance = equidistance; }
    HolmvarenMeshCloud::Ptr surface() const { return mSurface; }
    void setSurface(const HolmvarenMeshCloud::Ptr &surface) { mSurface = surface; }

    // Returns new contour lines named after the equidistance, in the
    // surface's origin. Levels are joined in parallel (OpenMP), the result
    // does not depend on the thread count. Casts proxy into a Stepper of one
    // unit per level. Throws std::invalid_argument without a surface, for an
    // equidistance that is not finite and positive, and for a level index
    // beyond 32 bits, all before the joining; the translated "stopped" when
    // halted. Triangles with a corner height that is not finite are skipped.
    HolmvarenContourLines::Ptr calculate(Approximator::Proxy &proxy) const;

    // Returns a smoothed and thinned copy of source, named like source.
    // Casts proxy into a Main of two phases (smoothing, thinning); throws
    // the translated "stopped" when halted. Runs on the calling thread.
    static HolmvarenContourLines::Ptr simplify(const ContourLinesSimplification &settings,
                                               const HolmvarenContourLines &source, Approximator::Proxy &proxy);

private:
    double mEquidistance = 1.0;
    HolmvarenMeshCloud::Ptr mSurface;
};
