#include "dense/Frame.h"

#include "dense/AutomaticMultiviewRegistration.h"
#include "tests/dense/CloudFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

using korvenda::test::cloudOf;

namespace {

// n points along x at the given spacing.
HolmvarenPointCloud::Ptr lineCloud(std::size_t n, float spacing = 1.0f, float y = 0.0f)
{
    std::vector<Eigen::Vector3f> positions;
    for (std::size_t i = 0; i < n; ++i)
        positions.emplace_back(spacing * float(i), y, 0.0f);
    return cloudOf(positions);
}

Frame::Ptr sampledFrame(HolmvarenPointCloud &cloud, bool fixed,
                        const Eigen::Vector3d &offset = Eigen::Vector3d::Zero())
{
    auto frame = std::make_shared<Frame>(&cloud, fixed, offset);
    frame->resample(100.0);
    frame->updateBoundingBox();
    return frame;
}

} // namespace

TEST(UniformSampleIndices, SharesOfACloud)
{
    const auto cloud = lineCloud(1000);
    std::vector<std::uint64_t> tenth;
    for (std::uint64_t i = 0; i < 1000; i += 10)
        tenth.push_back(i);
    std::vector<std::uint64_t> all(1000);
    std::iota(all.begin(), all.end(), 0);

    struct Case
    {
        double percentage;
        std::vector<std::uint64_t> expected;
    };
    const Case cases[] = {
        {10.0, tenth}, {100.0, all}, {250.0, all}, {1e300, all}, {0.05, {}}, {0.0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percentage);
        EXPECT_EQ(uniformSampleIndices(*cloud, c.percentage), c.expected);
    }
    EXPECT_EQ(uniformSampleIndices(*lineCloud(0), 50.0), std::vector<std::uint64_t>());
    // A share that does not divide the cloud evenly still starts at 0 and stays ascending.
    const auto third = uniformSampleIndices(*lineCloud(10), 33.0);
    EXPECT_EQ(third, (std::vector<std::uint64_t>{0, 4, 7}));

    for (double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(uniformSampleIndices(*cloud, bad), std::invalid_argument);
    }
}

TEST(Frame, BoxAndNearestOfDegenerateClouds)
{
    // One point: the box is degenerate and stored as NaN; the tree finds its own.
    auto single = cloudOf({Eigen::Vector3f(2.0f, 3.0f, 4.0f)});
    const auto frame = sampledFrame(*single, false, Eigen::Vector3d(100.0, 0.0, 0.0));
    Eigen::Vector3d min, max;
    EXPECT_FALSE(frame->boundingBox(min, max));
    EXPECT_TRUE(frame->storedBoxMin().array().isNaN().all());
    EXPECT_TRUE(frame->storedBoxMax().array().isNaN().all());
    std::uint64_t index = 7;
    EXPECT_DOUBLE_EQ(frame->findNearest(Eigen::Vector3d(102.0, 3.0, 6.0), index), 4.0);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(frame->point(0), Eigen::Vector3d(102.0, 3.0, 4.0));

    // No sampled point: the largest double, index untouched.
    auto empty = cloudOf({});
    const auto none = sampledFrame(*empty, false);
    index = 7;
    EXPECT_EQ(none->findNearest(Eigen::Vector3d::Zero(), index), std::numeric_limits<double>::max());
    EXPECT_EQ(index, 7u);

    // A real box is shifted by the origin offset and used as the root box.
    auto line = lineCloud(5);
    const auto boxed = sampledFrame(*line, false, Eigen::Vector3d(0.0, 0.0, 10.0));
    EXPECT_EQ(boxed->storedBoxMin(), Eigen::Vector3d(0.0, 0.0, 10.0));
    EXPECT_EQ(boxed->storedBoxMax(), Eigen::Vector3d(4.0, 0.0, 10.0));
    EXPECT_DOUBLE_EQ(boxed->findNearest(Eigen::Vector3d(2.6, 0.0, 10.0), index), 0.16);
    EXPECT_EQ(index, 3u);
}

