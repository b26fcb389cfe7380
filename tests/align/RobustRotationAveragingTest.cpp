#include "align/averaging/RobustRotationAveraging.h"
#include "tests/align/SyntheticRotationGraph.h"

#include <gtest/gtest.h>

using namespace mvg::rotation_averaging;
using korvenda::test::makeSyntheticRotationScene;
using korvenda::test::rotationErrors;

// Both methods, after the triplet inference, recover rotations within the noise from graphs of
// which a fifth of the edges are random rotations.
TEST(RobustRotationAveraging, MethodsRecoverRotationsDespiteWrongEdges)
{
    korvenda::test::SyntheticRotationOptions options;
    options.poses = 80;
    options.neighbours = 8;
    options.noiseDeg = 1.0;
    options.outlierFraction = 0.2;
    const auto scene = makeSyntheticRotationScene(options);
    for (std::int32_t method : {1, 2}) {
        SCOPED_TRACE(method);
        std::map<mvg::IndexT, Eigen::Matrix3d> rotations;
        mvg::Pair_Set used;
        ASSERT_TRUE(averageRotationsRobust(method, scene.relatives, rotations, &used));
        EXPECT_EQ(rotations.size(), scene.truth.size());
        for (const mvg::Pair &p : used)
            EXPECT_FALSE(scene.outliers.count(p)) << p.first << "-" << p.second;
        const std::vector<double> errors = rotationErrors(scene.truth, rotations);
        EXPECT_LT(korvenda::test::median(errors) * 180.0 / M_PI, 0.5);
        EXPECT_LT(*std::max_element(errors.begin(), errors.end()) * 180.0 / M_PI, 1.5);
    }
}

// The inference keeps the edges that close a consistent triangle, drops the rest and the
// edges outside the largest 2-edge-connected component (a pendant triangle joined by one edge).
TEST(RobustRotationAveraging, TripletInferenceKeepsConsistentTriangles)
{
    std::mt19937 rng(2);
    std::vector<Eigen::Matrix3d> truth;
    for (int k = 0; k < 8; ++k)
        truth.push_back(korvenda::test::randomRotation(rng));
    const auto edge = [&](mvg::IndexT i, mvg::IndexT j) {
        return RelativeRotation(i, j, truth[j] * truth[i].transpose());
    };
    RelativeRotations relatives{edge(0, 1), edge(1, 2), edge(0, 2), edge(2, 3), edge(0, 3),
                                edge(4, 5), edge(5, 6), edge(4, 6), edge(3, 4), edge(6, 7)};
    // One wrong edge in its own triangle (0, 1, 3): 0-1-3 has no edge 1-3, so add it wrong.
    RelativeRotation wrong(1, 3, korvenda::test::randomRotation(rng));
    relatives.push_back(wrong);
    // The reversed record of a kept pair stays as well.
    RelativeRotation reversed(2, 1, truth[1] * truth[2].transpose());
    relatives.push_back(reversed);

    const RelativeRotations kept = inferRelativeRotationsByTriplets(relatives, 5.0);
    std::set<mvg::Pair> keptPairs;
    for (const auto &r : kept)
        keptPairs.insert({r.i, r.j});
    // Triangles (0,1,2), (0,2,3) are consistent; (4,5,6) is too but only joins through the
    // bridge 3-4; 6-7 closes no triangle; 1-3 is wrong.
    EXPECT_EQ(keptPairs, (std::set<mvg::Pair>{{0, 1}, {1, 2}, {0, 2}, {2, 3}, {0, 3}, {2, 1}}));
}

// The L2 solve is exact on noise-free data, and both methods refuse a disconnected graph.
TEST(RobustRotationAveraging, ExactOnCleanDataAndRefusesDisconnectedGraphs)
{
    korvenda::test::SyntheticRotationOptions options;
    options.poses = 30;
    const auto scene = makeSyntheticRotationScene(options);
    std::map<mvg::IndexT, Eigen::Matrix3d> rotations;
    ASSERT_TRUE(solveRotationsL2(scene.relatives, rotations));
    for (double e : rotationErrors(scene.truth, rotations))
        EXPECT_LT(e, 1e-6);
    ASSERT_TRUE(solveRotationsL1(scene.relatives, rotations));
    for (double e : rotationErrors(scene.truth, rotations))
        EXPECT_LT(e, 1e-6);

    const RelativeRotations apart{RelativeRotation(0, 1), RelativeRotation(2, 3)};
    EXPECT_FALSE(solveRotationsL2(apart, rotations));
    EXPECT_FALSE(solveRotationsL1(apart, rotations));
}

// Repeated runs are bitwise equal.
TEST(RobustRotationAveraging, RepeatRunsAreBitwiseEqual)
{
    korvenda::test::SyntheticRotationOptions options;
    options.poses = 50;
    options.noiseDeg = 2.0;
    options.outlierFraction = 0.2;
    const auto scene = makeSyntheticRotationScene(options);
    for (std::int32_t method : {1, 2}) {
        std::map<mvg::IndexT, Eigen::Matrix3d> first, second;
        ASSERT_TRUE(averageRotationsRobust(method, scene.relatives, first));
        ASSERT_TRUE(averageRotationsRobust(method, scene.relatives, second));
        EXPECT_EQ(first.size(), second.size());
        for (const auto &[id, R] : first)
            EXPECT_TRUE((R.array() == second.at(id).array()).all()) << method << " pose " << id;
    }
}
