#include "io/scene/CameraModelChecks.h"

#include "camera/CameraModel.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeFisheye.h"
#include "camera/PinholeRadialK1.h"
#include "camera/PinholeRadialK3.h"
#include "camera/PosePrior.h"
#include "camera/Shutter.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Uncalibrated priors (no distortion terms) carry only a guessed focal length.
bool isUncalibrated(const Pinhole &prior)
{
    if (const auto *brown = dynamic_cast<const PinholeBrownT2 *>(&prior))
        if (brown->k1() == 0 && brown->k2() == 0 && brown->k3() == 0 && brown->t1() == 0 && brown->t2() == 0)
            return true;
    if (const auto *fisheye = dynamic_cast<const PinholeFisheye *>(&prior))
        if (fisheye->k1() == 0 && fisheye->k2() == 0 && fisheye->k3() == 0 && fisheye->k4() == 0)
            return true;
    if (const auto *k3 = dynamic_cast<const PinholeRadialK3 *>(&prior))
        if (k3->k1() == 0 && k3->k2() == 0 && k3->k3() == 0)
            return true;
    if (const auto *k1 = dynamic_cast<const PinholeRadialK1 *>(&prior))
        if (k1->k1() == 0)
            return true;
    return false;
}

// A closed axis-parallel box of positions.
struct Extent
{
    Eigen::Vector2d min = Eigen::Vector2d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector2d max = -Eigen::Vector2d::Constant(std::numeric_limits<double>::infinity());
    void add(const Eigen::Vector2d &p)
    {
        min = min.cwiseMin(p);
        max = max.cwiseMax(p);
    }
    bool overlaps(const Extent &o) const
    {
        return min.x() <= o.max.x() && o.min.x() <= max.x() && min.y() <= o.max.y() && o.min.y() <= max.y();
    }
};

} // namespace

bool isCameraModelOveradjusted(const Bundle &bundle)
{
    for (const auto &[id, priorRecord] : bundle.intrinsics_prior) {
        const auto adjusted = bundle.intrinsics.find(id);
        if (adjusted == bundle.intrinsics.end())
            continue;
        const auto *prior = dynamic_cast<const Pinhole *>(priorRecord.camera.get());
        const auto *camera = dynamic_cast<const Pinhole *>(adjusted->second.camera.get());
        if (!prior || !camera || isUncalibrated(*prior))
            continue;
        if (std::abs(prior->focalLength() - camera->focalLength()) / camera->focalLength() > 0.05)
            return true;
    }
    return false;
}

bool arePriorPositionsMisaligned(const std::map<Bundle::Id, Bundle::GroundControlPointPrior> &gcps,
                                 const std::map<Bundle::Id, PosePrior> &telemetry, bool local)
{
    if (local || gcps.empty() || telemetry.empty())
        return false;
    Extent g, t;
    for (const auto &entry : gcps)
        g.add(entry.second.position.head<2>());
    for (const auto &entry : telemetry)
        t.add(entry.second.position.head<2>());
    return !g.overlaps(t);
}

bool isPriorDataMisaligned(const Bundle &bundle)
{
    return arePriorPositionsMisaligned(bundle.ground_control_points_prior, bundle.poses_prior, bundle.local);
}

std::pair<double, double> reprojectionErrorStatistics(const Bundle &bundle)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double squares = 0.0, distances = 0.0;
    std::size_t n = 0;
    for (const auto &[id, landmark] : bundle.landmarks)
        for (const auto &[viewId, observation] : landmark.observations) {
            const Bundle::View &view = bundle.views.at(viewId);
            const Pose &pose = bundle.poses.at(view.id_pose);
            const CameraModel &camera = *bundle.intrinsics.at(view.id_intrinsic).camera;
            const double t = camera.shutter() ? camera.shutter()->timeAtPixel(observation.position, std::uint64_t(camera.width()),
                                                                           std::uint64_t(camera.height()))
                                              : 0.0;
            const Eigen::Vector2d projected = camera.project(pose.transformAt(landmark.position, t));
            const double squared = (observation.position - projected).squaredNorm();
            squares += squared;
            distances += std::sqrt(squared);
            ++n;
        }
    if (n == 0)
        return {nan, nan};
    return {std::sqrt(squares / double(n)), distances / double(n)};
}
