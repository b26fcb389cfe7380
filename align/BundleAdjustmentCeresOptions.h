#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace mvg::sfm {

// The Ceres linear solvers, preconditioners and sparse back ends the adjuster
// chooses among (Ceres' own enumerators, kept out of this header).
enum class BaLinearSolverType
{
    DENSE_NORMAL_CHOLESKY,
    DENSE_QR,
    SPARSE_NORMAL_CHOLESKY,
    DENSE_SCHUR,
    SPARSE_SCHUR,
    ITERATIVE_SCHUR,
    CGNR
};

enum class BaPreconditionerType
{
    IDENTITY,
    JACOBI,
    SCHUR_JACOBI
};

enum class BaSparseLinearAlgebraLibrary
{
    SUITE_SPARSE,
    EIGEN_SPARSE,
    NO_SPARSE
};

// Solver options of Bundle_Adjustment_Ceres. An unset optional leaves Ceres' default.
struct BundleAdjustmentCeresOptions
{
    // Sets the defaults; threadCount is omp_get_max_threads() when multithreaded,
    // else 1; the sparse back end is the first available of SuiteSparse and
    // Eigen (with SPARSE_SCHUR), else none (with DENSE_SCHUR).
    BundleAdjustmentCeresOptions(bool verbose = false, bool multithreaded = true);

    // Prints the statistics and the minimiser's progress on standard output.
    bool verbose;
    // Ceres worker threads (reduced to 1 for problems of at most 49999 residuals).
    std::uint32_t threadCount;
    // Prints Ceres' full report after the solve.
    bool printSolverSummary;
    // Replaced at every run by solverChoice.
    BaLinearSolverType linearSolverType;
    // Replaced by solverChoice above 4000 poses.
    BaPreconditionerType preconditionerType = BaPreconditionerType::JACOBI;
    BaSparseLinearAlgebraLibrary sparseLinearAlgebraLibrary;
    double parameterTolerance = 1e-8;
    // Puts a Huber loss on every tie-point residual.
    bool useLossFunction = true;
    // s, pixels: tie-point residuals are weighted by 1/s (not at all for 0) and
    // the Huber parameter is (1/(2s))^2.
    double tiePointSigma = 1.0;
    // Parameter of the Cauchy loss on pose-centre priors; none when <= 0.
    double priorLossScale = 1.0;
    std::optional<double> functionTolerance;
    std::optional<double> gradientTolerance;
    std::optional<bool> useInnerIterations = true;
    std::optional<bool> useNonmonotonicSteps = true;
    std::optional<std::int32_t> maxIterations = 500;
    std::optional<std::int32_t> maxLinearSolverIterations;
    std::optional<std::int32_t> maxConsecutiveNonmonotonicSteps;
    std::optional<std::int32_t> maxConsecutiveInvalidSteps;
};

// Returns the Huber loss parameter of tie-point residuals, (1 / (2 s))^2
// (infinite, so no robustness, for s = 0).
double huberParameter(double tiePointSigma);

// The solver set-up that the size of a problem decides.
struct SolverChoice
{
    BaLinearSolverType linearSolverType;
    BaPreconditionerType preconditionerType;
    std::uint32_t threadCount;
};

// Returns SPARSE_SCHUR (DENSE_SCHUR when options ask for it) up to 4000 poses, above that ITERATIVE_SCHUR with
// SCHUR_JACOBI; one thread up to 49999 residuals, else options.threadCount.
SolverChoice solverChoice(const BundleAdjustmentCeresOptions &options, std::size_t poseCount,
                          std::size_t residualCount);

} // namespace mvg::sfm
