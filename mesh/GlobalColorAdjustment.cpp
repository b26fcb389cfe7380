// oneTBB before Qt: TBB declares members named emit.
#include "mesh/GlobalColorAdjustment.h"

#include "mesh/BilinearSample.h"

#include "camera/CameraModel.h"
#include "camera/Pose.h"
#include "core/Approximator.h"
#include "model/HolmvarenMesh.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <ceres/ceres.h>

#include <QDebug>

#include <cmath>
#include <iostream>
#include <set>

namespace {

// Smoothness inside a patch: the adjustments at both ends of an edge agree.
struct AdjecentCost
{
    template <typename T>
    bool operator()(const T *a, const T *b, T *residuals) const
    {
        for (int k = 0; k < 3; ++k)
            residuals[k] = a[k] - b[k];
        return true;
    }
};

// Agreement across a seam: the adjusted colours of the two sides agree.
struct SplitCost
{
    SplitCost(const SeamColor &a, const SeamColor &b) : cA(a), cB(b) {}

    template <typename T>
    bool operator()(const T *gA, const T *gB, T *residuals) const
    {
        for (int k = 0; k < 3; ++k)
            residuals[k] = (T(double(cA[std::size_t(k)])) + gA[k]) - (T(double(cB[std::size_t(k)])) + gB[k]);
        return true;
    }

    SeamColor cA;
    SeamColor cB;
};

std::multimap<std::uint32_t, std::uint32_t> borderAdjacency(const Patch &patch)
{
    std::multimap<std::uint32_t, std::uint32_t> adjacency;
    for (const auto &edge : patch.borderEdges) {
        adjacency.emplace(edge.first, edge.second);
        adjacency.emplace(edge.second, edge.first);
    }
    return adjacency;
}

std::array<double, 2> pixelOf(const HolmvarenMesh &mesh, const CameraModel &camera, const Pose &pose,
                              std::uint32_t vertex)
{
    const auto &p = mesh.point(vertex);
    const Eigen::Vector3d world =
        Eigen::Vector3d(mesh.origin().x, mesh.origin().y, mesh.origin().z) + Eigen::Vector3d(p.x, p.y, p.z);
    const Eigen::Vector2d pixel = camera.project(pose(world));
    return {pixel.x(), pixel.y()};
}

std::array<unsigned char, 3> sampleAt(const TextureRgbImage &image, float x, float y)
{
    return sampleBilinear<3>(image.Width(), image.Height(), x, y, [&](int r, int c) {
        const auto &px = image(r, c);
        return std::array<float, 3>{float(px.r()), float(px.g()), float(px.b())};
    });
}

} // namespace

std::vector<SeamVertexRecord> seamVertexRecords(const Patch &p, const Patch &q)
{
    const auto a = borderAdjacency(p);
    const auto b = borderAdjacency(q);
    std::vector<SeamVertexRecord> records;
    for (auto it = a.begin(); it != a.end(); it = a.upper_bound(it->first)) {
        const std::uint32_t x = it->first;
        std::vector<std::uint32_t> common;
        const auto range = a.equal_range(x);
        const auto other = b.equal_range(x);
        for (auto i = range.first; i != range.second; ++i)
            for (auto j = other.first; j != other.second; ++j)
                if (i->second == j->second)
                    common.push_back(i->second);
        for (std::size_t i = 0; i < common.size(); ++i)
            for (std::size_t j = i + 1; j < common.size(); ++j)
                records.push_back(SeamVertexRecord{x, common[i], common[j]});
    }
    return records;
}

SeamColor seamColor(const TextureRgbImage &image, const std::array<double, 2> &p, const std::array<double, 2> *u,
                    const std::array<double, 2> *w)
{
    const auto own = sampleAt(image, float(p[0]), float(p[1]));
    float sums[3] = {float(own[0]), float(own[1]), float(own[2])};
    double weight = 1.0;
    for (const std::array<double, 2> *q : {u, w}) {
        if (!q)
            continue;
        const double dx = (*q)[0] - p[0], dy = (*q)[1] - p[1];
        const int n = int(std::ceil(2.0 * std::sqrt(dx * dx + dy * dy)));
        if (n < 2)
            continue;
        for (int i = 1; i < n; ++i) {
            const double t = double(i) / double(n);
            const auto c = sampleAt(image, float(p[0] + t * dx), float(p[1] + t * dy));
            for (int k = 0; k < 3; ++k)
                sums[k] += float(c[std::size_t(k)]) * float(t);
            weight += t;
        }
    }
    SeamColor color{};
    for (int k = 0; k < 3; ++k)
        color[std::size_t(k)] = (unsigned char)std::clamp(std::round(double(sums[k]) / weight), 0.0, 255.0);
    return color;
}

