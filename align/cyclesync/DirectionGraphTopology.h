#pragma once

#include "camera/mvg/Types.h"

#include <Eigen/Core>

#include <map>
#include <utility>
#include <vector>

namespace align {

// A 3-cycle of the direction graph: pose positions a < b < c and the edge positions of its sides.
struct TopologyTriangle
{
    int pose_a = 0;
    int pose_b = 0;
    int pose_c = 0;
    int edge_ab = 0;
    int edge_bc = 0;
    int edge_ac = 0;
};

// Indexed view of the graph of poses joined by edge directions; owns all its containers.
struct DirectionGraphTopology
{
    std::vector<mvg::IndexT> poses;                         // pose ids, ascending
    std::map<mvg::IndexT, int> pose_index;                  // pose id -> pose position
    std::vector<mvg::Pair> edges;                           // (smaller id, larger id), ascending
    std::map<mvg::Pair, int> edge_index;                    // normalised pair -> edge position
    std::vector<std::vector<std::pair<int, int>>> adjacency; // per pose: (neighbour position, edge position), ascending
    std::vector<TopologyTriangle> triangles;                // every 3-cycle once, ascending (a, b, c)
    std::vector<std::vector<int>> edge_triangles;           // per edge: triangles containing it, ascending
};

// Builds the topology from the keys of a direction map (values are ignored); a key and its
// reverse give one edge. The triangle list is the same for any number of threads.
DirectionGraphTopology BuildDirectionGraphTopology(const std::map<mvg::Pair, Eigen::Vector3d> &directions);

// Splits items with the given costs into contiguous half-open ranges [begin, end) that cover
// 0..n-1 in order, about 4 per hardware thread and of about equal summed cost (negative and NaN
// costs count as 0). hardwareThreads = 0 asks the machine.
std::vector<mvg::Pair> BuildBalancedChunks(const std::vector<double> &costs, unsigned hardwareThreads = 0);

} // namespace align
