#include "model/HolmvarenPointCloud.h"

#include "model/PointFilters.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {

constexpr std::size_t ParallelGrain = 64 * 1024;

template <typename T>
void trimToSize(std::vector<T> &values, std::size_t n)
{
    if (values.size() > n) {
        values.resize(n);
        values.shrink_to_fit();
    }
}

// Index loops after one reservation: source may be target when a cloud appends itself.
template <typename T>
void appendEntries(std::vector<T> &target, const std::vector<T> &source, const HolmvarenCloud::IndexList *indices,
                   std::size_t liveCount)
{
    const std::size_t count = indices ? indices->size() : liveCount;
    target.reserve(target.size() + count);
    for (std::size_t j = 0; j < count; ++j)
        target.push_back(indices ? source.at((*indices)[j]) : source[j]);
}

} // namespace

HolmvarenPointCloud::HolmvarenPointCloud()
{
    static const int codeType = qRegisterMetaType<HolmvarenPointCloud::Code>("HolmvarenPointCloud::Code");
    Q_UNUSED(codeType)
}

HolmvarenPointCloud::~HolmvarenPointCloud() = default;

std::optional<std::pair<double, double>> HolmvarenPointCloud::gpsTimeRange() const
{
    if (!hasGpsTimes() || mGpsTimes.empty())
        return std::nullopt;
    const auto [smallest, largest] = std::minmax_element(mGpsTimes.begin(), mGpsTimes.end());
    return std::make_pair(*smallest, *largest);
}

void HolmvarenPointCloud::compact()
{
    const std::size_t n = size();
    trimToSize(mIntensities, n);
    trimToSize(mReturns, n);
    trimToSize(mGpsTimes, n);
    HolmvarenCloud::compact();
}

void HolmvarenPointCloud::removePoints(const std::shared_ptr<IndexList> &kept)
{
    const std::size_t live = size();
    std::uint16_t *intensities = hasIntensities() ? mIntensities.data() : nullptr;
    double *gpsTimes = hasGpsTimes() ? mGpsTimes.data() : nullptr;
    std::uint8_t *returns = hasReturns() ? mReturns.data() : nullptr;

    beginRemoval(*kept);
    // The oldest state may have been made final, shortening the storage.
    const std::size_t stored = storedCount();
    if (intensities)
        mIntensities.resize(stored);
    if (gpsTimes)
        mGpsTimes.resize(stored);
    if (returns)
        mReturns.resize(stored);

    const auto step = static_cast<std::uint8_t>(historyIndex());
    PointXYZRGBL *points = pointsBegin();
    std::size_t n = 0;
    for (std::size_t i = 0; i < live; ++i) {
        if (points[i].historyStep() == step)
            continue;
        if (n != i) {
            std::swap(points[n], points[i]);
            if (intensities)
                std::swap(intensities[n], intensities[i]);
            if (gpsTimes)
                std::swap(gpsTimes[n], gpsTimes[i]);
            if (returns)
                std::swap(returns[n], returns[i]);
        }
        ++n;
    }
    finishRemoval(live, kept->size());
}

void HolmvarenPointCloud::removePointsBySelection(bool selected)
{
    const PointClassPredicate visible = PointClassPredicate::fromVisibleClasses(*this);
    const PointSelectionPredicate selection(selected);
    const PointXYZRGBL *points = pointsBegin();
    const std::size_t live = size();
    auto kept = std::make_shared<IndexList>();
    kept->reserve(live);
    for (std::size_t i = 0; i < live; ++i) {
        if (!visible(points[i]) || !selection(points[i]))
            kept->push_back(i);
    }
    if (kept->size() < live) {
        removePoints(kept);
        Q_EMIT cloudModelChanged(ChangeAll);
    }
}

void HolmvarenPointCloud::clearSelection()
{
    const PointClassPredicate visible = PointClassPredicate::fromVisibleClasses(*this);
    PointXYZRGBL *points = pointsBegin();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, size(), ParallelGrain),
                      [points, &visible](const tbb::blocked_range<std::size_t> &range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              if (visible(points[i]))
                                  points[i].setSelected(false);
                          }
                      });
    Q_EMIT cloudModelChanged(ChangeLabels);
}

