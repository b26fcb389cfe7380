#pragma once

#include "mesh/PoissonInterfaces.h"
#include "mesh/PoissonParameters.h"

namespace poisson {

// The entry of screened Poisson reconstruction: a handle owning one
// parameter set. Runs of all handles are serialised, since the solver's
// thread settings and log level are process-wide.
class PoissonRecons
{
public:
    PoissonRecons() = default;
    PoissonRecons(const PoissonRecons &) = delete;
    PoissonRecons &operator=(const PoissonRecons &) = delete;

    // Store the value of "depth" or "bType" and mark it set.
    void setDepth(int depth);
    void setBoundaryType(int type);
    int depth() const { return mParameters.depth.value; }
    int boundaryType() const { return mParameters.bType.value; }

    PoissonReconsPrivate &parameters() { return mParameters; }
    const PoissonReconsPrivate &parameters() const { return mParameters; }

    // Reconstructs the surface of the oriented points and returns it in the
    // points' coordinates, each vertex carrying the interpolated normal and
    // colour and the density estimate as its value; the caller owns it.
    // Takes ownership of points (deleted once read, also when run throws).
    // Marks "out" and "density", copies "normals" and "colors" from the
    // source, lowers "baseDepth" to "fullDepth" and fills "pointWeight";
    // these changes stay. Throws std::invalid_argument for a null source
    // or a changed fixed option (naming it), std::runtime_error "No
    // oriented points to reconstruct" when no point has a finite position
    // and a finite non-zero normal.
    MeshInterface *run(PointCloudInterface *points);

private:
    PoissonReconsPrivate mParameters;
};

} // namespace poisson
