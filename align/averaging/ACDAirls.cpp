#include "align/averaging/ACDInternal.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>

namespace mvg::sfm::acd {

namespace {

// Runs body(i) for nodes 1 .. N−1 in parallel; each call writes only node i's slots.
template <typename Body>
void forEachFreeNode(int nodeCount, const Body &body)
{
    if (nodeCount < 2)
        return;
    tbb::parallel_for(tbb::blocked_range<int>(1, nodeCount, 1), [&](const tbb::blocked_range<int> &range) {
        for (int i = range.begin(); i < range.end(); ++i)
            body(i);
    });
}

// Dot product in index order on the calling thread.
double dot(const Eigen::VectorXd &x, const Eigen::VectorXd &y)
{
    double sum = 0.0;
    for (Eigen::Index k = 0; k < x.size(); ++k)
        sum += x[k] * y[k];
    return sum;
}

// The block system of one outer iteration: (L + λI) x = b with node 0 removed.
struct ReducedSystem
{
    const WorkingGraph &g;
    const std::vector<Matrix3d> &W; // per edge
    double lambda;
    std::vector<Matrix3d> Dlambda;  // per node, D + λI
    std::vector<Matrix3d> Dinv;     // per node, inverse of D + λI
    // Per adjacency slot the symmetric W of its edge as (xx, yy, zz, xy, xz, yz), read in slot order.
    std::vector<std::array<double, 6>> slotW;
    std::vector<double> padded;     // p with three leading zeros standing for node 0
    Eigen::VectorXd b;

    static Eigen::Index slot(int node) { return 3 * Eigen::Index(node - 1); }

    void AssembleNodeBlocks(const std::vector<Vector3d> &residuals)
    {
        Dlambda.assign(g.N, Matrix3d::Zero());
        Dinv.assign(g.N, Matrix3d::Zero());
        slotW.resize(g.adjacency.size());
        b = Eigen::VectorXd::Zero(3 * std::max(g.N - 1, 0));
        forEachFreeNode(g.N, [&](int i) {
            Matrix3d Di = Matrix3d::Zero();
            Vector3d bi = Vector3d::Zero();
            for (int k = g.offsets[i]; k < g.offsets[i + 1]; ++k) {
                const int e = g.adjacency[k].second;
                const Matrix3d &We = W[e]; // symmetric by construction
                slotW[k] = {We(0, 0), We(1, 1), We(2, 2), We(0, 1), We(0, 2), We(1, 2)};
                Di += We;
                const Vector3d term = We * residuals[e];
                if (g.ends[e][1] == i)
                    bi += term;
                else
                    bi -= term;
            }
            Dlambda[i] = Di + lambda * Matrix3d::Identity();
            Dinv[i] = CofactorInverse(Dlambda[i]);
            b.segment<3>(slot(i)) = bi;
        });
    }

    // q = (L + λI)·p; W_e·p_w of a neighbour w = 0 reads the zero padding (W_e is finite).
    void MultiplyReducedSystem(const Eigen::VectorXd &p, Eigen::VectorXd &q)
    {
        q.resize(p.size());
        padded.assign(p.size() + 3, 0.0);
        std::copy(p.data(), p.data() + p.size(), padded.begin() + 3);
        forEachFreeNode(g.N, [&](int i) {
            Vector3d qi = Dlambda[i] * p.segment<3>(slot(i));
            for (int k = g.offsets[i]; k < g.offsets[i + 1]; ++k) {
                const double *v = padded.data() + 3 * g.adjacency[k].first;
                const std::array<double, 6> &w = slotW[k];
                qi[0] -= w[0] * v[0] + w[3] * v[1] + w[4] * v[2];
                qi[1] -= w[3] * v[0] + w[1] * v[1] + w[5] * v[2];
                qi[2] -= w[4] * v[0] + w[5] * v[1] + w[2] * v[2];
            }
            q.segment<3>(slot(i)) = qi;
        });
    }

