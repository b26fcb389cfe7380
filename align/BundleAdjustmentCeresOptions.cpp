#include "align/BundleAdjustmentCeresOptions.h"

#include <ceres/types.h>

#include <omp.h>

namespace mvg::sfm {

BundleAdjustmentCeresOptions::BundleAdjustmentCeresOptions(bool verbose_, bool multithreaded)
    : verbose(verbose_), threadCount(multithreaded ? static_cast<std::uint32_t>(omp_get_max_threads()) : 1),
      printSolverSummary(verbose_)
{
    if (ceres::IsSparseLinearAlgebraLibraryTypeAvailable(ceres::SUITE_SPARSE)) {
        sparseLinearAlgebraLibrary = BaSparseLinearAlgebraLibrary::SUITE_SPARSE;
        linearSolverType = BaLinearSolverType::SPARSE_SCHUR;
    } else if (ceres::IsSparseLinearAlgebraLibraryTypeAvailable(ceres::EIGEN_SPARSE)) {
        sparseLinearAlgebraLibrary = BaSparseLinearAlgebraLibrary::EIGEN_SPARSE;
        linearSolverType = BaLinearSolverType::SPARSE_SCHUR;
    } else {
        sparseLinearAlgebraLibrary = BaSparseLinearAlgebraLibrary::NO_SPARSE;
        linearSolverType = BaLinearSolverType::DENSE_SCHUR;
    }
}

double huberParameter(double tiePointSigma)
{
    const double a = 1.0 / (2.0 * tiePointSigma);
    return a * a;
}

SolverChoice solverChoice(const BundleAdjustmentCeresOptions &options, std::size_t poseCount,
                          std::size_t residualCount)
{
    // A dense Schur choice stays (small problems ask for it; without a sparse back end it is the
    // only direct solver).
    const BaLinearSolverType direct = options.linearSolverType == BaLinearSolverType::DENSE_SCHUR
                                          ? BaLinearSolverType::DENSE_SCHUR
                                          : BaLinearSolverType::SPARSE_SCHUR;
    SolverChoice choice{direct, options.preconditionerType, options.threadCount};
    if (poseCount > 4000) {
        choice.linearSolverType = BaLinearSolverType::ITERATIVE_SCHUR;
        choice.preconditionerType = BaPreconditionerType::SCHUR_JACOBI;
    }
    if (residualCount <= 49999)
        choice.threadCount = 1;
    return choice;
}

} // namespace mvg::sfm
