#include "align/HolOrientation.h"

#include "align/LandmarkTriangulation.h"
#include "align/targets/TargetDetectors.h"
#include "camera/CameraModel.h"
#include "model/HolmvarenImageSet.h"

#include <QDebug>

#include <iostream>

HolOrientation::HolOrientation(const std::shared_ptr<HolmvarenImageSet> &imageSet, QObject *parent)
    : QObject(parent)
    , m_imageSet(imageSet)
    , m_bundle(imageSet->bundle()->clone(true, true))
{
    init();
}

HolOrientation::HolOrientation(const std::shared_ptr<HolmvarenImageSet> &imageSet, bool localCoordinateSystem,
                               QObject *parent)
    : QObject(parent)
    , m_imageSet(imageSet)
    , m_bundle(imageSet->bundle()->clone(true, true))
{
    m_bundle->local = localCoordinateSystem;
    init();
}

HolOrientation::~HolOrientation() = default;

void HolOrientation::init()
{
    qDebug() << "init" << "isLocalCoordinateSystem() =" << (m_bundle->local ? "true" : "false");
    std::map<Id, std::vector<Id>> byView;
    for (const auto &entry : m_bundle->views)
        byView[entry.first];
    for (const auto &[landmarkId, landmark] : m_bundle->landmarks)
        for (const auto &observation : landmark.observations)
            byView.at(observation.first).push_back(landmarkId);
    m_landmarksByView = std::move(byView);
    m_markedGcps = m_bundle->ground_control_points;
    triangulateGcps(m_bundle.get(), m_markedGcps);
    updateCombinedGcps();
}

const Bundle &HolOrientation::projectBundle() const
{
    return *m_imageSet->bundle();
}

bool HolOrientation::isLocalCoordinateSystem() const
{
    return m_bundle->local;
}

void HolOrientation::setLocalCoordinateSystem(bool local)
{
    m_bundle->local = local;
}

std::map<HolOrientation::Id, Bundle::GroundControlPointPrior> &HolOrientation::gcpPriors()
{
    return m_bundle->ground_control_points_prior;
}

const std::map<HolOrientation::Id, Bundle::GroundControlPointPrior> &HolOrientation::gcpPriors() const
{
    return m_bundle->ground_control_points_prior;
}

HolOrientation::GcpMap &HolOrientation::bundleGcps()
{
    return m_bundle->ground_control_points;
}

const std::vector<HolOrientation::Id> &HolOrientation::landmarksInView(Id viewId) const
{
    return m_landmarksByView.at(viewId);
}

void HolOrientation::mergeGcps(GcpMap &destination, const GcpMap &source)
{
    for (const auto &[id, record] : source) {
        const auto found = destination.find(id);
        if (found == destination.end()) {
            destination.emplace(id, record);
            continue;
        }
        auto &observations = found->second.observations;
        for (const auto &[viewId, observation] : record.observations) {
            const auto existing = observations.find(viewId);
            if (existing == observations.end())
                observations.emplace(viewId, observation);
            else if (!existing->second.enabled && observation.enabled)
                existing->second = observation;
        }
    }
}

void HolOrientation::triangulateGcps(const Bundle *bundle, GcpMap &records) const
{
    for (auto &entry : records)
        triangulateLandmarks(*bundle, entry.second);
}

void HolOrientation::setGroundControlPoints(const std::vector<Bundle::GroundControlPointPrior> &priors, bool local)
{
    clearAllMarks();
    m_bundle->ground_control_points.clear();
    m_bundle->ground_control_points_prior.clear();
    for (std::size_t i = 0; i < priors.size(); ++i)
        m_bundle->ground_control_points_prior.emplace(static_cast<Id>(i), priors[i]);
    m_bundle->local = local;
    m_markedGcps = m_bundle->ground_control_points;
    updateCombinedGcps();
}

void HolOrientation::clearAllMarks()
{
    m_unknownMarks.clear();
    m_markedGcps.clear();
    m_identifiedMarks.clear();
    m_combinedGcps.clear();
}

void HolOrientation::clearUnknownMarks()
{
    m_unknownMarks.clear();
    m_identifiedMarks.clear();
    updateCombinedGcps();
}

void HolOrientation::confirmUnknownMarks()
{
    mergeGcps(m_markedGcps, m_identifiedMarks);
    m_unknownMarks.clear();
    m_identifiedMarks.clear();
}

bool HolOrientation::hasIdentifiedMark(Id gcpId) const
{
    return m_identifiedMarks.count(gcpId) != 0;
}

