#include "dense/PointCloudRandomSampling.h"

#include "tests/dense/CloudFixtures.h"

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

using korvenda::test::cloudOf;
using korvenda::test::flatSquare;

TEST(PointCloudRandomSampling, PercentageSetsTheTargetWithoutClamping)
{
    const auto cloud = cloudOf(flatSquare(7, 1));
    struct Case
    {
        double percentage;
        std::uint64_t target;
    };
    for (const Case c : {Case{50, 3}, Case{100, 7}, Case{0, 0}, Case{150, 10}, Case{33.4, 2}}) {
        PointCloudRandomSampling sampling(cloud.get());
        sampling.setPercentage(c.percentage);
        EXPECT_EQ(sampling.targetCount(), c.target) << c.percentage;
        EXPECT_EQ(sampling.sampleIndices().size(), std::min<std::uint64_t>(c.target, 7)) << c.percentage;
    }
    PointCloudRandomSampling noCloud;
    noCloud.setPercentage(50);
    EXPECT_EQ(noCloud.targetCount(), 1000000u);
    for (double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(PointCloudRandomSampling(cloud.get()).setPercentage(bad), std::invalid_argument) << bad;
    try {
        noCloud.sampleIndices();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Error filtering PointCloud");
    }
}

TEST(PointCloudRandomSampling, DrawsDistinctAscendingIndicesOfTheAllowedClasses)
{
    const auto cloud = cloudOf(flatSquare(1000, 2));
    for (std::size_t i = 0; i < cloud->size(); i += 2)
        cloud->point(i).setCode(2);
    PointCloudRandomSampling sampling(cloud.get());
    sampling.setTargetCount(10);
    const auto first = sampling.sampleIndices();
    ASSERT_EQ(first.size(), 10u);
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    EXPECT_EQ(std::set<std::size_t>(first.begin(), first.end()).size(), 10u);
    // A fresh seed each call: two draws of 10 from 1000 almost never agree.
    EXPECT_NE(sampling.sampleIndices(), first);

    sampling.setClasses({2});
    EXPECT_EQ(sampling.classes(), (std::set<HolmvarenPointCloud::Code>{2}));
    for (const std::size_t i : sampling.sampleIndices())
        EXPECT_EQ(i % 2, 0u);
    sampling.setTargetCount(600);
    const auto all = sampling.sampleIndices();
    ASSERT_EQ(all.size(), 500u);
    EXPECT_EQ(all.front(), 0u);
    EXPECT_EQ(all.back(), 998u);
    sampling.setClasses({});
    EXPECT_TRUE(sampling.sampleIndices().empty());
    EXPECT_TRUE(PointCloudRandomSampling(cloudOf({}).get()).sampleIndices().empty());
}
