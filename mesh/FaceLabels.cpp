// oneTBB before Qt: TBB declares members named emit.
#include "mesh/MeshTexturizerPrivate.h"
#include "mesh/mrf/Solver.h"

#include "mesh/RayIntersectionWithOrigin.h"
#include "mesh/ViewColorSampling.h"

#include "camera/Bundle.h"
#include "core/Approximator.h"
#include "core/FormatDuration.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMesh.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <QDebug>

#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

namespace {

using Edge = UndirectedEdge<unsigned int>;

void debugLine(const char *name, const QString &value)
{
    qDebug().noquote() << "calculateFaceLabels" << QStringLiteral("\"%1\"").arg(QLatin1String(name)) << value;
}

void writeStatistics(const FaceProjectionInfos &faceInfos, const HolmvarenMesh &mesh)
{
    debugLine("mesh_->size() =", QString::number(mesh.size()));
    debugLine("mesh_->triangleVertexIds().size() =", QString::number(faceInfos.size()));
    std::map<std::size_t, std::size_t> histogram;
    for (const auto &infos : faceInfos)
        ++histogram[infos.size()];
    std::cout << "obervations per face histogram\n";
    for (const auto &[count, faces] : histogram)
        std::cout << count << " -> " << faces << std::endl;
}

} // namespace

void cleanFaceProjectionInfos(std::size_t begin, std::size_t end, FaceProjectionInfos &faceInfos,
                              bool photoconsistencyCheck)
{
    for (std::size_t f = begin; f < end; ++f) {
        std::vector<FaceProjectionInfo> &infos = faceInfos[f];
        // Sorted first, so the check sums in the same order whatever order the views arrived in.
        std::sort(infos.begin(), infos.end());
        if (!photoconsistencyCheck)
            continue;
        checkPhotoconsistency(infos);
        infos.erase(std::remove_if(infos.begin(), infos.end(),
                                   [](const FaceProjectionInfo &info) { return !std::isfinite(info.quality); }),
                    infos.end());
    }
}

std::vector<std::uint16_t> optimizeFaceLabels(FaceProjectionInfos &faceInfos, const std::vector<Edge> &adjacentFaces,
                                              const Bundle &bundle, Approximator::Proxy *proxy,
                                              Approximator::Proxy *solverPhase)
{
    using Cost = float;
    constexpr unsigned int SimdWidth = 1;
    const std::size_t n = faceInfos.size();
    float maxQuality = 0.0f;
    for (const auto &infos : faceInfos)
        for (const FaceProjectionInfo &info : infos)
            if (info.quality > maxQuality)
                maxQuality = info.quality;
    std::cout << "Setting up mapmap_cpu" << std::endl;
    debugLine("simd_w =", QString::number(SimdWidth));

    mrf::Graph<Cost> graph(n);
    for (const Edge &edge : adjacentFaces) {
        if (edge.first < n && edge.second < n && (faceInfos[edge.first].empty() || faceInfos[edge.second].empty()))
            continue;
        graph.add_edge(edge.first, edge.second, 1.0f);
    }
    graph.update_components();

    mrf::LabelSet<Cost, SimdWidth> labelSet(n, false);
    std::vector<mrf::UnaryTable<Cost, SimdWidth>> unaries;
    unaries.reserve(n);
    // With no positive quality every observation costs 1.
    const float scale = maxQuality > 0.0f ? 1.0f / maxQuality : 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<mrf::_iv_st> labels;
        std::vector<Cost> costs;
        if (faceInfos[i].empty()) {
            labels.push_back(0);
            costs.push_back(1.0f);
        }
        for (const FaceProjectionInfo &info : faceInfos[i]) {
            labels.push_back(mrf::_iv_st(info.viewId) + 1);
            costs.push_back(maxQuality > 0.0f ? std::clamp(1.0f - scale * info.quality, 0.0f, 1.0f) : 1.0f);
        }
        labelSet.set_label_set_for_node(i, labels);
        unaries.emplace_back(i, &labelSet);
        unaries.back().set_costs(costs);
    }
    FaceProjectionInfos().swap(faceInfos);

    const mrf::PairwisePotts<Cost, SimdWidth> potts(1.0f);
    const mrf::StopWhenReturnsDiminish<Cost, SimdWidth> termination(5, 0.01);
    mrf::mapMAP<Cost, SimdWidth> solver;
    solver.set_graph(&graph);
    solver.set_label_set(&labelSet);
    for (std::size_t i = 0; i < n; ++i)
        solver.set_unary(i, &unaries[i]);
    for (std::size_t e = 0; e < graph.num_edges(); ++e)
        solver.set_pairwise(e, &potts);
    solver.set_termination_criterion(&termination);
    if (proxy)
        solver.set_logging_callback([proxy](mrf::luint_t ms, Cost objective) {
            std::cout << "[mapMAP] " << ms << " ms" << ", " << "Objective " << double(objective) << std::endl;
            proxy->checkPoint();
        });
    mrf::mapMAP_control control;
    control.use_multilevel = true;
    control.use_spanning_tree = true;
    control.use_acyclic = true;
    control.spanning_tree_multilevel_after_n_iterations = 5;
    control.force_acyclic = true;
    control.min_acyclic_iterations = 5;
    control.relax_acyclic_maximal = true;
    control.tree_algorithm = mrf::LOCK_FREE_TREE_SAMPLER;
    control.sample_deterministic = false;
    control.initial_seed = 548923723;

    std::cout << "\tOptimizing:\n\t\tTime[s]\tEnergy" << std::endl;
    std::vector<mrf::_iv_st> solution;
    if (n > 0) {
        tbb::task_arena arena;
        arena.execute([&] { solver.optimize(solution, control); });
    }
    std::cout << "Done!" << std::endl;
    if (solverPhase) {
        auto stepper = solverPhase->cast<Approximator::Stepper>(1);
        stepper->step(1);
        stepper.reset();
    }
    if (proxy)
        proxy->checkPoint();

    std::vector<std::uint16_t> result(n, NoViewLabel);
    std::size_t unseen = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const mrf::_iv_st label = labelSet.label_from_offset(i, mrf::luint_t(solution[i]));
        if (label == 0) {
            ++unseen;
            continue;
        }
        const mrf::_iv_st id = label - 1;
        result[i] = std::uint16_t(id);
        if (!bundle.views.count(Bundle::Id(id))) {
            std::cerr << "Incorrect labeling:" << std::int32_t(id) << std::endl;
            throw std::runtime_error("Incorrect labeling");
        }
    }
    std::cout << "\t" << unseen << " faces have not been seen" << std::endl;
    return result;
}

