// Mark edits, identification of unknown marks and GCP position estimates of
// HolOrientation.
#include "align/HolOrientation.h"

#include "align/GcpGeometry.h"
#include "align/LandmarkTriangulation.h"
#include "camera/CameraModel.h"
#include "camera/mvg/robust/LeastMedianPlane.h"
#include "model/HolmvarenImageSet.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kScoringChunk = 4096;

// n! / (n - k)!, saturated above limit.
std::uint64_t arrangements(std::uint64_t n, std::uint64_t k, std::uint64_t limit)
{
    std::uint64_t count = 1;
    for (std::uint64_t i = 0; i < k; ++i) {
        count *= n - i;
        if (count > limit)
            return limit + 1;
    }
    return count;
}

// The ordered selections of k of the candidates: combinations by the
// lexicographic permutations of a mask (n - k false, then k true), and for
// each combination its permutations from the ascending one.
class Arrangements
{
public:
    Arrangements(const std::vector<HolOrientation::Id> &candidates, std::size_t k)
        : mCandidates(candidates)
        , mMask(candidates.size(), false)
    {
        std::fill(mMask.end() - static_cast<std::ptrdiff_t>(k), mMask.end(), true);
        selectCombination();
    }

    bool next(std::vector<HolOrientation::Id> *assignment)
    {
        if (mDone)
            return false;
        *assignment = mCurrent;
        if (!std::next_permutation(mCurrent.begin(), mCurrent.end())) {
            if (std::next_permutation(mMask.begin(), mMask.end()))
                selectCombination();
            else
                mDone = true;
        }
        return true;
    }

private:
    void selectCombination()
    {
        mCurrent.clear();
        for (std::size_t i = 0; i < mMask.size(); ++i)
            if (mMask[i])
                mCurrent.push_back(mCandidates[i]);
        std::sort(mCurrent.begin(), mCurrent.end());
    }

    const std::vector<HolOrientation::Id> &mCandidates;
    std::vector<bool> mMask;
    std::vector<HolOrientation::Id> mCurrent;
    bool mDone = false;
};

} // namespace

void HolOrientation::setMark(Id gcpId, Id viewId, const Eigen::Vector2d &pixel)
{
    Bundle::GroundControlPoint &record = m_markedGcps[gcpId];
    Bundle::GroundControlPoint::Observation &observation = record.observations[viewId];
    observation.position = pixel;
    observation.enabled = true;
    observation.automatic = false;
    estimateGcpPosition(record);
    identifyUnknownMarks();
    updateCombinedGcps();
}

void HolOrientation::addUnknownMark(Id viewId, const Eigen::Vector2d &pixel)
{
    while (m_unknownMarks.size() > 3)
        m_unknownMarks.erase(m_unknownMarks.begin());
    Bundle::GroundControlPoint mark;
    mark.observations[viewId].position = pixel;
    m_unknownMarks.push_back(mark);
    estimateGcpPosition(m_unknownMarks.back());
    identifyUnknownMarks();
    updateCombinedGcps();
}

void HolOrientation::clearMark(Id gcpId)
{
    m_markedGcps.erase(gcpId);
    identifyUnknownMarks();
    updateCombinedGcps();
}

void HolOrientation::updateMarkedPositions()
{
    for (auto &entry : m_markedGcps)
        estimateGcpPosition(entry.second);
}

bool HolOrientation::importGcpObservations(const QString &path)
{
    if (!m_bundle->importGcpObservations(path))
        return false;
    m_unknownMarks.clear();
    m_identifiedMarks.clear();
    m_markedGcps = m_bundle->ground_control_points;
    updateMarkedPositions();
    updateCombinedGcps();
    return true;
}

bool HolOrientation::estimateGcpPosition(Bundle::GroundControlPoint &record) const
{
    const Bundle &bundle = projectBundle();
    const auto usable = [&bundle](const auto &entry) {
        return entry.second.enabled && bundle.isViewOriented(entry.first) &&
               bundle.intrinsics.at(bundle.views.at(entry.first).id_intrinsic).camera;
    };
    const auto count = std::count_if(record.observations.begin(), record.observations.end(), usable);
    const auto fail = [&record]() {
        record.position.setConstant(kNaN);
        return false;
    };
    if (count == 0)
        return fail();
    if (count >= 2)
        return triangulateLandmarks(bundle, record);

    const auto &[viewId, observation] = *std::find_if(record.observations.begin(), record.observations.end(), usable);
    const std::set<Id> nearest = nearestLandmarks(viewId, 5, observation.position);
    if (nearest.empty())
        return fail();
    const Bundle::View &view = bundle.views.at(viewId);
    const Pose &pose = bundle.poses.at(view.id_pose);
    const CameraModel &camera = *bundle.intrinsics.at(view.id_intrinsic).camera;
    const Eigen::Vector3d origin = pose.center();
    const Eigen::Vector3d direction = pose.inverse().rotate(camera.bearingVector(observation.position));
    std::vector<Eigen::Vector3d> points;
    for (const Id id : nearest)
        points.push_back(bundle.landmarks.at(id).position);

    mvg::robust::Plane plane;
    switch (points.size()) {
    case 1:
        plane.normal = -direction.normalized();
        plane.offset = -plane.normal.dot(points[0]);
        break;
    case 2:
        plane = mvg::robust::planeThroughThree(points[0], points[1], points[0] + (points[1] - points[0]).cross(direction));
        break;
    case 3:
        plane = mvg::robust::planeThroughThree(points[0], points[1], points[2]);
        break;
    default:
        // Scored beyond the three sampled points and refit, so four or five
        // tie points do not simply keep the first sample's plane.
        mvg::robust::leastMedianPlane(points, 0.5, 0.99, &plane);
        break;
    }
    Eigen::Vector3d position;
    if (!intersectRayPlane(origin, direction, plane.normal, plane.offset, &position))
        return fail();
    record.position = position;
    return true;
}

