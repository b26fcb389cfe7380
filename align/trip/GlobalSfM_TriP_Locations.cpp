#include "align/trip/GlobalSfM_TriP_Engine.h"

#include "camera/mvg/system/C_Progress.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>

namespace align {

int GlobalSfM_TriP_Engine::LocationCgCap(int option, int n)
{
    const std::int64_t vars = 3 * static_cast<std::int64_t>(n);
    return static_cast<int>(std::max<std::int64_t>(std::min<std::int64_t>(option, vars), 1));
}

int GlobalSfM_TriP_Engine::PreconditionerRefreshLimit(int cap)
{
    return cap <= 32 ? 10 : cap / 3;
}

bool GlobalSfM_TriP_Engine::RecoverLocations(const std::vector<double> &distances, const std::vector<double> &weights,
                                             const std::vector<signed char> *flipFlags)
{
    Log("[TriP] Recovering 3D locations.");
    camera_positions.clear();
    edge_residuals.clear();
    if (n <= 0 || m <= 0 || static_cast<int>(distances.size()) != m || static_cast<int>(weights.size()) != m)
        return false;
    std::vector<int> active;
    for (int e = 0; e < m; ++e)
        if (std::isfinite(weights[e]) && weights[e] > 1e-9 && std::isfinite(distances[e]) && distances[e] > 0.0)
            active.push_back(e);
    if (active.empty())
        return false;

    const double c = options.trip_cauchy_c > 0.001 ? options.trip_cauchy_c : 0.001;
    const int passes = std::max(options.trip_location_max_iterations, 1);
    const double tolerance = options.trip_location_tolerance > 1e-12 ? options.trip_location_tolerance : 1e-12;
    const int vars = 3 * n;
    const int K = LocationCgCap(options.trip_cg_max_iterations, n);
    const double cgTolerance = options.trip_cg_tolerance > 1e-12 ? options.trip_cg_tolerance : 1e-12;
    const int refreshAbove = PreconditionerRefreshLimit(K);

    auto translation = [&](int e) {
        const bool flipped = flipFlags && static_cast<int>(flipFlags->size()) > e && (*flipFlags)[e] > 0;
        return Eigen::Vector3d((flipped ? -1.0 : 1.0) * distances[e] * edge_directions.col(e));
    };

    std::vector<Eigen::Triplet<double>> triplets;
    triplets.reserve(active.size() * 12 + static_cast<std::size_t>(vars));
    for (int e : active) {
        const int i = edge_endpoints(e, 0), j = edge_endpoints(e, 1);
        for (int k = 0; k < 3; ++k) {
            triplets.emplace_back(3 * i + k, 3 * i + k, 1.0);
            triplets.emplace_back(3 * j + k, 3 * j + k, 1.0);
            triplets.emplace_back(3 * i + k, 3 * j + k, -1.0);
            triplets.emplace_back(3 * j + k, 3 * i + k, -1.0);
        }
    }
    for (int q = 0; q < vars; ++q)
        triplets.emplace_back(q, q, 1e-6);
    Eigen::SparseMatrix<double> A(vars, vars);
    A.setFromTriplets(triplets.begin(), triplets.end());
    A.makeCompressed();
    const Eigen::Index patternNnz = A.nonZeros();

    std::vector<std::pair<std::int64_t, int>> keyed;
    keyed.reserve(static_cast<std::size_t>(patternNnz));
    for (int col = 0; col < vars; ++col)
        for (int p = A.outerIndexPtr()[col]; p < A.outerIndexPtr()[col + 1]; ++p)
            keyed.emplace_back(LocationSlotKey(A.innerIndexPtr()[p], col, n), p);
    std::sort(keyed.begin(), keyed.end());
    auto slot = [&](int row, int col) {
        const std::int64_t key = LocationSlotKey(row, col, n);
        auto it = std::lower_bound(keyed.begin(), keyed.end(), std::make_pair(key, INT_MIN));
        return (it != keyed.end() && it->first == key) ? it->second : -1;
    };
    std::vector<int> edgeSlots(active.size() * 12);
    for (std::size_t a = 0; a < active.size(); ++a) {
        const int i = edge_endpoints(active[a], 0), j = edge_endpoints(active[a], 1);
        for (int k = 0; k < 3; ++k) {
            int *s = &edgeSlots[a * 12 + 4 * k];
            s[0] = slot(3 * i + k, 3 * i + k);
            s[1] = slot(3 * j + k, 3 * j + k);
            s[2] = slot(3 * i + k, 3 * j + k);
            s[3] = slot(3 * j + k, 3 * i + k);
            if (std::min({s[0], s[1], s[2], s[3]}) < 0)
                return false;
        }
    }
    std::vector<int> diagonalSlots(vars);
    for (int q = 0; q < vars; ++q)
        if ((diagonalSlots[q] = slot(q, q)) < 0)
            return false;

    // Each conjugate-gradient product is far too small for Eigen's OpenMP threads: their start-up
    // and spinning (beside the idle thread-pool workers) made the solve ten times slower.
    struct SerialEigenProducts
    {
        SerialEigenProducts() : saved(Eigen::nbThreads()) { Eigen::setNbThreads(1); }
        ~SerialEigenProducts() { Eigen::setNbThreads(saved); }
        int saved;
    } serialProducts;
    using Preconditioner = Eigen::IncompleteCholesky<double, Eigen::Lower, Eigen::AMDOrdering<int>>;
    Eigen::ConjugateGradient<Eigen::SparseMatrix<double>, Eigen::Lower | Eigen::Upper, Preconditioner> solver;
    solver.setMaxIterations(K);
    solver.setTolerance(cgTolerance);
    solver.analyzePattern(A);
    if (solver.info() != Eigen::Success)
        return false;

    Eigen::VectorXd x = Eigen::VectorXd::Zero(vars), b(vars), previous;
    double *values = A.valuePtr();
    int refreshes = 0, reused = 0, lastIterations = INT_MAX;
    std::int64_t totalIterations = 0;
    for (int p = 0; p < passes; ++p) {
        if (progress && progress->isCanceled())
            return false;
        previous = x;
        std::fill(values, values + patternNnz, 0.0);
        b.setZero();
        for (int q = 0; q < vars; ++q)
            values[diagonalSlots[q]] += 1e-6;
        for (std::size_t a = 0; a < active.size(); ++a) {
            const int e = active[a];
            const Eigen::Vector3d t = translation(e);
            if (!t.allFinite())
                continue;
            const int i = edge_endpoints(e, 0), j = edge_endpoints(e, 1);
            const double rho = (x.segment<3>(3 * i) - x.segment<3>(3 * j) + t).norm();
            if (!std::isfinite(rho))
                continue;
            const double weight = weights[e] / (1.0 + (rho / c) * (rho / c));
            if (!std::isfinite(weight) || weight < 1e-9)
                continue;
            for (int k = 0; k < 3; ++k) {
                const int *s = &edgeSlots[a * 12 + 4 * k];
                values[s[0]] += weight;
                values[s[1]] += weight;
                values[s[2]] -= weight;
                values[s[3]] -= weight;
                b[3 * i + k] -= weight * t[k];
                b[3 * j + k] += weight * t[k];
            }
        }
        if (p < 10 || reused > 9 || lastIterations > refreshAbove) {
            solver.factorize(A);
            if (solver.info() != Eigen::Success)
                return false;
            ++refreshes;
            reused = 0;
        } else {
            ++reused;
        }
        const Eigen::VectorXd y = solver.solveWithGuess(b, previous);
        lastIterations = static_cast<int>(solver.iterations());
        totalIterations += lastIterations;
        if (!y.allFinite())
            return false;
        x = y;
        Eigen::Vector3d mean = Eigen::Vector3d::Zero();
        for (int v = 0; v < n; ++v)
            mean += x.segment<3>(3 * v);
        mean /= n;
        for (int v = 0; v < n; ++v)
            x.segment<3>(3 * v) -= mean;
        if (p >= 5) {
            const double rel = (x - previous).norm() / std::max(previous.norm(), 1e-12);
            if (std::isfinite(rel) && rel < tolerance) {
                Log("[TriP] Location solver converged after " + std::to_string(p + 1) + " iterations.");
                break;
            }
        }
    }
    {
        std::ostringstream line;
        line << "[TriP] Location solver: pattern_nnz=" << patternNnz << " (active edges " << active.size() << "/" << m
             << ", vars " << vars << "), preconditioner refreshes=" << refreshes
             << ", total CG iterations=" << totalIterations;
        Log(line.str());
    }
    if (!x.allFinite())
        return false;

    std::vector<unsigned char> used(n, 0);
    for (int e : active) {
        const int i = edge_endpoints(e, 0), j = edge_endpoints(e, 1);
        used[i] = used[j] = 1;
        const double rho = ((x.segment<3>(3 * j) - x.segment<3>(3 * i)) - translation(e)).norm();
        if (!std::isfinite(rho))
            continue;
        EdgeResidualRecord record;
        record.pose_i = camera_to_pose.at(i);
        record.pose_j = camera_to_pose.at(j);
        record.residual = rho;
        record.weight = weights[e];
        record.length = distances[e];
        record.valid = true;
        record.base_weight = weights[e];
        edge_residuals.push_back(record);
    }
    if (edge_residuals.empty())
        return false;
    for (int v = 0; v < n; ++v)
        if (used[v])
            camera_positions[camera_to_pose.at(v)] = x.segment<3>(3 * v);
    return true;
}

} // namespace align
