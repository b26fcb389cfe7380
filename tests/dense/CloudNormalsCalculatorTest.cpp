#include "dense/CloudNormalsCalculator.h"

#include "core/Approximator.h"
#include "model/HolmvarenPointCloud.h"
#include "tests/dense/CloudFixtures.h"

#include <QSignalSpy>

#include <cmath>
#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <omp.h>
#include <tbb/global_control.h>

using korvenda::test::cloudOf;
using korvenda::test::flatSquare;
using korvenda::test::normalsOf;
using Positions = std::vector<Eigen::Vector3f>;

namespace {

Positions fibonacciSphere(std::size_t n)
{
    Positions positions;
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (std::size_t i = 0; i < n; ++i) {
        const double z = 1.0 - 2.0 * (double(i) + 0.5) / double(n);
        const double r = std::sqrt(1.0 - z * z);
        positions.emplace_back(float(r * std::cos(golden * double(i))), float(r * std::sin(golden * double(i))),
                               float(z));
    }
    return positions;
}

// A roof: two planes meeting at the ridge x = 0.
Positions roof(std::size_t n)
{
    Positions positions = flatSquare(n, 7);
    for (Eigen::Vector3f &p : positions) {
        p.x() = 2.0f * p.x() - 1.0f;
        p.z() = 1.0f - 0.5f * std::abs(p.x());
    }
    return positions;
}

// A gentle dome, so that the plane fits do not all share one sign.
Positions dome(std::size_t n)
{
    Positions positions = flatSquare(n, 11);
    for (Eigen::Vector3f &p : positions)
        p.z() = -0.3f * ((p.x() - 0.5f) * (p.x() - 0.5f) + (p.y() - 0.5f) * (p.y() - 0.5f));
    return positions;
}

// 11 points on z = 0 around the origin and 9 far above it.
Positions planeWithOutliers()
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Positions positions;
    for (int i = 0; i < 11; ++i)
        positions.emplace_back(unit(random), unit(random), 0.0f);
    for (int i = 0; i < 9; ++i)
        positions.emplace_back(unit(random), unit(random), 5.0f + 5.0f * unit(random));
    return positions;
}

using Check = std::function<void(const Positions &, const Positions &)>;

void expectAllUp(const Positions &, const Positions &normals)
{
    for (std::size_t i = 0; i < normals.size(); ++i)
        ASSERT_GT(normals[i].z(), 0.0f) << "point " << i;
}

void expectExactlyUp(const Positions &, const Positions &normals)
{
    for (std::size_t i = 0; i < normals.size(); ++i)
        ASSERT_EQ(normals[i], Eigen::Vector3f(0, 0, 1)) << "point " << i;
}

struct NormalsCase
{
    std::string name;
    Positions positions;
    std::optional<CloudNormalsCalculator::IndexList> subset;
    int neighbourhoodSize;
    Check check;
    std::string error;
};

std::vector<NormalsCase> normalsCases()
{
    std::vector<NormalsCase> cases;
    cases.push_back({"19 points", flatSquare(19, 1), std::nullopt, 7, nullptr, "Not enough points in cloud"});
    cases.push_back({"20 points", flatSquare(20, 1), std::nullopt, 7, expectExactlyUp, ""});
    cases.push_back({"9 of 20 off the plane", planeWithOutliers(), std::nullopt, 7,
                     [](const Positions &, const Positions &normals) {
                         for (std::size_t i = 0; i < 11; ++i)
                             EXPECT_NEAR(std::abs(normals[i].z()), 1.0f, 1e-6f) << "inlier " << i;
                     },
                     ""});
    cases.push_back({"sphere", fibonacciSphere(5000), std::nullopt, 7,
                     [](const Positions &positions, const Positions &normals) {
                         std::size_t outward = 0;
                         for (std::size_t i = 0; i < normals.size(); ++i)
                             outward += normals[i].dot(positions[i]) > 0.0f ? 1 : 0;
                         EXPECT_TRUE(outward == 0 || outward == normals.size()) << outward << " outward";
                     },
                     ""});
    cases.push_back({"folded sheet", roof(3000), std::nullopt, 7,
                     [](const Positions &positions, const Positions &normals) {
                         for (std::size_t i = 0; i < normals.size(); ++i) {
                             // Away from the ridge the normal is that of its side, pointing up.
                             if (std::abs(positions[i].x()) < 0.1f)
                                 continue;
                             const float side = positions[i].x() > 0 ? 1.0f : -1.0f;
                             ASSERT_NEAR(normals[i].x(), side * 0.4472136f, 1e-4f) << "point " << i;
                             ASSERT_NEAR(normals[i].z(), 0.8944272f, 1e-4f) << "point " << i;
                         }
                     },
                     ""});
    cases.push_back({"flat, oriented", flatSquare(2000, 5), std::nullopt, 7, expectExactlyUp, ""});
    cases.push_back({"one-point subset", dome(2000), CloudNormalsCalculator::IndexList{1000}, 7, expectAllUp, ""});
    cases.push_back({"negative neighbourhood", flatSquare(20, 1), std::nullopt, -3, nullptr,
                     "The neighbourhood size must not be negative"});
    cases.push_back({"subset index out of range", flatSquare(20, 1), CloudNormalsCalculator::IndexList{3, 20}, 7,
                     nullptr, "Orientation subset index 20 lies beyond the cloud's 20 points"});
    return cases;
}

} // namespace

