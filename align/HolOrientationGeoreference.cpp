// Similarities between the bundle frame and the survey frame, the geometry
// helpers and the combined GCP set of HolOrientation.
#include "align/HolOrientation.h"

#include "align/GcpGeometry.h"
#include "align/LandmarkTriangulation.h"
#include "camera/CameraModel.h"
#include "camera/mvg/SimilarityFromCorrespondences.h"
#include "model/HolmvarenImageSet.h"
#include "model/ImageMetadata.h"

#include <algorithm>
#include <utility>

namespace {

Eigen::Matrix3Xd columns(const std::vector<Eigen::Vector3d> &points)
{
    Eigen::Matrix3Xd matrix(3, static_cast<Eigen::Index>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        matrix.col(static_cast<Eigen::Index>(i)) = points[i];
    return matrix;
}

Eigen::Matrix4d fit(const std::vector<Eigen::Vector3d> &source, const std::vector<Eigen::Vector3d> &target, bool *ok)
{
    if (ok)
        *ok = true;
    return similarityFromCorrespondences(columns(source), columns(target), true, ok);
}

} // namespace

std::set<HolOrientation::Id> HolOrientation::nearestLandmarks(Id viewId, int count, const Eigen::Vector2d &pixel) const
{
    std::set<Id> result;
    if (count <= 0)
        return result;
    const Bundle &bundle = projectBundle();
    std::vector<std::pair<double, Id>> byDistance;
    for (const Id id : m_landmarksByView.at(viewId))
        byDistance.emplace_back((bundle.landmarks.at(id).observations.at(viewId).position - pixel).squaredNorm(), id);
    const std::size_t taken = std::min(byDistance.size(), static_cast<std::size_t>(count));
    std::partial_sort(byDistance.begin(), byDistance.begin() + static_cast<std::ptrdiff_t>(taken), byDistance.end());
    for (std::size_t i = 0; i < taken; ++i)
        result.insert(byDistance[i].second);
    return result;
}

Eigen::Matrix4d HolOrientation::estimateGcpSimilarity(const PositionMap &positions, bool *ok) const
{
    if (positions.size() <= 2) {
        if (ok)
            *ok = false;
        return Eigen::Matrix4d::Identity();
    }
    Eigen::Matrix3Xd source(3, static_cast<Eigen::Index>(positions.size()));
    Eigen::Matrix3Xd target(3, static_cast<Eigen::Index>(positions.size()));
    Eigen::Index column = 0;
    for (const auto &[id, position] : positions) {
        source.col(column) = position;
        target.col(column) = gcpPriors().at(id).position;
        ++column;
    }
    return similarityFromCorrespondences(source, target, true, ok);
}

HolOrientation::PositionMap HolOrientation::gcpResiduals(const Eigen::Matrix4d &transform,
                                                        const PositionMap &positions) const
{
    PositionMap residuals;
    for (const auto &[id, prior] : gcpPriors()) {
        const auto found = positions.find(id);
        if (found != positions.end())
            residuals.emplace(id, prior.position - transformPoint(transform, found->second));
    }
    return residuals;
}

double HolOrientation::projectedTargetRadius(const CameraModel *camera, const Pose &pose, const Eigen::Matrix4d &frame,
                                             const Eigen::Vector3d &centre, double r)
{
    const Eigen::Vector2d p0 = camera->project(pose(centre));
    const Eigen::Vector3d a = frame.block<3, 1>(0, 0);
    const Eigen::Vector3d b = frame.block<3, 1>(0, 1);
    double sum = 0.0;
    for (const Eigen::Vector3d &offset : {Eigen::Vector3d(-r * a), Eigen::Vector3d(r * a), Eigen::Vector3d(-r * b),
                                          Eigen::Vector3d(r * b)})
        sum += (camera->project(pose(centre + offset)) - p0).norm();
    return sum * 0.25;
}

Eigen::Matrix4d HolOrientation::estimateTransformation(bool *ok, bool includeValidationPoints,
                                                       bool useCombinedSet) const
{
    std::vector<Eigen::Vector3d> source;
    std::vector<Eigen::Vector3d> target;
    const auto collect = [&](const GcpMap &records) {
        for (const auto &[id, record] : records) {
            const Bundle::GroundControlPointPrior &prior = gcpPriors().at(id);
            if (!record.position.allFinite() || (!includeValidationPoints && prior.control))
                continue;
            source.push_back(record.position);
            target.push_back(prior.position);
        }
    };
    if (useCombinedSet) {
        collect(m_combinedGcps);
    } else {
        collect(m_markedGcps);
        collect(m_identifiedMarks);
    }
    if (source.size() >= 3)
        return fit(source, target, ok);

    if (!isLocalCoordinateSystem()) {
        source.clear();
        target.clear();
        const Bundle &bundle = projectBundle();
        for (const auto &[viewId, view] : bundle.views) {
            if (!m_imageSet->imageMetadata(viewId)->isEnabled() || !bundle.isPoseAndIntrinsicDefined(view))
                continue;
            const auto prior = bundle.poses_prior.find(view.id_pose);
            if (prior == bundle.poses_prior.end())
                continue;
            source.push_back(bundle.poses.at(view.id_pose).center());
            target.push_back(prior->second.cameraCenter());
        }
        if (source.size() >= 3)
            return fit(source, target, ok);
    }
    if (ok)
        *ok = false;
    return Eigen::Matrix4d::Identity();
}

bool HolOrientation::canEstimateTransformation(bool useCombinedSet) const
{
    bool ok = false;
    estimateTransformation(&ok, false, useCombinedSet);
    return ok;
}

HolOrientation::PositionMap HolOrientation::estimatedGcpErrors() const
{
    PositionMap errors;
    bool ok = false;
    const Eigen::Matrix4d transform = estimateTransformation(&ok, true, false);
    if (!ok)
        return errors;
    const auto finitePosition = [](const GcpMap &records, Id id, Eigen::Vector3d *position) {
        const auto found = records.find(id);
        if (found == records.end() || !found->second.position.allFinite())
            return false;
        *position = found->second.position;
        return true;
    };
    for (const auto &[id, prior] : gcpPriors()) {
        Eigen::Vector3d position;
        if (finitePosition(m_markedGcps, id, &position) || finitePosition(m_identifiedMarks, id, &position))
            errors.emplace(id, prior.position - transformPoint(transform, position));
    }
    return errors;
}

Eigen::Vector3d HolOrientation::telemetryToGcpOffset(bool *ok) const
{
    const auto failure = [ok]() {
        if (ok)
            *ok = false;
        return Eigen::Vector3d::Zero().eval();
    };
    if (isLocalCoordinateSystem())
        return failure();
    const Bundle &bundle = projectBundle();
    std::vector<Eigen::Vector3d> cameraSource, cameraTarget, gcpSource, gcpTarget;
    for (const auto &entry : bundle.views) {
        const auto pose = bundle.poses.find(entry.second.id_pose);
        const auto prior = bundle.poses_prior.find(entry.second.id_pose);
        if (pose == bundle.poses.end() || prior == bundle.poses_prior.end())
            continue;
        cameraSource.push_back(pose->second.center());
        cameraTarget.push_back(prior->second.cameraCenter());
    }
    for (const auto &[id, record] : m_combinedGcps) {
        if (!record.position.allFinite())
            continue;
        gcpSource.push_back(record.position);
        gcpTarget.push_back(gcpPriors().at(id).position);
    }
    if (cameraSource.size() >= 3 && !gcpSource.empty())
        return meanTransformedOffset(cameraSource, cameraTarget, gcpSource, gcpTarget);
    if (!cameraSource.empty() && cameraSource.size() < 3 && gcpSource.size() >= 3)
        return -meanTransformedOffset(gcpSource, gcpTarget, cameraSource, cameraTarget);
    return failure();
}

void HolOrientation::updateCombinedGcps()
{
    m_combinedGcps.clear();
    mergeGcps(m_combinedGcps, m_markedGcps);
    mergeGcps(m_combinedGcps, m_identifiedMarks);
    const Bundle &bundle = projectBundle();
    triangulateGcps(&bundle, m_combinedGcps);

    bool ok = false;
    const Eigen::Matrix4d transform = estimateTransformation(&ok, true, false);
    PositionMap predicted;
    if (ok) {
        const Eigen::Matrix4d inverse = inverseAffine(transform);
        for (const auto &[id, prior] : gcpPriors()) {
            const Bundle::GroundControlPoint &record = m_combinedGcps[id];
            if (!record.position.allFinite())
                predicted.emplace(id, transformPoint(inverse, prior.position));
        }
    }
    for (auto &[id, record] : m_combinedGcps) {
        Eigen::Vector3d position = record.position;
        if (!position.allFinite()) {
            const auto found = predicted.find(id);
            if (found == predicted.end())
                continue;
            position = found->second;
        }
        for (const auto &[viewId, view] : bundle.views) {
            if (record.observations.count(viewId) || !bundle.isPoseAndIntrinsicDefined(view))
                continue;
            const CameraModel *camera = bundle.intrinsics.at(view.id_intrinsic).camera.get();
            const Pose &pose = bundle.poses.at(view.id_pose);
            if (!camera || !camera->projectIfVisible(pose(position), false, nullptr))
                continue;
            Bundle::GroundControlPoint::Observation observation;
            observation.position = camera->projectWorldPoint(pose, position);
            observation.enabled = false;
            observation.automatic = true;
            record.observations.emplace(viewId, observation);
        }
    }
}
