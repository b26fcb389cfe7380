#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Core>

// A connected region of equal-valued grid cells: its label, inclusive
// bounding box in cell indices and cell count.
struct GridComponent
{
    std::int32_t label = 0;
    std::int32_t minColumn = 0;
    std::int32_t minRow = 0;
    std::int32_t maxColumn = 0;
    std::int32_t maxRow = 0;
    std::int32_t cellCount = 0;

    friend bool operator==(const GridComponent &a, const GridComponent &b)
    {
        return a.label == b.label && a.minColumn == b.minColumn && a.minRow == b.minRow
               && a.maxColumn == b.maxColumn && a.maxRow == b.maxRow && a.cellCount == b.cellCount;
    }
};

// Labels the connected groups of cells equal to value (NaN matches nothing),
// with 4- or 8-connectivity. labels takes the grid's size, -1 outside the
// groups; a group's label is the scan-order number of its first cell (rows
// outer, columns inner), so labels grow with that position. One record per
// group is appended to components in ascending label order (the list is not
// cleared). Throws std::bad_alloc when the label grid cannot be held.
void labelGridComponents(const Eigen::Ref<const Eigen::ArrayXXd> &grid, Eigen::ArrayXXi &labels,
                         std::vector<GridComponent> &components, bool eightConnected, double value);