bool HolOrientation::hasEnabledMark(Id gcpId) const
{
    const auto found = m_markedGcps.find(gcpId);
    if (found == m_markedGcps.end())
        return false;
    for (const auto &entry : found->second.observations)
        if (entry.second.enabled)
            return true;
    return false;
}

bool HolOrientation::hasDetectionMode(int mode) const
{
    for (const auto &entry : m_combinedGcps)
        if (TargetDetectors::detectionModeOf(gcpPriors().at(entry.first)) == mode)
            return true;
    return false;
}

void HolOrientation::retriangulateManualGcps()
{
    if (hasDetectionMode(TargetDetectors::None))
        triangulateGcps(m_bundle.get(), m_combinedGcps);
}

void HolOrientation::setGcpObservations(Id gcpId,
                                        const std::map<Id, Bundle::GroundControlPoint::Observation> &observations)
{
    Bundle::GroundControlPoint &record = m_combinedGcps[gcpId];
    record.observations = observations;
    triangulateLandmarks(projectBundle(), record);
}

void HolOrientation::setGcp(Id gcpId, const Bundle::GroundControlPoint &source)
{
    Bundle::GroundControlPoint &record = m_combinedGcps[gcpId];
    record = source;
    triangulateLandmarks(projectBundle(), record);
}

void HolOrientation::setObservationEnabled(Id gcpId, Id viewId, bool enabled)
{
    Bundle::GroundControlPoint &record = m_combinedGcps[gcpId];
    record.observations[viewId].enabled = enabled;
    triangulateLandmarks(projectBundle(), record);
}

void HolOrientation::setObservationPosition(Id gcpId, Id viewId, const Eigen::Vector2d &pixel)
{
    Bundle::GroundControlPoint &record = m_combinedGcps[gcpId];
    record.observations[viewId].position = pixel;
    triangulateLandmarks(projectBundle(), record);
}

void HolOrientation::disableObservations(GcpMap &records, const std::map<Id, std::vector<Id>> &views, bool automatic)
{
    for (const auto &[gcpId, viewIds] : views) {
        const auto found = records.find(gcpId);
        if (found == records.end())
            continue;
        bool changed = false;
        for (const Id viewId : viewIds) {
            const auto observation = found->second.observations.find(viewId);
            if (observation == found->second.observations.end() || !observation->second.enabled)
                continue;
            std::cout << "disabling GCP " << gcpPriors().at(gcpId).name.toStdString() << " on image ";
            std::cout << m_bundle->views.at(viewId).image_path.toStdString() << std::endl;
            observation->second.enabled = false;
            observation->second.automatic = observation->second.automatic || automatic;
            changed = true;
        }
        if (changed)
            triangulateLandmarks(projectBundle(), found->second);
    }
}

void HolOrientation::disableObservations(const std::map<Id, std::vector<Id>> &views)
{
    disableObservations(m_combinedGcps, views, false);
}

std::vector<HolOrientation::Id> HolOrientation::gcpsInView(Id viewId) const
{
    std::vector<Id> ids;
    for (const auto &entry : m_combinedGcps)
        if (entry.second.observations.count(viewId))
            ids.push_back(entry.first);
    return ids;
}

std::vector<Eigen::Vector2d> HolOrientation::unknownMarkPositions(Id viewId) const
{
    const Bundle &bundle = projectBundle();
    const Bundle::View &view = bundle.views.at(viewId);
    std::vector<Eigen::Vector2d> pixels;
    if (!m_identifiedMarks.empty())
        return pixels;
    const bool oriented = bundle.isPoseAndIntrinsicDefined(view);
    const CameraModel *camera = oriented ? bundle.intrinsics.at(view.id_intrinsic).camera.get() : nullptr;
    const Pose *pose = oriented ? &bundle.poses.at(view.id_pose) : nullptr;
    for (const Bundle::GroundControlPoint &mark : m_unknownMarks) {
        const auto observation = mark.observations.find(viewId);
        if (observation != mark.observations.end()) {
            pixels.push_back(observation->second.position);
            continue;
        }
        if (!camera || !mark.position.allFinite())
            continue;
        const Eigen::Vector3d local = (*pose)(mark.position);
        if (camera->projectIfVisible(local, false, nullptr))
            pixels.push_back(camera->project(local));
    }
    return pixels;
}

void HolOrientation::apply()
{
    m_imageSet->setBundle(*m_bundle);
}
