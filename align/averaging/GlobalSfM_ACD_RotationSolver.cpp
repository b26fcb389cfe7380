#include "align/averaging/GlobalSfM_ACD_RotationSolver.h"

#include "align/averaging/ACDInternal.h"
#include "camera/mvg/system/Timer.h"

#include <cmath>
#include <iostream>
#include <set>

namespace mvg::sfm {

namespace {

// Clamps the out-of-domain options of the copy; returns true when anything changed.
bool clampOptions(ACDOptions &o)
{
    bool changed = false;
    const auto clampBlend = [&](double &value) {
        if (value < 0.0 || value > 1.0) {
            value = value < 0.0 ? 0.0 : 1.0;
            changed = true;
        }
    };
    clampBlend(o.information_blend_ceres);
    clampBlend(o.information_blend_fallback);
    if (!(o.tau_min > 0.0) || !std::isfinite(o.tau_min)) {
        o.tau_min = 0.08726646259971647;
        changed = true;
    }
    if (!(o.max_edge_weight >= 1.0) || !std::isfinite(o.max_edge_weight)) {
        o.max_edge_weight = 5.0;
        changed = true;
    }
    return changed;
}

} // namespace

bool GlobalSfM_ACD_RotationSolver::Run(rotation_averaging::RelativeRotations &relatives,
                                       const std::map<Pair, rotation_averaging::Relative_Pair_Hessian> &hessians,
                                       std::map<IndexT, Eigen::Matrix3d> &global_rotations,
                                       const ACDOptions &options, Pair_Set *rejected_out) const
{
    using namespace acd;
    const system::Timer timer;
    if (rejected_out)
        rejected_out->clear();

    ACDOptions o = options;
    if (clampOptions(o) && verbose)
        std::cerr << "[ACD] WARNING: out-of-domain ACD option(s) were clamped to their valid range." << std::endl;

    InformationMap information;
    std::map<Pair, int> producers;
    for (const auto &[pair, record] : hessians) {
        information[pair] = record.hessian;
        producers[pair] = record.producer;
    }

    if (relatives.empty())
        return false;
    if (verbose) {
        std::set<IndexT> poses;
        for (const RelativeRotation &r : relatives) {
            poses.insert(r.i);
            poses.insert(r.j);
        }
        std::cout << "\n-------------------------------\n"
                  << " Global rotations computation (ACD):\n"
                  << "  #relative rotations: " << relatives.size() << "\n"
                  << "  #global rotations: " << poses.size() << std::endl;
        ReportLoopConsistency(relatives);
    }

    if (o.triplet_max_error_deg > 0.0 && !TripletPrefilter(relatives, o, verbose))
        return false;

    auto checkpoint = std::chrono::steady_clock::now();
    ConnectivityContract(relatives, verbose);

    const WorkingGraph graph = BuildWorkingGraph(relatives, information, producers, o);
    if (graph.N < 2 || graph.E < 1) {
        if (verbose)
            std::cerr << "[ACD] Graph too small after filtering." << std::endl;
        return false;
    }
    if (verbose)
        ReportEdgeWeightPopulation(graph);

    ACDContext ctx{graph, o, verbose, {}};
    StageFlags flags;
    Rotations rotations = InitializeRotations(ctx, checkpoint, flags);
    if (o.method == ACDAIRLS)
        rotations = RefineStage(ctx, rotations, flags);

    global_rotations.clear();
    for (int k = 0; k < graph.N; ++k)
        global_rotations[graph.poseIds[k]] = rotations[k];
    if (verbose)
        ReportFinalResiduals(relatives, global_rotations);

    Pair_Set rejected;
    if (o.method == ACDAIRLS)
        rejected = CollectRejectedEdges(ctx, relatives, rotations, flags.wonAniso == 1);

    if (!FinalCleanup(relatives, global_rotations, verbose))
        return false;

    if (rejected_out)
        for (const RelativeRotation &r : relatives)
            if (rejected.count(Pair(r.i, r.j)))
                rejected_out->insert(Pair(r.i, r.j));
    if (verbose) {
        if (!rejected.empty())
            std::cout << "[ACD] Robustly-rejected edges: " << rejected.size() << " at the final iterate, "
                      << (rejected_out ? rejected_out->size() : 0) << " of them still in the returned graph."
                      << std::endl;
        std::cout << "Found #global_rotations: " << global_rotations.size() << "\n"
                  << "Timing: " << static_cast<long long>(timer.elapsed()) << " seconds" << std::endl;
    }
    return !global_rotations.empty();
}

} // namespace mvg::sfm
