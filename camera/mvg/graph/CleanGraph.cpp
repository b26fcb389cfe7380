#include "camera/mvg/graph/CleanGraph.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

namespace mvg::graph {

namespace {

struct CompactGraph
{
    std::vector<IndexT> ids;                          // node -> id, ascending
    std::vector<std::pair<int, int>> edges;           // endpoints as nodes
    std::vector<std::vector<std::pair<int, int>>> adj; // node -> (neighbour, edge)
};

CompactGraph buildGraph(const Pair_Set &pairs)
{
    CompactGraph g;
    std::map<IndexT, int> index;
    for (const Pair &p : pairs) {
        index.emplace(p.first, 0);
        index.emplace(p.second, 0);
    }
    for (auto &entry : index) {
        entry.second = int(g.ids.size());
        g.ids.push_back(entry.first);
    }
    g.adj.resize(g.ids.size());
    for (const Pair &p : pairs) {
        if (p.first == p.second)
            continue; // a self-loop joins nothing
        const int a = index[p.first];
        const int b = index[p.second];
        const int e = int(g.edges.size());
        g.edges.emplace_back(a, b);
        g.adj[a].emplace_back(b, e);
        g.adj[b].emplace_back(a, e);
    }
    return g;
}

// Marks the bridges by an iterative depth-first search with low links; the
// edge that reached a node is skipped by its id, so parallel edges close a cycle.
std::vector<char> findBridges(const CompactGraph &g)
{
    const int n = int(g.ids.size());
    std::vector<char> bridge(g.edges.size(), 0);
    std::vector<int> order(n, -1), low(n, 0);
    struct Frame
    {
        int node;
        int viaEdge;
        std::size_t next;
    };
    std::vector<Frame> stack;
    int counter = 0;
    for (int root = 0; root < n; ++root) {
        if (order[root] >= 0)
            continue;
        order[root] = low[root] = counter++;
        stack.push_back({root, -1, 0});
        while (!stack.empty()) {
            Frame &f = stack.back();
            if (f.next < g.adj[f.node].size()) {
                const auto [w, e] = g.adj[f.node][f.next++];
                if (e == f.viaEdge)
                    continue;
                if (order[w] >= 0) {
                    low[f.node] = std::min(low[f.node], order[w]);
                } else {
                    order[w] = low[w] = counter++;
                    stack.push_back({w, e, 0});
                }
                continue;
            }
            const Frame done = f;
            stack.pop_back();
            if (!stack.empty()) {
                const int parent = stack.back().node;
                low[parent] = std::min(low[parent], low[done.node]);
                if (low[done.node] > order[parent])
                    bridge[done.viaEdge] = 1;
            }
        }
    }
    return bridge;
}

} // namespace

std::set<IndexT> CleanGraph_KeepLargestBiEdge_Nodes(const Pair_Set &pairs)
{
    const CompactGraph g = buildGraph(pairs);
    const std::vector<char> bridge = findBridges(g);

    // Components of the graph without its bridges, numbered by smallest id.
    const int n = int(g.ids.size());
    std::vector<int> component(n, -1);
    std::vector<std::vector<int>> members;
    for (int start = 0; start < n; ++start) {
        if (component[start] >= 0)
            continue;
        const int c = int(members.size());
        members.emplace_back();
        std::vector<int> todo{start};
        component[start] = c;
        while (!todo.empty()) {
            const int u = todo.back();
            todo.pop_back();
            members[c].push_back(u);
            for (const auto &[w, e] : g.adj[u]) {
                if (!bridge[e] && component[w] < 0) {
                    component[w] = c;
                    todo.push_back(w);
                }
            }
        }
    }

    std::cout << "\n"
              << "CleanGraph_KeepLargestBiEdge_Nodes():: => connected Component: " << members.size() << std::endl;
    int best = -1;
    int bestTop = -1;
    for (int c = 0; c < int(members.size()); ++c) {
        std::cout << "Connected component of size: " << members[c].size() << std::endl;
        const int top = *std::max_element(members[c].begin(), members[c].end());
        if (best < 0 || members[c].size() > members[best].size()
            || (members[c].size() == members[best].size() && top > bestTop)) {
            best = c;
            bestTop = top;
        }
    }

    std::set<IndexT> kept;
    if (best >= 0)
        for (int node : members[best])
            kept.insert(g.ids[node]);
    return kept;
}

} // namespace mvg::graph
