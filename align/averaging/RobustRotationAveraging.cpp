#include "align/averaging/RobustRotationAveraging.h"

#include "camera/mvg/graph/CleanGraph.h"

#include <Eigen/Geometry>
#include <Eigen/SVD>
#include <Eigen/SparseCholesky>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace mvg::rotation_averaging {

namespace {

Pair undirected(IndexT a, IndexT b) { return {std::min(a, b), std::max(a, b)}; }

double angleOf(const Eigen::Matrix3d &R) { return std::acos(std::clamp((R.trace() - 1.0) * 0.5, -1.0, 1.0)); }

Eigen::Matrix3d nearestRotation(const Eigen::Matrix3d &M)
{
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(M, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d R = svd.matrixU() * svd.matrixV().transpose();
    if (R.determinant() < 0)
        R = svd.matrixU() * Eigen::Vector3d(1, 1, -1).asDiagonal() * svd.matrixV().transpose();
    return R;
}

Eigen::Vector3d logOf(const Eigen::Matrix3d &R)
{
    const Eigen::AngleAxisd aa(R);
    return aa.angle() * aa.axis();
}

Eigen::Matrix3d expOf(const Eigen::Vector3d &w)
{
    const double angle = w.norm();
    return angle > 0.0 ? Eigen::AngleAxisd(angle, w / angle).toRotationMatrix() : Eigen::Matrix3d::Identity();
}

// Dense indices of the poses, or false when the graph of the pairs is not connected.
bool indexPoses(const RelativeRotations &relatives, std::map<IndexT, int> &index)
{
    index.clear();
    std::map<IndexT, IndexT> parent;
    const auto find = [&](IndexT x) {
        while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
        return x;
    };
    for (const auto &r : relatives)
        for (IndexT id : {r.i, r.j})
            if (!parent.count(id))
                parent[id] = id;
    for (const auto &r : relatives)
        parent[find(r.i)] = find(r.j);
    std::set<IndexT> roots;
    for (const auto &entry : parent)
        roots.insert(find(entry.first));
    if (roots.size() != 1)
        return false;
    for (const auto &entry : parent)
        index.emplace(entry.first, int(index.size()));
    return true;
}

using Factorisation = Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>>;

// Solves min sum w_e |x_j - A_e x_i - b_e|^2 over the 3-vectors x (pose 0 fixed at x0) for
// several right-hand sides at once (columns of b and of x0). The factorisation keeps its
// symbolic analysis between calls on the same edges (only the weights and b change).
template <int Columns>
bool solveBlockSystem(int poses, const std::vector<std::pair<int, int>> &edges,
                      const std::vector<Eigen::Matrix3d> &A, const std::vector<Eigen::Matrix<double, 3, Columns>> &b,
                      const std::vector<double> &w, const Eigen::Matrix<double, 3, Columns> &x0,
                      std::vector<Eigen::Matrix<double, 3, Columns>> &x, Factorisation &solver, bool analysed)
{
    const int n = 3 * (poses - 1);
    std::vector<Eigen::Triplet<double>> entries;
    Eigen::Matrix<double, Eigen::Dynamic, Columns> rhs = Eigen::Matrix<double, Eigen::Dynamic, Columns>::Zero(n, Columns);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        // Residual r = x_j - A x_i - b: blocks J_j = I, J_i = -A.
        const auto [i, j] = edges[e];
        const Eigen::Matrix3d Ji = -A[e];
        const Eigen::Matrix3d Jj = Eigen::Matrix3d::Identity();
        Eigen::Matrix<double, 3, Columns> known = -b[e];
        if (i == 0)
            known += Ji * x0;
        if (j == 0)
            known += Jj * x0;
        const auto add = [&](int row, const Eigen::Matrix3d &Jr, int col, const Eigen::Matrix3d &Jc) {
            const Eigen::Matrix3d block = w[e] * Jr.transpose() * Jc;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    entries.emplace_back(3 * (row - 1) + r, 3 * (col - 1) + c, block(r, c));
        };
        for (const auto &[row, Jr] : {std::make_pair(i, Ji), std::make_pair(j, Jj)}) {
            if (row == 0)
                continue;
            for (const auto &[col, Jc] : {std::make_pair(i, Ji), std::make_pair(j, Jj)})
                if (col != 0)
                    add(row, Jr, col, Jc);
            rhs.template middleRows<3>(3 * (row - 1)) -= w[e] * Jr.transpose() * known;
        }
    }
    Eigen::SparseMatrix<double> normal(n, n);
    normal.setFromTriplets(entries.begin(), entries.end());
    if (!analysed)
        solver.analyzePattern(normal);
    solver.factorize(normal);
    if (solver.info() != Eigen::Success)
        return false;
    const Eigen::Matrix<double, Eigen::Dynamic, Columns> solution = solver.solve(rhs);
    if (solver.info() != Eigen::Success || !solution.allFinite())
        return false;
    x.assign(std::size_t(poses), x0);
    for (int p = 1; p < poses; ++p)
        x[std::size_t(p)] = solution.template middleRows<3>(3 * (p - 1));
    return true;
}

} // namespace