void HolmvarenPointCloud::append(const Ptr &other, bool keepOrigin, const std::shared_ptr<IndexList> &indices)
{
    const bool thisHasPoints = size() > 0;
    const bool otherHasPoints = other->size() > 0;
    const bool keepIntensities = hasIntensities() && other->hasIntensities();
    const bool keepReturns = hasReturns() && other->hasReturns();
    const bool keepGpsTimes = hasGpsTimes() && other->hasGpsTimes()
                              && (!thisHasPoints || !otherHasPoints
                                  || isGpsTimeRelative() == other->isGpsTimeRelative());

    if (!keepOrigin && !thisHasPoints)
        setOriginValue(other->origin());

    for (const auto &[code, pointClass] : other->pointClasses())
        mPointClasses.emplace(code, pointClass);

    const double dx = other->origin().x - origin().x;
    const double dy = other->origin().y - origin().y;
    const double dz = other->origin().z - origin().z;
    const IndexList *list = indices.get();
    const std::size_t otherLive = other->size();
    const std::size_t count = list ? list->size() : otherLive;
    // Reserved up front, so reading other while appending is safe when other is this cloud.
    PointVector &target = *points();
    const PointVector &source = *other->points();
    target.reserve(target.size() + count);
    for (std::size_t j = 0; j < count; ++j) {
        PointXYZRGBL p = list ? source.at((*list)[j]) : source[j];
        p.x = float(double(p.x) + dx);
        p.y = float(double(p.y) + dy);
        p.z = float(double(p.z) + dz);
        target.push_back(p);
    }

    if (keepIntensities)
        appendEntries(mIntensities, other->intensities(), list, otherLive);
    else
        mIntensities.clear();
    if (keepReturns)
        appendEntries(mReturns, other->returns(), list, otherLive);
    else
        mReturns.clear();
    if (keepGpsTimes) {
        appendEntries(mGpsTimes, other->gpsTimes(), list, otherLive);
        if (!thisHasPoints && otherHasPoints)
            mGpsTimeRelative = other->isGpsTimeRelative();
    } else {
        mGpsTimes.clear();
    }

    setModified(true);
    resetHistory();
}

HolmvarenPointCloud::Ptr HolmvarenPointCloud::merge(const std::vector<Ptr> &clouds)
{
    if (clouds.empty())
        throw std::runtime_error("Error merging PointClouds");
    auto merged = std::make_shared<HolmvarenPointCloud>();
    bool allNormals = true;
    for (const Ptr &cloud : clouds) {
        merged->append(cloud, false);
        const QString format = (merged->name.trimmed().isEmpty() || cloud->name.trimmed().isEmpty())
                                   ? QStringLiteral("%1%2")
                                   : QStringLiteral("%1 + %2");
        merged->name = format.arg(merged->name, cloud->name);
        merged->notifyNameChanged();
        allNormals = allNormals && cloud->hasNormals();
    }
    merged->setHasNormals(allNormals);
    return merged;
}

HolmvarenPointCloud::Ptr HolmvarenPointCloud::fromIndices(const HolmvarenPointCloud &source,
                                                          const std::vector<std::size_t> &indices)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    PointVector &target = *cloud->points();
    const PointVector &sourcePoints = *source.points();
    target.reserve(indices.size());
    for (std::size_t i : indices)
        target.push_back(sourcePoints.at(i));
    cloud->resetHistory();
    cloud->setOriginValue(source.origin());
    cloud->setHasNormals(source.hasNormals());
    cloud->updatePointClasses();
    cloud->setGpsTimeRelative(source.isGpsTimeRelative());

    const bool intensities = source.hasIntensities();
    const bool gpsTimes = source.hasGpsTimes();
    const bool returns = source.hasReturns();
    if (intensities)
        cloud->mIntensities.reserve(indices.size());
    if (gpsTimes)
        cloud->mGpsTimes.reserve(indices.size());
    if (returns)
        cloud->mReturns.reserve(indices.size());
    for (std::size_t i : indices) {
        if (intensities)
            cloud->mIntensities.push_back(source.mIntensities.at(i));
        if (gpsTimes)
            cloud->mGpsTimes.push_back(source.mGpsTimes.at(i));
        if (returns)
            cloud->mReturns.push_back(source.mReturns.at(i));
    }
    return cloud;
}

std::shared_ptr<HolmvarenCloud::IndexList> HolmvarenPointCloud::indicesInBox(const Eigen::Vector3d &min,
                                                                             const Eigen::Vector3d &max) const
{
    const float minX = float(min.x() - origin().x);
    const float minY = float(min.y() - origin().y);
    const float minZ = float(min.z() - origin().z);
    const float maxX = float(max.x() - origin().x);
    const float maxY = float(max.y() - origin().y);
    const float maxZ = float(max.z() - origin().z);
    auto result = std::make_shared<IndexList>();
    const PointXYZRGBL *points = pointsBegin();
    const std::size_t live = size();
    for (std::size_t i = 0; i < live; ++i) {
        const PointXYZRGBL &p = points[i];
        if (p.x > minX && p.x < maxX && p.y > minY && p.y < maxY && p.z > minZ && p.z < maxZ)
            result->push_back(i);
    }
    return result;
}
