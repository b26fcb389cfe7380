// Grid services of the DSM calculation that the DSM object reuses: hull
// masking, hole filling, index tables and rebuilding from vertices.
#include "model/HolDsmCalculation.h"

#include "model/ConcaveHull.h"
#include "model/DsmGridHelpers.h"
#include "model/Interpolation.h"

#include <QDebug>

#include <cmath>
#include <limits>

#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

namespace {

constexpr double kMissing = -std::numeric_limits<double>::infinity();

bool touchesBorder(const GridComponent &region, Eigen::Index rows, Eigen::Index cols)
{
    return region.minColumn == 0 || region.minRow == 0 || region.maxColumn == cols - 1 || region.maxRow == rows - 1;
}

// The region's box grown by one cell on every side off the grid border.
struct Window
{
    Eigen::Index top = 0;
    Eigen::Index left = 0;
    Eigen::Index height = 0;
    Eigen::Index width = 0;

    Window(const GridComponent &region, Eigen::Index rows, Eigen::Index cols)
        : top(region.minRow - (region.minRow > 0 ? 1 : 0))
        , left(region.minColumn - (region.minColumn > 0 ? 1 : 0))
    {
        height = region.maxRow + (region.maxRow < rows - 1 ? 1 : 0) - top + 1;
        width = region.maxColumn + (region.maxColumn < cols - 1 ? 1 : 0) - left + 1;
    }

    template <typename Grid>
    auto of(Grid &grid) const
    {
        return grid.block(top, left, height, width);
    }

    Interpolation::Mask mask(const Eigen::ArrayXXi &labels, const GridComponent &region) const
    {
        return of(labels) == region.label;
    }
};

template <typename T>
void interpolateRegion(Eigen::Ref<Eigen::Array<T, Eigen::Dynamic, Eigen::Dynamic>> grid, const Eigen::ArrayXXi &labels,
                       const GridComponent &region, double noData)
{
    const Window window(region, grid.rows(), grid.cols());
    Interpolation::interpolate<T>(window.of(grid), window.mask(labels, region), noData);
}

} // namespace

void interpolateHole(Eigen::Ref<Eigen::ArrayXXd> grid, const Eigen::ArrayXXi &labels, const GridComponent &region,
                     int modeBits, double noData)
{
    if (touchesBorder(region, grid.rows(), grid.cols()) && (modeBits & 2) == 0)
        return;
    interpolateRegion<double>(grid, labels, region, noData);
}

void interpolateHole(Eigen::Ref<Eigen::ArrayXXf> grid, const Eigen::ArrayXXi &labels, const GridComponent &region,
                     bool innerOnly, double noData)
{
    if (touchesBorder(region, grid.rows(), grid.cols()) && !innerOnly)
        return;
    interpolateRegion<float>(grid, labels, region, noData);
}

void HolDsmCalculation::invalidateCellsOutsideHull(Eigen::ArrayXXd &heights) const
{
    if (!isInnerFill())
        return;
    std::vector<Geometry::Hull::Point> cellPoints;
    for (Eigen::Index r = 0; r < heights.rows(); ++r)
        for (Eigen::Index c = 0; c < heights.cols(); ++c)
            if (std::isfinite(heights(r, c)))
                cellPoints.push_back({float(c), float(r)});
    const std::vector<std::size_t> chain = Geometry::Hull::calculateConcave(cellPoints, HullLengthFactor);
    std::vector<Eigen::Vector2i> polygon;
    polygon.reserve(chain.size());
    for (std::size_t i : chain)
        polygon.emplace_back(int(cellPoints[i].x), int(cellPoints[i].y));
    const auto inside = Geometry::Hull::insidePolygon(polygon, heights.rows(), heights.cols());
    // Only cells without a height are masked: a measured height is never taken away.
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range2d<Eigen::Index, Eigen::Index>(0, heights.rows(), 1, 0, heights.cols(), 1),
        [&](const tbb::blocked_range2d<Eigen::Index, Eigen::Index> &range) {
            for (Eigen::Index c = range.cols().begin(); c != range.cols().end(); ++c)
                for (Eigen::Index r = range.rows().begin(); r != range.rows().end(); ++r)
                    if (!inside(r, c) && !std::isfinite(heights(r, c)))
                        heights(r, c) = std::numeric_limits<double>::quiet_NaN();
        },
        tbb::auto_partitioner(), context);
}

void HolDsmCalculation::clearMaskedCells(Eigen::ArrayXXd &heights) const
{
    if (!isInnerFill())
        return;
    heights = heights.isNaN().select(kMissing, heights);
}

