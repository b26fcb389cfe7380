#pragma once

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <memory>

namespace qp {

// Solver status; the values are those of the PIQP interface.
enum Status : int
{
    PIQP_SOLVED = 1,
    PIQP_MAX_ITER_REACHED = -1,
    PIQP_PRIMAL_INFEASIBLE = -2,
    PIQP_DUAL_INFEASIBLE = -3,
    PIQP_NUMERICS = -8,
    PIQP_UNSOLVED = -9,
    PIQP_INVALID_SETTINGS = -10
};

struct Settings
{
    int max_iter = 250;     // interior-point iterations
    double eps_abs = 1e-8;  // absolute tolerance of the residuals and the gap
    double eps_rel = 1e-9;  // relative tolerance, times the size of the terms of each residual
    double eps_duality_gap_abs = 1e-9;  // absolute tolerance of the complementarity gap
    double eps_duality_gap_rel = 1e-10; // relative tolerance of the gap, times the size of the objective terms
    bool verbose = false;   // one line per iteration on standard output
};

struct Info
{
    Status status = PIQP_UNSOLVED;
    int iter = 0;
    double primal_obj = 0.0; // 0.5 x'Px + c'x
    double primal_res = 0.0; // largest violation of Ax = b and of the bounds
    double dual_res = 0.0;   // largest entry of Px + c - A'y - z_l + z_u
    double gap = 0.0;        // complementarity sum of the bounds
};

struct Result
{
    Eigen::VectorXd x;   // primal solution
    Eigen::VectorXd y;   // multipliers of Ax = b
    Eigen::VectorXd z_l; // multipliers of the lower bounds (0 where unbounded)
    Eigen::VectorXd z_u; // multipliers of the upper bounds (0 where unbounded)
    Info info;
};

// Sparse convex quadratic program
//     minimise 0.5 x'Px + c'x  subject to  Ax = b,  x_l <= x <= x_u
// solved by a proximal primal-dual interior-point method (Mehrotra predictor-corrector on a
// regularised, quasi-definite KKT system, solved through a sparse Cholesky factor of the
// regularised Hessian and a dense Schur complement of the equality rows). P may be singular.
// Infinite bounds mean no bound. The symbolic analysis of the KKT matrix is done once in setup;
// update replaces P's values and keeps it. Not thread-safe; one caller at a time.
class SparseBoxQp
{
public:
    using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

    SparseBoxQp();
    ~SparseBoxQp();
    SparseBoxQp(const SparseBoxQp &) = delete;
    SparseBoxQp &operator=(const SparseBoxQp &) = delete;

    Settings &settings() { return mSettings; }
    const Settings &settings() const { return mSettings; }

    // Takes P (n x n, upper triangle stored, compressed), c (n), A (p x n), b (p) and the bounds
    // (n each). Throws std::invalid_argument on mismatched sizes or entries below P's diagonal.
    void setup(const SparseMatrix &P, const Eigen::VectorXd &c, const SparseMatrix &A, const Eigen::VectorXd &b,
               const Eigen::VectorXd &x_l, const Eigen::VectorXd &x_u);
    // Replaces the values of P; its pattern must be the one given to setup (std::invalid_argument
    // otherwise, and before setup std::logic_error).
    void update(const SparseMatrix &P);
    // Solves from a fresh start and returns the status (PIQP_UNSOLVED before setup).
    Status solve();
    const Result &result() const { return mResult; }

private:
    struct Private;
    Settings mSettings;
    Result mResult;
    std::unique_ptr<Private> d;
};

} // namespace qp
