#pragma once

#include "model/HolmvarenDOF.h"

#include <memory>
#include <vector>

#include <QVector>

#include <Eigen/Core>

class HolmvarenProject;
struct HolDofCalculationOptions;

namespace Approximator {
class Proxy;
}

// The project's orthophoto operations; they run on a task's worker thread.

// Calculates the traditional orthophoto of the options and adds it to the
// project (as rendered); returns it, or null (nothing added) when none was made.
HolmvarenDOF::Ptr calculateOrthophoto(HolmvarenProject &project, const std::shared_ptr<HolDofCalculationOptions> &options,
                                      Approximator::Proxy &progress);

// Renders again every tile of the orthophotos that has assignments in its
// selection matrix (matrices[e][n] for tile n of orthophoto e) and replaces
// the orthophotos' tiles; then emits the project's orthophoto signals.
// Missing matrices count as no assignment. An exception leaves the
// orthophotos handled so far with their new tiles and the others untouched.
void recalculateDofs(HolmvarenProject &project, const std::vector<HolmvarenDOF::Ptr> &orthophotos,
                     QVector<QVector<Eigen::MatrixXi>> &matrices, Approximator::Proxy &progress);
