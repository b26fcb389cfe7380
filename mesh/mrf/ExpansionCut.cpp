#include "mesh/mrf/ExpansionCut.h"
#include "mesh/mrf/Control.h"

#include <deque>
#include <limits>
#include <ostream>

namespace mrf::detail {

namespace {

// Boykov-Kolmogorov max-flow: a source and a sink search tree grown from the
// terminals, augmentation along the paths where they meet, and adoption of
// the orphans left by saturated arcs (with the time-stamp and distance
// heuristics of the published algorithm).
class BkMaxFlow
{
public:
    explicit BkMaxFlow(std::size_t nodes) : mNodes(nodes) {}

    // Residual capacity from the source (positive) or to the sink (negative).
    void setTerminal(std::size_t i, double capacity) { mNodes[i].trCap = capacity; }

    void addArc(std::size_t from, std::size_t to, double capacity)
    {
        const int a = int(mArcs.size());
        mArcs.push_back({int(to), mNodes[from].first, a + 1, capacity});
        mArcs.push_back({int(from), mNodes[to].first, a, 0.0});
        mNodes[from].first = a;
        mNodes[to].first = a + 1;
    }

    void run();

    // Whether node i ends in the sink tree (free nodes count as the source's).
    bool inSinkTree(std::size_t i) const { return mNodes[i].parent != None && mNodes[i].isSink; }

private:
    static constexpr int None = -1;
    static constexpr int Terminal = -2;
    static constexpr int Orphan = -3;
    static constexpr int InfiniteDistance = std::numeric_limits<int>::max();

    struct Node
    {
        int first = -1;
        int parent = None;
        int next = -1; // active list; -1: not active, itself: last
        int ts = 0;
        int dist = 0;
        bool isSink = false;
        double trCap = 0.0;
    };
    struct Arc
    {
        int head;
        int next;
        int sister;
        double rCap;
    };

    void setActive(int i)
    {
        if (mNodes[i].next != -1)
            return;
        if (mQueueLast >= 0)
            mNodes[mQueueLast].next = i;
        else
            mQueueFirst = i;
        mQueueLast = i;
        mNodes[i].next = i;
    }
    int nextActive()
    {
        for (;;) {
            const int i = mQueueFirst;
            if (i < 0)
                return -1;
            if (mNodes[i].next == i)
                mQueueFirst = mQueueLast = -1;
            else
                mQueueFirst = mNodes[i].next;
            mNodes[i].next = -1;
            if (mNodes[i].parent != None)
                return i;
        }
    }
    void setOrphanFront(int i)
    {
        mNodes[i].parent = Orphan;
        mOrphans.push_front(i);
    }
    void setOrphanRear(int i)
    {
        mNodes[i].parent = Orphan;
        mOrphans.push_back(i);
    }
    void augment(int middle);
    void processOrphan(int i);

