#pragma once

#include "mesh/mrf/Control.h"
#include "mesh/mrf/ExpansionCut.h"
#include "mesh/mrf/Graph.h"
#include "mesh/mrf/LabelSet.h"
#include "mesh/mrf/PairwisePotts.h"
#include "mesh/mrf/StopWhenReturnsDiminish.h"
#include "mesh/mrf/UnaryTable.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace mrf {

// Minimises the sum of the nodes' data costs and the edges' weighted Potts
// costs over each node's label set. Every node starts at its cheapest label
// (the first on ties); then sweeps of alpha-expansions, one per label in
// ascending order, each an exact minimum cut over the nodes whose set holds
// the label, so the energy never rises. The connected components of the graph
// are expanded in parallel; the result does not depend on the thread count.
// Stops after a sweep that changes nothing, or by the termination criterion.
template <typename COSTTYPE, unsigned int SIMDWIDTH>
class mapMAP
{
public:
    using Unary = UnaryTable<COSTTYPE, SIMDWIDTH>;
    using Pairwise = PairwisePotts<COSTTYPE, SIMDWIDTH>;
    // Elapsed milliseconds and the energy, after every expansion; an
    // exception thrown here ends optimize.
    using LoggingCallback = std::function<void(luint_t, COSTTYPE)>;

    // The objects are not owned and must outlive optimize.
    void set_graph(Graph<COSTTYPE> *graph)
    {
        mGraph = graph;
        mUnaries.assign(graph->num_nodes(), nullptr);
        mPairwise.assign(graph->num_edges(), nullptr);
    }
    void set_label_set(const LabelSet<COSTTYPE, SIMDWIDTH> *label_set) { mLabelSet = label_set; }
    void set_unary(luint_t node, const Unary *unary) { mUnaries.at(node) = unary; }
    void set_pairwise(luint_t edge, const Pairwise *pairwise) { mPairwise.at(edge) = pairwise; }
    void set_termination_criterion(const StopWhenReturnsDiminish<COSTTYPE, SIMDWIDTH> *criterion)
    {
        mTermination = criterion;
    }
    void set_logging_callback(const LoggingCallback &callback) { mCallback = callback; }

    // Fills solution with the offset of each node's label in its label set
    // and returns the energy.
    COSTTYPE optimize(std::vector<_iv_st> &solution, const mapMAP_control &control);

private:
    struct Member
    {
        luint_t node;
        luint_t offset;
    };

    void check() const;
    COSTTYPE unary(luint_t node, luint_t offset) const { return mUnaries[node]->cost(offset); }
    _iv_st label(luint_t node) const { return mLabelSet->label_from_offset(node, mOffsets[node]); }
    COSTTYPE pairwise(luint_t edge, _iv_st a, _iv_st b) const
    {
        return mGraph->edges()[edge].weight * mPairwise[edge]->get_pairwise(a, b);
    }
    luint_t other(luint_t edge, luint_t node) const
    {
        const auto &e = mGraph->edges()[edge];
        return e.node_a == node ? e.node_b : e.node_a;
    }
    double energy() const;
    // Expands one label over one component's members; returns the energy change (<= 0).
    double expand(const std::vector<Member> &members, _iv_st alpha, bool &changed);

    Graph<COSTTYPE> *mGraph = nullptr;
    const LabelSet<COSTTYPE, SIMDWIDTH> *mLabelSet = nullptr;
    std::vector<const Unary *> mUnaries;
    std::vector<const Pairwise *> mPairwise;
    const StopWhenReturnsDiminish<COSTTYPE, SIMDWIDTH> *mTermination = nullptr;
    LoggingCallback mCallback;

    std::vector<luint_t> mOffsets;
    std::vector<long long> mLocal;
};

