#include "io/formats/PLYLoadSaveFormat.h"

#include "tests/common/TestHelpers.h"
#include "tests/io/formats/FormatTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace korvenda::test;

using CloudFormat = PLYLoadSaveFormat<HolmvarenPointCloud>;
using MeshFormat = PLYLoadSaveFormat<HolmvarenMesh>;

QString bodyOf(const QByteArray &file)
{
    const int at = file.indexOf("end_header\n");
    return QString::fromUtf8(file.mid(at + 11));
}

QString headerOf(const QByteArray &file)
{
    return QString::fromUtf8(file.left(file.indexOf("end_header\n")));
}

HolmvarenPointCloud::Ptr loadCloud(const QString &path, LoadSaveResult *result = nullptr,
                                   const CsHandler &handler = CsHandler::defaultHandler())
{
    return loadWith<CloudFormat, HolmvarenPointCloud>(path, result, handler);
}

HolmvarenMesh::Ptr loadMesh(const QString &path, LoadSaveResult *result = nullptr)
{
    return loadWith<MeshFormat, HolmvarenMesh>(path, result);
}

TEST(PlyFormat, WorldCoordinatesAreDoublesInTheHandlersUnits)
{
    TempDir dir;
    auto cloud = makeCloud<HolmvarenPointCloud>({500000, 5000000, 300}, {pointAt(12.5f, 0, 0, 10, 20, 30)});
    const QString path = dir.filePath("cloud.ascii.ply");
    LoadSaveOptions options = optionsFor(path);
    const LoadSaveResult result = CloudFormat().save(options, *cloud);
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.messages.isEmpty());
    const QByteArray file = readFile(path);
    EXPECT_EQ(headerOf(file), "ply\nformat ascii 1.0\ncomment Korvenda v4.2.1\nelement vertex 1\n"
                              "property double x\nproperty double y\nproperty double z\nproperty uchar red\n"
                              "property uchar green\nproperty uchar blue\n");
    EXPECT_EQ(bodyOf(file), "500012.5 5000000 300 10 20 30\n");

    // Local floats without the origin; a handler in feet divides positions and values.
    cloud->setHasNormals(true);
    cloud->point(0).scale = 0.3048f;
    cloud->point(0).normalZ = 1.0f;
    CloudFormat local;
    local.worldCoordinates = false;
    local.colors = false;
    LoadSaveOptions feet = optionsFor(path, nullptr, CsHandler(QStringLiteral("ft"), 0.3048));
    ASSERT_EQ(local.save(feet, *cloud).code, 1);
    const QByteArray localFile = readFile(path);
    EXPECT_TRUE(headerOf(localFile).contains("property float x\n"));
    EXPECT_TRUE(headerOf(localFile).contains("property float nx\n"));
    EXPECT_EQ(bodyOf(localFile), "41.0105 0 0 0 0 1 0 1\n");
}

TEST(PlyFormat, LoadMakesTheFirstVertexTheOriginAndTruncatesColours)
{
    TempDir dir;
    const QString path = dir.filePath("in.ply");
    writeFile(path, "ply\nformat ascii 1.0\nelement vertex 2\nproperty double x\nproperty double y\n"
                    "property double z\nproperty float diffuse_red\nproperty float green\nproperty float value\n"
                    "end_header\n500000 5000000 300 0.5 255.9 2\n500002.25 5000001 301 -1 256 0\n");
    const HolmvarenPointCloud::Ptr cloud = loadCloud(path);
    ASSERT_EQ(cloud->size(), 2u);
    EXPECT_EQ(cloud->origin(), (Origin{500000, 5000000, 300}));
    EXPECT_EQ(cloud->point(0).x, 0.0f);
    EXPECT_EQ(cloud->point(1).x, 2.25f);
    EXPECT_EQ(cloud->point(1).z, 1.0f);
    EXPECT_EQ(cloud->point(0).red, 0);
    EXPECT_EQ(cloud->point(0).green, 255);
    EXPECT_EQ(cloud->point(1).red, 255); // -1 keeps its low byte
    EXPECT_EQ(cloud->point(1).green, 0); // 256 wraps
    EXPECT_EQ(cloud->point(0).alpha, 255);
    EXPECT_FALSE(cloud->hasNormals());

    // Feet in the file become metres in the cloud, values too.
    const HolmvarenPointCloud::Ptr feet = loadCloud(path, nullptr, CsHandler(QStringLiteral("ft"), 0.3048));
    EXPECT_DOUBLE_EQ(feet->origin().x, 500000 * 0.3048);
    EXPECT_FLOAT_EQ(feet->point(0).scale, float(2 * 0.3048));
}

