#include "dense/Frame.h"

#include "dense/AutomaticMultiviewRegistration.h"
#include "dense/CloudNormalsCalculator.h"
#include "model/HolmvarenPointCloud.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include <Eigen/LU>

#include <nanoflann.hpp>

namespace {

// Below this many queries a loop stays on the calling thread.
constexpr std::ptrdiff_t ParallelQueries = 2048;

// The sampled points as nanoflann's data source; the root box is the whole
// cloud's when the frame has one.
struct SampleSource
{
    const std::vector<Eigen::Vector3d> &points;
    const Eigen::Vector3d &boxMin;
    const Eigen::Vector3d &boxMax;

    std::size_t kdtree_get_point_count() const { return points.size(); }
    double kdtree_get_pt(std::size_t i, std::size_t d) const { return points[i][int(d)]; }
    template <class Box>
    bool kdtree_get_bbox(Box &box) const
    {
        if (boxMin.hasNaN() || boxMax.hasNaN())
            return false;
        for (int d = 0; d < 3; ++d) {
            box[d].low = boxMin[d];
            box[d].high = boxMax[d];
        }
        return true;
    }
};

using SampleTree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, SampleSource>, SampleSource, 3, std::size_t>;

} // namespace

struct Frame::Index
{
    SampleSource source;
    SampleTree tree;

    explicit Index(const Frame &frame)
        : source{frame.mSampledPoints, frame.mBoxMin, frame.mBoxMax}
        , tree(3, source, nanoflann::KDTreeSingleIndexAdaptorParams(1))
    {
    }
};

Frame::Frame(HolmvarenPointCloud *cloud, bool fixed, const Eigen::Vector3d &originOffset)
    : mCloud(cloud)
    , mFixed(fixed)
    , mOriginOffset(originOffset)
    , mBoxMin(Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN()))
    , mBoxMax(Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN()))
{
}

Frame::~Frame() = default;

Eigen::Vector3d Frame::normal(std::size_t i) const
{
    const PointXYZRGBL &p = mCloud->point(mSampledIndices[i]);
    return {double(p.normalX), double(p.normalY), double(p.normalZ)};
}

bool Frame::boundingBox(Eigen::Vector3d &min, Eigen::Vector3d &max) const
{
    mCloud->boundingBox(min, max);
    if (min == max)
        return false;
    min += mOriginOffset;
    max += mOriginOffset;
    return true;
}

void Frame::updateBoundingBox()
{
    Eigen::Vector3d min, max;
    if (boundingBox(min, max)) {
        mBoxMin = min;
        mBoxMax = max;
    } else {
        mBoxMin.setConstant(std::numeric_limits<double>::quiet_NaN());
        mBoxMax.setConstant(std::numeric_limits<double>::quiet_NaN());
    }
    mIndexBuilt = false;
}

void Frame::resample(double percentage)
{
    mSampledIndices = uniformSampleIndices(*mCloud, percentage);
    mSampledPoints.resize(mSampledIndices.size());
    for (std::size_t i = 0; i < mSampledIndices.size(); ++i) {
        const PointXYZRGBL &p = mCloud->point(mSampledIndices[i]);
        mSampledPoints[i] = Eigen::Vector3d(double(p.x), double(p.y), double(p.z)) + mOriginOffset;
    }
    mIndexBuilt = false;
}

void Frame::ensureIndex()
{
    if (mIndexBuilt)
        return;
    mIndex.reset();
    mIndex = std::make_unique<Index>(*this);
    mIndexBuilt = true;
}

double Frame::nearest(const Eigen::Vector3d &query, std::uint64_t &index) const
{
    if (mSampledPoints.empty())
        return std::numeric_limits<double>::max();
    std::size_t found = 0;
    double squared = std::numeric_limits<double>::max();
    nanoflann::KNNResultSet<double, std::size_t> result(1);
    result.init(&found, &squared);
    mIndex->tree.findNeighbors(result, query.data(), nanoflann::SearchParams());
    index = found;
    return squared;
}

double Frame::findNearest(const Eigen::Vector3d &query, std::uint64_t &index)
{
    ensureIndex();
    return nearest(query, index);
}

void Frame::computeNormals(Approximator::Proxy *progress)
{
    CloudNormalsCalculator calculator(nullptr, 7);
    calculator.setPointCloud(mCloud);
    calculator.setIndices({});
    calculator.setNeighbourhoodSize(20);
    calculator.run(progress);
}

void Frame::nearestOf(Frame &other, std::vector<std::uint64_t> &targets, std::vector<double> &squared) const
{
    other.ensureIndex();
    const Eigen::Matrix3d toOther = other.mPose.topLeftCorner<3, 3>().inverse();
    const Eigen::Vector3d otherTranslation = other.mPose.topRightCorner<3, 1>();
    const Eigen::Matrix3d rotation = mPose.topLeftCorner<3, 3>();
    const Eigen::Vector3d translation = mPose.topRightCorner<3, 1>();
    const std::ptrdiff_t n = std::ptrdiff_t(mSampledPoints.size());
    targets.assign(std::size_t(n), 0);
    squared.assign(std::size_t(n), std::numeric_limits<double>::max());
    // Each query writes its own slot, so the pairs do not depend on the schedule.
#pragma omp parallel for schedule(static) if (n > ParallelQueries)
    for (std::ptrdiff_t a = 0; a < n; ++a) {
        const Eigen::Vector3d x = rotation * mSampledPoints[std::size_t(a)] + translation;
        squared[std::size_t(a)] = other.nearest(toOther * (x - otherTranslation), targets[std::size_t(a)]);
    }
}

