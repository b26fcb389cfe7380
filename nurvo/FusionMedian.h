#pragma once

#include "nurvo/Point.h"

#include <memory>
#include <string>
#include <vector>

class AbstractProgress;

namespace nurvo::fusion {

class Octree;

// Merges the octree's cell files into the fused point file, cell by cell:
// collapse each finest occupied cube to its medians, move every point along
// its normal by the median offset of its neighbours, collapse once more.
// Cells are processed in parallel; the blocks are appended in list order, so
// one list gives the same file on any number of threads.
class FusionMedian
{
public:
    // Creates the output (nurvo::IOError "Could not write to file" at once
    // when it cannot) and appends one block per cell with two points or more;
    // progress counts one step per cell. Throws nurvo::IOError for a cell
    // file that cannot be read or an append that fails, and passes on the
    // progress object's stop; blocks appended until then stay in the file.
    void run(const std::vector<std::string> &cellFiles, const std::string &outputPath, AbstractProgress *progress);

    // Returns the fused points of one cell, or null with fewer than two points.
    static std::unique_ptr<std::vector<Point>> processCell(const std::string &path);
    // The same for points already read.
    static std::unique_ptr<std::vector<Point>> fusePoints(const std::vector<Point> &points);
    // Moves every point of the tree along its normal by the median signed
    // distance of its tube neighbours whose normals agree; returns the moved
    // points in the tree's iteration order (offsets come from unmoved points).
    static std::vector<Point> smoothAlongNormals(const Octree &tree);
};

} // namespace nurvo::fusion