    std::vector<Node> mNodes;
    std::vector<Arc> mArcs;
    std::deque<int> mOrphans;
    int mQueueFirst = -1;
    int mQueueLast = -1;
    int mTime = 0;
};

void BkMaxFlow::augment(int middle)
{
    double bottleneck = mArcs[middle].rCap;
    int i = mArcs[mArcs[middle].sister].head;
    for (int a; (a = mNodes[i].parent) != Terminal; i = mArcs[a].head)
        bottleneck = std::min(bottleneck, mArcs[mArcs[a].sister].rCap);
    bottleneck = std::min(bottleneck, mNodes[i].trCap);
    i = mArcs[middle].head;
    for (int a; (a = mNodes[i].parent) != Terminal; i = mArcs[a].head)
        bottleneck = std::min(bottleneck, mArcs[a].rCap);
    bottleneck = std::min(bottleneck, -mNodes[i].trCap);

    mArcs[mArcs[middle].sister].rCap += bottleneck;
    mArcs[middle].rCap -= bottleneck;
    i = mArcs[mArcs[middle].sister].head;
    for (int a; (a = mNodes[i].parent) != Terminal; i = mArcs[a].head) {
        mArcs[a].rCap += bottleneck;
        mArcs[mArcs[a].sister].rCap -= bottleneck;
        if (mArcs[mArcs[a].sister].rCap <= 0.0)
            setOrphanFront(i);
    }
    mNodes[i].trCap -= bottleneck;
    if (mNodes[i].trCap <= 0.0)
        setOrphanFront(i);
    i = mArcs[middle].head;
    for (int a; (a = mNodes[i].parent) != Terminal; i = mArcs[a].head) {
        mArcs[mArcs[a].sister].rCap += bottleneck;
        mArcs[a].rCap -= bottleneck;
        if (mArcs[a].rCap <= 0.0)
            setOrphanFront(i);
    }
    mNodes[i].trCap += bottleneck;
    if (mNodes[i].trCap >= 0.0)
        setOrphanFront(i);
}

void BkMaxFlow::processOrphan(int i)
{
    const bool sink = mNodes[i].isSink;
    // The residual capacity towards i's tree's root through arc a0 from i to j.
    const auto open = [&](int a0) { return sink ? mArcs[a0].rCap > 0.0 : mArcs[mArcs[a0].sister].rCap > 0.0; };
    int best = None;
    int bestDistance = InfiniteDistance;
    for (int a0 = mNodes[i].first; a0 >= 0; a0 = mArcs[a0].next) {
        if (!open(a0))
            continue;
        int j = mArcs[a0].head;
        if (mNodes[j].isSink != sink || mNodes[j].parent == None)
            continue;
        int d = 0;
        for (;;) {
            if (mNodes[j].ts == mTime) {
                d += mNodes[j].dist;
                break;
            }
            const int a = mNodes[j].parent;
            ++d;
            if (a == Terminal) {
                mNodes[j].ts = mTime;
                mNodes[j].dist = 1;
                break;
            }
            if (a == Orphan) {
                d = InfiniteDistance;
                break;
            }
            j = mArcs[a].head;
        }
        if (d == InfiniteDistance)
            continue;
        if (d < bestDistance) {
            best = a0;
            bestDistance = d;
        }
        for (j = mArcs[a0].head; mNodes[j].ts != mTime; j = mArcs[mNodes[j].parent].head) {
            mNodes[j].ts = mTime;
            mNodes[j].dist = d--;
        }
    }
    mNodes[i].parent = best;
    if (best != None) {
        mNodes[i].ts = mTime;
        mNodes[i].dist = bestDistance + 1;
        return;
    }
    for (int a0 = mNodes[i].first; a0 >= 0; a0 = mArcs[a0].next) {
        const int j = mArcs[a0].head;
        const int a = mNodes[j].parent;
        if (mNodes[j].isSink != sink || a == None)
            continue;
        if (open(a0))
            setActive(j);
        if (a != Terminal && a != Orphan && mArcs[a].head == i)
            setOrphanRear(j);
    }
}

void BkMaxFlow::run()
{
    for (int i = 0; i < int(mNodes.size()); ++i) {
        Node &n = mNodes[i];
        if (n.trCap != 0.0) {
            n.isSink = n.trCap < 0.0;
            n.parent = Terminal;
            n.ts = 0;
            n.dist = 1;
            setActive(i);
        }
    }
    int current = -1;
    for (;;) {
        int i = current;
        if (i >= 0) {
            mNodes[i].next = -1;
            if (mNodes[i].parent == None)
                i = -1;
        }
        if (i < 0 && (i = nextActive()) < 0)
            break;
        int middle = -1;
        const bool sink = mNodes[i].isSink;
        for (int a = mNodes[i].first; a >= 0; a = mArcs[a].next) {
            // Growth along residual arcs away from the root (source) or towards it (sink).
            if (!(sink ? mArcs[mArcs[a].sister].rCap > 0.0 : mArcs[a].rCap > 0.0))
                continue;
            const int j = mArcs[a].head;
            Node &nj = mNodes[j];
            if (nj.parent == None) {
                nj.isSink = sink;
                nj.parent = mArcs[a].sister;
                nj.ts = mNodes[i].ts;
                nj.dist = mNodes[i].dist + 1;
                setActive(j);
            } else if (nj.isSink != sink) {
                middle = sink ? mArcs[a].sister : a;
                break;
            } else if (nj.ts <= mNodes[i].ts && nj.dist > mNodes[i].dist) {
                nj.parent = mArcs[a].sister;
                nj.ts = mNodes[i].ts;
                nj.dist = mNodes[i].dist + 1;
            }
        }
        ++mTime;
        if (middle < 0) {
            current = -1;
            continue;
        }
        mNodes[i].next = i; // stays active
        current = i;
        augment(middle);
        while (!mOrphans.empty()) {
            const int orphan = mOrphans.front();
            mOrphans.pop_front();
            processOrphan(orphan);
        }
    }
}

} // namespace

std::vector<char> expansionCut(const std::vector<double> &keep, const std::vector<double> &take,
                               const std::vector<CutPair> &pairs)
{
    const std::size_t n = keep.size();
    std::vector<char> takes(n, 0);
    if (pairs.empty()) {
        for (std::size_t i = 0; i < n; ++i)
            takes[i] = take[i] < keep[i];
        return takes;
    }
    // Source side keeps, sink side takes: the source's capacity to i is paid
    // when i takes, i's to the sink when i keeps, the arc a -> b when a keeps and b takes.
    BkMaxFlow flow(n);
    for (std::size_t i = 0; i < n; ++i)
        flow.setTerminal(i, take[i] - keep[i]);
    for (const CutPair &pair : pairs)
        if (pair.cost > 0.0)
            flow.addArc(pair.a, pair.b, pair.cost);
    flow.run();
    for (std::size_t i = 0; i < n; ++i)
        takes[i] = flow.inSinkTree(i);
    return takes;
}

} // namespace mrf::detail

namespace mrf {

std::ostream &operator<<(std::ostream &stream, const mapMAP_control &control)
{
    return stream << "multilevel " << control.use_multilevel << ", spanning tree " << control.use_spanning_tree
                  << " (multilevel after " << control.spanning_tree_multilevel_after_n_iterations
                  << " iterations), acyclic " << control.use_acyclic << " (forced " << control.force_acyclic
                  << ", at least " << control.min_acyclic_iterations << " iterations, maximal relaxation "
                  << control.relax_acyclic_maximal << "), tree sampler "
                  << (control.tree_algorithm == LOCK_FREE_TREE_SAMPLER ? "lock-free" : "optimistic")
                  << ", deterministic sampling " << control.sample_deterministic << ", seed "
                  << control.initial_seed;
}

} // namespace mrf