std::vector<std::uint16_t> MeshTexturizer::Private::calculateFaceLabels(const std::vector<Edge> &adjacentFaces,
                                                                        bool photoconsistencyCheck,
                                                                        Approximator::Proxy *proxy,
                                                                        const ColorCorrection *colorCorrection) const
{
    std::shared_ptr<Approximator::Main> main;
    if (proxy) {
        proxy->checkPoint();
        main = proxy->cast<Approximator::Main>(2);
        main->setPhase(0, Approximator::Fn::Constant(1.0), QString(), 0.7);
        main->setPhase(1, Approximator::Fn::Constant(1.0), QString(), 0.3);
    }
    const std::shared_ptr<Bundle> bundle = imageSet->sharedBundle();
    const std::size_t n = mesh->triangles().size();
    FaceProjectionInfos faceInfos(n);
    const Eigen::Vector3d origin(mesh->origin().x, mesh->origin().y, mesh->origin().z);
    auto occlusion = std::make_unique<RayIntersectionWithOrigin>(*mesh);

    std::vector<CameraView> views;
    for (const std::uint64_t id : colorizableViewIds(*imageSet, *bundle)) {
        if (id >= NoViewLabel)
            throw std::runtime_error("View " + std::to_string(id) +
                                     " cannot be textured from: view ids must be below 65535");
        views.push_back(cameraViewOf(*imageSet, *bundle, id));
    }

    std::shared_ptr<Approximator::Stepper> stepper;
    if (main) {
        stepper = main->proxy(0).cast<Approximator::Stepper>(views.size());
        stepper->checkPoint();
    }
    {
        FaceObservationLists threadLists;
        FaceObservationContext context{*bundle,  *mesh,      origin,       *occlusion,
                                       0.01,     threadLists, faceInfos,   stepper.get()};
        runViewStream(
            views, false, [&](const CameraView &view) { return readViewBytes(view, stepper.get()); },
            [&](const RecordBytesMessage &message) {
                return decodeViewImageWithGradient(message, stepper.get(), colorCorrection);
            },
            [&](const RecordGradientMessage &decoded) {
                projectView(context, std::get<0>(*decoded), std::get<1>(*decoded), std::get<2>(*decoded));
            },
            [&](const RecordBytesMessage &message) {
                if (stepper)
                    stepper->checkPoint();
                reportUndecodableView(std::get<0>(*message).viewId, std::get<0>(*message).imagePath);
                if (stepper)
                    stepper->step(1);
            });
    }

    std::cout << "SORT BEGIN" << std::endl;
    const auto start = std::chrono::steady_clock::now();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const auto &range) {
        cleanFaceProjectionInfos(range.begin(), range.end(), faceInfos, photoconsistencyCheck);
    });
    debugLine("duration =", formatDuration(std::chrono::steady_clock::now() - start));
    std::cout << "DONE!" << std::endl;
    occlusion.reset();

    writeStatistics(faceInfos, *mesh);
    return optimizeFaceLabels(faceInfos, adjacentFaces, *bundle, proxy, main ? &main->proxy(1) : nullptr);
}
