#include "align/cyclesync/GlobalSfM_CycleSync_Engine.h"

#include "align/cyclesync/SteKernels.h"
#include "camera/mvg/system/C_Progress.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace align {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct CycleSample
{
    double angle = 0.0;
    int e_ik = -1;
    int e_jk = -1;
};

} // namespace

double TriangleCycleAngle(const Eigen::Vector3d &t_ij, const Eigen::Vector3d &t_jk, const Eigen::Vector3d &t_ki)
{
    const Eigen::Vector3d t1 = NormalizeOrCopy(t_ij), t2 = NormalizeOrCopy(t_jk), t3 = NormalizeOrCopy(t_ki);
    const double B = t1.dot(t2), C = t2.dot(t3), D = t1.dot(t3);
    if (B * C > D && B < D * C && C * C < 0.999999999)
    {
        const double F = (D * D + B * B - 2.0 * B * C * D) / (1.0 - C * C);
        const double x = std::min(F > 0.0 ? std::sqrt(F) : 0.0, 1.0);
        return std::acos(x);
    }
    return std::acos(std::clamp(-std::min(B, D), -1.0, 1.0));
}

std::uint32_t BoundedDraw(std::mt19937 &generator, std::uint32_t bound)
{
    std::uint64_t m = static_cast<std::uint64_t>(static_cast<std::uint32_t>(generator())) * bound;
    auto low = static_cast<std::uint32_t>(m);
    if (low < bound)
    {
        const std::uint32_t threshold = (0u - bound) % bound; // (2^32 - bound) mod bound
        while (low < threshold)
        {
            m = static_cast<std::uint64_t>(static_cast<std::uint32_t>(generator())) * bound;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<std::uint32_t>(m >> 32);
}

std::vector<double> GlobalSfM_CycleSync_Engine::ComputeInitialCycleInconsistency() const
{
    const int m = num_edges;
    std::vector<double> s(m, kPi / 2.0);
    std::vector<std::vector<CycleSample>> samples(m);

    tbb::parallel_for(tbb::blocked_range<int>(0, m, 1), [&](const tbb::blocked_range<int> &range) {
        if (canceled())
            return;
        for (int e = range.begin(); e != range.end(); ++e)
        {
            if (edge_has_triangle[e] == 0)
                continue;
            const int i = edge_endpoints(e, 0), j = edge_endpoints(e, 1);
            const Eigen::Vector3d tij = NormalizeOrCopy(OrientedEdgeDirection(i, j, edge_directions));
            const auto &refs = edge_triangle_refs[e];
            const auto T = static_cast<std::uint32_t>(refs.size());
            if (T == 0)
                continue;
            std::mt19937 generator(static_cast<std::uint32_t>(e) * 31u + static_cast<std::uint32_t>(options.ci_seed));
            const int draws = std::min<long long>(std::max(options.ci_init_samples, 0), T);
            auto &list = samples[e];
            list.reserve(draws);
            double sum = 0.0;
            for (int n = 0; n < draws; ++n)
            {
                const TriangleRef &ref = refs[BoundedDraw(generator, T)];
                const Eigen::Vector3d tki = NormalizeOrCopy(OrientedEdgeDirection(ref.k, i, edge_directions));
                const Eigen::Vector3d tjk = NormalizeOrCopy(OrientedEdgeDirection(j, ref.k, edge_directions));
                const double theta = TriangleCycleAngle(tij, tjk, tki);
                list.push_back({theta, ref.e_ik, ref.e_jk});
                sum += theta;
            }
            if (!list.empty())
                s[e] = sum / static_cast<double>(list.size());
        }
    });

    double beta = 1.0;
    for (int pass = 1; pass <= options.ci_init_iterations; ++pass)
    {
        if (canceled())
            break;
        beta = std::min(2.0 * beta, options.ci_init_beta_max);
        std::vector<double> next = s;
        tbb::parallel_for(tbb::blocked_range<int>(0, m, 1), [&](const tbb::blocked_range<int> &range) {
            for (int e = range.begin(); e != range.end(); ++e)
            {
                const auto &list = samples[e];
                if (list.empty())
                    continue;
                double W = 0.0, A = 0.0, plain = 0.0;
                for (const CycleSample &sample : list)
                {
                    const double sik = sample.e_ik < 0 ? kPi / 2.0 : s[sample.e_ik];
                    const double sjk = sample.e_jk < 0 ? kPi / 2.0 : s[sample.e_jk];
                    const double w = std::exp(-beta * (sik + sjk));
                    W += w;
                    A += w * sample.angle;
                    plain += sample.angle;
                }
                next[e] = W > 1e-300 && std::isfinite(W) ? A / W : plain / static_cast<double>(list.size());
            }
        });
        s.swap(next);
    }
    for (double &v : s)
        v /= kPi;
    return s;
}

void GlobalSfM_CycleSync_Engine::PrepareCycleInconsistency()
{
    SampleTriangles();
    if (verbose)
        std::cout << "[Cycle-Sync] Computing initial cycle inconsistency.\n";
    initial_inconsistency = ComputeInitialCycleInconsistency();
}

Eigen::VectorXd GlobalSfM_CycleSync_Engine::ComputeWeightedCycleInconsistency(const Eigen::Matrix3Xd &D,
                                                                              const Eigen::VectorXd &r,
                                                                              int iteration) const
{
    const int K = num_edges;
    const int S = std::max(options.ci_weighted_samples, 1);
    Eigen::VectorXd result = Eigen::VectorXd::Ones(K);
    struct Scratch
    {
        std::vector<double> errors, weights;
    };
    tbb::enumerable_thread_specific<Scratch> scratch([S] { return Scratch{std::vector<double>(S), std::vector<double>(S)}; });

    tbb::parallel_for(tbb::blocked_range<int>(0, K, 1), [&](const tbb::blocked_range<int> &range) {
        Scratch &local = scratch.local();
        for (int f = range.begin(); f != range.end(); ++f)
        {
            const auto &refs = edge_triangle_refs[f];
            if (refs.empty())
                continue;
            const auto T = static_cast<std::uint32_t>(refs.size());
            std::mt19937 generator(static_cast<std::uint32_t>(iteration) * 7919u +
                                   static_cast<std::uint32_t>(options.ci_seed) + static_cast<std::uint32_t>(f) * 31u);
            const int a = edge_endpoints(f, 0), b = edge_endpoints(f, 1);
            const Eigen::Vector3d u = OrientedEdgeDirection(a, b, D);
            std::fill(local.errors.begin(), local.errors.end(), 0.0);
            std::fill(local.weights.begin(), local.weights.end(), 0.0);
            double O = 0.0, plain = 0.0;
            for (int n = 0; n < S; ++n)
            {
                const TriangleRef &ref = refs[BoundedDraw(generator, T)];
                const double e = (OrientedEdgeDirection(b, ref.k, D) + OrientedEdgeDirection(ref.k, a, D) + u).norm();
                const double rik = ref.e_ik < 0 ? 1.0 : r[ref.e_ik];
                const double rjk = ref.e_jk < 0 ? 1.0 : r[ref.e_jk];
                const double o = std::exp(-options.ci_weighted_beta * (rik + rjk));
                local.errors[n] = e;
                local.weights[n] = o;
                O += o;
                plain += e;
            }
            if (O > 1e-300 && std::isfinite(O))
            {
                double sum = 0.0;
                for (int n = 0; n < S; ++n)
                    sum += local.errors[n] * (local.weights[n] / O);
                result[f] = sum;
            }
            else
                result[f] = plain / static_cast<double>(S);
        }
    });
    return result;
}

} // namespace align
