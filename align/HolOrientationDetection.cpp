// Semi-automatic and automatic GCP target detection and the consistency check
// of GCP observations of HolOrientation.
#include "align/HolOrientation.h"

#include "align/GcpGeometry.h"
#include "align/targets/TargetDetectors.h"
#include "camera/CameraModel.h"
#include "camera/ImageProcessingPipeline.h"
#include "camera/Shutter.h"
#include "model/HolmvarenImageSet.h"

#include <opencv2/core.hpp>

#include <cmath>

namespace {

constexpr double kConsistencyDegrees = 0.3;
constexpr double kConsistencyFailure = 1e-05;

} // namespace

void HolOrientation::setAutomaticDetector(int shape, std::unique_ptr<TargetDetectors::AbstractTargetDetector> detector)
{
    m_automaticDetectors[shape] = std::move(detector);
}

void HolOrientation::detectSemiAutomaticGCPs(Approximator::Proxy &proxy)
{
    using namespace TargetDetectors;
    if (!hasDetectionMode(SemiAutomatic))
        return;
    bool ok = false;
    const Eigen::Matrix4d transform = estimateTransformation(&ok, false, false);
    if (!ok)
        return;
    const Eigen::Matrix4d inverse = inverseAffine(transform);

    // Views without an orientation cannot predict a target's size: left out.
    const Bundle &bundle = projectBundle();
    std::set<Id> viewSet;
    for (const auto &entry : m_combinedGcps)
        for (const auto &observation : entry.second.observations)
            if (bundle.isViewOriented(observation.first))
                viewSet.insert(observation.first);
    const std::vector<Id> views(viewSet.begin(), viewSet.end());

    const auto worker = [this, &bundle, &inverse](std::shared_ptr<WorkerInputMessage<cv::Mat>> message) {
        const cv::Mat &image = message->image;
        const Id viewId = message->viewId;
        if (image.empty())
            return;
        const Bundle::View &view = bundle.views.at(viewId);
        const Pose &pose = bundle.poses.at(view.id_pose);
        const CameraModel *camera = bundle.intrinsics.at(view.id_intrinsic).camera.get();
        std::vector<Id> gcps;
        for (const auto &entry : m_combinedGcps)
            if (entry.second.observations.count(viewId))
                gcps.push_back(entry.first);
        if (gcps.empty() || !camera)
            return;

        std::map<int, std::unique_ptr<SemiAutomaticTargetDetector>> detectors;
        for (const Id gcpId : gcps) {
            const Bundle::GroundControlPointPrior &prior = gcpPriors().at(gcpId);
            if (!prior.parameters)
                continue;
            std::unique_ptr<SemiAutomaticTargetDetector> detector = createSemiAutomaticTargetDetector(*prior.parameters);
            if (detector && detector->detectionMode() == SemiAutomatic && !detectors.count(detector->targetShape()))
                detectors.emplace(detector->targetShape(), std::move(detector));
        }
        std::map<int, HintMap> requests;
        for (const Id gcpId : gcps) {
            const Bundle::GroundControlPointPrior &prior = gcpPriors().at(gcpId);
            const int shape = targetShapeOf(prior);
            const auto detector = detectors.find(shape);
            if (detector == detectors.end())
                continue;
            const Bundle::GroundControlPoint &record = m_combinedGcps.at(gcpId);
            const Bundle::GroundControlPoint::Observation &observation = record.observations.at(viewId);
            const Eigen::Vector3d centre =
                record.position.allFinite() ? record.position : transformPoint(inverse, prior.position);
            const double size = projectedTargetRadius(camera, pose, inverse, centre,
                                                      detector->second->targetSize(prior.parameters.get()));
            requests[shape][gcpId] = TargetHint{observation.position.x(), observation.position.y(), size};
        }
        for (const auto &[shape, hints] : requests) {
            const DetectionMap results = detectors.at(shape)->detect(image, hints);
            for (const auto &hint : hints) {
                // Each worker writes only the observations of its own view.
                Bundle::GroundControlPoint::Observation &observation =
                    m_combinedGcps.at(hint.first).observations.at(viewId);
                const auto result = results.find(hint.first);
                if (result == results.end()) {
                    observation.enabled = false;
                    observation.automatic = true;
                    continue;
                }
                observation.position = Eigen::Vector2d(result->second.x, result->second.y);
                observation.enabled = result->second.detected;
                observation.automatic = false;
            }
        }
    };

    ImageProcessingPipeline<cv::Mat> pipeline;
    pipeline.setViews(views);
    pipeline.setConcurrency(0);
    pipeline.setWorker(worker);
    pipeline.run(m_bundle.get(), m_imageSet->directory(), &proxy);

    disableObservations(m_combinedGcps, findInconsistentGcpObservations(m_combinedGcps), false);
    triangulateGcps(&bundle, m_combinedGcps);
}