TEST(CloudNormalsCalculator, FixturesWithKnownNormals)
{
    for (const NormalsCase &c : normalsCases()) {
        SCOPED_TRACE(c.name);
        const auto cloud = cloudOf(c.positions);
        CloudNormalsCalculator calculator(cloud.get(), c.neighbourhoodSize);
        if (c.subset)
            calculator.setIndices(*c.subset);
        QSignalSpy changed(cloud.get(), &HolmvarenCloud::cloudModelChanged);
        if (!c.error.empty()) {
            try {
                calculator.run(nullptr);
                ADD_FAILURE() << "no error";
            } catch (const std::exception &error) {
                EXPECT_EQ(error.what(), c.error);
            }
            EXPECT_FALSE(cloud->hasNormals());
            EXPECT_EQ(changed.count(), 0);
            continue;
        }
        calculator.run(nullptr);
        EXPECT_TRUE(cloud->hasNormals());
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][0].value<HolmvarenCloud::ChangeTypes>(),
                  HolmvarenCloud::ChangeTypes(HolmvarenCloud::ChangeNormals));
        const Positions normals = normalsOf(*cloud);
        for (const Eigen::Vector3f &normal : normals)
            ASSERT_NEAR(normal.norm(), 1.0f, 1e-5f);
        c.check(c.positions, normals);
    }
}

TEST(CloudNormalsCalculator, NullCloudIsRefused)
{
    CloudNormalsCalculator calculator(nullptr, 7);
    EXPECT_THROW(
        {
            try {
                calculator.run(nullptr);
            } catch (const std::runtime_error &error) {
                EXPECT_STREQ(error.what(), "No cloud selected in algorithm");
                throw;
            }
        },
        std::runtime_error);
}

// Without orientation links, subset points keep their fit's sign, exactly as
// when no point orients; only the global rule applies.
TEST(CloudNormalsCalculator, NeighbourhoodBelowTwoEqualsAnEmptySubset)
{
    const Positions positions = dome(1000);
    const auto reference = cloudOf(positions);
    CloudNormalsCalculator empty(reference.get(), 7);
    empty.setIndices({});
    empty.run(nullptr);
    for (int k : {0, 1}) {
        const auto cloud = cloudOf(positions);
        CloudNormalsCalculator calculator(cloud.get(), k);
        calculator.run(nullptr);
        ASSERT_TRUE(calculator.indices());
        EXPECT_EQ(calculator.indices()->size(), positions.size());
        EXPECT_EQ(normalsOf(*cloud), normalsOf(*reference)) << "k " << k;
    }
}

TEST(CloudNormalsCalculator, ProgressEndsAtOneAndMatchesARunWithoutProxy)
{
    const Positions positions = dome(3000);
    for (bool orient : {true, false}) {
        SCOPED_TRACE(orient ? "oriented" : "empty subset");
        const auto withProxy = cloudOf(positions);
        const auto without = cloudOf(positions);
        Approximator::Run run;
        double last = -1.0;
        std::mutex mutex;
        QObject::connect(&run.root(), &Approximator::Base::progressChanged, [&](double fraction, auto, auto) {
            std::lock_guard<std::mutex> lock(mutex);
            last = fraction;
        });
        CloudNormalsCalculator a(withProxy.get(), 7);
        CloudNormalsCalculator b(without.get(), 7);
        if (!orient) {
            a.setIndices({});
            b.setIndices({});
        }
        a.run(&run.root());
        b.run(nullptr);
        EXPECT_DOUBLE_EQ(last, 1.0);
        EXPECT_EQ(normalsOf(*withProxy), normalsOf(*without));
    }
}

TEST(CloudNormalsCalculator, ThreadCountDoesNotChangeTheNormals)
{
    const Positions positions = roof(20000);
    std::vector<Positions> results;
    for (int threads : {1, 8}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        const auto cloud = cloudOf(positions);
        CloudNormalsCalculator calculator(cloud.get(), 7);
        std::vector<std::size_t> subset;
        for (std::size_t i = 0; i < positions.size(); i += 3)
            subset.push_back(i);
        calculator.setIndices(subset);
        calculator.run(nullptr);
        omp_set_num_threads(before);
        results.push_back(normalsOf(*cloud));
    }
    EXPECT_TRUE(results[0] == results[1]);
}