void Frame::findCorrespondences(const List &frames, double maxDistance)
{
    if (mFixed)
        return;
    const double maxSquared = maxDistance * maxDistance;
    std::vector<std::uint64_t> targets;
    std::vector<double> squared;
    std::vector<double> distances;
    for (Neighbour &entry : mNeighbours) {
        entry.correspondences.clear();
        Frame &other = *frames.at(entry.otherFrame);
        nearestOf(other, targets, squared);
        distances.clear();
        for (std::size_t a = 0; a < targets.size(); ++a) {
            if (squared[a] < maxSquared) {
                const double d = std::sqrt(squared[a]);
                entry.correspondences.push_back({a, targets[a], d});
                distances.push_back(d);
            }
        }
        if (distances.empty()) {
            entry.scale = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        const auto middle = distances.begin() + std::ptrdiff_t(distances.size() / 2);
        std::nth_element(distances.begin(), middle, distances.end());
        entry.scale = 1.5 * *middle;
        // Identical surfaces give a zero median, with which the soft-L1 loss is undefined.
        if (entry.scale == 0.0)
            entry.scale = 1e-6 * maxDistance;
    }
}

bool Frame::overlaps(Frame &other, double maxDistance)
{
    other.ensureIndex();
    if (mSampledPoints.empty() || other.mSampledPoints.empty())
        return false;
    const Eigen::Matrix3d toOther = other.mPose.topLeftCorner<3, 3>().inverse();
    const Eigen::Vector3d otherTranslation = other.mPose.topRightCorner<3, 1>();
    const Eigen::Matrix3d rotation = mPose.topLeftCorner<3, 3>();
    const Eigen::Vector3d translation = mPose.topRightCorner<3, 1>();
    const double maxSquared = maxDistance * maxDistance;
    const std::ptrdiff_t n = std::ptrdiff_t(mSampledPoints.size());
    std::atomic<bool> found{false};
#pragma omp parallel for schedule(static) if (n > ParallelQueries)
    for (std::ptrdiff_t a = 0; a < n; ++a) {
        if (found.load(std::memory_order_relaxed))
            continue;
        const Eigen::Vector3d x = rotation * mSampledPoints[std::size_t(a)] + translation;
        std::uint64_t b = 0;
        if (other.nearest(toOther * (x - otherTranslation), b) < maxSquared)
            found.store(true, std::memory_order_relaxed);
    }
    return found.load();
}

std::vector<std::uint64_t> uniformSampleIndices(const HolmvarenCloud &cloud, double percentage)
{
    if (!std::isfinite(percentage) || percentage < 0.0)
        throw std::invalid_argument("The sampling percentage must be a finite number of at least 0");
    const std::size_t n = cloud.size();
    const double share = double(n) * percentage / 100.0;
    std::vector<std::uint64_t> indices;
    if (share >= double(n)) {
        indices.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            indices[i] = i;
        return indices;
    }
    const std::uint64_t m = std::uint64_t(share);
    if (m == 0)
        return indices;
    indices.reserve(m + 1);
    const double ratio = double(m) / double(n);
    double next = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (double(i) * ratio >= next) {
            indices.push_back(i);
            next += 1.0;
        }
    }
    return indices;
}

void buildAllPairsNeighbours(Frame::List &frames)
{
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::vector<Frame::Neighbour> &list = frames[i]->neighbours();
        list.clear();
        const Eigen::Vector3d here = frames[i]->pose().topRightCorner<3, 1>();
        for (std::size_t j = 0; j < frames.size(); ++j) {
            if (j == i)
                continue;
            const double distance = (frames[j]->pose().topRightCorner<3, 1>() - here).norm();
            list.push_back({j, distance, {}});
        }
        std::stable_sort(list.begin(), list.end(),
                         [](const Frame::Neighbour &a, const Frame::Neighbour &b) { return a.scale < b.scale; });
    }
}

std::set<std::uint64_t> referenceComponent(const std::set<std::pair<std::uint64_t, std::uint64_t>> &pairs,
                                           std::uint64_t reference)
{
    std::multimap<std::uint64_t, std::uint64_t> links;
    for (const auto &[a, b] : pairs) {
        links.emplace(a, b);
        links.emplace(b, a);
    }
    std::set<std::uint64_t> component;
    if (links.find(reference) == links.end())
        return component;
    std::vector<std::uint64_t> open{reference};
    component.insert(reference);
    while (!open.empty()) {
        const std::uint64_t here = open.back();
        open.pop_back();
        const auto range = links.equal_range(here);
        for (auto it = range.first; it != range.second; ++it)
            if (component.insert(it->second).second)
                open.push_back(it->second);
    }
    return component;
}

void computePoseNeighbours(const AutomaticMultiviewRegistration &registration, Frame::List &frames)
{
    buildAllPairsNeighbours(frames);
    const double maxDistance = registration.maxCorrespondenceDistance();
    std::set<std::pair<std::uint64_t, std::uint64_t>> pairs;
    std::uint64_t reference = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i]->isFixed()) {
            reference = i;
            continue;
        }
        for (const Frame::Neighbour &entry : frames[i]->neighbours())
            if (frames[i]->overlaps(*frames.at(entry.otherFrame), maxDistance))
                pairs.emplace(i, entry.otherFrame);
    }
    const std::set<std::uint64_t> kept = referenceComponent(pairs, reference);
    Frame::List connected;
    for (std::uint64_t i : kept)
        connected.push_back(frames[i]);
    frames = std::move(connected);
    buildAllPairsNeighbours(frames);
}
