#include "align/averaging/ACDInternal.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace mvg::sfm::acd {

bool NormalizeInformation(const Matrix3d &H, Matrix3d &K, double &mu)
{
    const Matrix3d S = 0.5 * (H + H.transpose());
    if (!IsFinite(S))
        return false;
    const Eigen::SelfAdjointEigenSolver<Matrix3d> eigen(S, Eigen::ComputeEigenvectors);
    Vector3d lambda = eigen.eigenvalues();
    if (!lambda.allFinite())
        return false;
    const double lambdaMax = lambda.maxCoeff();
    if (lambda.minCoeff() < -1e-5 * std::max(1.0, lambdaMax))
        return false;
    for (int k = 0; k < 3; ++k)
        lambda[k] = std::max(lambda[k], 1e-8);
    const double mean = (lambda[0] + (lambda[1] + lambda[2])) / 3.0;
    if (!std::isfinite(mean) || mean <= 1e-8)
        return false;
    const Matrix3d &V = eigen.eigenvectors();
    Matrix3d X = V * lambda.asDiagonal() * V.transpose();
    X = (0.5 * (X + X.transpose())).eval();
    X /= mean;
    X = (0.5 * (X + X.transpose())).eval();
    if (!IsFinite(X))
        return false;
    K = X;
    mu = mean;
    return true;
}

Matrix3d BlendInformation(const Matrix3d &K, double alpha)
{
    if (!(alpha > 0.0))
        return K;
    Matrix3d out = (1.0 - alpha) * K;
    for (int k = 0; k < 3; ++k)
        out(k, k) = alpha + (1.0 - alpha) * K(k, k);
    return out;
}

namespace {

// Fills C^aniso and C^iso of every edge (after the weights are normalised).
void BuildEdgeMatrices(WorkingGraph &g)
{
    g.Caniso.resize(g.E);
    g.Ciso.resize(g.E);
    for (int e = 0; e < g.E; ++e) {
        const Matrix3d &K = g.K[e];
        const double halfTrace = 0.5 * ((K(2, 2) + K(1, 1)) + K(0, 0));
        const Matrix3d B = halfTrace * Matrix3d::Identity() - K;
        g.Caniso[e] = (g.wAniso[e] * B) * g.Rab[e];
        g.Ciso[e] = (0.5 * g.wIso[e]) * g.Rab[e];
        if (!IsFinite(g.Caniso[e]))
            g.Caniso[e] = g.Ciso[e];
        if (!IsFinite(g.Ciso[e]))
            g.Ciso[e] = (0.5 * g.wIso[e]) * Matrix3d::Identity();
    }
}

// Node runs in edge order: entry (b, e) for a and (a, e) for b.
void BuildAdjacency(WorkingGraph &g)
{
    std::vector<int> degree(g.N, 0);
    for (const auto &ends : g.ends) {
        ++degree[ends[0]];
        ++degree[ends[1]];
    }
    g.offsets.assign(g.N + 1, 0);
    for (int k = 0; k < g.N; ++k)
        g.offsets[k + 1] = g.offsets[k] + degree[k];
    g.adjacency.assign(g.offsets.back(), AdjacencyEntry(0, 0));
    std::vector<int> fill(g.offsets.begin(), g.offsets.end() - 1);
    for (int e = 0; e < g.E; ++e) {
        const auto [a, b] = g.ends[e];
        g.adjacency[fill[a]++] = AdjacencyEntry(b, e);
        g.adjacency[fill[b]++] = AdjacencyEntry(a, e);
    }
}

} // namespace

WorkingGraph BuildWorkingGraph(const RelativeRotations &relatives, const InformationMap &hessians,
                               const std::map<Pair, int> &producers, const ACDOptions &options)
{
    WorkingGraph g;
    std::map<IndexT, int> nodeOf;
    for (const RelativeRotation &r : relatives) {
        nodeOf.emplace(r.i, 0);
        nodeOf.emplace(r.j, 0);
    }
    for (auto &entry : nodeOf) {
        entry.second = int(g.poseIds.size());
        g.poseIds.push_back(entry.first);
    }
    g.N = int(g.poseIds.size());
    g.E = int(relatives.size());
    g.ends.resize(g.E);
    g.Rab.resize(g.E);
    g.K.resize(g.E);
    g.wAniso.resize(g.E);
    g.wIso.resize(g.E);
    g.noInformation.resize(g.E);
    g.producerCeres.resize(g.E);

    for (int e = 0; e < g.E; ++e) {
        const RelativeRotation &r = relatives[e];
        g.ends[e] = {nodeOf.at(r.i), nodeOf.at(r.j)};
        g.Rab[e] = IsFinite(r.Rij) ? ProjectToRotation(r.Rij) : Matrix3d::Identity();
        const Matrix3d H = GetPairInformation(hessians, r);
        const auto producerIt = producers.find(Pair(r.i, r.j));
        const int p = producerIt == producers.end() ? 0 : producerIt->second;

        Matrix3d Kraw = Matrix3d::Identity();
        double mu = 1.0;
        if (NormalizeInformation(H, Kraw, mu)) {
            g.noInformation[e] = p == 0;
        } else {
            ++g.normalizationFailures;
            Kraw = Matrix3d::Identity();
            mu = 1.0;
            g.noInformation[e] = 1;
        }
        if (p == 0)
            ++g.noMeasurement;
        if (p != 1)
            ++g.fallbackBlend;
        const double alpha = p == 1 ? options.information_blend_ceres : options.information_blend_fallback;
        g.K[e] = BlendInformation(Kraw, alpha);
        g.wAniso[e] = mu;
        g.wIso[e] = double(r.weight);
        g.producerCeres[e] = p == 1;
    }

    NormalizeEdgeWeights(options, g.wIso, nullptr, nullptr, g.isoCounters);
    NormalizeEdgeWeights(options, g.wAniso, &g.noInformation, &g.producerCeres, g.anisoCounters);
    BuildEdgeMatrices(g);
    BuildAdjacency(g);
    return g;
}

void ReportEdgeWeightPopulation(const WorkingGraph &g)
{
    const int ceres = int(std::count(g.producerCeres.begin(), g.producerCeres.end(), uint8_t(1)));
    const EdgeWeightCounters &a = g.anisoCounters;
    const EdgeWeightCounters &i = g.isoCounters;
    std::cout << "[ACD] Edge-weight population: " << g.E << " edges\n"
              << "  producer Ceres/FD-or-missing:        " << ceres << " / " << (g.E - ceres) << "\n"
              << "  Hessian normalization failures:     " << g.normalizationFailures << "\n"
              << "  pairs with no Hessian measurement:  " << g.noMeasurement << "\n"
              << "  fallback-blend edges (alpha=0.5):   " << g.fallbackBlend << "\n"
              << "[ACD] Anisotropic weights:\n"
              << "  pinned to floor (no information):   " << a.noInformation << "\n"
              << "  pinned to floor (raw w <= 1e-6):    " << a.rawUnusable << "\n"
              << "  hit max_edge_weight clamp:           " << a.upperClamp << "\n"
              << "  hit 1/max_edge_weight clamp:         " << a.lowerClamp << "\n"
              << "  empty-producer median fallbacks:     " << a.emptyProducerFallback << "\n"
              << "[ACD] Isotropic weights:\n"
              << "  pinned to floor (raw w <= 1e-6):    " << i.rawUnusable << "\n"
              << "  hit max_edge_weight clamp:           " << i.upperClamp << "\n"
              << "  hit 1/max_edge_weight clamp:         " << i.lowerClamp << "\n"
              << std::endl;
}

} // namespace mvg::sfm::acd
