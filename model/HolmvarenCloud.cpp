#include "model/HolmvarenCloud.h"

#include <stdexcept>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {

constexpr std::size_t ParallelGrain = 64 * 1024;

} // namespace

HolmvarenCloud::HolmvarenCloud()
    : mPoints(std::make_shared<PointVector>())
{
    resetHistory();
}

HolmvarenCloud::~HolmvarenCloud() = default;

std::size_t HolmvarenCloud::size() const
{
    const HistoryEntry &entry = mHistory[mHistoryIndex];
    return static_cast<std::size_t>(entry.first + entry.second);
}

Eigen::Vector3d HolmvarenCloud::boundingBox(Eigen::Vector3d &min, Eigen::Vector3d &max) const
{
    return ::boundingBox(pointsBegin(), pointsEnd(), min, max);
}

bool HolmvarenCloud::hasDistinctColors() const
{
    const PointVector &points = *mPoints;
    if (points.size() <= 1)
        return true;
    const PointXYZRGBL &first = points.front();
    for (const PointXYZRGBL &p : points) {
        if (p.blue != first.blue || p.green != first.green || p.red != first.red)
            return true;
    }
    return false;
}

void HolmvarenCloud::setPointsSelected(const std::shared_ptr<IndexList> &indices, bool selected)
{
    for (std::size_t i : *indices)
        point(i).setSelected(selected);
    Q_EMIT cloudModelChanged(ChangeLabels);
}

void HolmvarenCloud::selectInPolygons(const std::vector<QPolygonF> &polygons, bool selected)
{
    PointXYZRGBL *points = pointsBegin();
    const std::size_t live = size();
    for (const QPolygonF &projectPolygon : polygons) {
        const QPolygonF polygon = projectPolygon.translated(-mOrigin.x, -mOrigin.y);
        const QRectF bounds = polygon.boundingRect();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, live, ParallelGrain),
                          [&](const tbb::blocked_range<std::size_t> &range) {
                              for (std::size_t i = range.begin(); i != range.end(); ++i) {
                                  const QPointF p(double(points[i].x), double(points[i].y));
                                  // The bounding test only skips work; containsPoint decides.
                                  if (p.x() < bounds.left() || p.x() > bounds.right() || p.y() < bounds.top()
                                      || p.y() > bounds.bottom())
                                      continue;
                                  if (polygon.containsPoint(p, Qt::OddEvenFill))
                                      points[i].setSelected(selected);
                              }
                          });
    }
    Q_EMIT cloudModelChanged(ChangeAll);
}

void HolmvarenCloud::addPoint(const PointXYZRGBL &p, bool reset)
{
    mModified = true;
    mPoints->push_back(p);
    if (reset)
        resetHistory();
}

bool HolmvarenCloud::isValidHistory(const History &history, int index, std::size_t stored)
{
    if (history.isEmpty() || history.size() > MaxHistoryStates || index < 0 || index >= history.size())
        return false;
    for (const HistoryEntry &entry : history) {
        if (entry.first < 0 || entry.second < 0 || std::uint64_t(entry.first) > stored
            || std::uint64_t(entry.second) > stored - std::uint64_t(entry.first))
            return false;
    }
    return true;
}

void HolmvarenCloud::setHistory(const History &history, int index)
{
    if (!isValidHistory(history, index, mPoints->size()))
        throw std::invalid_argument("History does not fit the stored points");
    mHistory = history;
    mHistoryIndex = index;
}

void HolmvarenCloud::resetHistory()
{
    mHistoryIndex = 0;
    mHistory.clear();
    mHistory.append(HistoryEntry(0, qint64(mPoints->size())));
    PointXYZRGBL *points = mPoints->data();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mPoints->size(), ParallelGrain),
                      [points](const tbb::blocked_range<std::size_t> &range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              points[i].setHistoryStep(0);
                      });
}

bool HolmvarenCloud::undoAndNotify()
{
    if (!undo())
        return false;
    Q_EMIT cloudModelChanged(ChangeAll);
    return true;
}

bool HolmvarenCloud::redoAndNotify()
{
    if (!redo())
        return false;
    Q_EMIT cloudModelChanged(ChangeAll);
    return true;
}

void HolmvarenCloud::removePointsAndNotify(const std::shared_ptr<IndexList> &kept)
{
    if (kept->size() == size())
        return;
    removePoints(kept);
    Q_EMIT cloudModelChanged(ChangeAll);
}