void HolOrientation::detectAutomaticGCPs(Approximator::Proxy &proxy)
{
    using namespace TargetDetectors;
    std::set<int> shapes;
    for (const auto &entry : gcpPriors()) {
        std::unique_ptr<AutomaticTargetDetector> detector = createAutomaticTargetDetector(entry.second.parameters.get());
        if (!detector)
            continue;
        const int shape = detector->targetShape();
        if (!m_automaticDetectors.count(shape))
            m_automaticDetectors.emplace(shape, std::move(detector));
        shapes.insert(shape);
    }
    std::set<Id> touched;
    for (const int shape : shapes) {
        auto *detector = dynamic_cast<AutomaticTargetDetector *>(m_automaticDetectors.at(shape).get());
        if (!detector)
            continue;
        const ViewPositions results = detector->detect(&projectBundle(), m_imageSet->directory(), gcpPriors(), &proxy);
        for (const auto &[viewId, found] : results)
            for (const auto &[gcpId, pixel] : found) {
                Bundle::GroundControlPoint &record = m_markedGcps[gcpId];
                touched.insert(gcpId);
                const auto existing = record.observations.find(viewId);
                if (existing != record.observations.end() && existing->second.enabled)
                    continue;
                Bundle::GroundControlPoint::Observation &observation = record.observations[viewId];
                observation.position = Eigen::Vector2d(pixel.first, pixel.second);
                observation.automatic = false;
                observation.enabled = true;
            }
    }
    disableObservations(m_markedGcps, findInconsistentGcpObservations(m_markedGcps), false);
    for (const Id gcpId : touched)
        estimateGcpPosition(m_markedGcps.at(gcpId));
    updateCombinedGcps();
}

std::map<HolOrientation::Id, std::vector<HolOrientation::Id>>
HolOrientation::findInconsistentGcpObservations(const GcpMap &records) const
{
    const Bundle &bundle = projectBundle();
    std::map<Id, std::vector<Id>> inconsistent;
    for (const auto &[gcpId, record] : records) {
        std::vector<GcpRay> rays;
        std::vector<Id> views;
        for (const auto &[viewId, observation] : record.observations) {
            if (!observation.enabled || !bundle.isViewOriented(viewId))
                continue;
            const Bundle::View &view = bundle.views.at(viewId);
            const Pose &pose = bundle.poses.at(view.id_pose);
            const CameraModel *camera = bundle.intrinsics.at(view.id_intrinsic).camera.get();
            if (!camera)
                continue;
            GcpRay ray;
            ray.centre = pose.center();
            ray.bearing = camera->bearingVector(observation.position);
            ray.direction = pose.inverse().rotate(ray.bearing);
            const double time =
                camera->shutter()->timeAtPixel(observation.position, static_cast<std::uint64_t>(camera->width()),
                                               static_cast<std::uint64_t>(camera->height()));
            ray.matrix = pose.asMatrixAt(time);
            rays.push_back(ray);
            views.push_back(viewId);
        }
        if (rays.size() < 2)
            continue;
        std::vector<std::size_t> inliers;
        triangulateRobust(rays, kConsistencyDegrees * 0.017453292519943295, kConsistencyFailure,
                          Eigen::Vector3d::Zero(), &inliers);
        std::vector<Id> outliers;
        std::size_t next = 0;
        for (std::size_t i = 0; i < views.size(); ++i) {
            if (next < inliers.size() && inliers[next] == i)
                ++next;
            else
                outliers.push_back(views[i]);
        }
        if (!outliers.empty())
            inconsistent.emplace(gcpId, std::move(outliers));
    }
    return inconsistent;
}
