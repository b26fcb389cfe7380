#include "align/SimilarityEstimation.h"

#include <Eigen/Geometry>
#include <cmath>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

using mvg::geometry::Pose3;
using mvg::geometry::Similarity3;

// A known similarity onto UTM-sized coordinates.
Similarity3 truthWithScale(double scale)
{
    const Eigen::Matrix3d rotation =
        (Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(-0.2, Eigen::Vector3d::UnitX()))
            .toRotationMatrix();
    // Chosen so that truth(0) lands near (500000, 5700000, 300).
    const Eigen::Vector3d image(500000.0, 5700000.0, 300.0);
    const Eigen::Vector3d centre = -rotation.transpose() * image / scale;
    return Similarity3(Pose3(rotation, centre), scale);
}

struct Correspondences
{
    std::vector<Eigen::Vector3d> source;
    std::vector<Eigen::Vector3d> target;
    RTSWeights weights;
};

Correspondences makeCorrespondences(const Similarity3 &truth, int count, double noise, double outlierShare,
                                    unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> spread(-50.0, 50.0);
    std::normal_distribution<double> gauss(0.0, noise);
    Correspondences c;
    const int outliers = static_cast<int>(std::round(outlierShare * count));
    for (int i = 0; i < count; ++i) {
        const Eigen::Vector3d x(spread(generator), spread(generator), 0.2 * spread(generator));
        Eigen::Vector3d y = truth(x);
        if (noise > 0.0)
            y += Eigen::Vector3d(gauss(generator), gauss(generator), gauss(generator));
        if (i < outliers) // gross errors of some hundred target units
            y += Eigen::Vector3d(300.0 + 10.0 * i, -400.0, 250.0) * truth.scale;
        c.source.push_back(x);
        c.target.push_back(y);
        c.weights.emplace_back(1.0, 1.0, 1.0);
    }
    return c;
}

// Largest distance, over the inliers' sources, between the estimate's and the truth's image.
double worstDeviation(const Similarity3 &estimate, const Similarity3 &truth, const Correspondences &c)
{
    double worst = 0.0;
    for (const auto &x : c.source)
        worst = std::max(worst, (estimate(x) - truth(x)).norm());
    return worst;
}