class PlyRoundTrip : public ::testing::TestWithParam<bool>
{
};

TEST_P(PlyRoundTrip, CloudsAndMeshesComeBack)
{
    TempDir dir;
    std::vector<PointXYZRGBL> points = {pointAt(0, 0, 0, 255, 128, 0), pointAt(1.5f, -2, 3, 1, 2, 3),
                                        pointAt(-4, 5.25f, -6, 7, 8, 9)};
    points[1].normalX = 0.6f;
    points[1].normalY = 0.8f;
    points[1].confidence = 0.25f;
    points[1].scale = 0.125f;
    auto cloud = makeCloud<HolmvarenPointCloud>({350000.5, 5600000.25, 100}, points);
    cloud->setHasNormals(true);
    CloudFormat format;
    format.binary = GetParam();
    const QString path = dir.filePath("cloud.ply");
    LoadSaveOptions options = optionsFor(path);
    ASSERT_EQ(format.save(options, *cloud).code, 1);
    const HolmvarenPointCloud::Ptr back = loadCloud(path);
    ASSERT_EQ(back->size(), 3u);
    EXPECT_TRUE(back->hasNormals());
    EXPECT_EQ(back->origin(), cloud->origin());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(back->point(i).x, points[i].x);
        EXPECT_FLOAT_EQ(back->point(i).y, points[i].y);
        EXPECT_FLOAT_EQ(back->point(i).z, points[i].z);
        EXPECT_EQ(back->point(i).red, points[i].red);
        EXPECT_EQ(back->point(i).blue, points[i].blue);
        EXPECT_FLOAT_EQ(back->point(i).normalY, points[i].normalY);
        EXPECT_FLOAT_EQ(back->point(i).confidence, points[i].confidence);
        EXPECT_FLOAT_EQ(back->point(i).scale, points[i].scale);
    }

    auto mesh = makeMesh({10, 20, 30}, points, {{0, 1, 2}, {2, 1, 0}});
    MeshFormat meshFormat;
    meshFormat.binary = GetParam();
    const QString meshPath = dir.filePath("mesh.ply");
    LoadSaveOptions meshOptions = optionsFor(meshPath);
    ASSERT_EQ(meshFormat.save(meshOptions, *mesh).code, 1);
    const HolmvarenMesh::Ptr meshBack = loadMesh(meshPath);
    EXPECT_EQ(meshBack->size(), 3u);
    EXPECT_EQ(meshBack->triangles(), mesh->triangles());
    EXPECT_EQ(meshBack->origin(), (Origin{10, 20, 30}));
    EXPECT_FLOAT_EQ(meshBack->point(2).y, 5.25f);
}

INSTANTIATE_TEST_SUITE_P(TextAndBinary, PlyRoundTrip, ::testing::Bool());

