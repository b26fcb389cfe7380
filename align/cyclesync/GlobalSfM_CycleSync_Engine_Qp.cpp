#include "align/cyclesync/GlobalSfM_CycleSync_Engine.h"

#include "align/cyclesync/CycleSyncQpWorkspace.h"

#include <iostream>
#include <limits>
#include <unordered_map>

namespace align {
namespace {

constexpr double kTikhonov = 1e-8;

// The 16 (row, column) entries of edge k between poses a < b, in EdgeRefillOffsets order.
std::array<std::pair<int, int>, 16> edgeEntries(int a, int b, int s)
{
    std::array<std::pair<int, int>, 16> entries;
    for (int d = 0; d < 3; ++d)
    {
        const int ia = 3 * a + d, ib = 3 * b + d;
        entries[d] = {ia, ia};
        entries[3 + d] = {ib, ib};
        entries[6 + d] = {ia, ib};
        entries[9 + d] = {ia, s};
        entries[12 + d] = {ib, s};
    }
    entries[15] = {s, s};
    return entries;
}

// The values of those entries for weight w and direction g.
std::array<double, 16> edgeValues(double w, const Eigen::Vector3d &g)
{
    std::array<double, 16> v;
    for (int d = 0; d < 3; ++d)
    {
        v[d] = 2.0 * w;
        v[3 + d] = 2.0 * w;
        v[6 + d] = -2.0 * w;
        v[9 + d] = 2.0 * w * g[d];
        v[12 + d] = -2.0 * w * g[d];
    }
    v[15] = 2.0 * w;
    return v;
}

} // namespace

bool GlobalSfM_CycleSync_Engine::SolvePositionQP(const Eigen::VectorXd &w, Eigen::VectorXd &t, Eigen::VectorXd &alpha)
{
    const int N = num_poses, K = num_edges;
    if (!qp_workspace)
        qp_workspace = std::make_unique<CycleSyncQpWorkspace>();
    CycleSyncQpWorkspace &ws = *qp_workspace;

    // Edge endpoints are stored lower index first, so every entry lies in the upper triangle.
    if (!ws.pattern_built)
    {
        ws.num_position_vars = 3 * N;
        ws.num_vars = 3 * N + K;
        const int nv = ws.num_vars;
        ws.c = Eigen::VectorXd::Zero(nv);
        std::vector<Eigen::Triplet<double, int>> triplets;
        triplets.reserve(16 * static_cast<std::size_t>(K) + 3 * static_cast<std::size_t>(N));
        for (int k = 0; k < K; ++k)
        {
            const auto entries = edgeEntries(edge_endpoints(k, 0), edge_endpoints(k, 1), 3 * N + k);
            const auto values = edgeValues(w[k], edge_directions.col(k));
            for (int q = 0; q < 16; ++q)
                triplets.emplace_back(entries[q].first, entries[q].second, values[q]);
        }
        for (int i = 0; i < 3 * N; ++i)
            triplets.emplace_back(i, i, kTikhonov);
        ws.P.resize(nv, nv);
        ws.P.setFromTriplets(triplets.begin(), triplets.end());
        ws.P.makeCompressed();

        // 64-bit keys: column + num_vars * row exceeds 32 bits beyond 46,340 variables.
        std::unordered_map<std::int64_t, std::int64_t> position;
        position.reserve(static_cast<std::size_t>(ws.P.nonZeros()));
        for (int col = 0; col < nv; ++col)
            for (int q = ws.P.outerIndexPtr()[col]; q < ws.P.outerIndexPtr()[col + 1]; ++q)
                position.emplace(static_cast<std::int64_t>(col) +
                                     static_cast<std::int64_t>(nv) * ws.P.innerIndexPtr()[q],
                                 q);
        const auto lookup = [&](int row, int col) {
            const auto it = position.find(static_cast<std::int64_t>(col) + static_cast<std::int64_t>(nv) * row);
            return it == position.end() ? std::int64_t(-1) : it->second;
        };
        ws.edge_offsets.assign(K, {});
        for (int k = 0; k < K; ++k)
        {
            const auto entries = edgeEntries(edge_endpoints(k, 0), edge_endpoints(k, 1), 3 * N + k);
            for (int q = 0; q < 16; ++q)
            {
                ws.edge_offsets[k].offsets[q] = lookup(entries[q].first, entries[q].second);
                if (ws.edge_offsets[k].offsets[q] < 0)
                {
                    if (verbose)
                        std::cerr << "[Cycle-Sync] PIQP offset build failed: cold pattern and refill addressing "
                                     "disagree.\n";
                    return false;
                }
            }
        }
        ws.tikhonov_offsets.assign(3 * N, -1);
        for (int i = 0; i < 3 * N; ++i)
        {
            ws.tikhonov_offsets[i] = lookup(i, i);
            if (ws.tikhonov_offsets[i] < 0)
            {
                if (verbose)
                    std::cerr << "[Cycle-Sync] PIQP Tikhonov offset missing for variable " << i << "\n";
                return false;
            }
        }

        std::vector<Eigen::Triplet<double, int>> rows;
        rows.reserve(3 * static_cast<std::size_t>(N));
        for (int d = 0; d < 3; ++d)
            for (int p = 0; p < N; ++p)
                rows.emplace_back(d, 3 * p + d, 1.0);
        ws.A.resize(3, nv);
        ws.A.setFromTriplets(rows.begin(), rows.end());
        ws.A.makeCompressed();
        ws.b = Eigen::VectorXd::Zero(3);
        ws.x_l = Eigen::VectorXd::Constant(nv, -std::numeric_limits<double>::infinity());
        ws.x_u = Eigen::VectorXd::Constant(nv, std::numeric_limits<double>::infinity());
        ws.x_l.tail(K).setOnes();

        qp::Settings &settings = ws.solver.settings();
        settings.verbose = false;
        settings.max_iter = options.piqp_max_iter;
        settings.eps_abs = options.piqp_eps_abs;
        settings.eps_rel = options.piqp_eps_rel;
        ws.solver.setup(ws.P, ws.c, ws.A, ws.b, ws.x_l, ws.x_u);
        ws.pattern_built = true;
    }
    else
    {
        double *values = ws.P.valuePtr();
        std::fill(values, values + ws.P.nonZeros(), 0.0);
        for (std::int64_t offset : ws.tikhonov_offsets)
            values[offset] += kTikhonov;
        for (int k = 0; k < K; ++k)
        {
            const auto v = edgeValues(w[k], edge_directions.col(k));
            const auto &offsets = ws.edge_offsets[k].offsets;
            for (int q = 0; q < 15; ++q)
                values[offsets[q]] += v[q];
            values[offsets[15]] = v[15];
        }
        ws.solver.update(ws.P);
    }

    const qp::Status status = ws.solver.solve();
    if (status != qp::PIQP_SOLVED)
    {
        if (verbose)
            std::cerr << "[Cycle-Sync] PIQP failed. Status: " << static_cast<int>(status) << "\n";
        return false;
    }
    const Eigen::VectorXd &x = ws.solver.result().x;
    t = x.head(3 * N);
    alpha = x.tail(K);
    if (verbose)
    {
        double sum = 0.0, largest = 1.0;
        int active = 0;
        for (int k = 0; k < K; ++k)
        {
            sum += alpha[k];
            largest = std::max(largest, alpha[k]);
            active += alpha[k] <= 1.000001 ? 1 : 0;
        }
        std::cout << "[Cycle-Sync] PIQP Status: Optimal\n"
                  << "  -> Active bounds:      " << active << " / " << K << "\n"
                  << "  -> Alpha stats:        Mean = " << sum / std::max(K, 1) << " | Max = " << largest << "\n";
    }
    return true;
}

} // namespace align