TEST(EstimateRTS, RecoversKnownSimilarity)
{
    struct Case
    {
        std::string name;
        double scale;
        int count;
        double noise;    // target units
        double outliers; // share of gross errors
        bool robust;
        double tolerance; // target units, relative to noise
    };
    const std::vector<Case> cases = {
        {"exact robust, scale 0.01", 0.01, 40, 0.0, 0.0, true, 1e-6},
        {"exact robust, scale 1", 1.0, 40, 0.0, 0.0, true, 1e-6},
        {"exact robust, scale 1000", 1000.0, 40, 0.0, 0.0, true, 1e-4},
        {"exact direct, scale 3", 3.0, 12, 0.0, 0.0, false, 1e-6},
        {"noisy robust", 5.0, 60, 0.05, 0.0, true, 0.1},
        {"noisy direct", 5.0, 60, 0.05, 0.0, false, 0.1},
        {"30% gross outliers", 2.0, 50, 0.02, 0.3, true, 0.05},
        {"30% gross outliers, scale 1000", 1000.0, 50, 0.5, 0.3, true, 1.0},
        {"exactly three, robust", 0.5, 3, 0.0, 0.0, true, 1e-6},
        {"exactly three, direct", 0.5, 3, 0.0, 0.0, false, 1e-6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Similarity3 truth = truthWithScale(c.scale);
        const Correspondences data = makeCorrespondences(truth, c.count, c.noise, c.outliers);
        bool success = false;
        const Similarity3 estimate = EstimateRTS(data.source, data.target, data.weights, c.robust, success);
        ASSERT_TRUE(success);
        EXPECT_NEAR(estimate.scale, c.scale, 1e-3 * c.scale);
        const Correspondences clean = makeCorrespondences(truth, c.count, 0.0, 0.0);
        EXPECT_LT(worstDeviation(estimate, truth, clean), c.tolerance);
    }
}

TEST(EstimateRTS, FailsWithIdentity)
{
    const Similarity3 truth = truthWithScale(2.0);
    Correspondences two = makeCorrespondences(truth, 2, 0.0, 0.0);
    Correspondences coincident = makeCorrespondences(truth, 8, 0.0, 0.0);
    for (auto &x : coincident.source)
        x = Eigen::Vector3d(1.0, 2.0, 3.0);
    Correspondences mismatched = makeCorrespondences(truth, 6, 0.0, 0.0);
    mismatched.weights.pop_back();
    const Correspondences empty;
    const std::vector<std::pair<std::string, const Correspondences *>> cases = {
        {"two points", &two}, {"coincident sources", &coincident}, {"weight missing", &mismatched}, {"empty", &empty}};
    for (const auto &c : cases) {
        for (const bool robust : {true, false}) {
            SCOPED_TRACE(c.first + (robust ? " robust" : " direct"));
            bool success = true;
            const Similarity3 estimate = EstimateRTS(c.second->source, c.second->target, c.second->weights, robust,
                                                     success);
            EXPECT_FALSE(success);
            EXPECT_EQ(estimate.scale, 1.0);
            EXPECT_TRUE(estimate.pose.rotation().isIdentity(0.0));
            EXPECT_TRUE(estimate.pose.center().isZero(0.0));
        }
    }
}

TEST(EstimateRTS, ZeroWeightAxisIgnoresThatCoordinate)
{
    // Heights of the targets are all wrong by a large, varying amount; with weight 0 on z
    // the refinement must keep the horizontal fit exact. Direct mode (LMedS has no weights).
    const Similarity3 truth = truthWithScale(1.0);
    Correspondences data = makeCorrespondences(truth, 20, 0.0, 0.0);
    Correspondences clean = data;
    for (std::size_t i = 0; i < data.target.size(); ++i) {
        data.target[i].z() += (i % 2 ? 1.0 : -1.0) * 0.01 * static_cast<double>(i);
        data.weights[i] = Eigen::Vector3d(1.0, 1.0, 0.0);
    }
    double scale = truth.scale;
    Eigen::Matrix3d rotation = truth.pose.rotation();
    Eigen::Vector3d translation = truth.pose.translation() * truth.scale;
    Eigen::MatrixXd x1(3, 20), x2(3, 20);
    for (int i = 0; i < 20; ++i) {
        x1.col(i) = data.source[static_cast<std::size_t>(i)];
        x2.col(i) = data.target[static_cast<std::size_t>(i)];
    }
    // Start from a disturbed estimate; the x and y residuals alone pin the similarity.
    scale *= 1.01;
    translation += Eigen::Vector3d(0.5, -0.3, 0.2);
    ASSERT_TRUE(RefineRTSWeighted(x1, x2, data.weights, scale, translation, rotation));
    const Similarity3 refined = mvg::geometry::similarityFromFit(scale, translation, rotation);
    for (std::size_t i = 0; i < clean.source.size(); ++i) {
        const Eigen::Vector3d difference = refined(clean.source[i]) - clean.target[i];
        EXPECT_NEAR(difference.x(), 0.0, 1e-3);
        EXPECT_NEAR(difference.y(), 0.0, 1e-3);
    }
}

TEST(RefineRTSWeighted, RefusesInvalidDimensionsUnchanged)
{
    const Eigen::MatrixXd three = Eigen::MatrixXd::Random(3, 3);
    const Eigen::MatrixXd four = Eigen::MatrixXd::Random(3, 4);
    const Eigen::MatrixXd two = Eigen::MatrixXd::Random(3, 2);
    const RTSWeights w2(2, Eigen::Vector3d::Ones()), w3(3, Eigen::Vector3d::Ones());
    struct Case
    {
        const Eigen::MatrixXd *x1, *x2;
        const RTSWeights *w;
    };
    for (const Case &c : {Case{&two, &two, &w2}, Case{&three, &four, &w3}, Case{&three, &three, &w2}}) {
        double scale = 2.0;
        Eigen::Vector3d t(1, 2, 3);
        Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
        EXPECT_FALSE(RefineRTSWeighted(*c.x1, *c.x2, *c.w, scale, t, r));
        EXPECT_EQ(scale, 2.0);
        EXPECT_EQ(t, Eigen::Vector3d(1, 2, 3));
        EXPECT_TRUE(r.isIdentity(0.0));
    }
}

TEST(RefineRTSWeighted, IdentityStaysExactlyIdentity)
{
    const Eigen::MatrixXd points = Eigen::MatrixXd::Random(3, 6);
    double scale = 1.0;
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
    ASSERT_TRUE(RefineRTSWeighted(points, points, RTSWeights(6, Eigen::Vector3d::Ones()), scale, t, r));
    EXPECT_TRUE(r.isIdentity(0.0));
    EXPECT_EQ(scale, 1.0);
}

TEST(EstimateRTS, RepeatCallsAreIdentical)
{
    const Similarity3 truth = truthWithScale(7.0);
    const Correspondences data = makeCorrespondences(truth, 80, 0.1, 0.2);
    bool first = false, second = false;
    const Similarity3 a = EstimateRTS(data.source, data.target, data.weights, true, first);
    const Similarity3 b = EstimateRTS(data.source, data.target, data.weights, true, second);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.pose.rotation(), b.pose.rotation());
    EXPECT_EQ(a.pose.center(), b.pose.center());
}

} // namespace