RelativeRotations inferRelativeRotationsByTriplets(const RelativeRotations &relatives, double maxAngleDeg)
{
    // The first record of each undirected pair stands for it in the triangles.
    std::map<Pair, std::size_t> first;
    std::map<IndexT, std::vector<IndexT>> larger;
    for (std::size_t k = 0; k < relatives.size(); ++k) {
        const Pair key = undirected(relatives[k].i, relatives[k].j);
        if (key.first != key.second && first.emplace(key, k).second)
            larger[key.first].push_back(key.second);
    }
    const auto rotationFromTo = [&](IndexT a, IndexT b) -> Eigen::Matrix3d {
        const RelativeRotation &r = relatives[first.at(undirected(a, b))];
        return r.i == a ? r.Rij : Eigen::Matrix3d(r.Rij.transpose());
    };
    const double maxAngle = maxAngleDeg * M_PI / 180.0;
    Pair_Set good;
    for (auto &[a, list] : larger) {
        std::sort(list.begin(), list.end());
        for (std::size_t x = 0; x < list.size(); ++x)
            for (std::size_t y = x + 1; y < list.size(); ++y) {
                const IndexT b = list[x], c = list[y];
                if (!first.count({b, c}))
                    continue;
                const Eigen::Matrix3d loop = rotationFromTo(c, a) * rotationFromTo(b, c) * rotationFromTo(a, b);
                if (angleOf(loop) < maxAngle) {
                    good.insert({a, b});
                    good.insert({b, c});
                    good.insert({a, c});
                }
            }
    }
    const std::set<IndexT> component = graph::CleanGraph_KeepLargestBiEdge_Nodes(good);
    RelativeRotations kept;
    for (const RelativeRotation &r : relatives)
        if (good.count(undirected(r.i, r.j)) && component.count(r.i) && component.count(r.j))
            kept.push_back(r);
    return kept;
}

bool solveRotationsL2(const RelativeRotations &relatives, std::map<IndexT, Eigen::Matrix3d> &rotations)
{
    std::map<IndexT, int> index;
    if (relatives.empty() || !indexPoses(relatives, index))
        return false;
    std::vector<std::pair<int, int>> edges;
    std::vector<Eigen::Matrix3d> A;
    std::vector<Eigen::Matrix3d> b;
    std::vector<double> w;
    for (const RelativeRotation &r : relatives) {
        if (r.i == r.j)
            continue;
        edges.emplace_back(index.at(r.i), index.at(r.j));
        A.push_back(r.Rij);
        b.push_back(Eigen::Matrix3d::Zero());
        w.push_back(r.weight > 0.0f ? double(r.weight) : 1.0);
    }
    // Each column of R_j equals R_ij times the same column of R_i: one system, three columns.
    std::vector<Eigen::Matrix3d> x;
    Factorisation solver;
    if (!solveBlockSystem<3>(int(index.size()), edges, A, b, w, Eigen::Matrix3d::Identity(), x, solver, false))
        return false;
    rotations.clear();
    for (const auto &[id, k] : index)
        rotations[id] = nearestRotation(x[std::size_t(k)]);
    return true;
}