TEST(PlyFormat, ReadsThePlyFilesOfOtherPrograms)
{
    KORVENDA_SHARED_DATA_OR_SKIP(folder, "pointclouds/misc/ply");
    struct Case
    {
        const char *file;
        std::size_t points;
        double x0, y0, z0;
    };
    const Case cases[] = {
        {"simple_binary.ply", 3, -1, 0, 0},       {"simple_text.ply", 3, -1, 0, 0},
        {"issue_2421.ply", 1, 1.23457, 12345.6789, 1234567890.12345},
        {"sized_dims.ply", 1, 1, 12346, 0},       {"unsized_dims.ply", 1, 1, 12346, 0},
        {"text_extradim.ply", 1, -2.64944, -13.0955, 0.00640115}, {"no_vertex.ply", 0, 0, 0, 0},
        {"mesh.ply", 4, 1, 1, 0},                 {"mesh_fixed.ply", 4, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const HolmvarenPointCloud::Ptr cloud = loadCloud(folder + "/" + c.file);
        ASSERT_EQ(cloud->size(), c.points);
        if (c.points == 0)
            continue;
        EXPECT_DOUBLE_EQ(cloud->origin().x, c.x0);
        EXPECT_DOUBLE_EQ(cloud->origin().y, c.y0);
        EXPECT_DOUBLE_EQ(cloud->origin().z, c.z0);
    }
    const HolmvarenPointCloud::Ptr binary = loadCloud(folder + "/simple_binary.ply");
    EXPECT_EQ(binary->point(2).x, 2.0f); // (1, 0, 0) relative to (-1, 0, 0)
    EXPECT_EQ(binary->point(1).y, 1.0f);

    const HolmvarenPointCloud::Ptr vcg = loadCloud(folder + "/text_extradim.ply");
    EXPECT_TRUE(vcg->hasNormals());
    EXPECT_FLOAT_EQ(vcg->point(0).normalZ, 0.999665f);
    EXPECT_EQ(vcg->point(0).red, 63);
    EXPECT_EQ(vcg->point(0).green, 200);
    EXPECT_EQ(vcg->point(0).blue, 64); // a char property

    const HolmvarenMesh::Ptr mesh = loadMesh(folder + "/mesh.ply");
    EXPECT_EQ(mesh->size(), 4u);
    EXPECT_EQ(mesh->triangles(), (std::vector<HolmvarenMesh::Triangle>{{0, 1, 2}, {1, 2, 3}}));
}

TEST(PlyFormat, ReadsBigEndianFiles)
{
    TempDir dir;
    QByteArray file("ply\nformat binary_big_endian 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
                    "property float z\nproperty uchar red\nend_header\n");
    const float values[2][3] = {{1.5f, 2.0f, -3.0f}, {2.5f, 2.0f, -3.0f}};
    for (int i = 0; i < 2; ++i) {
        for (float value : values[i]) {
            std::uint32_t bits;
            std::memcpy(&bits, &value, 4);
            for (int shift = 24; shift >= 0; shift -= 8)
                file.append(char((bits >> shift) & 0xFF));
        }
        file.append(char(200 + i));
    }
    const QString path = dir.filePath("big.ply");
    writeFile(path, file);
    const HolmvarenPointCloud::Ptr cloud = loadCloud(path);
    ASSERT_EQ(cloud->size(), 2u);
    EXPECT_EQ(cloud->origin(), (Origin{1.5, 2.0, -3.0}));
    EXPECT_EQ(cloud->point(1).x, 1.0f);
    EXPECT_EQ(cloud->point(1).red, 201);
}

TEST(PlyFormat, FacesAreFannedAndCheckedAgainstTheVertices)
{
    TempDir dir;
    const QByteArray head("ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\n"
                          "property float z\nelement face 1\nproperty list uchar int vertex_index\nend_header\n"
                          "0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 2 0\n");
    const QString path = dir.filePath("faces.ply");
    writeFile(path, head + "5 0 1 2 3 4\n");
    EXPECT_EQ(loadMesh(path)->triangles(), (std::vector<HolmvarenMesh::Triangle>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));

    for (const char *face : {"3 0 1 5\n", "3 0 -1 2\n", "3 0 1\n"}) {
        writeFile(path, head + face);
        LoadSaveResult result;
        loadMesh(path, &result);
        EXPECT_EQ(result.code, 4) << face;
        EXPECT_EQ(result.messages, QStringList{"Error loading PLY mesh - parse error"}) << face;
    }
}

TEST(PlyFormat, BadFilesAreReportedNotThrown)
{
    TempDir dir;
    struct Case
    {
        const char *content;
        const char *message;
    };
    const Case cases[] = {
        {nullptr, "Error loading PLY point cloud - file error"},
        {"not a ply\n", "Error loading PLY point cloud - file error"},
        {"ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nend_header\n1\n",
         "Error loading PLY point cloud - parse error"},
        {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float y\nend_header\n1\n",
         "Error loading PLY point cloud - parse error"},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath("bad.ply");
        QFile::remove(path);
        if (c.content)
            writeFile(path, c.content);
        LoadSaveResult result;
        loadCloud(path, &result);
        EXPECT_EQ(result.code, 4);
        EXPECT_EQ(result.messages, QStringList{QString::fromUtf8(c.message)});
    }
}

TEST(PlyFormat, StoppedOrRefusedSavesKeepTheOldFile)
{
    TempDir dir;
    const QString path = dir.filePath("keep.ply");
    writeFile(path, "old content");
    auto cloud = makeCloud<HolmvarenPointCloud>({}, {pointAt(1, 2, 3)});
    {
        Approximator::Run run;
        run.control().stop();
        LoadSaveOptions options = optionsFor(path, &run.root());
        EXPECT_THROW(CloudFormat().save(options, *cloud), std::runtime_error);
    }
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.ply"}); // no temporary file left

    // A folder that cannot exist: the file is refused for any user.
    LoadSaveOptions inFile = optionsFor(path + "/inside.ply");
    EXPECT_EQ(CloudFormat().save(inFile, *cloud).messages, QStringList{"Error saving PLY point cloud - write failed"});
    EXPECT_EQ(readFile(path), "old content");
}

TEST(PlyFormat, ReadOnlyFolderKeepsTheOldFile)
{
    TempDir dir;
    const QString path = dir.filePath("keep.ply");
    writeFile(path, "old content");
    auto cloud = makeCloud<HolmvarenPointCloud>({}, {pointAt(1, 2, 3)});
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    LoadSaveOptions options = optionsFor(path);
    const LoadSaveResult result = CloudFormat().save(options, *cloud);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (result.code == 1)
        GTEST_SKIP() << "running as a user who may write into read-only folders";
    EXPECT_EQ(result.messages, QStringList{"Error saving PLY point cloud - write failed"});
    EXPECT_EQ(readFile(path), "old content");
}

TEST(PlyFormat, TheProcessLocaleDoesNotChangeTheBytes)
{
    TempDir dir;
    auto cloud = makeCloud<HolmvarenPointCloud>({0.5, 0, 0}, {pointAt(1.25f, 2, 3)});
    const QString path = dir.filePath("c.ascii.ply");
    LoadSaveOptions options = optionsFor(path);
    ASSERT_EQ(CloudFormat().save(options, *cloud).code, 1);
    const QByteArray before = readFile(path);
    HolmvarenPointCloud::Ptr back;
    {
        GermanLocale german;
        if (!german.isActive())
            GTEST_SKIP() << "no German locale and no localedef to make one";
        ASSERT_EQ(CloudFormat().save(options, *cloud).code, 1);
        back = loadCloud(path);
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(back->origin().x, 1.75);
}

TEST(PlyFormat, VolumeMeshesGoBesideTheJsonFile)
{
    TempDir dir;
    auto mesh = makeMesh({}, {pointAt(0, 0, 0), pointAt(1, 0, 0), pointAt(0, 1, 0)}, {{0, 1, 2}});
    LoadSaveOptions options = optionsFor(dir.filePath("site.v2.json"));
    bool ok = true;
    const QString name = saveVolumeMeshPly(options, ok, mesh, "mesh_before", nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(name, "site-mesh_before.ply");
    const QByteArray file = readFile(dir.filePath(name));
    EXPECT_TRUE(file.startsWith("ply\nformat ascii 1.0\n"));
    EXPECT_EQ(loadMesh(dir.filePath(name))->triangles().size(), 1u);
}

} // namespace