namespace {

TEST(EstimateRTS, ExactIntegerDataSucceeds)
{
    // Integer points, scale 2, no rotation, integer shift: the best median is 0 or a rounding
    // residue, and the inlier threshold with it; the exact correspondences must still count.
    std::vector<Eigen::Vector3d> source, target;
    for (int i = 0; i < 10; ++i) {
        source.emplace_back(i, (i * 7) % 5, (i * 3) % 4);
        target.push_back(2.0 * source.back() + Eigen::Vector3d(100.0, -20.0, 3.0));
    }
    bool success = false;
    const Similarity3 estimate =
        EstimateRTS(source, target, RTSWeights(source.size(), Eigen::Vector3d::Ones()), true, success);
    ASSERT_TRUE(success);
    EXPECT_NEAR(estimate.scale, 2.0, 1e-9);
    for (std::size_t i = 0; i < source.size(); ++i)
        EXPECT_LT((estimate(source[i]) - target[i]).norm(), 1e-8);
}

} // namespace

// Exact data whose closed-form fit leaves no rounding residue (three points
// whose centred covariance is diagonal, each given four times): the best
// median is exactly 0, and the errors up to the threshold (0) count as inliers.
TEST(EstimateRTSLMedS, ExactDataWithAZeroMedianKeepsItsInliers)
{
    RTSCorrespondences data;
    const std::vector<Eigen::Vector3d> corners = {{1, 0, 0}, {-1, 0, 0}, {0, 3, 0}};
    const Eigen::Index n = 13;
    data.source.resize(3, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        data.source.col(i) = corners[std::size_t(i % 3)];
        data.weights.emplace_back(1.0, 1.0, 1.0);
    }
    data.target = data.source;
    data.target.col(n - 1) += Eigen::Vector3d(5, 5, 5); // one gross outlier
    Similarity3 model;
    ASSERT_TRUE(data.EstimateRTSLMedS(data.source, data.target, model));
    EXPECT_NEAR(model.scale, 1.0, 1e-9);
    EXPECT_LT((model.pose.rotation() - Eigen::Matrix3d::Identity()).norm(), 1e-9);
    EXPECT_LT(model.pose.center().norm(), 1e-9);
}
