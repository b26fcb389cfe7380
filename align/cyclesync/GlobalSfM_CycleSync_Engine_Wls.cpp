#include "align/cyclesync/GlobalSfM_CycleSync_Engine.h"

#include "align/cyclesync/CycleSyncQpWorkspace.h"
#include "camera/mvg/system/C_Progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace align {
namespace {

// Divides by the largest weight when it exceeds 1e-12, then clamps into [0, 1].
void normaliseWeights(Eigen::VectorXd &w)
{
    const double largest = w.size() > 0 ? w.maxCoeff() : 0.0;
    if (largest > 1e-12)
        w /= largest;
    w = w.cwiseMax(0.0).cwiseMin(1.0);
}

} // namespace

bool GlobalSfM_CycleSync_Engine::SolveWeightedLeastSquares()
{
    const int N = num_poses, K = num_edges;
    Eigen::VectorXd w(K);
    for (int k = 0; k < K; ++k)
        w[k] = std::exp(-options.wls_beta_init * initial_inconsistency[k]);
    normaliseWeights(w);
    Eigen::VectorXd t = Eigen::VectorXd::Zero(3 * N);
    Eigen::VectorXd alpha = Eigen::VectorXd::Ones(K);
    Eigen::VectorXd validW = w, validT = t, validAlpha = alpha;
    bool haveValid = false;
    int solves = 0;
    long long totalMs = 0;
    const int R = std::max(options.wls_iterations, 1);

    for (int i = 0; i < R; ++i)
    {
        if (canceled())
            return false;
        const auto start = std::chrono::system_clock::now();
        const bool solved = SolvePositionQP(w, t, alpha);
        totalMs += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() - start).count();
        const int n = ++solves;
        if (!solved)
        {
            if (verbose)
            {
                std::cerr << "[Cycle-Sync] WLS subproblem failed at iteration " << i << ".";
                if (haveValid)
                    std::cerr << " Returning last valid solution (iter " << i - 1 << ").\n";
                else
                    std::cerr << " No prior valid solution \u2014 aborting.\n";
            }
            if (!haveValid)
                return false;
            w = validW;
            t = validT;
            alpha = validAlpha;
            break;
        }
        validW = w;
        validT = t;
        validAlpha = alpha;
        writeLocations(t);

        Eigen::VectorXd r(K);
        Eigen::Matrix3Xd D(3, K);
        for (int k = 0; k < K; ++k)
        {
            const int a = edge_endpoints(k, 0), b = edge_endpoints(k, 1);
            const Eigen::Vector3d g = edge_directions.col(k);
            const Eigen::Vector3d dk = t.segment<3>(3 * b) - t.segment<3>(3 * a);
            r[k] = (dk - alpha[k] * g).norm();
            D.col(k) = dk.norm() * g;
        }
        if (options.wls_normalize_residuals)
        {
            std::vector<double> sorted(alpha.data(), alpha.data() + K);
            std::sort(sorted.begin(), sorted.end());
            const auto at = std::min<std::size_t>(K - 1, static_cast<std::size_t>(0.9 * static_cast<double>(K)));
            const double sigma = std::max(sorted[at], 1e-6);
            r /= sigma;
            D /= sigma;
        }
        const Eigen::VectorXd c = ComputeWeightedCycleInconsistency(D, r, i);
        const double lambda = static_cast<double>(n) / (static_cast<double>(n) + options.wls_lambda_c);
        for (int k = 0; k < K; ++k)
        {
            double z = lambda * c[k] + (1.0 - lambda) * r[k];
            z = std::min(z, options.wls_score_max);
            z = std::max(z, options.wls_score_min);
            w[k] = std::exp(-options.wls_beta * z) / (options.wls_eps + z);
        }
        normaliseWeights(w);
        if (n == R)
        {
            if (verbose)
            {
                const auto dead = (w.array() < 1e-10).count();
                std::cout << "[Cycle-Sync] Final: Dead Edges = " << dead << " / " << K << "\n";
            }
            break;
        }
        haveValid = true;
    }

    writeLocations(t);
    final_weights.assign(w.data(), w.data() + K);
    if (verbose)
    {
        std::cout << "[Cycle-Sync] WLS: path=PIQP"
                  << " vars=" << 3 * N + K << " outer_solves=" << solves
                  << " total_subproblem_time=" << static_cast<double>(totalMs) / 1000.0 << "s";
        if (qp_workspace && qp_workspace->pattern_built)
            std::cout << " P_nnz=" << qp_workspace->P.nonZeros();
        std::cout << "\n";
    }
    return !canceled();
}

} // namespace align
