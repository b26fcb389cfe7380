#pragma once

// Small working graphs for the tests of the solver's phases.

#include "align/averaging/ACDInternal.h"
#include "tests/align/SyntheticRotationGraph.h"

#include <memory>

namespace korvenda::test {

// A working graph built from relatives (no Hessians) with its context.
struct AcdFixture
{
    mvg::sfm::ACDOptions options;
    mvg::sfm::acd::WorkingGraph graph;
    std::unique_ptr<mvg::sfm::acd::ACDContext> ctx;

    AcdFixture(const mvg::rotation_averaging::RelativeRotations &relatives, const mvg::sfm::ACDOptions &o = {},
               const mvg::sfm::acd::InformationMap &hessians = {}, const std::map<mvg::Pair, int> &producers = {},
               bool verbose = false)
        : options(o), graph(mvg::sfm::acd::BuildWorkingGraph(relatives, hessians, producers, options)),
          ctx(new mvg::sfm::acd::ACDContext{graph, options, verbose, {}})
    {
    }
};

// The truth of a scene, in node order of the graph, anchored to the first node.
inline mvg::sfm::acd::Rotations anchoredTruth(const SyntheticRotationScene &scene,
                                              const mvg::sfm::acd::WorkingGraph &graph)
{
    mvg::sfm::acd::Rotations R;
    for (mvg::IndexT id : graph.poseIds)
        R.push_back(scene.truth[id]);
    mvg::sfm::acd::AnchorFirstRotation(R);
    return R;
}

// Median error (radians) of node-ordered rotations against the scene truth.
inline double medianError(const SyntheticRotationScene &scene, const mvg::sfm::acd::WorkingGraph &graph,
                          const mvg::sfm::acd::Rotations &R)
{
    std::map<mvg::IndexT, Eigen::Matrix3d> estimate;
    for (int k = 0; k < graph.N; ++k)
        estimate[graph.poseIds[k]] = R[k];
    return median(rotationErrors(scene.truth, estimate));
}

} // namespace korvenda::test
