#include "align/BundleStatistics.h"

#include "camera/Bundle.h"
#include "camera/CameraModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

BundleStatistics::Spread spreadOf(std::vector<double> values)
{
    BundleStatistics::Spread spread;
    spread.count = values.size();
    if (values.empty())
        return spread;
    double sum = 0.0;
    double squares = 0.0;
    for (const double v : values) {
        sum += v;
        squares += v * v;
        spread.max = std::max(spread.max, v);
    }
    const std::size_t n = values.size();
    spread.mean = sum / double(n);
    spread.rms = std::sqrt(squares / double(n));
    std::sort(values.begin(), values.end());
    spread.median = n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    return spread;
}

} // namespace

BundleStatistics computeBundleStatistics(const Bundle &bundle)
{
    BundleStatistics statistics;
    statistics.orientedViews = bundle.countOrientedViews();

    double pointErrorSum = 0.0;
    double squaredErrorSum = 0.0;
    for (const auto &[id, landmark] : bundle.landmarks) {
        double trackErrorSum = 0.0;
        std::size_t track = 0;
        for (const auto &[viewId, observation] : landmark.observations) {
            const auto view = bundle.views.find(viewId);
            if (view == bundle.views.end() || !bundle.isPoseAndIntrinsicDefined(view->second))
                continue;
            const CameraModel *camera = bundle.intrinsics.at(view->second.id_intrinsic).camera.get();
            if (!camera)
                continue;
            const Eigen::Vector2d pixel =
                camera->projectWorldPoint(bundle.poses.at(view->second.id_pose), landmark.position);
            const double error = (pixel - observation.position).norm();
            trackErrorSum += error;
            squaredErrorSum += error * error;
            ++track;
        }
        if (track == 0)
            continue;
        ++statistics.tiePoints;
        statistics.observations += track;
        pointErrorSum += trackErrorSum / double(track);
    }
    if (statistics.tiePoints > 0) {
        statistics.meanTrackLength = double(statistics.observations) / double(statistics.tiePoints);
        statistics.meanReprojectionError = pointErrorSum / double(statistics.tiePoints);
        statistics.rmsReprojectionError = std::sqrt(squaredErrorSum / double(statistics.observations));
    }

    std::vector<double> residuals;
    for (const auto &[viewId, view] : bundle.views) {
        if (!bundle.isPoseAndIntrinsicDefined(view))
            continue;
        const auto prior = bundle.poses_prior.find(view.id_pose);
        if (prior == bundle.poses_prior.end())
            continue;
        const Eigen::Vector3d center = prior->second.cameraCenter();
        if (!center.allFinite())
            continue;
        residuals.push_back((bundle.poses.at(view.id_pose).center() - center).norm());
    }
    statistics.telemetryResiduals = spreadOf(std::move(residuals));
    return statistics;
}
