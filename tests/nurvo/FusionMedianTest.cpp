#include "nurvo/FusionMedian.h"

#include "nurvo/AbstractProgress.h"
#include "nurvo/CompressedPoint.h"
#include "nurvo/FusedPointFile.h"
#include "nurvo/FusionOctree.h"
#include "nurvo/IOError.h"
#include "nurvo/OctreeEntryIterator.h"
#include "nurvo/OutOfCoreOctree.h"
#include "tests/common/TestHelpers.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <omp.h>
#include <tbb/global_control.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace {

using nurvo::fusion::FusionMedian;
using nurvo::fusion::Octree;
using nurvo::fusion::OctreeEntryIterator;
using korvenda::test::TempDir;

Point point(const Eigen::Vector3f &x, const Eigen::Vector3f &n, float scale, std::uint8_t red = 0)
{
    Point p;
    for (int a = 0; a < 3; ++a) {
        p.position[a] = x[a];
        p.normal[a] = n[a];
    }
    p.scale = scale;
    p.red = red;
    return p;
}

TEST(FusionMedianTest, CollapseTakesUpperMedians)
{
    struct Case
    {
        std::vector<float> xs;
        float fused;
    };
    const Case cases[] = {{{1, 2, 10}, 2}, {{1, 2, 3, 10}, 3}, {{10, 3, 1, 2}, 3}};
    for (const Case &c : cases) {
        std::vector<Point> points;
        for (std::size_t i = 0; i < c.xs.size(); ++i)
            // Scales too large for any child cube keep every point in the root.
            points.push_back(point({c.xs[i], 0, 0}, {0, 0, 1}, 100.f, std::uint8_t(10 * i)));
        const Octree tree(points);
        EXPECT_EQ(tree.nodes.size(), 1u);
        const std::vector<Point> fused = tree.collapse();
        ASSERT_EQ(fused.size(), 1u);
        EXPECT_EQ(fused[0].position[0], c.fused);
        EXPECT_EQ(fused[0].red, 10 * (c.xs.size() / 2));
        EXPECT_EQ(fused[0].viewIndex, 0);
    }
}

