#include "tools/synthetic/Flight.h"

#include <proj.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace synthetic {

void setGeographic(SceneTruth &truth)
{
    std::unique_ptr<PJ_CONTEXT, decltype(&proj_context_destroy)> context(proj_context_create(),
                                                                         &proj_context_destroy);
    const std::string source = "EPSG:" + std::to_string(truth.epsg);
    std::unique_ptr<PJ, decltype(&proj_destroy)> raw(
        proj_create_crs_to_crs(context.get(), source.c_str(), "EPSG:4979", nullptr), &proj_destroy);
    if (!raw)
        throw std::runtime_error("PROJ cannot transform " + source + " to EPSG:4979");
    // Longitude first, whatever the CRS's axis order says.
    std::unique_ptr<PJ, decltype(&proj_destroy)> transform(
        proj_normalize_for_visualization(context.get(), raw.get()), &proj_destroy);
    if (!transform)
        throw std::runtime_error("PROJ cannot normalise the transformation from " + source);
    for (ViewTruth &view : truth.views) {
        const Eigen::Vector3d p = truth.origin + view.telemetry.position;
        const PJ_COORD out = proj_trans(transform.get(), PJ_FWD, proj_coord(p.x(), p.y(), p.z(), 0.0));
        if (proj_errno(transform.get()) != 0 || !std::isfinite(out.lpz.lam))
            throw std::runtime_error("PROJ failed on a camera position");
        view.telemetry.longitude = out.lpzt.lam;
        view.telemetry.latitude = out.lpzt.phi;
        view.telemetry.altitude = out.lpzt.z;
    }
}

} // namespace synthetic