void HolmvarenCloud::clear()
{
    mModified = true;
    mPoints->clear();
    resetHistory();
}

void HolmvarenCloud::compact()
{
    const std::size_t n = size();
    mPoints->resize(n);
    // Moving into a buffer of exactly n records trims the capacity.
    PointVector trimmed;
    trimmed.reserve(n);
    trimmed.insert(trimmed.end(), mPoints->begin(), mPoints->end());
    mPoints->swap(trimmed);
    resetHistory();
    Q_EMIT cloudModelChanged(ChangeAll);
}

bool HolmvarenCloud::undo()
{
    if (!canUndo())
        return false;
    --mHistoryIndex;
    mModified = true;
    return true;
}

bool HolmvarenCloud::redo()
{
    if (!canRedo())
        return false;
    ++mHistoryIndex;
    mModified = true;
    return true;
}

void HolmvarenCloud::beginRemoval(const IndexList &kept)
{
    const std::size_t live = size();
    PointXYZRGBL *points = mPoints->data();
    if (canRedo()) {
        const auto step = static_cast<std::uint8_t>(mHistoryIndex);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, live, ParallelGrain),
                          [points, step](const tbb::blocked_range<std::size_t> &range) {
                              for (std::size_t i = range.begin(); i != range.end(); ++i)
                                  points[i].setHistoryStep(step);
                          });
        mHistory.resize(mHistoryIndex + 1);
    }
    if (mHistoryIndex + 1 >= MaxHistoryStates)
        dropOldestHistoryState();
    const auto next = static_cast<std::uint8_t>(mHistoryIndex + 1);
    for (std::size_t i : kept)
        points[i].setHistoryStep(next);
}

void HolmvarenCloud::finishRemoval(std::size_t live, std::size_t kept)
{
    mHistory[mHistoryIndex] = HistoryEntry(qint64(kept), qint64(live - kept));
    mHistory.append(HistoryEntry(0, qint64(kept)));
    ++mHistoryIndex;
    mModified = true;
}

// The step byte cannot name a 257th state: the oldest step is made final.
// Its removed points lie at the end of the storage and are released.
void HolmvarenCloud::dropOldestHistoryState()
{
    mPoints->resize(std::size_t(mHistory.front().first));
    mHistory.removeFirst();
    --mHistoryIndex;
    PointXYZRGBL *points = mPoints->data();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mPoints->size(), ParallelGrain),
                      [points](const tbb::blocked_range<std::size_t> &range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              points[i].setHistoryStep(std::uint8_t(points[i].historyStep() - 1));
                      });
}

void HolmvarenCloud::removePoints(const std::shared_ptr<IndexList> &kept)
{
    const std::size_t live = size();
    beginRemoval(*kept);
    const auto step = static_cast<std::uint8_t>(mHistoryIndex);
    PointXYZRGBL *points = mPoints->data();
    std::size_t n = 0;
    for (std::size_t i = 0; i < live; ++i) {
        if (points[i].historyStep() != step) {
            if (n != i)
                std::swap(points[n], points[i]);
            ++n;
        }
    }
    finishRemoval(live, kept->size());
}

void HolmvarenCloud::removePointsBySelection(bool selected)
{
    auto kept = std::make_shared<IndexList>();
    const PointXYZRGBL *points = pointsBegin();
    const std::size_t live = size();
    kept->reserve(live);
    for (std::size_t i = 0; i < live; ++i) {
        if (points[i].isSelected() != selected)
            kept->push_back(i);
    }
    removePointsAndNotify(kept);
}

void HolmvarenCloud::selectPoints(const std::set<std::uint32_t> &indices)
{
    PointVector &stored = *mPoints;
    if (!indices.empty() && *indices.rbegin() >= stored.size())
        throw std::out_of_range("point index out of range");
    for (PointXYZRGBL &p : stored)
        p.setSelected(false);
    for (std::uint32_t i : indices)
        stored[i].setSelected(true);
    Q_EMIT cloudModelChanged(ChangeAll);
}

void HolmvarenCloud::clearSelection()
{
    PointXYZRGBL *points = pointsBegin();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, size(), ParallelGrain),
                      [points](const tbb::blocked_range<std::size_t> &range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              points[i].setSelected(false);
                      });
    Q_EMIT cloudModelChanged(ChangeLabels);
}

bool HolmvarenCloud::canTransform() const
{
    return true;
}

void HolmvarenCloud::notifyRenderChanged()
{
    Q_EMIT cloudRenderChanged(false);
}
