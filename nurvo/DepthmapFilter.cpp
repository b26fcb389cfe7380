#include "nurvo/DepthmapFilter.h"

#include "nurvo/AbstractProgress.h"
#include "nurvo/MapFile.h"
#include "nurvo/ProgressIncrementor.h"
#include "nurvo/View.h"
#include "nurvo/Workspace.h"

#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>

namespace {

using Mask = Image<unsigned char>;
using FilteredView = std::pair<std::int32_t, std::shared_ptr<Mask>>;

void countUnit(AbstractProgress *progress)
{
    if (progress) {
        progress->checkCancel();
        progress->increment(1);
    }
}

Eigen::Vector3i colorAt(const SrcView &view, int x, int y)
{
    return view.color(y, x).cast<int>();
}

} // namespace

float colorDistanceSquared(const Eigen::Vector3i &a, const Eigen::Vector3i &b)
{
    const float meanRed = float(a.x() + b.x()) * 0.5f;
    const int dr = a.x() - b.x(), dg = a.y() - b.y(), db = a.z() - b.z();
    return (meanRed / 256.f + 2.f) * float(dr * dr) + float(4 * dg * dg) +
           ((255.f - meanRed) / 256.f + 2.f) * float(db * db);
}

DepthmapFilter::SmartCache::SmartCache(DepthmapFilter *filter, std::size_t viewCount, bool geometric,
                                       std::int32_t maxSourceViews)
    : filter(filter), views(viewCount), useCounts(viewCount, 0), sourcesInUse(viewCount), geometric(geometric),
      maxSourceViews(maxSourceViews)
{
}

bool DepthmapFilter::SmartCache::load(std::int32_t index)
{
    const Workspace &workspace = *filter->workspace;
    const Workspace::ViewInfo &info = workspace.views[std::size_t(index)];
    std::shared_ptr<SrcView> view = makeWorldSrcView(info);
    if (!readColorImage(workspace.imagePath(index), view->color, info.width, info.height))
        return false;
    if (!readFloatImage(workspace.depthMapPath(index, geometric), view->depth, info.width, info.height))
        return false;
    Image<HalfAngles> angles;
    const bool normalsRead = readHalfAngleImage(workspace.normalMapPath(index, geometric), angles, info.width,
                                                info.height);
    normalsFromHalfAngles(angles, view->normal);
    if (!normalsRead)
        return false;
    views[std::size_t(index)] = std::move(view);
    return true;
}

void DepthmapFilter::SmartCache::evictUnused()
{
    for (std::size_t i = 0; i < views.size(); ++i)
        if (useCounts[i] == 0)
            views[i].reset();
}

DepthmapFilter::DepthmapFilter(std::shared_ptr<Workspace> workspace) : workspace(std::move(workspace)) {}

bool DepthmapFilter::needsFiltering(std::int32_t view, bool geometric, bool skipExisting) const
{
    if (!skipExisting)
        return true;
    std::ifstream in(workspace->maskPath(view, geometric), std::ios::binary);
    if (!in.is_open())
        return true;
    const Workspace::ViewInfo &info = workspace->views[std::size_t(view)];
    // A mask is trusted only when its whole header fits the view.
    return !checkMapHeader(in, info.width, info.height, 1);
}

void DepthmapFilter::run(bool geometric, AbstractProgress *progress, bool skipExisting)
{
    maxReprojectionErrorSquared = maxReprojectionError * maxReprojectionError;
    maxColorDistanceSquared = maxColorDistance * maxColorDistance;
    minNormalCosine = std::cos(maxNormalAngle);
    cache.reset();
    cache = std::make_shared<SmartCache>(this, workspace->views.size(), geometric, maxSourceViews);
    SmartCache &c = *cache;
    if (progress)
        progress->setTotal(static_cast<std::int32_t>(workspace->refViews.size()));

    std::size_t next = 0;
    const auto loadStage = [&](tbb::flow_control &control) -> std::int32_t {
        for (;;) {
            if (next >= workspace->refViews.size()) {
                control.stop();
                return -1;
            }
            const std::int32_t r = workspace->refViews[next++];
            if (!needsFiltering(r, geometric, skipExisting)) {
                countUnit(progress);
                continue;
            }
            std::unique_lock<std::mutex> lock(c.mutex);
            const std::size_t ri = std::size_t(r);
            if (c.useCounts[ri] == 0 && !c.views[ri])
                c.load(r);
            if (!c.views[ri]) {
                lock.unlock();
                countUnit(progress);
                continue;
            }
            ++c.useCounts[ri];
            const std::vector<std::int32_t> &sources = workspace->views[ri].srcViews;
            const std::size_t count = std::min<std::size_t>(sources.size(), std::size_t(std::max(0, maxSourceViews)));
            for (std::size_t i = 0; i < count; ++i) {
                const std::int32_t s = sources[i];
                if (c.useCounts[std::size_t(s)] == 0 && !c.views[std::size_t(s)])
                    c.load(s);
                if (c.views[std::size_t(s)]) {
                    ++c.useCounts[std::size_t(s)];
                    c.sourcesInUse[ri].push_back(s);
                }
            }
            lock.unlock();
            lock.lock();
            c.evictUnused();
            return r;
        }
    };
    const auto filterStage = [&](std::int32_t r) -> FilteredView {
        ProgressIncrementor unit(progress, 1);
        const Workspace::ViewInfo &info = workspace->views[std::size_t(r)];
        auto mask = std::make_shared<Mask>(info.width, info.height, true, static_cast<unsigned char>(255));
        tbb::parallel_for(tbb::blocked_range2d<int>(0, info.height, 1, 0, info.width, 1),
                          [&](const tbb::blocked_range2d<int> &range) {
                              for (int y = range.rows().begin(); y < range.rows().end(); ++y)
                                  for (int x = range.cols().begin(); x < range.cols().end(); ++x)
                                      if (!isConsistent(r, x, y))
                                          (*mask)(y, x) = 0;
                          });
        return FilteredView(r, mask);
    };
    const auto writeStage = [&](const FilteredView &item) {
        writeImage(workspace->maskPath(item.first, geometric), *item.second);
        std::lock_guard<std::mutex> lock(c.mutex);
        const std::size_t ri = std::size_t(item.first);
        --c.useCounts[ri];
        for (const std::int32_t s : c.sourcesInUse[ri])
            --c.useCounts[std::size_t(s)];
        c.sourcesInUse[ri].clear();
    };
    tbb::parallel_pipeline(
        std::max<std::size_t>(1, maxLiveTokens),
        tbb::make_filter<void, std::int32_t>(tbb::filter_mode::serial_in_order, loadStage) &
            tbb::make_filter<std::int32_t, FilteredView>(tbb::filter_mode::serial_out_of_order, filterStage) &
            tbb::make_filter<FilteredView, void>(tbb::filter_mode::serial_out_of_order, writeStage));

    std::lock_guard<std::mutex> lock(c.mutex);
    c.evictUnused();
}

