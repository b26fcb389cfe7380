// The DSM's surface operations, done with the DSM calculation.
#include "model/HolmvarenMeshCloud.h"

#include "model/DsmGridHelpers.h"
#include "model/HolDsmCalculation.h"

#include <memory>

namespace {

// Options for a calculation over the DSM's own vertices, every class taking part.
HolDsmCalculation::Options::Ptr ownOptions(float cellSize, HolDsmCalculation::FillHoleMode mode)
{
    auto options = std::make_shared<HolDsmCalculation::Options>();
    options->cellSize = cellSize;
    options->fillHoleMode = mode;
    return options;
}

} // namespace

void HolmvarenMeshCloud::recalculateSurface()
{
    HolDsmCalculation calculation(ownOptions(mGridCellSize, HolDsmCalculation::NONE));
    calculation.setSource(*this);
    calculation.computeBounds();
    calculation.alignBoundsToGrid();
    Origin aligned = origin();
    calculation.buildHeightGrid(mHeightGrid, triangles(), aligned);
    setOrigin(aligned);
}

bool HolmvarenMeshCloud::gridCoversVertices() const
{
    if (size() == 0)
        return true;
    if (mHeightGrid.size() == 0)
        return false;
    Eigen::Vector3d min;
    Eigen::Vector3d max;
    boundingBox(min, max);
    return nodeOf(min.x(), mHeightGrid.cols()) >= 0 && nodeOf(max.x(), mHeightGrid.cols()) >= 0
           && nodeOf(min.y(), mHeightGrid.rows()) >= 0 && nodeOf(max.y(), mHeightGrid.rows()) >= 0;
}

void HolmvarenMeshCloud::flattenSelection()
{
    // The interpolation reads and writes the height grid: a DSM assembled
    // from vertices alone would otherwise keep its selected heights unchanged.
    if (!gridCoversVertices())
        rebuildGrid();
    HolDsmCalculation calculation(ownOptions(mGridCellSize, HolDsmCalculation::ALL));
    calculation.setSource(*this);
    // The re-interpolation works in the DSM's own grid coordinates.
    calculation.cloudOrigin = Origin{};
    calculation.computeBounds();
    calculation.alignBoundsToGrid();
    calculation.interpolateSelection(mHeightGrid);
    Q_EMIT cloudModelChanged(ChangeAll);
}

void HolmvarenMeshCloud::buildSurfaceFromHeights(const Eigen::ArrayXXi &indexGrid)
{
    std::vector<Triangle> allTriangles;
    triangulateGrid(mHeightGrid.array(), allTriangles, indexGrid);
    const PointVector allVertices = *points();
    removeUnreferencedVertices(allVertices, allTriangles, *points(), triangles());
    resetHistory();
}