void samplePatchSeamColors(const std::vector<std::uint64_t> &positions, const std::vector<Patch> &patches,
                           const HolmvarenMesh &mesh, const CameraModel &camera, const Pose &pose,
                           const TextureRgbImage &image, ViewSeamColors &out)
{
    struct Sample
    {
        unsigned short neighbour;
        std::uint32_t vertex;
        SeamColor color;
    };
    std::vector<std::vector<Sample>> samples(positions.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, positions.size(), 1), [&](const auto &range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            const Patch &p = patches.at(positions[i]);
            for (const std::uint64_t n : p.neighbours) {
                const Patch &q = patches.at(n);
                if (q.label == NoViewLabel)
                    continue;
                for (const SeamVertexRecord &record : seamVertexRecords(p, q)) {
                    const auto pv = pixelOf(mesh, camera, pose, record.v);
                    const auto pu = pixelOf(mesh, camera, pose, record.u);
                    const auto pw = pixelOf(mesh, camera, pose, record.w);
                    samples[i].push_back(Sample{q.label, record.v, seamColor(image, pv, &pu, &pw)});
                }
            }
        }
    });
    for (const auto &list : samples)
        for (const Sample &s : list)
            out[s.neighbour][s.vertex] = s.color;
}

ColorAdjustments solveColorAdjustments(const std::vector<Patch> &patches, const HolmvarenMesh &mesh,
                                       const SeamColors &seamColors, Approximator::Main *main)
{
    qDebug() << "calculateGlobalColorAdjustments"
             << "\"Setting up ceres problem for color correction\" ="
             << "Setting up ceres problem for color correction";
    ColorAdjustments adjustments;
    ceres::Problem problem;
    for (const Patch &patch : patches) {
        if (patch.label == NoViewLabel)
            continue;
        std::set<UndirectedEdge<unsigned int>> edges;
        for (const std::uint32_t face : patch.faces) {
            const auto &t = mesh.triangle(face);
            edges.emplace(t[0], t[1]);
            edges.emplace(t[1], t[2]);
            edges.emplace(t[2], t[0]);
        }
        VertexColorAdjustments &label = adjustments[patch.label];
        for (const auto &edge : edges) {
            // A collapsed edge would name one block twice, which the solver refuses.
            if (edge.first == edge.second)
                continue;
            problem.AddResidualBlock(new ceres::AutoDiffCostFunction<AdjecentCost, 3, 3, 3>(new AdjecentCost), nullptr,
                                     label[edge.first].data(), label[edge.second].data());
        }
    }
    for (const auto &[a, byNeighbour] : seamColors) {
        for (const auto &[b, colors] : byNeighbour) {
            if (!(a < b))
                continue;
            VertexColorAdjustments &ga = adjustments.at(a);
            VertexColorAdjustments &gb = adjustments.at(b);
            const auto &other = seamColors.at(b).at(a);
            for (const auto &[v, ca] : colors) {
                const auto found = other.find(v);
                const SeamColor cb = found == other.end() ? SeamColor{0, 0, 0} : found->second;
                problem.AddResidualBlock(
                    new ceres::AutoDiffCostFunction<SplitCost, 3, 3, 3>(new SplitCost(ca, cb)),
                    new ceres::HuberLoss(2.0), ga[v].data(), gb[v].data());
            }
        }
    }
    if (main)
        main->proxy(1).cast<Approximator::Stepper>(1)->step(1);
    qDebug() << "calculateGlobalColorAdjustments"
             << "problem.NumParameterBlocks() =" << problem.NumParameterBlocks();
    qDebug() << "calculateGlobalColorAdjustments"
             << "problem.NumResidualBlocks() =" << problem.NumResidualBlocks();
    if (problem.NumResidualBlocks() > 0) {
        ceres::Solver::Options options;
        options.linear_solver_type = ceres::CGNR;
        options.preconditioner_type = ceres::JACOBI;
        options.max_num_iterations = 5;
        options.function_tolerance = 0.001;
        options.gradient_tolerance = 1e-7;
        options.num_threads = tbb::this_task_arena::max_concurrency();
        options.minimizer_progress_to_stdout = true;
        ceres::Solver::Summary summary;
        ceres::Solve(options, &problem, &summary);
        std::cout << summary.BriefReport() << std::endl;
    }
    if (main)
        main->proxy(2).cast<Approximator::Stepper>(1)->step(1);
    return adjustments;
}
