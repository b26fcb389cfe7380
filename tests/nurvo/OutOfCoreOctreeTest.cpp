#include "nurvo/OutOfCoreOctree.h"

#include "nurvo/CompressedPoint.h"
#include "nurvo/FusedPointFile.h"
#include "nurvo/IOError.h"
#include "nurvo/ProgressIncrementor.h"
#include "nurvo/AbstractProgress.h"
#include "tests/common/TestHelpers.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using korvenda::test::TempDir;

CompressedPoint packed(float x, float y, float z, std::uint8_t red = 0)
{
    CompressedPoint p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.red = red;
    return p;
}

std::string folderOf(const TempDir &dir)
{
    return dir.filePath("cells").toStdString();
}

std::uint64_t countIn(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::uint64_t count = 0;
    in.read(reinterpret_cast<char *>(&count), 8);
    return count;
}

std::vector<CompressedPoint> recordsIn(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(8);
    std::vector<CompressedPoint> records(countIn(path));
    in.read(reinterpret_cast<char *>(records.data()), std::streamsize(records.size() * sizeof(CompressedPoint)));
    return records;
}

// One case of the octree and its files: a scenario on a fresh octree over the
// box (0,0,0)-(2,4,6) with small limits (4 points per node, 10 in memory).
struct OctreeCase
{
    const char *name;
    std::function<void(OutOfCoreOctree &, const std::string &folder)> check;
};

class OutOfCoreOctreeCases : public testing::TestWithParam<OctreeCase>
{
};

TEST_P(OutOfCoreOctreeCases, Behaves)
{
    TempDir dir;
    const std::string folder = folderOf(dir);
    OutOfCoreOctree tree(folder, Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(2, 4, 6), 4, 10, 20);
    GetParam().check(tree, folder);
}

