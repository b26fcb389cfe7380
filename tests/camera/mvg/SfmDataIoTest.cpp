#include "camera/mvg/sfm/SfM_Data_Io.h"

#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace mvg;
using korvenda::test::TempDir;

namespace {

struct PlyVertex
{
    Eigen::Vector3d X;
    std::array<int, 3> rgb;
};

struct PlyFile
{
    std::vector<std::string> header;
    std::size_t declaredCount = 0;
    std::vector<PlyVertex> vertices;
};

// Reads our ASCII PLY back: the header lines, the declared vertex count and every vertex line.
PlyFile readPly(const std::string &path)
{
    PlyFile ply;
    std::istringstream in(korvenda::test::readFile(QString::fromStdString(path)).toStdString());
    std::string line;
    while (std::getline(in, line) && line != "end_header") {
        ply.header.push_back(line);
        if (line.rfind("element vertex ", 0) == 0)
            ply.declaredCount = std::stoul(line.substr(15));
    }
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        PlyVertex v;
        fields >> v.X[0] >> v.X[1] >> v.X[2] >> v.rgb[0] >> v.rgb[1] >> v.rgb[2];
        EXPECT_TRUE(fields && fields.eof()) << "vertex line: " << line;
        ply.vertices.push_back(v);
    }
    return ply;
}

sfm::SfM_Data smallScene()
{
    sfm::SfM_Data scene;
    scene.poses[4] = geometry::Pose3(Eigen::Matrix3d::Identity(), Eigen::Vector3d(1.0, 2.0, 3.0));
    scene.poses[1] = geometry::Pose3(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.1, -1e-7, 654321.123456789));
    scene.poses[9] = geometry::Pose3(Eigen::Matrix3d::Identity(), Eigen::Vector3d(-5.5, 1.0 / 3.0, 2.0e10));
    scene.structure[0].X = Eigen::Vector3d(0.5, 0.25, -0.125);
    scene.structure[7].X = Eigen::Vector3d(std::nan(""), 0.0, 0.0); // left out
    scene.structure[8].X = Eigen::Vector3d(1e-300, -2.2250738585072014e-308, 1.7976931348623157e308);
    scene.control_points[3].X = Eigen::Vector3d(100.0, 200.0, 300.0);
    return scene;
}

} // namespace

TEST(SfmDataIoTest, PlyHoldsThePartsAskedForAndReadsBackExactly)
{
    const sfm::SfM_Data scene = smallScene();
    const std::vector<PlyVertex> centres = {{{0.1, -1e-7, 654321.123456789}, {0, 255, 0}},
                                            {{1.0, 2.0, 3.0}, {0, 255, 0}},
                                            {{-5.5, 1.0 / 3.0, 2.0e10}, {0, 255, 0}}};
    const std::vector<PlyVertex> points = {
        {{0.5, 0.25, -0.125}, {255, 255, 255}},
        {{1e-300, -2.2250738585072014e-308, 1.7976931348623157e308}, {255, 255, 255}}};
    const std::vector<PlyVertex> controls = {{{100.0, 200.0, 300.0}, {255, 0, 0}}};
    const auto concat = [](std::vector<PlyVertex> a, const std::vector<PlyVertex> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    const struct
    {
        const char *name;
        sfm::ESfM_Data parts;
        std::vector<PlyVertex> expected;
    } cases[] = {
        {"extrinsics only", sfm::EXTRINSICS, centres},
        {"structure only", sfm::STRUCTURE, points},
        {"both", sfm::EXTRINSICS | sfm::STRUCTURE, concat(centres, points)},
        {"all", sfm::ALL, concat(concat(centres, points), controls)},
        {"views and intrinsics have no vertices", sfm::VIEWS | sfm::INTRINSICS, {}},
    };
    TempDir dir;
    const std::vector<std::string> header = {"ply",
                                             "format ascii 1.0",
                                             "",
                                             "property double x",
                                             "property double y",
                                             "property double z",
                                             "property uchar red",
                                             "property uchar green",
                                             "property uchar blue"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath("initial_structure.ply").toStdString();
        ASSERT_TRUE(sfm::Save(scene, path, c.parts));
        const PlyFile ply = readPly(path);
        std::vector<std::string> expectedHeader = header;
        expectedHeader[2] = "element vertex " + std::to_string(c.expected.size());
        EXPECT_EQ(ply.header, expectedHeader);
        EXPECT_EQ(ply.declaredCount, c.expected.size());
        ASSERT_EQ(ply.vertices.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(ply.vertices[i].X, c.expected[i].X) << "vertex " << i;
            EXPECT_EQ(ply.vertices[i].rgb, c.expected[i].rgb) << "vertex " << i;
        }
    }
}

TEST(SfmDataIoTest, RefusesOtherSuffixesAndUnwritablePlacesAndKeepsOldFiles)
{
    const sfm::SfM_Data scene = smallScene();
    TempDir dir;
    for (const char *name : {"scene.txt", "scene.bin", "sceneply", "ply", "", "scene.ply.bak", "scene.json.bak"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        EXPECT_FALSE(sfm::Save(scene, path.toStdString(), sfm::ALL));
        EXPECT_FALSE(QFileInfo(path).isFile());
    }
    EXPECT_TRUE(sfm::Save(scene, dir.filePath("UPPER.PLY").toStdString(), sfm::EXTRINSICS));
    EXPECT_TRUE(sfm::Save(scene, dir.filePath("UPPER.JSON").toStdString(), sfm::ALL));

    korvenda::test::writeFile(dir.filePath("plain"), "keep");
    EXPECT_FALSE(sfm::Save(scene, dir.filePath("plain/cameraPath_translation_averaging.ply").toStdString(),
                           sfm::EXTRINSICS));
    EXPECT_FALSE(sfm::Save(scene, dir.filePath("missing/cameraPath_translation_averaging.ply").toStdString(),
                           sfm::EXTRINSICS));
    EXPECT_EQ(korvenda::test::readFile(dir.filePath("plain")), QByteArray("keep"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ply"));
    EXPECT_FALSE(sfm::Save(scene, dir.filePath("folder.ply").toStdString(), sfm::EXTRINSICS));
}

TEST(SfmDataIoTest, PeerReaderSeesTheSamePointsAndColours)
{
    const QString python = korvenda::test::pythonWithModules({"open3d", "numpy"});
    if (python.isEmpty())
        GTEST_SKIP() << "python3-open3d is not installed: the peer check of the PLY snapshot is skipped";
    TempDir dir;
    const std::string path = dir.filePath("structure_04_outlier_removed.ply").toStdString();
    ASSERT_TRUE(sfm::Save(smallScene(), path, sfm::EXTRINSICS | sfm::STRUCTURE));
    const QString script = "import sys, numpy, open3d\n"
                           "pc = open3d.io.read_point_cloud(sys.argv[1], format='ply')\n"
                           "p = numpy.asarray(pc.points); c = numpy.asarray(pc.colors)\n"
                           "print(len(p), p[1][2], p[3][1], int(round(c[0][1]*255)), int(round(c[3][0]*255)))\n";
    QByteArray out;
    ASSERT_EQ(korvenda::test::runTool(python, {"-c", script, QString::fromStdString(path)}, &out), 0);
    EXPECT_EQ(out.trimmed(), QByteArray("5 3.0 0.25 255 255"));
}