    void ApplyBlockJacobi(const Eigen::VectorXd &r, Eigen::VectorXd &z) const
    {
        z.resize(r.size());
        forEachFreeNode(g.N, [&](int i) { z.segment<3>(slot(i)) = Dinv[i] * r.segment<3>(slot(i)); });
    }
};

// Preconditioned conjugate gradients; x = 0 on a zero right-hand side or a breakdown.
void solvePCG(ReducedSystem &system, int maxIterations, Eigen::VectorXd &x, int &breakdowns)
{
    const Eigen::VectorXd &b = system.b;
    x = Eigen::VectorXd::Zero(b.size());
    Eigen::VectorXd r = b;
    const double beta0 = std::sqrt(dot(b, b));
    if (beta0 <= 1e-30)
        return;
    Eigen::VectorXd z, q;
    system.ApplyBlockJacobi(r, z);
    Eigen::VectorXd p = z;
    double rho = dot(z, r);
    if (maxIterations < 1)
        return;
    const auto breakdown = [&] {
        ++breakdowns;
        x.setZero();
    };
    for (int j = 0;;) {
        system.MultiplyReducedSystem(p, q);
        const double kappa = dot(p, q);
        if (!(kappa > 1e-30) || !std::isfinite(kappa))
            return breakdown();
        const double alpha = rho / kappa;
        x += alpha * p;
        r -= alpha * q;
        if (std::sqrt(dot(r, r)) <= 1e-6 * beta0)
            return;
        system.ApplyBlockJacobi(r, z);
        const double rhoNext = dot(z, r);
        if (!(rhoNext > 1e-30) || !std::isfinite(rhoNext))
            return breakdown();
        p = z + (rhoNext / rho) * p;
        if (++j >= maxIterations)
            return;
        rho = rhoNext;
    }
}

} // namespace

void RefineRotationsAIRLS(const ACDContext &ctx, Rotations &R, bool anisotropic, double startResidualDeg,
                          int &iterations, int &accepted, int &pcgBreakdowns)
{
    iterations = accepted = pcgBreakdowns = 0;
    const WorkingGraph &g = ctx.graph;
    const ACDOptions &o = ctx.options;
    const double tauMin = o.tau_min;
    const double tau0 = std::max(tauMin, 3.0 * startResidualDeg * M_PI / 180.0);
    const double rhoMax = ResidualLimit(o);
    const double wMin = std::max(o.airls_min_weight, 0.0);
    const double lambda = o.airls_damping > 1e-12 ? o.airls_damping : 1e-12;
    if (o.airls_max_iterations <= 0)
        return;

    std::vector<Vector3d> residuals;
    std::vector<Matrix3d> W;
    std::vector<uint8_t> acceptedEdges;
    std::vector<Vector3d> delta(g.N, Vector3d::Zero());
    Eigen::VectorXd x;
    int failedSearches = 0;
    for (int k = 0;; ++k) {
        const double tau = std::max(tau0 * std::pow(0.5, k), tauMin);
        const double c = tau * tau;
        ComputeEdgeResiduals(ctx, R, residuals);
        const int rejected = ComputeRobustEdgeWeights(ctx, R, residuals, anisotropic, c, rhoMax, wMin, W, acceptedEdges);
        ReducedSystem system{g, W, lambda, {}, {}, {}, {}, {}};
        system.AssembleNodeBlocks(residuals);
        solvePCG(system, o.pcg_max_iterations, x, pcgBreakdowns);

        double m = 0.0;
        for (int i = 1; i < g.N; ++i) {
            delta[i] = x.segment<3>(ReducedSystem::slot(i));
            if (!delta[i].allFinite())
                delta[i].setZero();
            else
                m = std::max(m, delta[i].norm());
        }
        if (o.airls_max_step > 0.0 && m > o.airls_max_step && m > 1e-12) {
            const double scale = o.airls_max_step / m;
            for (int i = 1; i < g.N; ++i)
                delta[i] *= scale;
            m = o.airls_max_step;
        }

        const double F0 = EvaluateMaskedObjective(ctx, R, anisotropic, c, acceptedEdges);
        bool stepAccepted = false;
        Rotations candidate;
        double s = 1.0;
        for (int trial = 0; trial < 5; ++trial, s *= 0.5) {
            candidate = R;
            for (int i = 1; i < g.N; ++i)
                candidate[i] = (candidate[i] * RotationExp(s * delta[i])).eval();
            const double F = EvaluateMaskedObjective(ctx, candidate, anisotropic, c, acceptedEdges);
            if (F <= F0) {
                stepAccepted = true;
                break;
            }
        }

        ++iterations;
        if (stepAccepted) {
            R.swap(candidate);
            ++accepted;
            failedSearches = 0;
        } else {
            ++failedSearches;
        }
        if (ctx.verbose)
            std::cout << "[ACD] AIRLS Iter " << (k + 1) << " / " << o.airls_max_iterations
                      << "  tau_deg=" << tau * 180.0 / M_PI << "  max_update=" << m
                      << "  rejected_edges=" << rejected << "  line_search_accepted=" << (stepAccepted ? 1 : 0)
                      << "  F=" << F0 << std::endl;
        if (failedSearches >= 3) {
            if (ctx.verbose)
                std::cout << "[ACD] AIRLS line search failed 3 times; stopping." << std::endl;
            return;
        }
        if (o.airls_update_tolerance > m)
            return;
        if (k + 1 >= o.airls_max_iterations)
            return;
    }
}

} // namespace mvg::sfm::acd
