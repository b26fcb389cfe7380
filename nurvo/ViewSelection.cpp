// Reference views, source views and depth ranges of a workspace, chosen from
// its tie points alone.
#include "nurvo/Workspace.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

namespace {

// Points per block of a selection step; the blocks' score changes are added
// in block order, so the scores do not depend on the number of threads.
constexpr std::size_t kPointBlock = 256;

// The weight of point X seen from centres a and b: sin of the angle at X, 1
// beyond a right angle; NaN when X coincides with a centre.
float angleWeight(const Eigen::Vector3f &X, const Eigen::Vector3f &a, const Eigen::Vector3f &b)
{
    const Eigen::Vector3f u = X - a;
    const Eigen::Vector3f v = X - b;
    const float cosine = u.dot(v) / (u.norm() * v.norm());
    if (std::isnan(cosine))
        return cosine;
    const float alpha = std::acos(std::min(1.f, std::max(-1.f, cosine)));
    return alpha > 1.5707964f ? 1.f : std::sin(alpha);
}

std::size_t quantileIndex(std::size_t n, double factor)
{
    return static_cast<std::size_t>(static_cast<long double>(n) * static_cast<long double>(factor));
}

// Returns the first index with the largest value, skipping the mark -1 (none: -1).
std::int64_t firstLargest(const std::vector<double> &values, const std::vector<double> &scores)
{
    std::int64_t best = -1;
    for (std::size_t v = 0; v < values.size(); ++v)
        if (scores[v] != -1.0 && (best < 0 || values[v] > values[best]))
            best = static_cast<std::int64_t>(v);
    return best;
}

} // namespace

Workspace::ViewScores Workspace::computeViewScores(bool normalize, std::uint64_t start,
                                                   const std::vector<PointData> *pointSet) const
{
    const std::vector<PointData> &set = pointSet ? *pointSet : points;
    const std::size_t viewCount = views.size();
    ViewScores result;
    if (viewCount == 0)
        return result;
    const std::size_t n = set.size();

    // Coverage rows of the observing views: 1 where the view observes the point, -1 elsewhere.
    std::vector<std::vector<float>> coverage(viewCount);
    std::vector<double> scores(viewCount, -1.0);
    std::size_t observing = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (const auto &observation : set[i].observations) {
            auto &row = coverage[observation.first];
            if (row.empty()) {
                row.assign(n, -1.f);
                scores[observation.first] = 0.0;
                ++observing;
            }
            if (row[i] != 1.f) {
                row[i] = 1.f;
                scores[observation.first] += 1.0;
            }
        }
    std::vector<double> weights(viewCount, 1.0);
    if (normalize)
        weights = scores;

    std::size_t current = start;
    if (start == kChooseStart) {
        const std::int64_t best = firstLargest(scores, scores);
        current = best < 0 ? 0 : static_cast<std::size_t>(best);
    }

    const std::size_t steps = std::max<std::size_t>(1, observing);
    for (std::size_t step = 0; step < steps; ++step) {
        if (step > 0) {
            std::vector<double> ratios(viewCount, 0.0);
            for (std::size_t v = 0; v < viewCount; ++v)
                ratios[v] = weights[v] == 0.0 ? 0.0 : scores[v] / weights[v];
            const std::int64_t best = firstLargest(ratios, scores);
            if (best < 0)
                break;
            current = static_cast<std::size_t>(best);
        }
        const double weight = weights[current];
        result.emplace_back(current, static_cast<float>(weight == 0.0 ? 0.0 : scores[current] / weight));
        scores[current] = -1.0;
        std::vector<float> &chosen = coverage[current];
        if (chosen.empty())
            continue;

        const Eigen::Vector3f &centre = views[current].C;
        const std::size_t blocks = (n + kPointBlock - 1) / kPointBlock;
        std::vector<std::vector<std::pair<std::int32_t, double>>> changes(blocks);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1), [&](const tbb::blocked_range<std::size_t> &r) {
            for (std::size_t block = r.begin(); block != r.end(); ++block) {
                const std::size_t end = std::min(n, (block + 1) * kPointBlock);
                for (std::size_t i = block * kPointBlock; i < end; ++i) {
                    if (chosen[i] == -1.f)
                        continue;
                    const PointData &point = set[i];
                    for (const auto &observation : point.observations) {
                        const std::int32_t v = observation.first;
                        if (scores[v] == -1.0)
                            continue;
                        const float g = angleWeight(point.position, centre, views[v].C);
                        if (std::isnan(g))
                            continue;
                        float &c = coverage[v][i];
                        if (g < c) {
                            changes[block].emplace_back(v, static_cast<double>(g) - static_cast<double>(c));
                            c = g;
                        }
                    }
                }
            }
        });
        for (const auto &block : changes)
            for (const auto &change : block)
                scores[change.first] += change.second;
        std::vector<float>().swap(chosen);
    }
    return result;
}