bool solveRotationsL1(const RelativeRotations &relatives, std::map<IndexT, Eigen::Matrix3d> &rotations)
{
    std::map<IndexT, Eigen::Matrix3d> estimate;
    if (!solveRotationsL2(relatives, estimate))
        return false;
    std::map<IndexT, int> index;
    indexPoses(relatives, index);
    std::vector<Eigen::Matrix3d> R(index.size());
    for (const auto &[id, k] : index)
        R[std::size_t(k)] = estimate.at(id);
    std::vector<std::pair<int, int>> edges;
    std::vector<Eigen::Matrix3d> A;
    for (const RelativeRotation &r : relatives)
        if (r.i != r.j) {
            edges.emplace_back(index.at(r.i), index.at(r.j));
            A.push_back(r.Rij);
        }

    // With R_i <- exp(w_i) R_i, the residual rotation R_ij R_i R_jᵀ of an edge moves, to first
    // order, to exp(R_ij w_i + d_ij - w_j): the linear problem w_j - R_ij w_i = d_ij.
    constexpr double kFloor = 1e-6; // radians: the smallest residual the weights divide by
    Factorisation solver;
    bool analysed = false;
    for (int outer = 0; outer < 32; ++outer) {
        std::vector<Eigen::Matrix<double, 3, 1>> d(edges.size());
        for (std::size_t e = 0; e < edges.size(); ++e) {
            const auto [i, j] = edges[e];
            d[e] = logOf(A[e] * R[std::size_t(i)] * R[std::size_t(j)].transpose());
        }
        std::vector<Eigen::Matrix<double, 3, 1>> step(index.size(), Eigen::Vector3d::Zero());
        for (int inner = 0; inner < 5; ++inner) {
            std::vector<double> weights(edges.size());
            for (std::size_t e = 0; e < edges.size(); ++e) {
                const auto [i, j] = edges[e];
                const double residual = (step[std::size_t(j)] - A[e] * step[std::size_t(i)] - d[e]).norm();
                weights[e] = 1.0 / std::max(residual, kFloor);
            }
            if (!solveBlockSystem<1>(int(index.size()), edges, A, d, weights, Eigen::Vector3d::Zero(), step, solver,
                                     analysed))
                return false;
            analysed = true;
        }
        double largest = 0.0;
        for (std::size_t k = 0; k < R.size(); ++k) {
            R[k] = expOf(step[k]) * R[k];
            largest = std::max(largest, step[k].norm());
        }
        if (largest < 1e-8)
            break;
    }
    rotations.clear();
    for (const auto &[id, k] : index)
        rotations[id] = R[std::size_t(k)];
    return true;
}

bool averageRotationsRobust(std::int32_t method, const RelativeRotations &relatives,
                            std::map<IndexT, Eigen::Matrix3d> &rotations, Pair_Set *usedPairs)
{
    if (method != 1 && method != 2)
        return false;
    const RelativeRotations kept = inferRelativeRotationsByTriplets(relatives);
    std::cout << "Rotation triplet inference: kept " << kept.size() << " of " << relatives.size()
              << " relative rotations" << std::endl;
    if (kept.empty())
        return false;
    const bool ok = method == 1 ? solveRotationsL1(kept, rotations) : solveRotationsL2(kept, rotations);
    if (!ok) {
        std::cerr << "Rotation averaging: the solver failed" << std::endl;
        return false;
    }
    if (usedPairs) {
        usedPairs->clear();
        for (const RelativeRotation &r : kept)
            usedPairs->insert({r.i, r.j});
    }
    return true;
}

} // namespace mvg::rotation_averaging
