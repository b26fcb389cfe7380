#pragma once

#include "model/HolmvarenMesh.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <Eigen/Core>

// A digital surface model: a mesh whose vertices lie on the nodes of a
// regular horizontal grid, with the grid of heights it was made from. Node
// (r, c) lies at local x = c * cellSize, y = r * cellSize; a point belongs
// to the node nearest to it. The height grid is derived data: removal
// rebuilds it. A DSM is never transformed.
class HolmvarenMeshCloud : public HolmvarenMesh
{
    Q_OBJECT

public:
    using Ptr = std::shared_ptr<HolmvarenMeshCloud>;
    // Rows along y, columns along x; local heights, -infinity where the surface has no value.
    using HeightGrid = Eigen::MatrixXd;
    using SelectionGrid = Eigen::Matrix<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic>;

    // Returned by columnIndex and rowIndex for a coordinate before node 0 or not finite.
    static constexpr std::uint64_t InvalidIndex = std::numeric_limits<std::uint64_t>::max();

    HolmvarenMeshCloud();
    ~HolmvarenMeshCloud() override;

    HeightGrid &heightGrid() { return mHeightGrid; }
    const HeightGrid &heightGrid() const { return mHeightGrid; }
    float gridCellSize() const { return mGridCellSize; }
    void setGridCellSize(float cellSize) { mGridCellSize = cellSize; }

    // Node column (row) nearest to world x (y).
    std::uint64_t columnIndex(double x) const;
    std::uint64_t rowIndex(double y) const;
    // Continuous grid coordinates of world x (y).
    double gridX(double x) const;
    double gridY(double y) const;
    // World x (y) of column c (row r), snapped to a multiple of the cell size.
    double worldX(std::uint64_t column) const;
    double worldY(std::uint64_t row) const;

    bool canTransform() const override;
    // Throws std::logic_error "DSM cannot be transformed".
    void transform(const Matrix34d &m) override;
    using HolmvarenMesh::transform;
    // The mesh's removal, then rebuildGrid.
    void removePoints(const std::shared_ptr<IndexList> &kept) override;

    // Recomputes the height grid from the live vertices and moves the origin
    // to the grid's corner (node (0, 0)). Throws std::bad_alloc when the grid
    // cannot be held, std::invalid_argument when the cell size is not a
    // positive finite number (grid and origin untouched).
    void rebuildGrid();
    // The selection flag of the vertex on each node; 0 where none lies.
    SelectionGrid selectionGrid() const;
    // Sets each live vertex's selection flag from its node; emits nothing.
    void applySelectionGrid(const SelectionGrid &grid);

    // Rebuilds the height grid and the triangles from the live vertices with
    // the DSM calculation (no hole filling) and moves the origin onto the
    // aligned grid origin. Emits nothing.
    void recalculateSurface();
    // Replaces the heights of the selected vertices by heights interpolated
    // across the selected area from the unselected nodes around it (nodes
    // that cannot be reached keep their heights); the triangles stay. Emits
    // cloudModelChanged(ChangeAll), also when nothing was selected. A height
    // grid that is missing or does not reach every vertex is rebuilt from the
    // vertices first (rebuildGrid).
    void flattenSelection();
    // Triangulates the height grid over indexGrid (the vertex on each node)
    // and keeps only the vertices the triangles use, in order of first use;
    // the history is reset. Emits nothing.
    void buildSurfaceFromHeights(const Eigen::ArrayXXi &indexGrid);

private:
    // Whether every live vertex lies on a node of the height grid.
    bool gridCoversVertices() const;
    // Node index of a local coordinate, or -1 when outside [0, count).
    std::int64_t nodeOf(double local, Eigen::Index count) const;

    HeightGrid mHeightGrid;
    float mGridCellSize = 1.0f;
};

// The regular-grid meshes among meshes, in their order, as shares of the
// same objects; null entries and plain meshes are left out.
std::vector<HolmvarenMeshCloud::Ptr> filterMeshClouds(const std::vector<HolmvarenMesh::Ptr> &meshes);
