#include "io/registry/FormatRegistry.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using korvenda::test::quoted;
using korvenda::test::ScriptRunner;
using korvenda::test::kTryIt;

namespace {

// Three points with normals, as ASCII PLY.
void writeSmallPly(const QString &path)
{
    korvenda::test::writeFile(path, "ply\n"
                                    "format ascii 1.0\n"
                                    "element vertex 3\n"
                                    "property float x\nproperty float y\nproperty float z\n"
                                    "property float nx\nproperty float ny\nproperty float nz\n"
                                    "end_header\n"
                                    "0 0 0 0 0 1\n"
                                    "1 0 0 0 0 1\n"
                                    "0 1 0.5 0 0 1\n");
}

} // namespace

TEST(ScriptPointCloud, LoadsSavesAndReloadsACloud)
{
    KORVENDA_SHARED_DATA_OR_SKIP(las, "pointclouds/las/simple.las");
    korvenda::test::TempDir out;
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "var pc = project.loadPointCloud(%1);"
                  "console.log(pc.name, pc.size, pc.hasNormals(), project.pointClouds.length, project.pointClouds[0] === pc);"
                  "console.log(pc.save(%2), pc.save(%3));"
                  "var back = project.loadPointCloud(%2); var ply = project.loadPointCloud(%3);"
                  "console.log(back.size, ply.size, project.pointClouds.length, project.pointClouds[0] === pc,"
                  " project.pointClouds[2] === ply);")
                                .arg(quoted(las), quoted(out.filePath("copy.laz")), quoted(out.filePath("copy.ply")))),
              (QStringList{"simple 1065 false 1 true", "true true", "1065 1065 3 true true"}));
    ASSERT_EQ(runner.project()->pointClouds().size(), 3u);
    EXPECT_EQ(runner.project()->pointClouds()[1]->name, QStringLiteral("copy"));
}

TEST(ScriptPointCloud, WrappersFollowTheProjectAndRenameTheirCloud)
{
    korvenda::test::TempDir dir;
    writeSmallPly(dir.filePath("three.ply"));
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral("var pc = project.loadPointCloud(%1); pc.name = 'site';"
                                           "console.log(pc.name, pc.size, pc.hasNormals());")
                                .arg(quoted(dir.filePath("three.ply")))),
              QStringList{"site 3 true"});
    const auto &clouds = runner.project()->pointClouds();
    ASSERT_EQ(clouds.size(), 1u);
    EXPECT_EQ(clouds[0]->name, QStringLiteral("site"));

    // A cloud the program adds gets a wrapper at once, after the existing one.
    auto added = HolmvarenPointCloud::fromIndices(*clouds[0], {0, 1});
    runner.project()->addPointCloud(added);
    EXPECT_EQ(runner.logged(QStringLiteral("var all = project.pointClouds;"
                                           "console.log(all.length, all[0] === pc, all[1].size);")),
              QStringList{"2 true 2"});
}

// Argument errors and the behaviour of a wrapper whose cloud left the project.
TEST(ScriptPointCloud, RaisesClearErrorsAndKeepsTheProject)
{
    korvenda::test::TempDir dir;
    writeSmallPly(dir.filePath("three.ply"));
    korvenda::test::writeFile(dir.filePath("broken.las"), "not a las file");
    ScriptRunner runner;
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral("var pc = project.loadPointCloud(%1);"
                                "tryIt(function () { return project.loadPointCloud(%2) });"
                                "tryIt(function () { return project.loadPointCloud(%3) });"
                                "tryIt(function () { return project.loadPointCloud(%6) });"
                                "tryIt(function () { return pc.save(%4) });"
                                "console.log(project.pointClouds.length);"
                                "pc.remove();"
                                "console.log(project.pointClouds.length, JSON.stringify(pc.name));"
                                "pc.name = 'x';"
                                "tryIt(function () { return pc.size });"
                                "tryIt(function () { return pc.hasNormals() });"
                                "tryIt(function () { return pc.save(%5) });"
                                "tryIt(function () { return pc.remove() });")
                     .arg(quoted(dir.filePath("three.ply")), quoted(dir.filePath("notes.docx")),
                          quoted(dir.filePath("broken.las")), quoted(dir.filePath("out.docx")),
                          quoted(dir.filePath("gone.las")), quoted(dir.filePath("missing.las"))));
    const QString gone = QStringLiteral("ReferenceError: This object is no longer referencing valid C++ object");
    ASSERT_EQ(printed.size(), 10);
    EXPECT_EQ(printed[0], QStringLiteral("Error: PointCloud - Unsupported format"));
    EXPECT_TRUE(printed[1].startsWith(QStringLiteral("Error: "))) << printed[1].toStdString();
    EXPECT_GT(printed[1].size(), 8) << "the format's messages";
    EXPECT_TRUE(printed[2].startsWith(QStringLiteral("Error: "))) << printed[2].toStdString();
    EXPECT_EQ(printed[3], QStringLiteral("Error: PointCloud - Unsupported format"));
    EXPECT_EQ(printed[4], QStringLiteral("1"));
    EXPECT_EQ(printed[5], QStringLiteral("0 \"\""));
    for (int i = 6; i < 10; ++i)
        EXPECT_EQ(printed[i], gone) << i;
    EXPECT_TRUE(runner.project()->pointClouds().empty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone.las")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.docx")));
}

