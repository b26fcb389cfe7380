#include "model/HolDsmCalculation.h"

#include "core/Approximator.h"
#include "model/DsmGridHelpers.h"
#include "model/MedianFilter.h"

#include <QString>

#include <cfloat>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include <unistd.h>

namespace {

constexpr double kMissing = -std::numeric_limits<double>::infinity();

// floor((v + c / 2) / c) in single precision: the cell of a coordinate
// relative to the grid origin.
float cellIndex(float v, float c)
{
    return std::floor((v + c / 2.0f) / c);
}

// Cells along one axis between two bounds; std::bad_alloc when the count
// does not fit a 32-bit int.
Eigen::Index cellCount(float low, float high, float c)
{
    const long double count = static_cast<long double>(cellIndex(high, c)) - cellIndex(low, c) + 1.0L;
    if (!std::isfinite(count) || count < 1.0L || count > std::numeric_limits<std::int32_t>::max())
        throw std::bad_alloc();
    return static_cast<Eigen::Index>(count);
}

double physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::numeric_limits<double>::infinity();
    return double(pages) * double(pageSize);
}

void status(Approximator::Proxy &proxy, const QString &text)
{
    Q_EMIT proxy.statusChanged(false, text);
}

} // namespace

HolDsmCalculation::HolDsmCalculation(const Options::Ptr &calculationOptions)
    : options(calculationOptions)
{
    if (!options)
        return;
    classes = options->classes;
    heightMode = options->heightMode;
    cloud = options->cloud;
    if (cloud)
        setSource(*cloud);
}

HolDsmCalculation::~HolDsmCalculation() = default;

void HolDsmCalculation::setSource(const HolmvarenCloud &source)
{
    cloudOrigin = source.origin();
    points = source.points();
    pointCount = source.size();
}

void HolDsmCalculation::computeBounds()
{
    boundsMin = Eigen::Vector4f(FLT_MAX, FLT_MAX, FLT_MAX, 1.0f);
    boundsMax = Eigen::Vector4f(-FLT_MAX, -FLT_MAX, -FLT_MAX, 1.0f);
    bool any = false;
    forEachSelected([&](std::size_t, const PointXYZRGBL &p) {
        any = true;
        const Eigen::Vector4f v(p.x, p.y, p.z, 1.0f);
        boundsMin = boundsMin.cwiseMin(v);
        boundsMax = boundsMax.cwiseMax(v);
    });
    if (!any) {
        boundsMin.setZero();
        boundsMax.setZero();
    }
}

void HolDsmCalculation::alignBoundsToGrid()
{
    const long double c = options ? options->cellSize : 1.0f;
    const double source[3] = {cloudOrigin.x, cloudOrigin.y, cloudOrigin.z};
    double grid[3];
    for (int a = 0; a < 3; ++a) {
        grid[a] = double(c * std::floor((static_cast<long double>(source[a]) + boundsMin[a]) / c + 0.5L));
        const double shift = grid[a] - source[a];
        boundsMin[a] = float(double(boundsMin[a]) - shift);
        boundsMax[a] = float(double(boundsMax[a]) - shift);
    }
    gridOrigin = Origin{grid[0], grid[1], grid[2]};
}

Eigen::Index HolDsmCalculation::rows() const
{
    return cellCount(boundsMin.y(), boundsMax.y(), options->cellSize);
}

Eigen::Index HolDsmCalculation::cols() const
{
    return cellCount(boundsMin.x(), boundsMax.x(), options->cellSize);
}

bool HolDsmCalculation::cellOf(const PointXYZRGBL &p, Eigen::Index rows, Eigen::Index cols, Eigen::Index &row,
                               Eigen::Index &column) const
{
    const float c = options->cellSize;
    const auto x = float(double(p.x) - (gridOrigin.x - cloudOrigin.x));
    const auto y = float(double(p.y) - (gridOrigin.y - cloudOrigin.y));
    const float fc = cellIndex(x, c);
    const float fr = cellIndex(y, c);
    if (!(fc >= 0.0f && fc < float(cols) && fr >= 0.0f && fr < float(rows)))
        return false;
    column = Eigen::Index(fc);
    row = Eigen::Index(fr);
    return column < cols && row < rows;
}