TEST(FusionMedianTest, CoincidentPointsFuseToOne)
{
    const std::vector<Point> points = {point({1, 2, 3}, {0, 0, 1}, 0.1f, 10), point({1, 2, 3}, {0, 1, 0}, 0.3f, 20)};
    const Octree tree(points);
    EXPECT_EQ(tree.halfSize, 0.f);
    const auto fused = FusionMedian::fusePoints(points);
    ASSERT_TRUE(fused);
    ASSERT_EQ(fused->size(), 1u);
    const Point &p = (*fused)[0];
    EXPECT_EQ(p.red, 20);
    EXPECT_EQ(p.scale, 0.3f);
    // Upper medians per component (0, 1, 1), then normalised.
    EXPECT_NEAR(p.normal[1], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(p.normal[2], std::sqrt(0.5f), 1e-6f);
    EXPECT_FALSE(FusionMedian::fusePoints({points[0]}));
}

TEST(FusionMedianTest, ZeroNormalStaysZeroAndCoarsePointsGiveWay)
{
    // A coarse point above finer ones in the same cube never reaches the output.
    std::vector<Point> points = {point({0, 0, 0}, {0, 0, 1}, 0.01f), point({1, 1, 1}, {0, 0, 1}, 0.01f),
                                 point({0.5f, 0.5f, 0.5f}, {0, 0, 1}, 100.f, 99)};
    const std::vector<Point> fused = Octree(points).collapse();
    ASSERT_EQ(fused.size(), 2u);
    for (const Point &p : fused)
        EXPECT_NE(p.red, 99);
    const std::vector<Point> zero = {point({0, 0, 0}, {0, 0, 0}, 0.1f), point({0, 0, 0}, {0, 0, 0}, 0.1f)};
    const std::vector<Point> moved = FusionMedian::smoothAlongNormals(Octree(zero));
    EXPECT_EQ(moved[0].normal[2], 0.f);
    EXPECT_EQ(moved[0].position[2], 0.f);
}

TEST(FusionMedianTest, PointMovesToTheMedianOfItsNeighbours)
{
    const Eigen::Vector3f up(0, 0, 1);
    const std::vector<Point> points = {point({0, 0, 0}, up, 0.2f, 1), point({0.1f, 0, 0.5f}, up, 0.2f, 2),
                                       point({-0.1f, 0, 0.5f}, up, 0.2f, 3)};
    const Octree tree(points);
    const std::vector<Point> moved = FusionMedian::smoothAlongNormals(tree);
    ASSERT_EQ(moved.size(), 3u);
    for (const Point &p : moved) {
        // The median of 0, 0.5 and 0.5 moves the first by 0.5; the other two
        // see -0.5, 0 and 0 and stay.
        EXPECT_FLOAT_EQ(p.position[2], 0.5f) << int(p.red);
    }
}

TEST(FusionMedianTest, TubeRadiusDoesNotDependOnTheNormal)
{
    const Eigen::Vector3f normals[] = {Eigen::Vector3f(1, 0, 0), Eigen::Vector3f(1, 1, 1).normalized(),
                                       Eigen::Vector3f(0, -1, 0), Eigen::Vector3f(0.2f, 0.3f, -1).normalized()};
    for (const Eigen::Vector3f &n : normals) {
        SCOPED_TRACE(testing::Message() << n.transpose());
        // Radius 1.4 and half-length 15 for scale 1: points across the axis
        // at 1.3 are inside, at 1.5 outside, whatever the normal's direction.
        const Eigen::Vector3f across = n.unitOrthogonal();
        const Eigen::Vector3f other = n.cross(across);
        std::vector<Point> points = {point({0, 0, 0}, n, 1.f)};
        for (const float distance : {1.3f, 1.5f})
            for (const Eigen::Vector3f &side : {across, other, Eigen::Vector3f(-across)})
                points.push_back(point(distance * side + 10.f * n, n, 0.01f));
        points.push_back(point(14.9f * n, n, 0.01f));
        points.push_back(point(-15.1f * n, n, 0.01f));
        const Octree tree(points);
        std::vector<std::uint64_t> found;
        tree.tubeQuery(Eigen::Vector3f::Zero(), n, 1.f, found);
        const std::set<std::uint64_t> got(found.begin(), found.end());
        EXPECT_EQ(got, (std::set<std::uint64_t>{0, 1, 2, 3, 7}));
        EXPECT_EQ(got.size(), found.size());
    }
}

TEST(FusionMedianTest, EntryIteratorWalksNonEmptyNodes)
{
    const std::vector<Point> none;
    Octree tree(none);
    tree.nodes.clear();
    EXPECT_TRUE(OctreeEntryIterator::begin(tree) == OctreeEntryIterator::end(tree));
    tree.nodes[1].items = {};
    EXPECT_TRUE(OctreeEntryIterator::begin(tree) == OctreeEntryIterator::end(tree));
    tree.nodes[8].items = {4, 5};
    tree.nodes[9].items = {};
    tree.nodes[10].items = {1, 2, 3};
    std::vector<std::uint64_t> walked;
    auto it = OctreeEntryIterator::begin(tree);
    const auto end = OctreeEntryIterator::end(tree);
    for (; it != end; ++it)
        walked.push_back(**it);
    EXPECT_EQ(walked, (std::vector<std::uint64_t>{4, 5, 1, 2, 3}));
    ++it;
    EXPECT_TRUE(it == end);

    auto last = OctreeEntryIterator::begin(tree);
    for (int i = 0; i < 4; ++i)
        ++last;
    const auto before = last++;
    EXPECT_EQ(**before, 3u);
    EXPECT_TRUE(last == end);
    EXPECT_FALSE(before == end);
}

// Writes a cell file of a noisy plane patch through the octree's own writer.
std::vector<std::string> writeCells(const std::string &folder, int cells, int perCell)
{
    std::mt19937 random(5489u);
    std::normal_distribution<float> noise(0.f, 0.002f);
    // A small node limit spreads the points over several cells.
    OutOfCoreOctree tree(folder, Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(0.3f, 0.3f, 0.01f), 200);
    std::vector<CompressedPoint> all;
    for (int c = 0; c < cells; ++c)
        for (int i = 0; i < perCell; ++i) {
            const float x = float(c) + float(i % 30) * 0.01f, y = float(i / 30) * 0.01f;
            all.push_back(compressPoint(point({x, y, 0.01f * x + noise(random)}, {0, 0, 1}, 0.01f, std::uint8_t(i))));
        }
    tree.insert(all);
    tree.update();
    std::vector<std::string> files;
    for (auto &entry : tree.nodes) {
        entry.second->flush();
        if (entry.second->pointsOnDisk)
            files.push_back(entry.second->path);
    }
    return files;
}

std::string contentOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FusionMedianTest, SameFileOnAnyThreadCount)
{
    TempDir dir;
    const auto files = writeCells(dir.filePath("cells").toStdString(), 1, 900);
    ASSERT_GE(files.size(), 2u);
    std::string first;
    for (const int threads : {1, 4}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
        omp_set_num_threads(threads);
        const std::string out = dir.filePath("fused" + QString::number(threads) + ".bin").toStdString();
        AbstractProgress progress;
        FusionMedian().run(files, out, &progress);
        EXPECT_EQ(progress.current(), int(files.size()));
        const std::string bytes = contentOf(out);
        if (first.empty())
            first = bytes;
        EXPECT_EQ(bytes, first) << threads;
        // Fused points stay near the plane z = 0.01 x (noise 0.002).
        const std::vector<Point> fused = readFusedPoints(out);
        ASSERT_GT(fused.size(), 50u);
        for (const Point &p : fused)
            ASSERT_LT(std::abs(p.position[2] - 0.01f * p.position[0]), 0.008f);
    }
    omp_set_num_threads(omp_get_num_procs());
}

TEST(FusionMedianTest, FailuresStopTheRun)
{
    TempDir dir;
    const auto files = writeCells(dir.filePath("cells").toStdString(), 1, 100);
    testing::internal::CaptureStderr();
    // The output cannot be created: refused at once.
    EXPECT_THROW(FusionMedian().run(files, dir.filePath("no/fused.bin").toStdString(), nullptr), nurvo::IOError);
    // A cell that cannot be read.
    std::vector<std::string> missing = files;
    missing.push_back(dir.filePath("cells/77.bin").toStdString());
    EXPECT_THROW(FusionMedian().run(missing, dir.filePath("fused.bin").toStdString(), nullptr), nurvo::IOError);
    testing::internal::GetCapturedStderr();
}

} // namespace