TEST(ScriptPointCloud, MergesCloudsInOrderAndRefusesBadArrays)
{
    korvenda::test::TempDir dir;
    writeSmallPly(dir.filePath("a.ply"));
    writeSmallPly(dir.filePath("b.ply"));
    ScriptRunner runner;
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral("var a = project.loadPointCloud(%1), b = project.loadPointCloud(%2);"
                                "var m = project.mergePointClouds([a, b]);"
                                "console.log(m.name, m.size, m.hasNormals(), project.pointClouds.length);"
                                "var n = PointCloud.merge([a, a]); console.log(n.name, n.size);"
                                "tryIt(function () { return project.mergePointClouds([]) });"
                                "tryIt(function () { return project.mergePointClouds([a, 3]) });"
                                "tryIt(function () { return project.mergePointClouds(5) });"
                                "b.remove();"
                                "tryIt(function () { return project.mergePointClouds([a, b]) });"
                                "console.log(project.pointClouds.length);")
                     .arg(quoted(dir.filePath("a.ply")), quoted(dir.filePath("b.ply"))));
    EXPECT_EQ(printed, (QStringList{"a + b 6 true 3", "a + a 6",
                                    "Error: Cannot merge empty array of point clouds",
                                    "Error: point_clouds[1] is not a PointCloud",
                                    "TypeError: point_clouds must be an array of PointClouds",
                                    "ReferenceError: This object is no longer referencing valid C++ object", "3"}));
}

namespace {

// n points on a gentle dome, as a project cloud named "dome".
HolmvarenPointCloud::Ptr domeCloud(int n)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    for (int i = 0; i < n; ++i) {
        PointXYZRGBL p;
        p.x = float(i % 20);
        p.y = float(i / 20);
        p.z = -0.01f * ((p.x - 10) * (p.x - 10) + (p.y - 10) * (p.y - 10));
        cloud->points()->push_back(p);
    }
    cloud->resetHistory();
    cloud->name = QStringLiteral("dome");
    return cloud;
}

} // namespace

TEST(ScriptPointCloud, CalculateNormalsChecksItsOptions)
{
    ScriptRunner runner;
    const auto cloud = domeCloud(400);
    runner.project()->addPointCloud(cloud);
    runner.project()->addPointCloud(domeCloud(10));
    struct Case
    {
        QString call;
        QString printed;
    };
    const std::vector<Case> cases{
        {"pc.calculateNormals({sampleRatio: 1.5})", "RangeError: 'sampleRatio' must be in range [0, 1]"},
        {"pc.calculateNormals({sampleRatio: -0.1})", "RangeError: 'sampleRatio' must be in range [0, 1]"},
        {"pc.calculateNormals({sampleRatio: NaN})", "RangeError: 'sampleRatio' must be in range [0, 1]"},
        {"pc.calculateNormals({sampleRatio: '0.5'})", "TypeError: 'sampleRatio' is not a number"},
        {"pc.calculateNormals({neighbourhoodSize: -3})", "RangeError: 'neighbourhoodSize' must be at least 1"},
        {"pc.calculateNormals({neighbourhoodSize: Infinity})", "RangeError: 'neighbourhoodSize' must be finite"},
        {"pc.calculateNormals({neighbourhoodSize: '7'})", "TypeError: 'neighbourhoodSize' is not a number"},
        {"small.calculateNormals()", "Error: Not enough points in cloud"},
        {"pc.calculateNormals({sampleRatio: 0})", "ok undefined"},
        {"pc.calculateNormals({neighbourhoodSize: 7.9, sampleRatio: 0.5})", "ok undefined"},
        {"pc.calculateNormals()", "ok undefined"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call.toStdString());
        const bool hadNormals = cloud->hasNormals();
        EXPECT_EQ(runner.logged(kTryIt + "var pc = project.pointClouds[0], small = project.pointClouds[1];"
                                         "tryIt(function () { return " +
                                c.call + " });"),
                  QStringList{c.printed});
        // A refused call computes nothing.
        if (!c.printed.startsWith("ok"))
            EXPECT_EQ(cloud->hasNormals(), hadNormals);
        else
            EXPECT_TRUE(cloud->hasNormals());
    }
    for (std::size_t i = 0; i < cloud->size(); ++i)
        ASSERT_GT(cloud->point(i).normalZ, 0.0f) << "point " << i;
}
