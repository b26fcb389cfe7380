#pragma once

#include "nurvo/fusion/Treetops.h"

#include <Eigen/Core>

#include <cstdint>
#include <string>
#include <vector>

// The pieces of the coarse-to-fine run that do not need the fusion object.

// std::runtime_error "BBox validation: invalid BBox - ..." for a non-finite coordinate, the
// all-zero box, min equal to max, or a min component not below max.
void validateSceneBox(const Eigen::Vector3f& min, const Eigen::Vector3f& max);

// First level computed for the treetop: its key's level with ctfLevels -1 or maxLevel <=
// ctfLevels, else the larger of the key's level and maxLevel - ctfLevels.
std::uint8_t treetopStartLevel(const octree_treetop::NodeInfo& treetop, std::int32_t ctfLevels);

// Copies each treetop's records of the compact node file `input` to `output` (same positions),
// grouped by level, coarsest first, and appends the treetop's cell and node counts for the
// levels maxLevel - 1 down to startLevel. nurvo::IOError "Could not read nodes from file" when
// input ends before a treetop's records, "Could not write nodes to file" when output fails.
void reorderNodesByLevel(const std::string& input, const std::string& output,
                         std::vector<octree_treetop::NodeInfo>& treetops);

// The treetops computed at `level` (startLevel <= level <= maxLevel), packed first-fit into
// batches of at most budget cells at that level (a larger treetop alone), in opening order.
std::vector<std::vector<int>> packTreetopBatches(const std::vector<octree_treetop::NodeInfo>& treetops,
                                                 std::uint8_t level, std::uint32_t budget);
