#include "model/HolmvarenMeshCloud.h"

#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// floor((offset + cellSize / 2) / cellSize) in extended precision.
long double nearestNode(long double offset, long double cellSize)
{
    return std::floor((offset + cellSize / 2.0L) / cellSize);
}

std::uint64_t toIndex(long double node)
{
    if (!std::isfinite(node) || node < 0.0L || node >= 18446744073709551615.0L)
        return HolmvarenMeshCloud::InvalidIndex;
    return static_cast<std::uint64_t>(node);
}

} // namespace

HolmvarenMeshCloud::HolmvarenMeshCloud() = default;

HolmvarenMeshCloud::~HolmvarenMeshCloud() = default;

std::uint64_t HolmvarenMeshCloud::columnIndex(double x) const
{
    return toIndex(nearestNode(static_cast<long double>(x) - origin().x, mGridCellSize));
}

std::uint64_t HolmvarenMeshCloud::rowIndex(double y) const
{
    return toIndex(nearestNode(static_cast<long double>(y) - origin().y, mGridCellSize));
}

double HolmvarenMeshCloud::gridX(double x) const
{
    return (x - origin().x) / mGridCellSize;
}

double HolmvarenMeshCloud::gridY(double y) const
{
    return (y - origin().y) / mGridCellSize;
}

double HolmvarenMeshCloud::worldX(std::uint64_t column) const
{
    const double cell = mGridCellSize;
    return cell * std::floor((origin().x + cell * double(column)) / cell + 0.5);
}

double HolmvarenMeshCloud::worldY(std::uint64_t row) const
{
    const double cell = mGridCellSize;
    return cell * std::floor((origin().y + cell * double(row)) / cell + 0.5);
}

bool HolmvarenMeshCloud::canTransform() const
{
    return false;
}

void HolmvarenMeshCloud::transform(const Matrix34d &)
{
    throw std::logic_error("DSM cannot be transformed");
}

void HolmvarenMeshCloud::removePoints(const std::shared_ptr<IndexList> &kept)
{
    HolmvarenMesh::removePoints(kept);
    rebuildGrid();
}

std::int64_t HolmvarenMeshCloud::nodeOf(double local, Eigen::Index count) const
{
    const long double node = nearestNode(local, mGridCellSize);
    if (!(node >= 0.0L) || node >= static_cast<long double>(count))
        return -1;
    return static_cast<std::int64_t>(node);
}

void HolmvarenMeshCloud::rebuildGrid()
{
    if (!(std::isfinite(mGridCellSize) && mGridCellSize > 0.0f))
        throw std::invalid_argument("The DSM's grid cell size (" + std::to_string(mGridCellSize)
                                    + ") is not a positive number, so its height grid cannot be built");
    if (size() == 0) {
        mHeightGrid.resize(0, 0);
        return;
    }
    Eigen::Vector3d min;
    Eigen::Vector3d max;
    boundingBox(min, max);
    const Origin old = origin();
    const Origin corner{old.x + min.x(), old.y + min.y(), old.z};

    // Node counts in extended precision: a span that no signed 64-bit
    // element count can hold is an allocation failure.
    const long double columns = nearestNode(max.x(), mGridCellSize) - nearestNode(min.x(), mGridCellSize) + 1.0L;
    const long double rows = nearestNode(max.y(), mGridCellSize) - nearestNode(min.y(), mGridCellSize) + 1.0L;
    const long double limit = 9223372036854775807.0L;
    if (!std::isfinite(columns) || !std::isfinite(rows) || columns < 1.0L || rows < 1.0L
        || columns * rows >= limit)
        throw std::bad_alloc();
    const auto columnCount = static_cast<Eigen::Index>(columns);
    const auto rowCount = static_cast<Eigen::Index>(rows);
    if (mHeightGrid.rows() != rowCount || mHeightGrid.cols() != columnCount)
        mHeightGrid.resize(rowCount, columnCount);
    mHeightGrid.setConstant(-std::numeric_limits<double>::infinity());

    const double shiftX = old.x - corner.x;
    const double shiftY = old.y - corner.y;
    for (const PointXYZRGBL *p = pointsBegin(); p != pointsEnd(); ++p) {
        const std::int64_t column = nodeOf(p->x + shiftX, columnCount);
        const std::int64_t row = nodeOf(p->y + shiftY, rowCount);
        if (column < 0 || row < 0)
            continue;
        mHeightGrid(row, column) = p->z;
    }
    setOrigin(corner);
}

HolmvarenMeshCloud::SelectionGrid HolmvarenMeshCloud::selectionGrid() const
{
    SelectionGrid grid = SelectionGrid::Zero(mHeightGrid.rows(), mHeightGrid.cols());
    for (const PointXYZRGBL *p = pointsBegin(); p != pointsEnd(); ++p) {
        const std::int64_t column = nodeOf(p->x, grid.cols());
        const std::int64_t row = nodeOf(p->y, grid.rows());
        if (column >= 0 && row >= 0)
            grid(row, column) = p->isSelected() ? 1 : 0;
    }
    return grid;
}

void HolmvarenMeshCloud::applySelectionGrid(const SelectionGrid &grid)
{
    for (PointXYZRGBL *p = pointsBegin(); p != pointsEnd(); ++p) {
        const std::int64_t column = nodeOf(p->x, grid.cols());
        const std::int64_t row = nodeOf(p->y, grid.rows());
        if (column >= 0 && row >= 0)
            p->setSelected(grid(row, column) != 0);
    }
}

std::vector<HolmvarenMeshCloud::Ptr> filterMeshClouds(const std::vector<HolmvarenMesh::Ptr> &meshes)
{
    std::vector<HolmvarenMeshCloud::Ptr> result;
    for (const HolmvarenMesh::Ptr &mesh : meshes)
        if (auto dsm = std::dynamic_pointer_cast<HolmvarenMeshCloud>(mesh))
            result.push_back(std::move(dsm));
    return result;
}