void HolDsmCalculation::fillHole(Eigen::ArrayXXd &heights, Eigen::ArrayXXf &channel0, Eigen::ArrayXXf &channel1,
                                 Eigen::ArrayXXf &channel2, const Eigen::ArrayXXi &labels,
                                 const GridComponent &region, CellArray &cells) const
{
    const bool innerOnly = isInnerFill();
    const bool grey = touchesBorder(region, heights.rows(), heights.cols()) && !innerOnly;
    Eigen::ArrayXXf *channels[3] = {&channel0, &channel1, &channel2};
    if (grey) {
        interpolateHole(heights, labels, region, 3, kMissing);
    } else {
        // Heights and colours of one hole form the same system: it is factorised once.
        const Window window(region, heights.rows(), heights.cols());
        Interpolation::interpolateWithColours(window.of(heights), window.of(channel0), window.of(channel1),
                                              window.of(channel2), window.mask(labels, region), kMissing);
    }
    for (Eigen::Index r = region.minRow; r <= region.maxRow; ++r) {
        for (Eigen::Index c = region.minColumn; c <= region.maxColumn; ++c) {
            if (labels(r, c) != region.label)
                continue;
            DsmCell &cell = cells[cellOffset(r, c, heights.rows())];
            cell.height = heights(r, c);
            for (int k = 0; k < 3; ++k) {
                const float value = (*channels[k])(r, c);
                // A colour the interpolation could not give stays black.
                cell.colorSum[k] = grey ? 200 : std::isfinite(value) && value > 0.0f ? std::uint64_t(value) : 0;
            }
            cell.count = std::numeric_limits<std::uint64_t>::max();
        }
    }
}

void HolDsmCalculation::prepareIndexTable(Eigen::ArrayXXi &table, const Eigen::Ref<const Eigen::ArrayXXd> &grid,
                                          bool fromPoints) const
{
    if (!fromPoints) {
        makeIdentityIndexTable(table, grid);
        return;
    }
    qDebug() << "prepareIndexTable"
             << "selected_classes_.operator bool() =" << (classes.enabled ? "true" : "false");
    // Cells without a point hold -1, so no reader meets an undefined entry.
    table = Eigen::ArrayXXi::Constant(grid.rows(), grid.cols(), -1);
    forEachSelected([&](std::size_t n, const PointXYZRGBL &p) {
        Eigen::Index r = 0;
        Eigen::Index c = 0;
        if (cellOf(p, table.rows(), table.cols(), r, c))
            table(r, c) = static_cast<int>(n);
    });
}

void HolDsmCalculation::rasterizeHeights(Eigen::Ref<Eigen::ArrayXXd> grid) const
{
    const long double c = options->cellSize;
    forEachSelected([&](std::size_t, const PointXYZRGBL &p) {
        const long double column =
            std::floor((static_cast<long double>(p.x) + cloudOrigin.x - gridOrigin.x + c / 2.0L) / c);
        const long double row =
            std::floor((static_cast<long double>(p.y) + cloudOrigin.y - gridOrigin.y + c / 2.0L) / c);
        if (!(column >= 0.0L && column < grid.cols() && row >= 0.0L && row < grid.rows()))
            return;
        grid(Eigen::Index(row), Eigen::Index(column)) = double(p.z) + cloudOrigin.z - gridOrigin.z;
    });
}

void HolDsmCalculation::buildHeightGrid(HolmvarenMeshCloud::HeightGrid &grid,
                                        std::vector<HolmvarenMesh::Triangle> &triangles, Origin &originOut) const
{
    if (pointCount == 0) {
        grid.resize(0, 0);
        triangles.clear();
        return;
    }
    originOut = gridOrigin;
    grid.resize(rows(), cols());
    grid.setConstant(kMissing);
    rasterizeHeights(grid.array());
    Eigen::ArrayXXi table;
    prepareIndexTable(table, grid.array(), true);
    triangulateGrid(grid.array(), triangles, table);
}

void HolDsmCalculation::interpolateSelection(HolmvarenMeshCloud::HeightGrid &grid) const
{
    if (!points)
        return;
    const double c = options->cellSize;
    const double marked = std::numeric_limits<double>::infinity();
    // The vertex on each marked cell, placed by the same rule as the marking
    // itself, so every marked cell with a vertex is written back.
    Eigen::ArrayXXi table = Eigen::ArrayXXi::Constant(grid.rows(), grid.cols(), -1);
    Eigen::ArrayXXd previous = grid.array();
    for (std::uint64_t i = 0; i < pointCount; ++i) {
        const PointXYZRGBL &p = points->at(i);
        if (!p.isSelected())
            continue;
        const double column = std::floor((double(p.x) + c / 2.0) / c);
        const double row = std::floor((double(p.y) + c / 2.0) / c);
        if (!(column >= 0.0 && column < double(grid.cols()) && row >= 0.0 && row < double(grid.rows())))
            continue;
        grid(Eigen::Index(row), Eigen::Index(column)) = marked;
        table(Eigen::Index(row), Eigen::Index(column)) = int(i);
    }
    Eigen::ArrayXXi labels;
    std::vector<GridComponent> regions;
    labelGridComponents(grid.array(), labels, regions, false, marked);
    for (const GridComponent &region : regions)
        interpolateHole(grid.array(), labels, region, int(options->fillHoleMode), kMissing);
    for (Eigen::Index col = 0; col < grid.cols(); ++col) {
        for (Eigen::Index row = 0; row < grid.rows(); ++row) {
            if (labels(row, col) < 0)
                continue;
            // A cell that nothing could be interpolated from keeps its height.
            if (!std::isfinite(grid(row, col)))
                grid(row, col) = previous(row, col);
            if (table(row, col) >= 0)
                (*points)[std::size_t(table(row, col))].z = float(grid(row, col));
        }
    }
}
