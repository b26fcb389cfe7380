#include "align/averaging/ACDInternal.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <limits>

namespace mvg::sfm::acd {

namespace {

// Runs body(e) for every edge in parallel; each call writes only edge e's slots.
template <typename Body>
void forEachEdge(int edgeCount, const Body &body)
{
    tbb::parallel_for(tbb::blocked_range<int>(0, edgeCount, 1), [&](const tbb::blocked_range<int> &range) {
        for (int e = range.begin(); e < range.end(); ++e)
            body(e);
    });
}

// Sums per-edge terms in index order, so the result never depends on the threads.
double sumInOrder(const std::vector<double> &terms)
{
    double sum = 0.0;
    for (double t : terms)
        sum += t;
    return sum;
}

} // namespace

Vector3d EdgeResidual(const WorkingGraph &graph, const Rotations &R, int e)
{
    const auto [a, b] = graph.ends[e];
    return RotationLog(R[b].transpose() * graph.Rab[e] * R[a]);
}

double EdgeResidualAngle(const WorkingGraph &graph, const Rotations &R, int e, Vector3d *residual)
{
    const auto [a, b] = graph.ends[e];
    if (!IsFinite(R[a]) || !IsFinite(R[b]))
        return std::numeric_limits<double>::quiet_NaN();
    const Vector3d w = EdgeResidual(graph, R, e);
    if (residual)
        *residual = w;
    return std::sqrt((w.z() * w.z() + w.y() * w.y()) + w.x() * w.x());
}

double ResidualLimit(const ACDOptions &options)
{
    return options.airls_max_residual_deg > 0.0 ? options.airls_max_residual_deg * M_PI / 180.0
                                                : std::numeric_limits<double>::max();
}

void ComputeEdgeResiduals(const ACDContext &ctx, const Rotations &R, std::vector<Vector3d> &residuals)
{
    residuals.resize(ctx.graph.E);
    forEachEdge(ctx.graph.E, [&](int e) { residuals[e] = EdgeResidual(ctx.graph, R, e); });
}

Matrix3d EdgeInformation(const ACDContext &ctx, const Rotations &R, int e, bool anisotropic)
{
    if (!anisotropic)
        return Matrix3d::Identity();
    Matrix3d A = ctx.graph.K[e];
    if (ctx.options.rotate_edge_information) {
        const Matrix3d &Ra = R[ctx.graph.ends[e][0]];
        A = Ra.transpose() * A * Ra;
    }
    return 0.5 * (A + A.transpose());
}

int ComputeRobustEdgeWeights(const ACDContext &ctx, const Rotations &R, const std::vector<Vector3d> &residuals,
                             bool anisotropic, double c, double rhoMax, double wMin, std::vector<Matrix3d> &weights,
                             std::vector<uint8_t> &accepted)
{
    const WorkingGraph &g = ctx.graph;
    weights.resize(g.E);
    accepted.resize(g.E);
    const std::vector<double> &w = anisotropic ? g.wAniso : g.wIso;
    forEachEdge(g.E, [&](int e) {
        weights[e] = Matrix3d::Zero();
        accepted[e] = 0;
        const Vector3d &omega = residuals[e];
        const double norm = omega.norm();
        if (!std::isfinite(norm) || !(norm <= rhoMax))
            return;
        const Matrix3d A = EdgeInformation(ctx, R, e, anisotropic);
        if (anisotropic && !IsFinite(A))
            return;
        const double q = omega.dot(A * omega);
        if (!std::isfinite(q))
            return;
        const double f = c / ((q + c) * (q + c));
        if (!std::isfinite(f) || f < wMin)
            return;
        const Matrix3d W = (f * w[e]) * A;
        if (IsFinite(W)) {
            weights[e] = W;
            accepted[e] = 1;
        }
    });
    int rejected = 0;
    for (uint8_t flag : accepted)
        rejected += flag ? 0 : 1;
    return rejected;
}

double EvaluateMaskedObjective(const ACDContext &ctx, const Rotations &R, bool anisotropic, double c,
                               const std::vector<uint8_t> &accepted)
{
    const WorkingGraph &g = ctx.graph;
    const std::vector<double> &w = anisotropic ? g.wAniso : g.wIso;
    std::vector<double> terms(g.E, 0.0);
    forEachEdge(g.E, [&](int e) {
        if (!accepted[e])
            return;
        const double inf = std::numeric_limits<double>::infinity();
        const Vector3d omega = EdgeResidual(g, R, e);
        if (!std::isfinite(omega.norm())) {
            terms[e] = inf;
            return;
        }
        const Matrix3d A = EdgeInformation(ctx, R, e, anisotropic);
        if (anisotropic && !IsFinite(A)) {
            terms[e] = inf;
            return;
        }
        const double q = omega.dot(A * omega);
        terms[e] = std::isfinite(q) ? w[e] * q / (q + c) : inf;
    });
    return sumInOrder(terms);
}

double EvaluateRobustObjective(const ACDContext &ctx, const Rotations &R, double tau)
{
    const WorkingGraph &g = ctx.graph;
    const double c = tau * tau;
    const double rhoMax = ResidualLimit(ctx.options);
    std::vector<double> terms(g.E, 0.0);
    forEachEdge(g.E, [&](int e) {
        const auto [a, b] = g.ends[e];
        if (!IsFinite(R[a]) || !IsFinite(R[b]))
            return;
        const Vector3d omega = EdgeResidual(g, R, e);
        const double norm = omega.norm();
        if (!std::isfinite(norm) || norm > rhoMax)
            return;
        const Matrix3d A = EdgeInformation(ctx, R, e, true);
        if (!IsFinite(A))
            return;
        const double q = omega.dot(A * omega);
        if (!std::isfinite(q))
            return;
        terms[e] = g.wAniso[e] * q / (q + c);
    });
    return sumInOrder(terms);
}

} // namespace mvg::sfm::acd
