#include "camera/mvg/robust/LeastMedianSamples.h"

#include <array>
#include <random>

#include <gtest/gtest.h>

using mvg::robust::LeastMedianPlaneSamples;

// Triples from an independent Mersenne Twister (seed 5489, first output
// 3499211612) with multiply-and-reject draws.
TEST(LeastMedianPlaneSamples, DrawsTheKnownTriples)
{
    std::mt19937 generator;
    EXPECT_EQ(generator(), 3499211612u);
    const LeastMedianPlaneSamples samples(20, 0.5, 0.99);
    ASSERT_EQ(samples.samples().size(), 34u);
    EXPECT_EQ(samples.scoreRank(), 10u);
    using Triple = std::array<std::size_t, 3>;
    EXPECT_EQ(samples.samples()[0], (Triple{16, 3, 18}));
    EXPECT_EQ(samples.samples()[1], (Triple{0, 1, 19}));
    EXPECT_EQ(samples.samples()[2], (Triple{2, 5, 13}));
    EXPECT_EQ(samples.samples()[33], (Triple{4, 14, 15}));
}

TEST(LeastMedianPlaneSamples, FitsTheMajorityPlaneWithoutRefit)
{
    // 11 points on the plane x + z = 1 (a tilted plane), 9 scattered far off it.
    std::mt19937 random(4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Eigen::Vector3d> points;
    for (int i = 0; i < 11; ++i) {
        const double x = unit(random);
        points.emplace_back(x, unit(random), 1.0 - x);
    }
    for (int i = 0; i < 9; ++i)
        points.emplace_back(unit(random), unit(random), 4.0 + unit(random));
    const LeastMedianPlaneSamples samples(20, 0.5, 0.99);
    std::vector<double> residuals;
    mvg::robust::Plane plane;
    ASSERT_TRUE(samples.fit(points.data(), residuals, &plane));
    const Eigen::Vector3d expected = Eigen::Vector3d(1, 0, 1).normalized();
    EXPECT_NEAR(std::abs(plane.normal.dot(expected)), 1.0, 1e-12);
    EXPECT_NEAR(std::abs(plane.offset), std::sqrt(0.5), 1e-12);

    // Three points give the plane through them; fewer fail.
    const LeastMedianPlaneSamples three(3, 0.5, 0.99);
    const std::vector<Eigen::Vector3d> corner{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(three.fit(corner.data(), residuals, &plane));
    EXPECT_EQ(plane.normal, Eigen::Vector3d(0, 0, -1));
    EXPECT_FALSE(LeastMedianPlaneSamples(2, 0.5, 0.99).fit(corner.data(), residuals, &plane));
}
