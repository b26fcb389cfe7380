#pragma once

#include "model/GridComponents.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenPointCloud.h"
#include "model/Origin.h"
#include "model/PointFilters.h"
#include "model/PointXYZRGBL.h"

#include <QObject>

#include <cmath>

#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Core>

namespace Approximator {
class Proxy;
}

// The regular-grid surface model (DSM) of a point cloud: one vertex per cell
// of a square grid, a cell's height from the points in it, holes filled by
// membrane interpolation, an optional median smoothing and a triangulation
// of neighbouring cells. Texts are translated in this class's context.
//
// Protocol: fill the fields (the constructor does it from the options'
// cloud), computeBounds, alignBoundsToGrid, then calculate once. The object
// keeps shares of the cloud and its points; the source may change only
// after the run. Grid conventions: rows along y, columns along x, cell
// (r, c) centred at gridOrigin + (c, r) * cellSize, negative infinity for a
// cell without height, vertex r * cols + c.
class HolDsmCalculation : public QObject
{
    Q_OBJECT

public:
    enum FillHoleMode : std::int32_t {
        NONE = 0,  // holes stay
        INNER = 1, // holes inside the concave hull of the measured cells are filled
        OUTER = 2, // every hole is filled; border holes are painted grey
        ALL = 3,   // as OUTER
    };
    Q_ENUM(FillHoleMode)

    // How a cell's height is formed from its points.
    enum HeightMode : std::uint8_t {
        LOWEST = 0,
        AVERAGE = 1,
        HIGHEST = 2,
    };
    Q_ENUM(HeightMode)

    struct Options
    {
        using Ptr = std::shared_ptr<Options>;

        // Edge length of a cell, in the cloud's length unit.
        float cellSize = 1.0f;
        FillHoleMode fillHoleMode = INNER;
        // Median filter radius in cells; 0 switches smoothing off.
        std::int32_t smoothing = 1;
        HeightMode heightMode = AVERAGE;
        // The source cloud.
        HolmvarenPointCloud::Ptr cloud;
        // Which classes take part; disabled means all.
        PointClassSelection classes;
    };

    // One grid cell while points are gathered.
    struct DsmCell
    {
        HeightMode mode = AVERAGE;
        double height = 0.0;
        std::uint64_t colorSum[3] = {0, 0, 0};
        // All ones once the cell's hole was filled.
        std::uint64_t count = 0;
    };

    // Cells column by column, like the grids: cell (r, c) is element c * rows + r.
    using CellArray = std::vector<DsmCell>;
    static std::size_t cellOffset(Eigen::Index r, Eigen::Index c, Eigen::Index rows)
    {
        return std::size_t(c) * std::size_t(rows) + std::size_t(r);
    }

    // Concave-hull edge threshold as a fraction of the convex chain length.
    static constexpr double HullLengthFactor = 0.025;
    // Estimated peak memory per grid cell of a run, for the refusal up front.
    static constexpr double BytesPerCell = 150.0;

    HolDsmCalculation() = default;
    // Takes the options and, when it holds one, the options' cloud as source.
    explicit HolDsmCalculation(const Options::Ptr &options);
    ~HolDsmCalculation() override;

    // Makes the cloud's points the source: its origin, its point vector, its live count.
    void setSource(const HolmvarenCloud &cloud);

    // Bounds of the selected points relative to cloudOrigin; all zero without one.
    void computeBounds();
    // Snaps gridOrigin to a multiple of the cell size and re-expresses the
    // bounds relative to it. Follows computeBounds, precedes everything else.
    void alignBoundsToGrid();
    // Grid size from the bounds; throws std::bad_alloc for a grid whose
    // dimensions do not fit 32 bits.
    Eigen::Index rows() const;
    Eigen::Index cols() const;

    // The whole run. Throws std::runtime_error "Cell size too small" for a
    // cell size that is not finite and positive, the "exception_bad_alloc"
    // text for a grid beyond memory (checked before allocating, and for any
    // std::bad_alloc of the run), the progress's stop error, and whatever
    // else fails. The result is unnamed, its history reset.
    HolmvarenMeshCloud::Ptr calculate(Approximator::Proxy &proxy);

