#include "align/averaging/ACDInternal.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <numeric>

namespace mvg::sfm::acd {

uint32_t BoundedDraw(std::mt19937 &generator, uint32_t bound)
{
    // Draws above the largest multiple of bound are redrawn, so every value is equally likely.
    const uint64_t range = uint64_t(1) << 32;
    const uint64_t limit = range - range % bound;
    for (;;) {
        const uint64_t x = generator();
        if (x < limit)
            return uint32_t(x % bound);
    }
}

void ShuffleNodeOrder(std::vector<int> &order, std::mt19937 &generator)
{
    for (std::size_t i = order.size(); i > 1; --i) {
        const uint32_t j = BoundedDraw(generator, uint32_t(i));
        std::swap(order[i - 1], order[j]);
    }
}

void RunACDSweeps(const ACDContext &ctx, const Rotations &C, Rotations &R, const std::string &tag)
{
    const WorkingGraph &g = ctx.graph;
    const ACDOptions &o = ctx.options;
    std::vector<int> order(g.N);
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 generator(o.acd_seed);
    // Per adjacency slot the matrix that multiplies the neighbour's rotation
    // (C_eᵀ seen from the first endpoint, C_e from the second), read in slot order.
    std::vector<Matrix3d> slotC(g.adjacency.size());
    for (int i = 0; i < g.N; ++i)
        for (int k = g.offsets[i]; k < g.offsets[i + 1]; ++k) {
            const int e = g.adjacency[k].second;
            slotC[k] = g.ends[e][0] == i ? Matrix3d(C[e].transpose()) : C[e];
        }
    for (int s = 0; s < o.acd_max_sweeps; ++s) {
        ShuffleNodeOrder(order, generator);
        double maxDelta = 0.0;
        for (std::size_t t = 0; t < order.size(); ++t) {
            const int i = order[t];
            // The node order is random: fetch the next node's run while this one is summed.
            if (t + 1 < order.size()) {
                const int next = order[t + 1];
                const char *first = reinterpret_cast<const char *>(slotC.data() + g.offsets[next]);
                const char *end = reinterpret_cast<const char *>(slotC.data() + g.offsets[next + 1]);
                for (const char *line = first; line < end; line += 64)
                    __builtin_prefetch(line);
                __builtin_prefetch(g.adjacency.data() + g.offsets[next]);
            }
            Matrix3d S = Matrix3d::Zero();
            for (int k = g.offsets[i]; k < g.offsets[i + 1]; ++k)
                S.noalias() += slotC[k] * R[g.adjacency[k].first];
            if (!IsFinite(S))
                continue;
            const Matrix3d updated = ProjectToRotation(S);
            if (!IsFinite(updated))
                continue;
            maxDelta = std::max(maxDelta, (updated - R[i]).norm());
            R[i] = updated;
        }
        const bool converged = o.acd_tolerance > maxDelta;
        if (ctx.verbose && ((s + 1) % 25 == 0 || converged))
            std::cout << "[ACD:" << tag << "] Iter " << (s + 1) << " / " << o.acd_max_sweeps
                      << "  max_delta=" << maxDelta << std::endl;
        if (converged) {
            if (ctx.verbose)
                std::cout << "[ACD:" << tag << "] Converged at iter " << (s + 1) << std::endl;
            return;
        }
    }
}

Rotations ComputeSpanningTreeStart(const WorkingGraph &g)
{
    Rotations start(g.N, Matrix3d::Identity());
    if (g.N <= 1 || g.E == 0)
        return start;
    std::vector<int> edges(g.E);
    std::iota(edges.begin(), edges.end(), 0);
    std::stable_sort(edges.begin(), edges.end(), [&](int x, int y) { return g.wIso[x] > g.wIso[y]; });

    std::vector<int> parent(g.N);
    std::iota(parent.begin(), parent.end(), 0);
    const auto find = [&](int x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    std::vector<std::vector<AdjacencyEntry>> tree(g.N);
    int accepted = 0;
    for (int e : edges) {
        if (accepted == g.N - 1)
            break;
        const auto [a, b] = g.ends[e];
        const int ra = find(a);
        const int rb = find(b);
        if (ra == rb)
            continue;
        parent[ra] = rb;
        tree[a].emplace_back(b, e);
        tree[b].emplace_back(a, e);
        ++accepted;
    }

    std::vector<char> visited(g.N, 0);
    visited[0] = 1;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const int u = stack.back();
        stack.pop_back();
        for (const auto &[v, e] : tree[u]) {
            if (visited[v])
                continue;
            Matrix3d Rv = g.ends[e][0] == v ? Matrix3d(g.Rab[e].transpose() * start[u]) : Matrix3d(g.Rab[e] * start[u]);
            start[v] = IsFinite(Rv) ? Rv : Matrix3d::Identity();
            visited[v] = 1;
            stack.push_back(v);
        }
    }
    return start;
}

double ACDObjective(const WorkingGraph &g, const Rotations &C, const Rotations &R)
{
    double F = 0.0;
    for (int e = 0; e < g.E; ++e) {
        const auto [a, b] = g.ends[e];
        F -= (R[b] * R[a].transpose()).cwiseProduct(C[e]).sum();
    }
    return F;
}

void SolveACDWithRestarts(ACDContext &ctx, const Rotations &C, Rotations &R, const std::string &tag)
{
    const WorkingGraph &g = ctx.graph;
    const ACDOptions &o = ctx.options;
    std::vector<Rotations> candidates{R};
    if (o.acd_spanning_tree_start) {
        if (ctx.spanningTreeStart.empty())
            ctx.spanningTreeStart = ComputeSpanningTreeStart(g);
        candidates.push_back(ctx.spanningTreeStart);
    }
    for (int k = 1; k < o.acd_num_starts; ++k)
        candidates.emplace_back(g.N, Matrix3d::Identity());

    double bestF = std::numeric_limits<double>::infinity();
    int best = -1;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        Rotations &candidate = candidates[c];
        RunACDSweeps(ctx, C, candidate, tag);
        AnchorFirstRotation(candidate);
        const double F = ACDObjective(g, C, candidate);
        if (ctx.verbose)
            std::cout << "[ACD:" << tag << "] restart " << (c + 1) << "/" << candidates.size()
                      << "  objective=" << F << std::endl;
        if (F < bestF) {
            bestF = F;
            best = int(c);
        }
    }
    if (best >= 0)
        R = candidates[best];
    else
        AnchorFirstRotation(R);
}

} // namespace mvg::sfm::acd