const OctreeCase kOctreeCases[] = {
    {"RootAndChildGeometry",
     [](OutOfCoreOctree &tree, const std::string &folder) {
         EXPECT_TRUE(fs::is_directory(folder));
         EXPECT_TRUE(tree.root->center.isApprox(Eigen::Vector3f(1, 2, 3)));
         EXPECT_EQ(tree.root->halfSize, 12.f);
         EXPECT_EQ(tree.root->path, folder + "/1.bin");
         tree.root->createChildren();
         const OutOfCoreOctree::Node &child = *tree.root->children[5];
         EXPECT_EQ(child.id, 13u);
         EXPECT_TRUE(child.center.isApprox(Eigen::Vector3f(7, -4, 9))) << child.center.transpose();
         EXPECT_EQ(child.halfSize, 6.f);
         EXPECT_EQ(child.path, folder + "/15.bin");
         EXPECT_EQ(tree.nodes.size(), 9u);
         EXPECT_EQ(tree.root->children[0]->center, Eigen::Vector3f(-5, -4, -3));
     }},
    {"FlushOfThreePointsWritesEightyThreeBytes",
     [](OutOfCoreOctree &tree, const std::string &folder) {
         tree.insert({packed(0, 0, 0), packed(1, 1, 1), packed(2, 2, 2)});
         ASSERT_TRUE(tree.root->flush());
         EXPECT_EQ(fs::file_size(folder + "/1.bin"), 83u);
         std::ifstream in(folder + "/1.bin", std::ios::binary);
         unsigned char head[8];
         in.read(reinterpret_cast<char *>(head), 8);
         const unsigned char expected[8] = {3, 0, 0, 0, 0, 0, 0, 0};
         EXPECT_EQ(std::memcmp(head, expected, 8), 0);
         EXPECT_EQ(tree.totalPoints(), 3u);
     }},
    {"ReadBackTakesRecordsFromTheEnd",
     [](OutOfCoreOctree &tree, const std::string &folder) {
         for (int i = 0; i < 2; ++i)
             tree.root->points.push_back(packed(float(i), 0, 0, std::uint8_t(i)));
         ASSERT_TRUE(tree.root->flush());
         for (int i = 2; i < 5; ++i)
             tree.root->points.push_back(packed(float(i), 0, 0, std::uint8_t(i)));
         ASSERT_TRUE(tree.root->flush());
         tree.root->readBack(2);
         ASSERT_EQ(tree.root->points.size(), 2u);
         EXPECT_EQ(tree.root->points[0].red, 3);
         EXPECT_EQ(tree.root->points[1].red, 4);
         EXPECT_EQ(tree.root->pointsOnDisk, 3u);
         EXPECT_EQ(countIn(folder + "/1.bin"), 3u);
         EXPECT_EQ(fs::file_size(folder + "/1.bin"), 8u + 3u * 25u);
         EXPECT_EQ(recordsIn(folder + "/1.bin")[2].red, 2);
         tree.root->readBack(10);
         EXPECT_EQ(tree.root->points.size(), 5u);
         EXPECT_FALSE(fs::exists(folder + "/1.bin"));
     }},
    {"ReadBackThatCannotReadThrowsAndKeepsCounts",
     [](OutOfCoreOctree &tree, const std::string &folder) {
         tree.root->points.assign(3, packed(1, 1, 1));
         ASSERT_TRUE(tree.root->flush());
         fs::resize_file(folder + "/1.bin", 8 + 25);
         EXPECT_THROW(tree.root->readBack(3), nurvo::IOError);
         EXPECT_EQ(tree.root->pointsOnDisk, 3u);
         EXPECT_TRUE(tree.root->points.empty());
         // A split that cannot read the node's file stops instead of inventing points.
         fs::remove(folder + "/1.bin");
         tree.root->points.assign(2, packed(1, 1, 1));
         EXPECT_THROW(tree.update(), nurvo::IOError);
     }},
    {"SplitsFromTheLimitPlusOne",
     [](OutOfCoreOctree &tree, const std::string &folder) {
         // Four points: at the limit, no split, but the full buffer is flushed.
         const std::vector<CompressedPoint> four = {packed(0, 0, 0), packed(2, 4, 6), packed(0, 4, 6), packed(1, 2, 3)};
         tree.insert(four);
         EXPECT_FALSE(tree.update());
         EXPECT_EQ(tree.nodes.size(), 1u);
         EXPECT_EQ(tree.root->pointsOnDisk, 4u);
         // One more: the root splits, its file goes to the children.
         tree.insert({packed(2, 0, 0)});
         EXPECT_EQ(tree.nodes.size(), 1u) << "splits wait for the next update";
         EXPECT_TRUE(tree.update());
         EXPECT_EQ(tree.nodes.size(), 9u);
         EXPECT_FALSE(fs::exists(folder + "/1.bin"));
         EXPECT_EQ(tree.totalPoints(), 5u);
         // (1, 2, 3) lies on every centre plane: the upper child 7.
         EXPECT_EQ(tree.root->children[7]->total(), 2u);
         EXPECT_EQ(tree.root->children[3]->total(), 1u);
         EXPECT_EQ(tree.root->children[0]->total(), 1u);
         EXPECT_EQ(tree.root->children[4]->total(), 1u);
         for (auto &entry : tree.nodes)
             ASSERT_TRUE(entry.second->flush());
         EXPECT_EQ(countIn(folder + "/17.bin"), 2u);
         EXPECT_EQ(fs::file_size(folder + "/10.bin"), 33u);
     }},
    {"MemoryLimitFlushesTheLargestBuffersFirst",
     [](OutOfCoreOctree &tree, const std::string &folder) {
         tree.root->createChildren();
         tree.root->children[0]->points.assign(3, packed(0, 0, 0));
         tree.root->children[7]->points.assign(3, packed(2, 4, 6));
         tree.root->children[3]->points.assign(3, packed(0, 4, 6));
         tree.root->children[5]->points.assign(2, packed(2, 0, 6));
         // 11 buffered: the first largest (child 0) goes, leaving 8 below 10.
         EXPECT_FALSE(tree.update());
         EXPECT_EQ(tree.root->children[0]->pointsOnDisk, 3u);
         EXPECT_EQ(tree.root->children[3]->pointsOnDisk, 0u);
         EXPECT_EQ(tree.root->children[7]->points.size(), 3u);
         EXPECT_TRUE(fs::exists(folder + "/10.bin"));
     }},
    {"DeepestLevelIsReportedOncePerNode",
     [](OutOfCoreOctree &tree, const std::string &) {
         // Ten points in one spot drive a chain of splits down to level 20.
         tree.insert(std::vector<CompressedPoint>(5, packed(0.5f, 0.5f, 0.5f)));
         testing::internal::CaptureStdout();
         tree.update();
         tree.insert(std::vector<CompressedPoint>(5, packed(0.5f, 0.5f, 0.5f)));
         tree.update();
         const std::string out = testing::internal::GetCapturedStdout();
         const std::string line = "maximum octree level exceeded, unable to split node\n";
         EXPECT_EQ(out, line);
         std::uint64_t deepest = 0;
         for (const auto &entry : tree.nodes)
             deepest = std::max(deepest, OutOfCoreOctree::levelOf(entry.first));
         EXPECT_EQ(deepest, 20u);
         EXPECT_EQ(tree.totalPoints(), 10u);
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, OutOfCoreOctreeCases, testing::ValuesIn(kOctreeCases),
                         [](const testing::TestParamInfo<OctreeCase> &info) { return std::string(info.param.name); });

TEST(OutOfCoreOctreeTest, RefusesWhatItCannotBuild)
{
    TempDir dir;
    korvenda::test::writeFile(dir.filePath("file"), "x");
    EXPECT_THROW(OutOfCoreOctree(dir.filePath("file/cells").toStdString(), Eigen::Vector3f::Zero(),
                                 Eigen::Vector3f::Ones()),
                 nurvo::IOError);
    EXPECT_EQ(OutOfCoreOctree::levelOf(1), 0u);
    EXPECT_EQ(OutOfCoreOctree::levelOf(15), 1u);
    EXPECT_EQ(OutOfCoreOctree::levelOf(0153), 2u);
    try {
        OutOfCoreOctree::levelOf(2);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "invalid node id: 2");
    }
}

// Counts steps and stops on request.
class CountingProgress : public AbstractProgress
{
public:
    void checkCancel() override
    {
        if (stop)
            throw std::runtime_error("stopped");
    }
    bool stop = false;
};

Point fusedPoint(float x, std::uint8_t red)
{
    Point p;
    p.position[0] = x;
    p.normal[2] = 1.f;
    p.scale = 0.5f;
    p.viewIndex = 0;
    p.red = red;
    return p;
}

TEST(FusedPointFileTest, AppendsBlocksAndChecksCounts)
{
    TempDir dir;
    const std::string path = dir.filePath("fused.bin").toStdString();
    createFusedPointFile(path);
    EXPECT_EQ(fs::file_size(path), 8u);
    EXPECT_TRUE(readFusedPoints(path).empty());

    CountingProgress progress;
    progress.setTotal(10);
    appendPoints(path, &progress, std::make_unique<std::vector<Point>>(3, fusedPoint(1.f, 10)));
    appendPoints(path, &progress, nullptr);
    appendPoints(path, &progress, std::make_unique<std::vector<Point>>(5, fusedPoint(2.f, 20)));
    EXPECT_EQ(progress.current(), 3);
    EXPECT_EQ(fs::file_size(path), 296u);
    const std::vector<Point> read = readFusedPoints(path);
    ASSERT_EQ(read.size(), 8u);
    EXPECT_EQ(read[2].position[0], 1.f);
    EXPECT_EQ(read[3].red, 20);
    EXPECT_EQ(read[7].scale, 0.5f);
    EXPECT_EQ(read[7].normal[2], 1.f);

    // A stop comes before the append.
    progress.stop = true;
    EXPECT_THROW(appendPoints(path, &progress, std::make_unique<std::vector<Point>>(1)), std::runtime_error);
    EXPECT_EQ(fs::file_size(path), 296u);

    // The fused file must exist to be appended to, and be creatable at all.
    EXPECT_THROW(appendPoints(dir.filePath("none.bin").toStdString(), nullptr,
                              std::make_unique<std::vector<Point>>(1)),
                 nurvo::IOError);
    testing::internal::CaptureStderr();
    EXPECT_THROW(createFusedPointFile(dir.filePath("missing/fused.bin").toStdString()), nurvo::IOError);
    testing::internal::GetCapturedStderr();
}

void writeRaw(const std::string &path, std::uint64_t count, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(&count), 8);
    out.write(std::string(bytes, '\0').data(), std::streamsize(bytes));
}