template <typename COSTTYPE, unsigned int SIMDWIDTH>
void mapMAP<COSTTYPE, SIMDWIDTH>::check() const
{
    if (!mGraph || !mLabelSet)
        throw std::logic_error("mapMAP: graph and label set must be set");
    if (mLabelSet->num_nodes() != mGraph->num_nodes())
        throw std::logic_error("mapMAP: one label set per node expected");
    for (luint_t i = 0; i < mGraph->num_nodes(); ++i)
        if (!mUnaries[i] || mLabelSet->label_set_size(i) == 0 || mUnaries[i]->costs().size() != mLabelSet->label_set_size(i))
            throw std::logic_error("mapMAP: every node needs labels and their costs");
    for (const Pairwise *p : mPairwise)
        if (!p)
            throw std::logic_error("mapMAP: every edge needs a pairwise cost");
}

template <typename COSTTYPE, unsigned int SIMDWIDTH>
double mapMAP<COSTTYPE, SIMDWIDTH>::energy() const
{
    double sum = 0.0;
    for (luint_t i = 0; i < mOffsets.size(); ++i)
        sum += unary(i, mOffsets[i]);
    for (luint_t e = 0; e < mGraph->num_edges(); ++e) {
        const auto &edge = mGraph->edges()[e];
        sum += pairwise(e, label(edge.node_a), label(edge.node_b));
    }
    return sum;
}

template <typename COSTTYPE, unsigned int SIMDWIDTH>
double mapMAP<COSTTYPE, SIMDWIDTH>::expand(const std::vector<Member> &members, _iv_st alpha, bool &changed)
{
    std::vector<Member> vars;
    for (const Member &m : members)
        if (label(m.node) != alpha)
            vars.push_back(m);
    if (vars.empty())
        return 0.0;
    for (std::size_t k = 0; k < vars.size(); ++k)
        mLocal[vars[k].node] = (long long)k;
    std::vector<double> keep(vars.size()), take(vars.size());
    for (std::size_t k = 0; k < vars.size(); ++k) {
        keep[k] = unary(vars[k].node, mOffsets[vars[k].node]);
        take[k] = unary(vars[k].node, vars[k].offset);
    }
    std::vector<detail::CutPair> pairs;
    for (std::size_t k = 0; k < vars.size(); ++k) {
        const luint_t p = vars[k].node;
        const _iv_st fp = label(p);
        for (const luint_t e : mGraph->inc_edges(p)) {
            const luint_t q = other(e, p);
            if (q == p)
                continue;
            const _iv_st fq = label(q);
            const long long lq = mLocal[q];
            if (lq < 0) {
                keep[k] += pairwise(e, fp, fq);
                take[k] += pairwise(e, alpha, fq);
            } else if (p < q) {
                const double a = pairwise(e, fp, fq), b = pairwise(e, fp, alpha), c = pairwise(e, alpha, fq),
                             d = pairwise(e, alpha, alpha);
                take[k] += c - a;
                take[std::size_t(lq)] += d - c;
                pairs.push_back({k, std::size_t(lq), b + c - a - d});
            }
        }
    }
    const std::vector<char> takes = detail::expansionCut(keep, take, pairs);

    // The exact change of the energy, each touched edge counted once.
    std::vector<luint_t> oldOffsets(vars.size());
    for (std::size_t k = 0; k < vars.size(); ++k)
        oldOffsets[k] = mOffsets[vars[k].node];
    const auto localEnergy = [&] {
        double sum = 0.0;
        for (std::size_t k = 0; k < vars.size(); ++k) {
            if (!takes[k])
                continue;
            const luint_t p = vars[k].node;
            sum += unary(p, mOffsets[p]);
            for (const luint_t e : mGraph->inc_edges(p)) {
                const luint_t q = other(e, p);
                const long long lq = mLocal[q];
                if (q == p || (lq >= 0 && takes[std::size_t(lq)] && q < p))
                    continue;
                sum += pairwise(e, label(p), label(q));
            }
        }
        return sum;
    };
    const double before = localEnergy();
    bool any = false;
    for (std::size_t k = 0; k < vars.size(); ++k)
        if (takes[k]) {
            mOffsets[vars[k].node] = vars[k].offset;
            any = true;
        }
    double delta = 0.0;
    if (any) {
        delta = localEnergy() - before;
        if (delta < 0.0) {
            changed = true;
        } else {
            for (std::size_t k = 0; k < vars.size(); ++k)
                mOffsets[vars[k].node] = oldOffsets[k];
            delta = 0.0;
        }
    }
    for (const Member &m : vars)
        mLocal[m.node] = -1;
    return delta;
}