TEST(CloudNormalsCalculator, StopKeepsTheEarlierNormals)
{
    const auto cloud = cloudOf(dome(3000));
    for (std::size_t i = 0; i < cloud->size(); ++i)
        cloud->point(i).normalX = 1.0f;
    const Positions before = normalsOf(*cloud);
    Approximator::Run run;
    // Stop once the trees are built: the fit still completes into its buffer.
    QObject::connect(&run.root(), &Approximator::Base::progressChanged, [&](double fraction, auto, auto) {
        if (fraction > 0.0)
            run.control().stop();
    });
    CloudNormalsCalculator calculator(cloud.get(), 7);
    EXPECT_THROW(calculator.run(&run.root()), std::runtime_error);
    EXPECT_EQ(normalsOf(*cloud), before);
    EXPECT_FALSE(cloud->hasNormals());
}

TEST(CloudNormalsCalculator, InvertNormalsOnlyWithNormals)
{
    const auto cloud = cloudOf(dome(100));
    QSignalSpy changed(cloud.get(), &HolmvarenCloud::cloudModelChanged);
    cloud->point(0).normalZ = 1.0f;
    CloudNormalsCalculator::invertNormals(cloud.get());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(cloud->point(0).normalZ, 1.0f);

    CloudNormalsCalculator(cloud.get(), 7).run(nullptr);
    const Positions fitted = normalsOf(*cloud);
    changed.clear();
    CloudNormalsCalculator::invertNormals(cloud.get());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(normalsOf(*cloud)[5], -fitted[5]);
    CloudNormalsCalculator::invertNormals(cloud.get());
    EXPECT_EQ(normalsOf(*cloud), fitted);
}

// An absent subset becomes the first n points and stays: a bigger cloud later
// orients through those and propagates to the rest.
TEST(CloudNormalsCalculator, AbsentSubsetBecomesEveryPointAndStays)
{
    const auto small = cloudOf(flatSquare(50, 2));
    CloudNormalsCalculator calculator(small.get(), 7);
    EXPECT_FALSE(calculator.indices());
    calculator.run(nullptr);
    ASSERT_TRUE(calculator.indices());
    EXPECT_EQ(calculator.indices()->size(), 50u);
    const auto big = cloudOf(flatSquare(500, 2));
    calculator.setPointCloud(big.get());
    calculator.run(nullptr);
    EXPECT_EQ(calculator.indices()->size(), 50u);
    expectExactlyUp({}, normalsOf(*big));
}

namespace {

// The sign along axis of the plane-fit normal of point i on an exact plane:
// every sample fits it with score 0, so the first sample, positions
// (16, 3, 18) of the 20 nearest points by distance, decides the sign as
// (s0 - s2) x (s1 - s2).
float predictedFitSign(const Positions &positions, std::size_t i, int axis)
{
    std::vector<std::pair<float, std::size_t>> byDistance;
    for (std::size_t j = 0; j < positions.size(); ++j) {
        const Eigen::Vector3f d = positions[j] - positions[i];
        byDistance.emplace_back(d.x() * d.x() + d.y() * d.y() + d.z() * d.z(), j);
    }
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    const auto offset = [&](std::size_t rank) {
        return (positions[byDistance[rank].second] - positions[i]).cast<double>().eval();
    };
    const Eigen::Vector3d s0 = offset(16), s1 = offset(3), s2 = offset(18);
    return (s0 - s2).cross(s1 - s2)[axis] > 0 ? 1.0f : -1.0f;
}

} // namespace

// Without orientation every point keeps its fit's sign, and the cloud turns
// over only when the z components sum below zero.
TEST(CloudNormalsCalculator, FitSignsAndTheGlobalFlip)
{
    struct Case
    {
        const char *name;
        Positions positions;
        int axis;
        float sumZ;
    };
    Positions wall = flatSquare(200, 9);
    for (Eigen::Vector3f &p : wall)
        p = Eigen::Vector3f(0.0f, p.x(), p.y());
    // A mirror image keeps every neighbour order and turns every fit over.
    Positions mirrored = flatSquare(200, 8);
    for (Eigen::Vector3f &p : mirrored)
        p.x() = -p.x();
    for (const Case &c : {Case{"horizontal, fitted up on balance", flatSquare(200, 8), 2, 18.0f},
                          Case{"horizontal, fitted down on balance", mirrored, 2, -18.0f},
                          Case{"vertical, z sum 0", wall, 0, 0.0f}}) {
        SCOPED_TRACE(c.name);
        const auto cloud = cloudOf(c.positions);
        CloudNormalsCalculator calculator(cloud.get(), 7);
        calculator.setIndices({});
        calculator.run(nullptr);
        std::vector<float> predicted;
        float sumZ = 0.0f;
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            predicted.push_back(predictedFitSign(c.positions, i, c.axis));
            sumZ += c.axis == 2 ? predicted.back() : 0.0f;
        }
        ASSERT_EQ(sumZ, c.sumZ);
        const float flip = sumZ < 0.0f ? -1.0f : 1.0f;
        const Positions normals = normalsOf(*cloud);
        for (std::size_t i = 0; i < normals.size(); ++i) {
            ASSERT_EQ(normals[i][c.axis], flip * predicted[i]) << "point " << i;
            ASSERT_EQ(std::abs(normals[i][(c.axis + 1) % 3]), 0.0f);
        }
    }
}