bool HolDsmCalculation::isInnerFill() const
{
    return options && options->fillHoleMode == INNER;
}

HolmvarenMeshCloud::Ptr HolDsmCalculation::calculate(Approximator::Proxy &proxy)
{
    try {
        return run(proxy);
    } catch (const std::bad_alloc &) {
        throw std::runtime_error(tr("exception_bad_alloc").toUtf8().toStdString());
    }
}

HolmvarenMeshCloud::Ptr HolDsmCalculation::run(Approximator::Proxy &proxy)
{
    status(proxy, tr("calculating"));
    const float cellSize = options ? options->cellSize : 0.0f;
    if (!(std::isfinite(cellSize) && cellSize > 0.0f))
        throw std::runtime_error(tr("error_cell_size_too_small").toUtf8().toStdString());
    const Eigen::Index rowCount = rows();
    const Eigen::Index colCount = cols();
    const auto cellTotal = std::size_t(rowCount) * std::size_t(colCount);
    if (double(cellTotal) * BytesPerCell > physicalMemory())
        throw std::bad_alloc();

    // Vertex numbers are 32-bit: a grid of more cells is beyond the program.
    if (cellTotal > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw std::bad_alloc();

    auto result = std::make_shared<HolmvarenMeshCloud>();
    result->setOrigin(gridOrigin);
    result->setGridCellSize(cellSize);

    const auto cellAt = [rowCount](Eigen::Index r, Eigen::Index c) { return cellOffset(r, c, rowCount); };
    DsmCell blank;
    blank.mode = heightMode;
    blank.height = heightMode == LOWEST ? DBL_MAX : heightMode == HIGHEST ? -DBL_MAX : 0.0;
    CellArray cells(cellTotal, blank);
    forEachSelected([&](std::size_t, const PointXYZRGBL &p) {
        Eigen::Index r = 0;
        Eigen::Index c = 0;
        if (!cellOf(p, rowCount, colCount, r, c))
            return;
        DsmCell &cell = cells[cellAt(r, c)];
        ++cell.count;
        cell.colorSum[0] += p.red;
        cell.colorSum[1] += p.green;
        cell.colorSum[2] += p.blue;
        const double z = float(double(p.z) - (gridOrigin.z - cloudOrigin.z));
        switch (cell.mode) {
        case AVERAGE:
            cell.height += z;
            break;
        case HIGHEST:
            if (z > cell.height)
                cell.height = z;
            break;
        case LOWEST:
            if (z < cell.height)
                cell.height = z;
            break;
        }
    });
    Eigen::ArrayXXd heights(rowCount, colCount);
    for (Eigen::Index c = 0; c < colCount; ++c) {
        for (Eigen::Index r = 0; r < rowCount; ++r) {
            DsmCell &cell = cells[cellAt(r, c)];
            if (cell.count == 0) {
                heights(r, c) = kMissing;
                continue;
            }
            if (cell.mode == AVERAGE)
                cell.height /= double(cell.count);
            for (std::uint64_t &sum : cell.colorSum)
                sum /= cell.count;
            heights(r, c) = cell.height;
        }
    }

    const std::shared_ptr<Approximator::Main> main = proxy.cast<Approximator::Main>(3);
    main->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("DsmCalc:IndexTable"), 1.0);
    main->setPhase(2, Approximator::Fn::Constant(1.0), QStringLiteral("DsmCalc:Simplify"), 1.0);
    if (options->fillHoleMode == NONE) {
        main->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("DsmCalc:SkipFillHoles"), 0.001);
        main->proxy(0).cast<Approximator::Stepper>(1)->step(1);
    } else {
        Eigen::ArrayXXf channels[3];
        for (int k = 0; k < 3; ++k) {
            channels[k].resize(rowCount, colCount);
            for (Eigen::Index c = 0; c < colCount; ++c) {
                for (Eigen::Index r = 0; r < rowCount; ++r) {
                    const DsmCell &cell = cells[cellAt(r, c)];
                    channels[k](r, c) = cell.count != 0 ? float(cell.colorSum[k]) : -INFINITY;
                }
            }
        }
        invalidateCellsOutsideHull(heights);
        status(proxy, tr("labeling_holes"));
        Eigen::ArrayXXi labels;
        std::vector<GridComponent> regions;
        labelGridComponents(heights, labels, regions, false, kMissing);
        main->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("DsmCalc:FillHoles"), 10.0);
        std::size_t holeCells = 0;
        for (const GridComponent &region : regions)
            holeCells += std::size_t(region.cellCount);
        const std::shared_ptr<Approximator::Stepper> stepper =
            main->proxy(0).cast<Approximator::Stepper>(holeCells);
        const QString holeText = tr("interpolating_hole");
        for (std::size_t i = 0; i < regions.size(); ++i) {
            proxy.checkPoint();
            status(proxy, QStringLiteral("%1 %2/%3").arg(holeText).arg(i).arg(regions.size()));
            fillHole(heights, channels[0], channels[1], channels[2], labels, regions[i], cells);
            stepper->step(std::size_t(regions[i].cellCount));
        }
        clearMaskedCells(heights);
    }

    proxy.checkPoint();
    status(proxy, tr("smoothing_surface"));
    smoothSurface(heights, options->smoothing);

    proxy.checkPoint();
    status(proxy, tr("connecting_dsm"));
    {
        const std::shared_ptr<Approximator::Stepper> stepper = main->proxy(1).cast<Approximator::Stepper>(1);
        Eigen::ArrayXXi table;
        prepareIndexTable(table, heights, false);
        triangulateGrid(heights, result->triangles(), table);
        stepper->step(1);
    }

    // Vertex writing and compaction in one pass: only the cells that triangles
    // use become vertices, in order of first use, and the triangles are
    // renumbered to them, as compacting every cell's vertex would leave them.
    proxy.checkPoint();
    {
        const std::shared_ptr<Approximator::Stepper> stepper = main->proxy(2).cast<Approximator::Stepper>(1);
        std::vector<HolmvarenMesh::Triangle> &triangles = result->triangles();
        constexpr std::uint32_t unassigned = std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint32_t> newIndex(cellTotal, unassigned);
        std::vector<std::uint32_t> useOrder;
        for (HolmvarenMesh::Triangle &triangle : triangles) {
            for (std::uint32_t &corner : triangle) {
                std::uint32_t &mapped = newIndex[corner];
                if (mapped == unassigned) {
                    mapped = static_cast<std::uint32_t>(useOrder.size());
                    useOrder.push_back(corner);
                }
                corner = mapped;
            }
        }
        std::vector<std::uint32_t>().swap(newIndex);
        HolmvarenCloud::PointVector &vertices = *result->points();
        vertices.reserve(useOrder.size());
        for (const std::uint32_t cell : useOrder) {
            const Eigen::Index r = Eigen::Index(cell) / colCount;
            const Eigen::Index c = Eigen::Index(cell) % colCount;
            const DsmCell &source = cells[cellAt(r, c)];
            PointXYZRGBL v;
            v.x = float(c) * cellSize;
            v.y = float(r) * cellSize;
            v.z = float(heights(r, c));
            v.red = std::uint8_t(source.colorSum[0] & 0xFF);
            v.green = std::uint8_t(source.colorSum[1] & 0xFF);
            v.blue = std::uint8_t(source.colorSum[2] & 0xFF);
            vertices.push_back(v);
        }
        stepper->step(1);
    }
    CellArray().swap(cells);
    result->heightGrid() = heights.matrix();
    result->resetHistory();
    status(proxy, tr("dsm_finished"));
    return result;
}

void HolDsmCalculation::smoothSurface(Eigen::ArrayXXd &heights, int radius) const
{
    medianFilter(heights, radius > 0 ? std::uint32_t(radius) : 0u, kMissing);
}
