#pragma once

#include "camera/mvg/Types.h"

#include <cstddef>
#include <set>
#include <string>

namespace mvg::graph {

// How exportToGraphvizData renders its graph file.
struct GraphvizRenderOptions
{
    // Layout program, looked up on PATH when it holds no slash.
    std::string program = "neato";
    // Milliseconds the program may run before it is killed (and its SVG removed).
    int timeoutMs = 60000;
    // Graphs with more node ids than this are not rendered.
    std::size_t maxNodes = 2000;
};

// Writes the undirected graph to pathWithoutSuffix (UTF-8, no suffix added):
// "graph 1 {", "node [shape=circle]", one " n<first> --  n<second>" line per
// edge in descending (first, second) order and "}", each line ended. Then
// renders it to pathWithoutSuffix + ".svg" by running the layout program with
// an argument list (no shell): -Tsvg -Goverlap=scale -Gsplines=false -o <svg>
// <graph file>. An SVG left from an earlier export is removed first; a missing
// program, a timeout or more than maxNodes node ids (nodes and edge ends
// together) give no SVG and change nothing else. Blocks the calling thread at
// most about timeoutMs. Returns true when the graph file was written; never
// throws.
bool exportToGraphvizData(const std::string &pathWithoutSuffix, const std::set<IndexT> &nodes,
                          const Pair_Set &edges, const GraphvizRenderOptions &render = GraphvizRenderOptions());

} // namespace mvg::graph