bool DepthmapFilter::depthConsistent(const SrcView &source, const Eigen::Vector3f &point, float sourceDepth) const
{
    return std::abs(source.depthOf(point) - sourceDepth) / sourceDepth < maxRelativeDepthDifference;
}

bool DepthmapFilter::colorConsistent(const Eigen::Vector3i &a, const Eigen::Vector3i &b) const
{
    return colorDistanceSquared(a, b) < maxColorDistanceSquared;
}

bool DepthmapFilter::normalConsistent(const Eigen::Vector3f &a, const Eigen::Vector3f &b) const
{
    return std::clamp(a.dot(b), -1.f, 1.f) >= minNormalCosine;
}

bool DepthmapFilter::reprojectionConsistent(const Eigen::Vector2f &projected, int x, int y) const
{
    const float dx = float(x) - projected.x(), dy = float(y) - projected.y();
    return dy * dy + dx * dx < maxReprojectionErrorSquared;
}

void DepthmapFilter::enqueueProjections(std::deque<ViewPixel> &queue, std::int32_t r, const Eigen::Vector3f &point) const
{
    for (const std::int32_t s : cache->sourcesInUse[std::size_t(r)]) {
        const SrcView &view = *cache->views[std::size_t(s)];
        float depth = 0.f;
        const Eigen::Vector2f p = view.project(point, &depth);
        if (p.x() >= 0.f && p.x() < float(view.width - 1) && p.y() >= 0.f && p.y() < float(view.height - 1) &&
            depth > 0.f)
            queue.emplace_back(s, int(std::round(p.x())), int(std::round(p.y())));
    }
}

bool DepthmapFilter::isConsistent(std::int32_t r, int x, int y) const
{
    const SrcView &ref = *cache->views[std::size_t(r)];
    const float d = ref.depth(y, x);
    if (d == 0.f)
        return false;
    const Eigen::Vector3f X = ref.unprojectPixel(Eigen::Vector2i(x, y));
    const Eigen::Vector3f N = ref.directionFromView(ref.normal(y, x));
    const Eigen::Vector3i color = colorAt(ref, x, y);

    // At most minConsistentMatches x sources pixels are ever queued, so a
    // short list searched linearly serves as the visited set; both are kept
    // per thread to spare allocations.
    thread_local std::deque<ViewPixel> queue;
    thread_local std::vector<ViewPixel> visited;
    queue.clear();
    visited.clear();
    enqueueProjections(queue, r, X);
    std::int32_t confirmations = 0;
    while (!queue.empty()) {
        const ViewPixel pixel = queue.front();
        queue.pop_front();
        if (std::find(visited.begin(), visited.end(), pixel) != visited.end())
            continue;
        visited.push_back(pixel);
        const auto [s, u, v] = pixel;
        const std::shared_ptr<SrcView> &source = cache->views[std::size_t(s)];
        if (!source)
            continue;
        const float ds = source->depth(v, u);
        if (ds == 0.f || !depthConsistent(*source, X, ds) || !colorConsistent(color, colorAt(*source, u, v)) ||
            !normalConsistent(N, source->directionFromView(source->normal(v, u))))
            continue;
        const Eigen::Vector3f Y = source->unprojectPixel(Eigen::Vector2i(u, v));
        if (!reprojectionConsistent(ref.project(Y), x, y))
            continue;
        if (++confirmations >= minConsistentMatches)
            return true;
        enqueueProjections(queue, r, Y);
    }
    return confirmations >= minConsistentMatches;
}
