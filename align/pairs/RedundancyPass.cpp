#include "align/pairs/RedundancyPass.h"

#include <QDebug>

#include <algorithm>
#include <vector>

namespace pairs {

namespace {

// Degrees and union-find forest over the views of the candidate pairs.
class PairGraph
{
public:
    PairGraph(const std::set<std::uint32_t> &views, std::size_t target)
        : mTarget(target), mBelowTarget(target > 0 ? views.size() : 0), mComponents(views.size())
    {
        for (std::uint32_t v : views) {
            mParent[v] = v;
            mDegree[v] = 0;
        }
    }

    bool contains(std::uint32_t v) const { return mParent.count(v) != 0; }
    bool done() const { return mBelowTarget == 0 && mComponents <= 1; }
    std::size_t belowTarget() const { return mBelowTarget; }
    std::size_t components() const { return mComponents; }

    std::uint32_t find(std::uint32_t v)
    {
        std::uint32_t root = v;
        while (mParent[root] != root)
            root = mParent[root];
        while (mParent[v] != root) {
            const std::uint32_t next = mParent[v];
            mParent[v] = root;
            v = next;
        }
        return root;
    }

    bool needed(std::uint32_t a, std::uint32_t b)
    {
        return find(a) != find(b) || mDegree[a] < mTarget || mDegree[b] < mTarget;
    }

    // Counts one selected pair (a, b): degrees and groups.
    void count(std::uint32_t a, std::uint32_t b, std::uint32_t rootA, std::uint32_t rootB)
    {
        increment(a);
        increment(b);
        if (rootA != rootB) {
            mParent[rootA] = rootB;
            --mComponents;
        }
    }

private:
    void increment(std::uint32_t v)
    {
        if (mDegree[v] >= mTarget)
            ++mDegree[v];
        else if (++mDegree[v] == mTarget)
            --mBelowTarget;
    }

    std::size_t mTarget;
    std::size_t mBelowTarget;
    std::size_t mComponents;
    std::map<std::uint32_t, std::uint32_t> mParent;
    std::map<std::uint32_t, std::size_t> mDegree;
};

// A selected pair keeps the orientation it came with: (7, 3) stands for (3, 7) too.
bool selected(const std::set<ViewPair> &selection, std::uint32_t a, std::uint32_t b)
{
    return selection.count({a, b}) != 0 || selection.count({b, a}) != 0;
}

// Adds (a, b) smaller id first; true when the pair was new in either orientation.
bool addPair(PairGraph &graph, std::set<ViewPair> &selection, std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t rootA = graph.find(a);
    const std::uint32_t rootB = graph.find(b);
    if (selected(selection, a, b))
        return false;
    selection.insert({std::min(a, b), std::max(a, b)});
    graph.count(a, b, rootA, rootB);
    return true;
}

} // namespace

RedundancyPassReport ensureRedundancyAndConnectivity(const std::set<ViewPair> &candidates,
                                                     const std::map<ViewPair, std::size_t> &putativeCounts,
                                                     std::set<ViewPair> &selection, std::size_t targetPerView)
{
    std::set<std::uint32_t> views;
    for (const auto &pair : candidates) {
        views.insert(pair.first);
        views.insert(pair.second);
    }
    RedundancyPassReport report;
    if (views.size() <= 1)
        return report;

    PairGraph graph(views, targetPerView);
    for (const auto &pair : selection)
        if (graph.contains(pair.first) && graph.contains(pair.second))
            graph.count(pair.first, pair.second, graph.find(pair.first), graph.find(pair.second));
    if (graph.done())
        return report;

    struct Candidate
    {
        ViewPair pair;
        std::size_t count;
    };
    std::vector<Candidate> evidence;
    for (const auto &entry : putativeCounts) {
        const ViewPair &pair = entry.first;
        if (graph.contains(pair.first) && graph.contains(pair.second) && !selected(selection, pair.first, pair.second)
            && graph.needed(pair.first, pair.second))
            evidence.push_back({pair, entry.second});
    }
    std::sort(evidence.begin(), evidence.end(), [](const Candidate &x, const Candidate &y) {
        return x.count != y.count ? x.count > y.count : x.pair < y.pair;
    });

    for (const auto &candidate : evidence) {
        if (graph.done())
            break;
        const auto [a, b] = candidate.pair;
        if (graph.needed(a, b) && addPair(graph, selection, a, b))
            ++report.addedFromEvidence;
    }
    for (const auto &[a, b] : candidates) {
        if (graph.done())
            break;
        if (graph.needed(a, b) && addPair(graph, selection, a, b))
            ++report.addedFromCandidates;
    }

    report.logged = true;
    report.belowTarget = graph.belowTarget();
    report.components = graph.components();
    qDebug().noquote() << redundancyPassLogLine(targetPerView, report);
    return report;
}

QString redundancyPassLogLine(std::size_t targetPerView, const RedundancyPassReport &report)
{
    return QStringLiteral("Redundancy pass: target per view: %1 added (evidence/candidate): %2/%3 views below "
                          "target: %4 components: %5")
        .arg(targetPerView)
        .arg(report.addedFromEvidence)
        .arg(report.addedFromCandidates)
        .arg(report.belowTarget)
        .arg(report.components);
}

} // namespace pairs
