#include "mesh/mrf/ExpansionCut.h"
#include "mesh/mrf/Control.h"

// Boost's edge iterators trip a false maybe-uninitialized warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/boykov_kolmogorov_max_flow.hpp>
#pragma GCC diagnostic pop

#include <ostream>

namespace mrf::detail {

namespace {

using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
using FlowGraph = boost::adjacency_list<
    boost::vecS, boost::vecS, boost::directedS,
    boost::property<boost::vertex_color_t, boost::default_color_type,
                    boost::property<boost::vertex_distance_t, long,
                                    boost::property<boost::vertex_predecessor_t, Traits::edge_descriptor>>>,
    boost::property<boost::edge_capacity_t, double,
                    boost::property<boost::edge_residual_capacity_t, double,
                                    boost::property<boost::edge_reverse_t, Traits::edge_descriptor>>>>;

void addArc(FlowGraph &graph, std::size_t from, std::size_t to, double capacity)
{
    auto capacities = boost::get(boost::edge_capacity, graph);
    auto reverse = boost::get(boost::edge_reverse, graph);
    const auto forward = boost::add_edge(from, to, graph).first;
    const auto backward = boost::add_edge(to, from, graph).first;
    capacities[forward] = capacity;
    capacities[backward] = 0.0;
    reverse[forward] = backward;
    reverse[backward] = forward;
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
    // Source side keeps, sink side takes: the arc source -> i is cut when i
    // takes, the arc i -> sink when i keeps, the arc a -> b when a keeps and b takes.
    const std::size_t source = n, sink = n + 1;
    FlowGraph graph(n + 2);
    for (std::size_t i = 0; i < n; ++i) {
        const double d = take[i] - keep[i];
        if (d > 0.0)
            addArc(graph, source, i, d);
        else if (d < 0.0)
            addArc(graph, i, sink, -d);
    }
    for (const CutPair &pair : pairs)
        if (pair.cost > 0.0)
            addArc(graph, pair.a, pair.b, pair.cost);
    boost::boykov_kolmogorov_max_flow(graph, source, sink);
    const auto colours = boost::get(boost::vertex_color, graph);
    for (std::size_t i = 0; i < n; ++i)
        takes[i] = colours[i] == boost::white_color;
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