template <typename COSTTYPE, unsigned int SIMDWIDTH>
COSTTYPE mapMAP<COSTTYPE, SIMDWIDTH>::optimize(std::vector<_iv_st> &solution, const mapMAP_control &control)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    check();
    if (!mGraph->components_valid())
        mGraph->update_components();
    std::cout << "mrf: alpha-expansion; carried settings: " << control << std::endl;
    const luint_t n = mGraph->num_nodes();

    mOffsets.assign(n, 0);
    mLocal.assign(n, -1);
    std::vector<_iv_st> labels;
    for (luint_t i = 0; i < n; ++i) {
        const std::vector<COSTTYPE> &costs = mUnaries[i]->costs();
        mOffsets[i] = luint_t(std::min_element(costs.begin(), costs.end()) - costs.begin());
        const std::vector<_iv_st> &set = mLabelSet->label_set(i);
        labels.insert(labels.end(), set.begin(), set.end());
    }
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());

    // Per label, the nodes holding it grouped by component (nodes ascending).
    std::vector<std::vector<std::vector<Member>>> groups(labels.size());
    {
        std::vector<std::vector<Member>> holders(labels.size());
        for (luint_t i = 0; i < n; ++i) {
            const std::vector<_iv_st> &set = mLabelSet->label_set(i);
            for (luint_t o = 0; o < set.size(); ++o)
                holders[luint_t(std::lower_bound(labels.begin(), labels.end(), set[o]) - labels.begin())].push_back(
                    {i, o});
        }
        const std::vector<luint_t> &component = mGraph->components();
        for (std::size_t l = 0; l < labels.size(); ++l) {
            std::stable_sort(holders[l].begin(), holders[l].end(),
                             [&](const Member &a, const Member &b) { return component[a.node] < component[b.node]; });
            for (std::size_t i = 0; i < holders[l].size(); ++i) {
                if (i == 0 || component[holders[l][i].node] != component[holders[l][i - 1].node])
                    groups[l].emplace_back();
                groups[l].back().push_back(holders[l][i]);
            }
        }
    }

    const auto elapsed = [&] {
        return luint_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    double total = energy();
    std::vector<double> history{total};
    if (!mCallback)
        std::cout << "\t\t" << elapsed() / 1000.0 << "\t" << total << std::endl;
    for (;;) {
        bool sweepChanged = false;
        for (std::size_t l = 0; l < labels.size(); ++l) {
            std::vector<double> deltas(groups[l].size(), 0.0);
            std::vector<char> changed(groups[l].size(), 0);
            tbb::parallel_for(std::size_t(0), groups[l].size(), [&](std::size_t g) {
                bool c = false;
                deltas[g] = expand(groups[l][g], labels[l], c);
                changed[g] = c;
            });
            for (std::size_t g = 0; g < deltas.size(); ++g) {
                total += deltas[g];
                sweepChanged = sweepChanged || changed[g];
            }
            if (mCallback)
                mCallback(elapsed(), COSTTYPE(total));
        }
        history.push_back(total);
        if (!mCallback)
            std::cout << "\t\t" << elapsed() / 1000.0 << "\t" << total << std::endl;
        if (!sweepChanged || (mTermination && mTermination->check_termination(history)))
            break;
    }
    solution.assign(mOffsets.begin(), mOffsets.end());
    return COSTTYPE(total);
}

} // namespace mrf
