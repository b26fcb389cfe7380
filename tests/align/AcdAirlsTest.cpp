#include "tests/align/AcdTestGraph.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace mvg::sfm::acd;
using namespace korvenda::test;

namespace {

SyntheticRotationScene noisyScene(int poses, double noiseDeg, unsigned seed = 21)
{
    SyntheticRotationOptions o;
    o.poses = poses;
    o.noiseDeg = noiseDeg;
    o.seed = seed;
    return makeSyntheticRotationScene(o);
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace

TEST(AcdAirls, NoIterationsChangeNothing)
{
    const SyntheticRotationScene scene = noisyScene(30, 2.0);
    mvg::sfm::ACDOptions o;
    o.airls_max_iterations = 0;
    AcdFixture f(scene.relatives, o, {}, {}, true);
    Rotations R = ComputeSpanningTreeStart(f.graph);
    const Rotations before = R;
    int iterations = -1, accepted = -1, breakdowns = -1;
    testing::internal::CaptureStdout();
    RefineRotationsAIRLS(*f.ctx, R, true, 2.0, iterations, accepted, breakdowns);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(R, before);
    EXPECT_EQ(iterations + accepted + breakdowns, 0);
}

TEST(AcdAirls, ScheduleLogAndGauge)
{
    // Start residual 2° with τ_min = 5°: τ is 6° in iteration 0 and 5° from iteration 1 on.
    const SyntheticRotationScene scene = noisyScene(80, 2.0);
    AcdFixture f(scene.relatives, {}, {}, {}, true);
    Rotations R = ComputeSpanningTreeStart(f.graph);
    const double startError = medianError(scene, f.graph, R);
    const Matrix3d gauge = R[0];
    int iterations = 0, accepted = 0, breakdowns = 0;
    testing::internal::CaptureStdout();
    RefineRotationsAIRLS(*f.ctx, R, false, 2.0, iterations, accepted, breakdowns);
    const std::vector<std::string> log = lines(testing::internal::GetCapturedStdout());
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("[ACD] AIRLS Iter 1 / 300  tau_deg=6  max_update=", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind("[ACD] AIRLS Iter 2 / 300  tau_deg=5  max_update=", 0), 0u) << log[1];
    EXPECT_NE(log[0].find("  rejected_edges=0  line_search_accepted=1  F="), std::string::npos) << log[0];
    EXPECT_EQ(int(log.size()), iterations);
    EXPECT_LE(accepted, iterations);
    EXPECT_LE(breakdowns, iterations);
    EXPECT_EQ(R[0], gauge); // bit for bit
    EXPECT_LT(medianError(scene, f.graph, R), 0.7 * startError);
}

TEST(AcdAirls, DegenerateSystems)
{
    // A single node: an empty system, no step, one iteration.
    AcdFixture single({RelativeRotation(4, 4)});
    ASSERT_EQ(single.graph.N, 1);
    Rotations one{Matrix3d::Identity()};
    int iterations = 0, accepted = 0, breakdowns = 0;
    RefineRotationsAIRLS(*single.ctx, one, true, 1.0, iterations, accepted, breakdowns);
    EXPECT_EQ(iterations, 1);
    EXPECT_EQ(breakdowns, 0);

    // Every edge above the residual limit: b = 0, a zero step, no breakdown.
    const SyntheticRotationScene scene = noisyScene(30, 2.0);
    mvg::sfm::ACDOptions o;
    o.airls_max_residual_deg = 1e-6;
    AcdFixture f(scene.relatives, o);
    Rotations R(f.graph.N, Matrix3d::Identity());
    const Rotations before = R;
    RefineRotationsAIRLS(*f.ctx, R, false, 2.0, iterations, accepted, breakdowns);
    EXPECT_EQ(iterations, 1);
    EXPECT_EQ(breakdowns, 0);
    EXPECT_EQ(R, before);
}

TEST(AcdAirls, StepCap)
{
    const SyntheticRotationScene scene = noisyScene(30, 2.0);
    // A tiny step cap keeps every update at the cap.
    mvg::sfm::ACDOptions capped;
    capped.airls_max_step = 1e-4;
    capped.airls_max_iterations = 3;
    AcdFixture f(scene.relatives, capped, {}, {}, true);
    Rotations R = ComputeSpanningTreeStart(f.graph);
    int iterations = 0, accepted = 0, breakdowns = 0;
    testing::internal::CaptureStdout();
    RefineRotationsAIRLS(*f.ctx, R, false, 2.0, iterations, accepted, breakdowns);
    const std::vector<std::string> log = lines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(log.size(), 3u);
    for (const std::string &line : log)
        EXPECT_NE(line.find("max_update=0.0001  "), std::string::npos) << line;
}