    // With INNER: every cell without a finite height outside the concave
    // hull of the finite cells becomes NaN. Measured heights stay.
    void invalidateCellsOutsideHull(Eigen::ArrayXXd &heights) const;
    bool isInnerFill() const;
    // With INNER: NaN cells become negative infinity again.
    void clearMaskedCells(Eigen::ArrayXXd &heights) const;
    // Fills one hole: heights always; colours unless the hole touches the
    // border outside INNER mode (then grey 200); the cells' records too.
    void fillHole(Eigen::ArrayXXd &heights, Eigen::ArrayXXf &channel0, Eigen::ArrayXXf &channel1,
                  Eigen::ArrayXXf &channel2, const Eigen::ArrayXXi &labels, const GridComponent &region,
                  CellArray &cells) const;
    // Median filter of the given radius with negative infinity as no data.
    void smoothSurface(Eigen::ArrayXXd &heights, int radius) const;
    // Identity table, or with fromPoints the number of the last selected
    // point in each cell (-1 where none fell).
    void prepareIndexTable(Eigen::ArrayXXi &table, const Eigen::Ref<const Eigen::ArrayXXd> &grid,
                           bool fromPoints) const;
    // Writes each selected point's height relative to gridOrigin into its
    // cell of grid (a later point overwrites); points outside are skipped.
    void rasterizeHeights(Eigen::Ref<Eigen::ArrayXXd> grid) const;
    // Rebuilds grid (rows x cols, negative infinity where no point) and the
    // triangles over the existing points; originOut becomes gridOrigin.
    // Without points: an empty grid and no triangles, originOut untouched.
    void buildHeightGrid(HolmvarenMeshCloud::HeightGrid &grid, std::vector<HolmvarenMesh::Triangle> &triangles,
                         Origin &originOut) const;
    // Re-interpolates the heights of the selected points (coordinates of the
    // DSM's own grid, cell (r, c) at (c, r) * cellSize) from the unselected
    // cells around them; grid takes the new heights, and so do the points.
    // Needs fillHoleMode OUTER or ALL.
    void interpolateSelection(HolmvarenMeshCloud::HeightGrid &grid) const;

    // Fields, filled by the creator (see the protocol above).
    HolmvarenPointCloud::Ptr cloud;
    Origin cloudOrigin;
    Origin gridOrigin;
    std::shared_ptr<HolmvarenCloud::PointVector> points;
    std::uint64_t pointCount = 0;
    Options::Ptr options;
    PointClassSelection classes;
    Eigen::Vector4f boundsMin = Eigen::Vector4f::Zero();
    Eigen::Vector4f boundsMax = Eigen::Vector4f::Zero();
    HeightMode heightMode = AVERAGE;

private:
    HolmvarenMeshCloud::Ptr run(Approximator::Proxy &proxy);
    // Calls visit(index, point) for every selected point, in order.
    template <typename Visit>
    void forEachSelected(Visit &&visit) const;
    // Cell of a selected point; false when it lies outside a rows x cols grid.
    bool cellOf(const PointXYZRGBL &point, Eigen::Index rows, Eigen::Index cols, Eigen::Index &row,
                Eigen::Index &column) const;
};

template <typename Visit>
void HolDsmCalculation::forEachSelected(Visit &&visit) const
{
    if (!points)
        return;
    const PointClassPredicate accepts = PointClassPredicate::fromSelection(classes);
    for (std::uint64_t i = 0; i < pointCount; ++i) {
        const PointXYZRGBL &p = points->at(i);
        // A non-finite coordinate has no cell.
        if (accepts(p) && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            visit(std::size_t(i), p);
    }
}

// Interpolates one labelled region of a height grid in place over its
// bounding box grown by one cell on every inner side; a region touching the
// grid border only when modeBits has the bit of value 2.
void interpolateHole(Eigen::Ref<Eigen::ArrayXXd> grid, const Eigen::ArrayXXi &labels, const GridComponent &region,
                     int modeBits, double noData);
// The same for a colour channel; a border region only when innerOnly.
void interpolateHole(Eigen::Ref<Eigen::ArrayXXf> grid, const Eigen::ArrayXXi &labels, const GridComponent &region,
                     bool innerOnly, double noData);