void HolOrientation::identifyUnknownMarks()
{
    m_identifiedMarks.clear();
    std::vector<Id> candidates;
    PositionMap known;
    for (const auto &entry : gcpPriors()) {
        const auto marked = m_markedGcps.find(entry.first);
        if (marked != m_markedGcps.end() && marked->second.position.allFinite())
            known.emplace(entry.first, marked->second.position);
        else
            candidates.push_back(entry.first);
    }
    while (candidates.size() < m_unknownMarks.size())
        m_unknownMarks.erase(m_unknownMarks.begin());
    // A mark without a position cannot be compared with any GCP.
    std::vector<std::size_t> marks;
    for (std::size_t i = 0; i < m_unknownMarks.size(); ++i)
        if (m_unknownMarks[i].position.allFinite())
            marks.push_back(i);
    if (marks.empty() || known.size() + marks.size() <= 2)
        return;
    identifyWithinBudget(candidates, known, marks);
}

void HolOrientation::identifyWithinBudget(const std::vector<Id> &candidates, const PositionMap &known,
                                          const std::vector<std::size_t> &marks)
{
    // The marks searched jointly: as many as the budget of fits allows.
    std::size_t searched = marks.size();
    while (searched > 0 && arrangements(candidates.size(), searched, kIdentificationBudget) > kIdentificationBudget)
        --searched;
    if (known.size() + searched < 3) {
        qWarning() << "identifyUnknownMarks: too many candidate GCPs for" << marks.size()
                   << "unknown marks; nothing identified";
        return;
    }
    if (searched < marks.size())
        qDebug() << "identifyUnknownMarks: searching" << searched << "of" << marks.size()
                 << "marks jointly, the others one at a time";

    const auto score = [&](const std::vector<Id> &assignment) {
        PositionMap positions = known;
        for (std::size_t i = 0; i < assignment.size(); ++i)
            positions[assignment[i]] = m_unknownMarks[marks[i]].position;
        bool ok = true;
        const Eigen::Matrix4d transform = estimateGcpSimilarity(positions, &ok);
        double sum = 0.0;
        for (const auto &entry : gcpResiduals(transform, positions))
            sum += entry.second.squaredNorm();
        return sum;
    };

    Arrangements arrangementsOf(candidates, searched);
    std::vector<Id> best;
    double bestScore = kNaN;
    bool scored = false;
    std::vector<std::vector<Id>> chunk;
    std::vector<double> scores;
    bool more = true;
    while (more) {
        chunk.clear();
        std::vector<Id> assignment;
        while (chunk.size() < kScoringChunk && (more = arrangementsOf.next(&assignment)))
            chunk.push_back(assignment);
        scores.assign(chunk.size(), kNaN);
        const long count = static_cast<long>(chunk.size());
#pragma omp parallel for schedule(static)
        for (long i = 0; i < count; ++i)
            scores[static_cast<std::size_t>(i)] = score(chunk[static_cast<std::size_t>(i)]);
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            if (!scored || scores[i] < bestScore) {
                best = chunk[i];
                bestScore = scores[i];
                scored = true;
            }
        }
    }
    // No finite score: nothing fits, so nothing is proposed.
    if (!scored || !std::isfinite(bestScore))
        return;

    PositionMap positions = known;
    for (std::size_t i = 0; i < best.size(); ++i)
        positions[best[i]] = m_unknownMarks[marks[i]].position;
    for (std::size_t i = searched; i < marks.size(); ++i) {
        bool ok = true;
        const Eigen::Matrix4d transform = estimateGcpSimilarity(positions, &ok);
        if (!ok)
            break;
        const Eigen::Vector3d surveyed = transformPoint(transform, m_unknownMarks[marks[i]].position);
        Id nearest = 0;
        double nearestDistance = std::numeric_limits<double>::infinity();
        for (const Id id : candidates) {
            const double distance = (gcpPriors().at(id).position - surveyed).squaredNorm();
            if (!positions.count(id) && distance < nearestDistance) {
                nearest = id;
                nearestDistance = distance;
            }
        }
        if (!std::isfinite(nearestDistance))
            break;
        best.push_back(nearest);
        positions[nearest] = m_unknownMarks[marks[i]].position;
    }
    for (std::size_t i = 0; i < best.size(); ++i)
        m_identifiedMarks[best[i]] = m_unknownMarks[marks[i]];
}
