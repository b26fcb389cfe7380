#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace mrf {

using luint_t = std::uint64_t;
using _iv_st = std::int32_t;

template <typename COSTTYPE>
struct GraphEdge
{
    luint_t node_a = 0;
    luint_t node_b = 0;
    COSTTYPE weight = 0;
};

// An undirected graph of a random field: nodes 0 to n - 1 and weighted edges.
// update_components() labels the connected components.
template <typename COSTTYPE>
class Graph
{
public:
    explicit Graph(luint_t num_nodes) : mIncident(num_nodes), mComponent(num_nodes, 0) {}

    void add_edge(luint_t node_a, luint_t node_b, COSTTYPE weight)
    {
        if (node_a >= num_nodes() || node_b >= num_nodes())
            throw std::runtime_error("Graph::add_edge: At least one ID larger than number of nodes in the graph.");
        const luint_t id = mEdges.size();
        mEdges.push_back({node_a, node_b, weight});
        mIncident[node_a].push_back(id);
        if (node_b != node_a)
            mIncident[node_b].push_back(id);
        mComponentsValid = false;
    }

    luint_t num_nodes() const { return mIncident.size(); }
    luint_t num_edges() const { return mEdges.size(); }
    const std::vector<GraphEdge<COSTTYPE>> &edges() const { return mEdges; }
    // The ids of the edges at node, in the order they were added.
    const std::vector<luint_t> &inc_edges(luint_t node) const { return mIncident[node]; }

    // Numbers the connected components 0, 1, ... in the order of their smallest node.
    void update_components()
    {
        const luint_t unset = ~luint_t(0);
        mComponent.assign(num_nodes(), unset);
        mComponentCount = 0;
        std::vector<luint_t> stack;
        for (luint_t start = 0; start < num_nodes(); ++start) {
            if (mComponent[start] != unset)
                continue;
            mComponent[start] = mComponentCount;
            stack.push_back(start);
            while (!stack.empty()) {
                const luint_t node = stack.back();
                stack.pop_back();
                for (const luint_t e : mIncident[node]) {
                    const GraphEdge<COSTTYPE> &edge = mEdges[e];
                    const luint_t other = edge.node_a == node ? edge.node_b : edge.node_a;
                    if (mComponent[other] == unset) {
                        mComponent[other] = mComponentCount;
                        stack.push_back(other);
                    }
                }
            }
            ++mComponentCount;
        }
        mComponentsValid = true;
    }

    bool components_valid() const { return mComponentsValid; }
    luint_t num_components() const { return mComponentCount; }
    const std::vector<luint_t> &components() const { return mComponent; }

private:
    std::vector<GraphEdge<COSTTYPE>> mEdges;
    std::vector<std::vector<luint_t>> mIncident;
    std::vector<luint_t> mComponent;
    luint_t mComponentCount = 0;
    bool mComponentsValid = false;
};

} // namespace mrf
