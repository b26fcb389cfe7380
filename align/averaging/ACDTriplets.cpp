#include "align/averaging/ACDInternal.h"

#include "camera/mvg/numeric/Histogram.h"
#include "camera/mvg/numeric/Statistics.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <unordered_map>

namespace mvg::sfm::acd {

int LoopErrorBin(double errorDeg)
{
    const double scaled = 2.0 * errorDeg;
    if (!(scaled < double(kLoopErrorBins - 1)))
        return kLoopErrorBins - 1;
    return scaled > 0.0 ? int(scaled) : 0;
}

PrefilterGraph BuildPrefilterGraph(const RelativeMap &pairMap)
{
    PrefilterGraph g;
    for (const auto &entry : pairMap) {
        g.nodeOf.emplace(entry.first.first, 0);
        g.nodeOf.emplace(entry.first.second, 0);
    }
    for (auto &node : g.nodeOf) {
        node.second = int(g.ids.size());
        g.ids.push_back(node.first);
    }
    std::vector<std::vector<AdjacencyEntry>> lists(g.ids.size());
    for (const auto &[pair, relative] : pairMap) {
        const int e = int(g.lo.size());
        const bool forward = pair.first < pair.second;
        g.lo.push_back(std::min(pair.first, pair.second));
        g.hi.push_back(std::max(pair.first, pair.second));
        g.R.push_back(forward ? Matrix3d(relative.Rij) : Matrix3d(relative.Rij.transpose()));
        g.pair.push_back(pair);
        const int a = g.nodeOf[g.lo.back()];
        const int b = g.nodeOf[g.hi.back()];
        lists[a].emplace_back(b, e);
        lists[b].emplace_back(a, e);
    }
    g.offsets.assign(1, 0);
    for (auto &list : lists) {
        std::sort(list.begin(), list.end());
        g.entries.insert(g.entries.end(), list.begin(), list.end());
        g.offsets.push_back(int(g.entries.size()));
    }
    return g;
}

namespace {

// Counts the triangles through edges [first, end) into support, bad and the thread's histogram.
void CountTripletSupportRange(const PrefilterGraph &g, double maxErrorDeg, int first, int end,
                              TripletSupport &out, LoopErrorHistogram &histogram)
{
    for (int k = first; k < end; ++k) {
        const IndexT c = g.lo[k];
        const IndexT d = g.hi[k];
        const int f = g.nodeOf.at(c);
        const int m = g.nodeOf.at(d);
        int support = 0;
        int bad = 0;
        const auto mFirst = g.entries.begin() + g.offsets[m];
        const auto mEnd = g.entries.begin() + g.offsets[m + 1];
        for (int s = g.offsets[f]; s < g.offsets[f + 1]; ++s) {
            const auto [w, e1] = g.entries[s];
            if (w == m)
                continue;
            const auto found = std::lower_bound(mFirst, mEnd, AdjacencyEntry(w, std::numeric_limits<int>::min()));
            if (found == mEnd || found->first != w || found->second < 0)
                continue;
            const int e2 = found->second;
            const IndexT wId = g.ids[w];
            const Matrix3d M1 = wId < c ? Matrix3d(g.R[e1]) : Matrix3d(g.R[e1].transpose());
            const Matrix3d M2 = d < wId ? Matrix3d(g.R[e2]) : Matrix3d(g.R[e2].transpose());
            const Matrix3d L = M1 * M2 * g.R[k];
            const double error = RotationAngle(L) * 180.0 / M_PI;
            if (error > maxErrorDeg)
                ++bad;
            if (d < wId)
                ++histogram[LoopErrorBin(error)];
            ++support;
        }
        out.support[k] = support;
        out.bad[k] = bad;
    }
}

} // namespace

TripletSupport CountTripletSupport(const PrefilterGraph &graph, double maxErrorDeg)
{
    const int edgeCount = int(graph.lo.size());
    TripletSupport out;
    out.support.assign(edgeCount, 0);
    out.bad.assign(edgeCount, 0);
    out.histogram.fill(0);
    tbb::enumerable_thread_specific<LoopErrorHistogram> histograms([] {
        LoopErrorHistogram h;
        h.fill(0);
        return h;
    });
    tbb::parallel_for(tbb::blocked_range<int>(0, edgeCount, 1), [&](const tbb::blocked_range<int> &range) {
        CountTripletSupportRange(graph, maxErrorDeg, range.begin(), range.end(), out, histograms.local());
    });
    // Integer bin sums: the merge order does not matter.
    for (const LoopErrorHistogram &h : histograms)
        for (int k = 0; k < kLoopErrorBins; ++k)
            out.histogram[k] += h[k];
    return out;
}

LoopErrorPercentiles ComputeLoopErrorPercentiles(const LoopErrorHistogram &histogram)
{
    LoopErrorPercentiles p;
    for (int k = 0; k < kLoopErrorBins; ++k) {
        p.total += histogram[k];
        if (histogram[k] != 0)
            p.max = 0.5 * k;
    }
    if (p.total == 0)
        return LoopErrorPercentiles{};
    const auto quantile = [&](double fraction) {
        const int64_t target = int64_t(fraction * double(p.total));
        int64_t cumulative = 0;
        for (int k = 0; k < kLoopErrorBins; ++k) {
            cumulative += histogram[k];
            if (cumulative >= target)
                return 0.5 * k;
        }
        return 0.5 * (kLoopErrorBins - 1);
    };
    p.p25 = quantile(0.25);
    p.median = quantile(0.5);
    p.p75 = quantile(0.75);
    return p;
}

void FindTriplets(const Pair_Set &pairs, std::vector<std::array<IndexT, 3>> &triplets)
{
    triplets.clear();
    std::unordered_map<IndexT, std::set<IndexT>> neighbours;
    for (const Pair &p : pairs) {
        if (p.first == p.second)
            continue;
        neighbours[p.first].insert(p.second);
        neighbours[p.second].insert(p.first);
    }
    for (const Pair &p : pairs) {
        const IndexT a = p.first;
        const IndexT b = p.second;
        if (a == b)
            continue;
        std::set<IndexT> &na = neighbours[a];
        std::set<IndexT> &nb = neighbours[b];
        // A reversed duplicate of a pair already processed must not list its triangles again.
        if (na.count(b) == 0)
            continue;
        auto ia = na.begin();
        auto ib = nb.begin();
        while (ia != na.end() && ib != nb.end()) {
            if (*ia < *ib)
                ++ia;
            else if (*ib < *ia)
                ++ib;
            else {
                std::array<IndexT, 3> t{a, b, *ia};
                std::sort(t.begin(), t.end());
                triplets.push_back(t);
                ++ia;
                ++ib;
            }
        }
        na.erase(b);
        nb.erase(a);
    }
}

Pair_Set PairsOf(const RelativeRotations &relatives)
{
    Pair_Set pairs;
    for (const RelativeRotation &r : relatives)
        pairs.insert(Pair(r.i, r.j));
    return pairs;
}

void ReportLoopConsistency(const RelativeRotations &relatives)
{
    RelativeMap pairMap;
    for (const RelativeRotation &r : relatives)
        pairMap[Pair(r.i, r.j)] = r;
    std::vector<std::array<IndexT, 3>> triplets;
    FindTriplets(PairsOf(relatives), triplets);

    std::vector<float> errors;
    errors.reserve(triplets.size());
    for (const auto &[a, b, c] : triplets) {
        const Matrix3d Rab = GetRelativeRotation(pairMap, a, b);
        const Matrix3d Rbc = GetRelativeRotation(pairMap, b, c);
        const Matrix3d Rca = GetRelativeRotation(pairMap, c, a);
        errors.push_back(float(RotationAngle(Rca * Rbc * Rab) * 180.0 / M_PI));
    }
    std::cout << "\n[ACD] BEFORE rotation averaging - raw relative rotation triplet loop-consistency errors ("
              << triplets.size() << " triplets):" << std::endl;
    if (errors.empty()) {
        std::cout << "  (no triplets found; graph is a tree or has no cycles)" << std::endl;
        return;
    }
    const float largest = *std::max_element(errors.begin(), errors.end());
    Histogram<float> histogram(0.0f, largest, 20);
    histogram.Add(errors.begin(), errors.end());
    std::cout << histogram.ToString("") << std::endl;
    printMinMaxMeanMedian(std::cout, std::vector<double>(errors.begin(), errors.end()));
}

} // namespace mvg::sfm::acd
