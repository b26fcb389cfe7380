#include "align/global/GlobalRotationStage.h"
#include "tests/align/SyntheticRotationGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

using align::GlobalRotationStage;
using align::PrintRotationResiduals;

namespace {

double angleDeg(const Eigen::Matrix3d &R)
{
    const double c = std::max(-1.0, std::min(1.0, (R.trace() - 1.0) / 2.0));
    return std::acos(c) * 180.0 / M_PI;
}

} // namespace

// Unknown methods fail with one clear line and leave no rotation; an empty list fails silently.
TEST(GlobalRotationStage, RefusesUnknownMethods)
{
    korvenda::test::SyntheticRotationOptions o;
    o.poses = 8;
    o.neighbours = 4;
    const auto scene = korvenda::test::makeSyntheticRotationScene(o);
    const struct
    {
        std::int32_t method;
        std::string message;
    } cases[] = {
        {0, "Unknown rotation averaging method 0"},
        {4, "Unknown rotation averaging method 4"},
    };
    for (const auto &c : cases) {
        std::map<mvg::IndexT, Eigen::Matrix3d> rotations;
        std::map<mvg::Pair, double> residuals{{{0, 1}, 7.0}};
        testing::internal::CaptureStderr();
        EXPECT_FALSE(GlobalRotationStage(c.method, scene.relatives, scene.hessians, false, rotations, residuals));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.method;
        EXPECT_TRUE(rotations.empty());
        EXPECT_TRUE(residuals.empty());
    }
    std::map<mvg::IndexT, Eigen::Matrix3d> rotations;
    std::map<mvg::Pair, double> residuals{{{0, 1}, 7.0}};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GlobalRotationStage(3, {}, {}, false, rotations, residuals));
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(residuals.size(), 1u); // untouched: nothing to average
}

// Methods 1 and 2 on a graph with a fifth of wrong edges: rotations within the noise, the wrong
// edges outside the kept pairs, and residuals stored for the kept pairs only.
TEST(GlobalRotationStage, L1AndL2KeepOnlyConsistentEdges)
{
    korvenda::test::SyntheticRotationOptions o;
    o.poses = 60;
    o.noiseDeg = 0.5;
    o.outlierFraction = 0.2;
    const auto scene = korvenda::test::makeSyntheticRotationScene(o);
    for (std::int32_t method : {1, 2}) {
        SCOPED_TRACE(method);
        std::map<mvg::IndexT, Eigen::Matrix3d> rotations;
        std::map<mvg::Pair, double> residuals;
        mvg::Pair_Set kept;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(GlobalRotationStage(method, scene.relatives, {}, false, rotations, residuals, &kept));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Statistics about global rotation evaluation:"), std::string::npos);
        EXPECT_EQ(rotations.size(), std::size_t(o.poses));
        const std::vector<double> errors = korvenda::test::rotationErrors(scene.truth, rotations);
        EXPECT_LT(*std::max_element(errors.begin(), errors.end()) * 180.0 / M_PI, 1.0);
        for (const mvg::Pair &p : scene.outliers) {
            EXPECT_FALSE(kept.count(p));
            EXPECT_FALSE(residuals.count(p));
        }
        EXPECT_EQ(residuals.size(), kept.size());
    }
}

// ACD on a noisy graph with a few wrong edges: every pose rotated to within a fraction of a degree
// (up to the global gauge), and a residual under (min, max) of each kept pair.
TEST(GlobalRotationStage, AcdRecoversSyntheticRotations)
{
    korvenda::test::SyntheticRotationOptions o;
    o.poses = 30;
    o.neighbours = 6;
    o.noiseDeg = 0.5;
    o.outlierFraction = 0.05;
    o.seed = 3;
    auto scene = korvenda::test::makeSyntheticRotationScene(o);
    // One pair listed twice, in opposite orders: one residual entry.
    const auto &first = scene.relatives.front();
    scene.relatives.emplace_back(first.j, first.i, first.Rij.transpose());

    std::map<mvg::IndexT, Eigen::Matrix3d> rotations;
    std::map<mvg::Pair, double> residuals;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(GlobalRotationStage(3, scene.relatives, scene.hessians, false, rotations, residuals));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Found #global_rotations: " + std::to_string(rotations.size())), std::string::npos);
    ASSERT_EQ(rotations.size(), std::size_t(o.poses));

    // Gauge: align on pose 0 and compare every pose.
    const Eigen::Matrix3d gauge = rotations.at(0).transpose() * scene.truth[0];
    std::vector<double> errors;
    for (const auto &[id, R] : rotations)
        errors.push_back(angleDeg(scene.truth[id].transpose() * R * gauge));
    std::sort(errors.begin(), errors.end());
    EXPECT_LT(errors[errors.size() / 2], 0.5);
    EXPECT_LT(errors.back(), 1.5);

    ASSERT_FALSE(residuals.empty());
    for (const auto &[pair, residual] : residuals) {
        EXPECT_LT(pair.first, pair.second);
        EXPECT_GE(residual, 0.0);
    }
    // Outlier edges either were dropped (no entry) or show a large residual.
    std::size_t inlierSmall = 0;
    for (const auto &r : scene.relatives) {
        const mvg::Pair key{std::min(r.i, r.j), std::max(r.i, r.j)};
        const auto it = residuals.find(key);
        if (it != residuals.end() && !scene.outliers.count({r.i, r.j}) && it->second < 3.0)
            ++inlierSmall;
    }
    EXPECT_GT(inlierSmall, scene.relatives.size() / 2);
}

// The residual report: 20 bins over [0, largest] and over [0, 5] degrees, then the statistics.
TEST(GlobalRotationStage, PrintsResidualHistogramsAndStatistics)
{
    std::ostringstream empty;
    PrintRotationResiduals(empty, {});
    EXPECT_TRUE(empty.str().empty());

    std::ostringstream os;
    PrintRotationResiduals(os, {0.5f, 1.0f, 10.0f, 0.1f});
    const std::string text = os.str();
    const std::string first = "\nRelative/Global degree rotations residual errors {0,10}:\n";
    EXPECT_EQ(text.rfind(first + "0\t|\t1\n0.5\t|\t1\n1\t|\t1\n", 0), 0u);
    // The largest value lies at the end of the first range and outside the second: not shown.
    EXPECT_NE(text.find("9.5\t|\t0\n10\n\n"), std::string::npos);
    const std::string second = "\nRelative/Global degree rotations residual errors {0,5}:\n0\t|\t1\n0.25\t|\t0\n";
    EXPECT_NE(text.find(second + "0.5\t|\t1\n"), std::string::npos);
    EXPECT_NE(text.find("\nStatistics about global rotation evaluation:\n"), std::string::npos);
    EXPECT_NE(text.find("median: 1"), std::string::npos); // element 2 of the 4 sorted values
    EXPECT_NE(text.find("max: 10"), std::string::npos);
}
