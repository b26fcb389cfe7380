#include "align/global/Relative_Pose_Engine.h"

#include "align/global/ComputePairRelativePose.h"
#include "camera/mvg/system/C_Progress_display.h"
#include "camera/mvg/system/Timer.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <iostream>
#include <vector>

namespace mvg::sfm {

bool Relative_Pose_Engine::ProcessAllPairs(const SfM_Data &scene, const Matches_Provider *matches,
                                           const Features_Provider *features, bool computeHessians,
                                           system::C_Progress *progress)
{
    Pair_Set posePairs;
    for (const auto &entry : matches->pairWise_matches_)
    {
        const View *a = scene.views.at(entry.first.first).get();
        const View *b = scene.views.at(entry.first.second).get();
        if (a->id_pose != b->id_pose)
            posePairs.insert({a->id_pose, b->id_pose});
    }
    return Process(posePairs, scene, matches, features, computeHessians, progress);
}

bool Relative_Pose_Engine::Process(const Pair_Set &posePairs, const SfM_Data &scene,
                                   const Matches_Provider *matches, const Features_Provider *features,
                                   bool computeHessians, system::C_Progress *progress)
{
    pair_poses.clear();
    pair_weights.clear();
    pair_hessians.clear();

    std::map<Pair, Pair_Set> grouped;
    for (const auto &entry : matches->pairWise_matches_)
    {
        const View *a = scene.views.at(entry.first.first).get();
        const View *b = scene.views.at(entry.first.second).get();
        if (a->id_pose == b->id_pose)
            continue;
        const Pair posePair(a->id_pose, b->id_pose);
        if (posePairs.count(posePair))
            grouped[posePair].insert(entry.first);
    }
    const std::vector<std::pair<Pair, Pair_Set>> work(grouped.begin(), grouped.end());
    const std::size_t n = work.size();

    const system::Timer timer;
    system::C_Progress_display display(n, std::cout, "\n- Relative pose computation -\n");
    display.restart(n);
    if (progress)
        progress->restart(n, std::string());

    tbb::enumerable_thread_specific<RelativePoseResults> perThread;
    if (n > 0)
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const tbb::blocked_range<std::size_t> &range) {
            RelativePoseResults &results = perThread.local();
            if (progress)
                *progress += range.size();
            for (std::size_t i = range.begin(); i != range.end(); ++i)
            {
                ++display;
                if (progress && progress->isCanceled())
                    continue;
                ComputePairRelativePose(work[i].first, work[i].second, scene, *matches, *features,
                                        triangulation_method, computeHessians, results);
            }
        });

    for (const RelativePoseResults &results : perThread)
        for (const auto &entry : results.poses)
            pair_poses[entry.first] = entry.second;
    for (const RelativePoseResults &results : perThread)
        for (const auto &entry : results.weights)
            pair_weights[entry.first] = entry.second;
    for (const RelativePoseResults &results : perThread)
        for (const auto &entry : results.hessians)
            pair_hessians[entry.first] = entry.second;

    std::cout << "Relative motion computation took: " << double(std::int64_t(timer.elapsedMs())) / 1000.0 << "(s)"
              << std::endl;
    return !pair_poses.empty();
}

} // namespace mvg::sfm