TEST(Frame, CorrespondencesAndLossScale)
{
    // Target points at x = 0 .. 9; the source lies 0.1 .. 0.5 above five of them.
    auto target = lineCloud(10);
    std::vector<Eigen::Vector3f> above;
    const float heights[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    for (int i = 0; i < 5; ++i)
        above.emplace_back(float(i), 0.0f, heights[i]);
    auto source = cloudOf(above);
    Frame::List frames{sampledFrame(*target, true), sampledFrame(*source, false)};
    buildAllPairsNeighbours(frames);
    ASSERT_EQ(frames[1]->neighbours().size(), 1u);

    struct Case
    {
        double maxDistance;
        std::size_t pairs;
        double scale;
    };
    // The pair at exactly 0.5 is no pair; the scale is 1.5 x the upper median.
    const Case cases[] = {
        {0.5, 4, 1.5 * double(0.3f)},
        {0.51, 5, 1.5 * double(0.3f)},
        {0.35, 3, 1.5 * double(0.2f)},
        {0.05, 0, std::nan("")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maxDistance);
        frames[1]->findCorrespondences(frames, c.maxDistance);
        const Frame::Neighbour &entry = frames[1]->neighbours()[0];
        EXPECT_EQ(entry.correspondences.size(), c.pairs);
        if (std::isnan(c.scale))
            EXPECT_TRUE(std::isnan(entry.scale));
        else
            EXPECT_DOUBLE_EQ(entry.scale, c.scale);
        for (const Frame::Correspondence &pair : entry.correspondences) {
            EXPECT_EQ(pair.target, pair.source) << "each point pairs with the one below it";
            EXPECT_DOUBLE_EQ(pair.distance, double(heights[pair.source]));
        }
    }

    // The pose of the other frame is undone before the search: moved up by
    // 0.1 along with it, the source pairs as before.
    Eigen::Matrix4d up = Eigen::Matrix4d::Identity();
    up(2, 3) = 0.1;
    frames[0]->setPose(up);
    frames[1]->setPose(up);
    frames[1]->findCorrespondences(frames, 0.5);
    EXPECT_EQ(frames[1]->neighbours()[0].correspondences.size(), 4u);

    // The fixed frame searches nothing; a neighbour beyond the list throws.
    frames[0]->neighbours()[0].correspondences.push_back({0, 0, 1.0});
    frames[0]->findCorrespondences(frames, 0.5);
    EXPECT_EQ(frames[0]->neighbours()[0].correspondences.size(), 1u);
    frames[1]->neighbours()[0].otherFrame = 5;
    EXPECT_THROW(frames[1]->findCorrespondences(frames, 0.5), std::out_of_range);
}

TEST(Frame, IdenticalCloudsGetAPositiveLossScale)
{
    auto a = lineCloud(10);
    auto b = lineCloud(10);
    Frame::List frames{sampledFrame(*a, true), sampledFrame(*b, false)};
    buildAllPairsNeighbours(frames);
    frames[1]->findCorrespondences(frames, 0.5);
    EXPECT_EQ(frames[1]->neighbours()[0].correspondences.size(), 10u);
    EXPECT_DOUBLE_EQ(frames[1]->neighbours()[0].scale, 0.5e-6);
}

TEST(Frame, AllPairsNeighboursNearestFirst)
{
    auto cloud = lineCloud(3);
    Frame::List frames;
    const double xs[] = {0.0, 5.0, 1.5, -3.0};
    for (double x : xs) {
        frames.push_back(sampledFrame(*cloud, frames.empty()));
        Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
        pose(0, 3) = x;
        frames.back()->setPose(pose);
    }
    buildAllPairsNeighbours(frames);
    const std::uint64_t expectedOrder[4][3] = {{2, 3, 1}, {2, 0, 3}, {0, 1, 3}, {0, 2, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto &list = frames[i]->neighbours();
        ASSERT_EQ(list.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(list[k].otherFrame, expectedOrder[i][k]);
            EXPECT_DOUBLE_EQ(list[k].scale, std::abs(xs[i] - xs[expectedOrder[i][k]]));
            EXPECT_TRUE(list[k].correspondences.empty());
        }
    }
}

TEST(ReferenceComponent, KeepsEveryFrameJoinedToTheReference)
{
    using Pairs = std::set<std::pair<std::uint64_t, std::uint64_t>>;
    struct Case
    {
        const char *name;
        Pairs pairs;
        std::set<std::uint64_t> kept;
    };
    const Case cases[] = {
        // Frame 1 joins through 2, which joins through 3, although its pairs come first.
        {"chain met late", {{1, 2}, {2, 1}, {2, 3}, {3, 2}, {3, 0}}, {0, 1, 2, 3}},
        {"chain met in order", {{1, 0}, {2, 1}}, {0, 1, 2}},
        {"island beside the reference", {{1, 0}, {2, 3}, {3, 2}}, {0, 1}},
        {"no pair with the reference", {{1, 2}, {2, 1}}, {}},
        {"no pair at all", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(referenceComponent(c.pairs, 0), c.kept);
    }
}

TEST(Frame, PoseNeighboursDropFramesApartFromTheReference)
{
    // Lines at y = 0 (reference), 0.4, 0.8 and 5: the third joins through the
    // second, the fourth overlaps nothing.
    auto reference = lineCloud(10);
    auto near = lineCloud(10, 1.0f, 0.4f);
    auto chained = lineCloud(10, 1.0f, 0.8f);
    auto far = lineCloud(10, 1.0f, 5.0f);
    Frame::List frames{sampledFrame(*chained, false), sampledFrame(*reference, true), sampledFrame(*far, false),
                       sampledFrame(*near, false)};
    AutomaticMultiviewRegistration registration;
    computePoseNeighbours(registration, frames);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0]->cloud(), chained.get());
    EXPECT_EQ(frames[1]->cloud(), reference.get());
    EXPECT_EQ(frames[2]->cloud(), near.get());
    for (const Frame::Ptr &frame : frames) {
        ASSERT_EQ(frame->neighbours().size(), 2u);
        for (const Frame::Neighbour &entry : frame->neighbours())
            EXPECT_LT(entry.otherFrame, 3u) << "positions are renumbered";
    }

    // Closer than the pairing distance nothing overlaps: every frame goes, the reference too.
    registration.setMaxCorrespondenceDistance(0.3);
    computePoseNeighbours(registration, frames);
    EXPECT_TRUE(frames.empty());
}
