#pragma once

#include "model/HolmvarenMesh.h"
#include "model/Origin.h"
#include "model/PointXYZRGBL.h"

#include <vector>

#include <Eigen/Core>

// Height grids: rows along y, columns along x, negative infinity for a cell
// without height; cell (r, c) is vertex r * cols + c when every cell has one.

// Sizes table like grid and numbers cell (r, c) r * cols + c.
void makeIdentityIndexTable(Eigen::ArrayXXi &table, const Eigen::Ref<const Eigen::ArrayXXd> &grid);

// Replaces triangles by the triangulation of heights over the vertex numbers
// of table: each square of four cells whose corners are valid (not negative
// infinity; NaN is valid) is split along the diagonal whose ends differ less
// in height (a tie splits along B-C); three valid corners give one triangle.
// Triangles wind counter-clockwise with x right and y up.
void triangulateGrid(const Eigen::Ref<const Eigen::ArrayXXd> &heights, std::vector<HolmvarenMesh::Triangle> &triangles,
                     const Eigen::ArrayXXi &table);

// Copies into the outputs the vertices the triangles use, in order of first
// use, and the triangles renumbered (order and orientation kept). Inputs and
// outputs are distinct. Throws std::length_error for more than 2^31 - 1
// vertices and std::out_of_range for a triangle using a missing vertex.
void removeUnreferencedVertices(const std::vector<PointXYZRGBL> &vertices,
                                const std::vector<HolmvarenMesh::Triangle> &triangles,
                                std::vector<PointXYZRGBL> &outVertices,
                                std::vector<HolmvarenMesh::Triangle> &outTriangles);

// Widens [minimum, maximum] by the world heights (z + origin z) of points;
// an empty list widens it to include 0.
void extendHeightRange(const std::vector<PointXYZRGBL> &points, const Origin &origin, double &minimum,
                       double &maximum);