void Workspace::selectReferenceViews(float threshold)
{
    refViews.clear();
    if (threshold <= 0.f) {
        for (std::size_t v = 0; v < views.size(); ++v)
            refViews.push_back(static_cast<std::int32_t>(v));
        return;
    }
    for (const auto &scored : computeViewScores(true, kChooseStart, nullptr))
        if (scored.second >= threshold)
            refViews.push_back(static_cast<std::int32_t>(scored.first));
    std::sort(refViews.begin(), refViews.end());
}

bool Workspace::selectSourceViews(std::int32_t view, bool byScore)
{
    return byScore ? selectSourceViewsByScore(view) : selectSourceViewsByAngle(view);
}

bool Workspace::selectSourceViewsByScore(std::int32_t view)
{
    std::vector<PointData> own;
    for (const PointData &point : points)
        if (point.observations.count(view))
            own.push_back(point);
    const ViewScores order = computeViewScores(false, static_cast<std::uint64_t>(view), &own);
    auto &sources = views[view].srcViews;
    for (std::size_t i = 1; i < order.size(); ++i)
        sources.push_back(static_cast<std::int32_t>(order[i].first));
    return !sources.empty();
}

bool Workspace::selectSourceViewsByAngle(std::int32_t view)
{
    std::map<std::int32_t, float> sums;
    const Eigen::Vector3f &centre = views[view].C;
    for (const PointData &point : points) {
        if (!point.observations.count(view))
            continue;
        for (const auto &observation : point.observations)
            if (observation.first != view)
                sums[observation.first] += angleWeight(point.position, centre, views[observation.first].C);
    }
    std::vector<std::pair<std::int32_t, float>> order(sums.begin(), sums.end());
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    auto &sources = views[view].srcViews;
    for (const auto &entry : order)
        sources.push_back(entry.first);
    return !sources.empty();
}

bool Workspace::computeDepthRange(std::int32_t view)
{
    ViewInfo &info = views[view];
    std::vector<float> depths;
    for (const PointData &point : points) {
        if (!point.observations.count(view))
            continue;
        const Eigen::Vector3f X = info.R * (point.position - info.C);
        if (!(X.z() > 0.f))
            continue;
        const Eigen::Vector3f p = info.K * X;
        const float u = p.x() / p.z();
        const float w = p.y() / p.z();
        if (u > -0.5f && u < info.width - 0.5f && w > -0.5f && w < info.height - 0.5f)
            depths.push_back(X.z());
    }
    if (depths.empty())
        return false;
    const std::size_t m = depths.size();
    const std::size_t low = quantileIndex(m, 0.01);
    const std::size_t high = std::min(quantileIndex(m, 0.99), m - 1);
    std::nth_element(depths.begin(), depths.begin() + low, depths.end());
    info.depthMin = depths[low] * 0.05f;
    std::nth_element(depths.begin(), depths.begin() + high, depths.end());
    info.depthMax = depths[high] * 1.2f;
    return true;
}

void Workspace::initialize(bool sourcesByScore, float threshold)
{
    selectReferenceViews(threshold);
    {
        std::ostringstream line;
        line << "Workspace initialize: " << refViews.size() << "/" << views.size() << " ref views selected\n";
        std::cout << line.str() << std::flush;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, refViews.size(), 1),
                      [&](const tbb::blocked_range<std::size_t> &r) {
                          for (std::size_t i = r.begin(); i != r.end(); ++i) {
                              selectSourceViews(refViews[i], sourcesByScore);
                              computeDepthRange(refViews[i]);
                          }
                      });
    for (const std::int32_t view : refViews) {
        std::ostringstream line;
        line << "initialized: " << view << "(";
        for (const std::int32_t source : views[view].srcViews)
            line << " " << source;
        line << ")\n";
        std::cout << line.str() << std::flush;
    }
}
