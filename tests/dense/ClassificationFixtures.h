#pragma once

#include "dense/Classification.h"

#include <Eigen/Core>

#include <memory>
#include <vector>

namespace korvenda::test {

// A classification over a hand-made DSM: heights (rows along y) with the
// given origin and cell size, the labels (when given, else all 0) and no
// planes. The options are the defaults apart from the cell size.
std::unique_ptr<Classification> classificationOnGrid(const Eigen::MatrixXd &heights, const Origin &dsmOrigin,
                                                     float cellSize, const Eigen::MatrixXi &labels = Eigen::MatrixXi());

// A cloud of the given local positions and class codes, with the origin
// given; the class map holds every code used, visible unless listed hidden.
HolmvarenPointCloud::Ptr classifiedCloud(const std::vector<Eigen::Vector3f> &positions,
                                         const std::vector<int> &codes, const Origin &origin,
                                         const std::vector<int> &hiddenCodes = {});

// The selection flags of the live points.
std::vector<bool> selectionOf(const HolmvarenPointCloud &cloud);
// The class codes of the live points.
std::vector<int> codesOf(const HolmvarenPointCloud &cloud);

} // namespace korvenda::test