TEST(FusedPointFileTest, ReadersRefuseCountsTheFileCannotHold)
{
    TempDir dir;
    const std::string path = dir.filePath("file.bin").toStdString();
    struct Case
    {
        const char *name;
        std::uint64_t count;
        std::size_t bytes;
        bool cell;
    };
    const Case cases[] = {
        {"cell count 10 with 9 records", 10, 9 * 25, true},
        {"cell count beyond memory", std::uint64_t(1) << 60, 25, true},
        {"cell with a trailing byte", 1, 26, true},
        {"fused count 2 with 1 record", 2, 36, false},
        {"fused count beyond memory", ~std::uint64_t(0), 36, false},
        {"fused file shorter than its count", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeRaw(path, c.count, c.bytes);
        if (std::string(c.name) == "fused file shorter than its count")
            fs::resize_file(path, 5);
        try {
            c.cell ? readCellPoints(path) : readFusedPoints(path);
            ADD_FAILURE() << "no error";
        } catch (const nurvo::IOError &e) {
            EXPECT_EQ(std::string(e.what()).rfind("Failed reading file", 0), 0u) << e.what();
        }
    }
    testing::internal::CaptureStderr();
    EXPECT_THROW(readCellPoints(dir.filePath("absent.bin").toStdString()), nurvo::IOError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error opening file: " + dir.filePath("absent.bin").toStdString() + "\n");
}

TEST(FusedPointFileTest, CellRecordsExpandTheirAngles)
{
    TempDir dir;
    const std::string path = dir.filePath("1.bin").toStdString();
    struct Case
    {
        float a, b;
        Eigen::Vector3f normal;
    };
    const Case cases[] = {{0.f, 0.f, {0, 0, 1}}, {90.f, 0.f, {1, 0, 0}}, {0.f, 90.f, {0, -1, 0}}};
    {
        OutOfCoreOctree tree(dir.path().toStdString(), Eigen::Vector3f::Zero(), Eigen::Vector3f::Ones());
        for (const Case &c : cases) {
            CompressedPoint p = packed(1, 2, 3, 9);
            p.normalA = Imath::half(c.a).bits();
            p.normalB = Imath::half(c.b).bits();
            p.scale = Imath::half(0.75f).bits();
            tree.root->points.push_back(p);
        }
        ASSERT_TRUE(tree.root->flush());
    }
    const std::vector<Point> points = readCellPoints(path);
    ASSERT_EQ(points.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Eigen::Vector3f n(points[i].normal[0], points[i].normal[1], points[i].normal[2]);
        EXPECT_LT((n - cases[i].normal).norm(), 1e-6f) << i;
        EXPECT_EQ(points[i].scale, 0.75f);
        EXPECT_EQ(points[i].viewIndex, -1);
        EXPECT_EQ(points[i].red, 9);
    }
    // Packing rounds the scale to half precision and keeps huge ones infinite.
    Point big;
    big.scale = 1e6f;
    big.normal[2] = 1.f;
    EXPECT_TRUE(std::isinf(expandPoint(compressPoint(big)).scale));
    big.scale = 0.1f;
    EXPECT_EQ(expandPoint(compressPoint(big)).scale, float(Imath::half(0.1f)));
}

} // namespace
