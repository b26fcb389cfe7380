#include "io/formats/OBJLoadSaveFormat.h"
#include "io/formats/PLYLoadSaveFormat.h"

#include "tests/common/TestHelpers.h"
#include "tests/io/formats/FormatTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;

// Open3D prints six significant digits in text files, so its coordinates here are short.
// Runs a python3-open3d script with the arguments; returns its standard output.
QString runOpen3d(const QString &python, const QString &script, const QStringList &arguments)
{
    QByteArray output;
    QByteArray errors;
    const int code = runTool(python, QStringList{"-c", script} + arguments, &output, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    return QString::fromUtf8(output).trimmed();
}

// Prints one line for the cloud of argv[1], then one per mesh of the further arguments.
const char *kRead = R"(
import sys, open3d as o3d, numpy as np
c = o3d.io.read_point_cloud(sys.argv[1])
p = np.asarray(c.points); k = np.asarray(c.colors)
print(len(p), '%.3f %.3f %.3f' % tuple(p[1]), '%.0f %.0f %.0f' % tuple(k[1] * 255), c.has_normals())
for name in sys.argv[2:]:
    m = o3d.io.read_triangle_mesh(name)
    v = np.asarray(m.vertices); t = np.asarray(m.triangles)
    print(len(v), len(t), '%.3f %.3f %.3f' % tuple(v[2]), ' '.join(str(i) for i in t[1]))
)";

const char *kWrite = R"(
import sys, open3d as o3d, numpy as np
c = o3d.geometry.PointCloud()
c.points = o3d.utility.Vector3dVector(np.array([[5000.25, 2000.5, 300.0], [5001.0, 2002.0, 301.5]]))
c.colors = o3d.utility.Vector3dVector(np.array([[1.0, 0.0, 0.0], [0.0, 1.0, 0.0]]))
c.normals = o3d.utility.Vector3dVector(np.array([[0.0, 0.0, 1.0], [0.0, 1.0, 0.0]]))
o3d.io.write_point_cloud(sys.argv[1], c, write_ascii=(sys.argv[2] == 'ascii'))
m = o3d.geometry.TriangleMesh()
m.vertices = o3d.utility.Vector3dVector(np.array([[0.0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]))
m.triangles = o3d.utility.Vector3iVector(np.array([[0, 1, 2], [0, 2, 3]]))
o3d.io.write_triangle_mesh(sys.argv[3], m, write_ascii=(sys.argv[2] == 'ascii'))
)";

class Open3dPeer : public ::testing::TestWithParam<bool>
{
};

TEST_P(Open3dPeer, ReadsOurPlyAndObj)
{
    KORVENDA_PYTHON_OR_SKIP(python, "open3d", "numpy");
    TempDir dir;
    std::vector<PointXYZRGBL> points = {pointAt(0, 0, 0, 255, 0, 0), pointAt(12.5f, -4, 0.25f, 0, 128, 255),
                                        pointAt(1, 1, 1, 9, 9, 9)};
    auto cloud = makeCloud<HolmvarenPointCloud>({500000, 5000000, 300}, points);
    cloud->setHasNormals(true);
    PLYLoadSaveFormat<HolmvarenPointCloud> format;
    format.binary = GetParam();
    const QString cloudPath = dir.filePath("cloud.ply");
    LoadSaveOptions options = optionsFor(cloudPath);
    ASSERT_EQ(format.save(options, *cloud).code, 1);

    auto mesh = makeMesh({100, 200, 0}, points, {{0, 1, 2}, {2, 1, 0}, {0, 2, 1}});
    PLYLoadSaveFormat<HolmvarenMesh> meshFormat;
    meshFormat.binary = GetParam();
    const QString meshPath = dir.filePath("mesh.ply");
    LoadSaveOptions meshOptions = optionsFor(meshPath);
    ASSERT_EQ(meshFormat.save(meshOptions, *mesh).code, 1);

    const QString objPath = dir.filePath("mesh.obj");
    LoadSaveOptions objOptions = optionsFor(objPath);
    ASSERT_EQ(OBJLoadSaveFormat<HolmvarenMesh>().save(objOptions, *mesh).code, 1);
    EXPECT_EQ(runOpen3d(python, kRead, {cloudPath, meshPath, objPath}),
              "3 500012.500 4999996.000 300.250 0 128 255 True\n"
              "3 3 101.000 201.000 1.000 2 1 0\n"
              "3 3 101.000 201.000 1.000 2 1 0");
}

TEST_P(Open3dPeer, WeReadWhatItWrites)
{
    KORVENDA_PYTHON_OR_SKIP(python, "open3d", "numpy");
    TempDir dir;
    const QString cloudPath = dir.filePath("cloud.ply");
    const QString meshPath = dir.filePath("mesh.ply");
    runOpen3d(python, kWrite, {cloudPath, GetParam() ? "binary" : "ascii", meshPath});

    auto cloud = std::make_shared<HolmvarenPointCloud>();
    LoadSaveOptions options = optionsFor(cloudPath);
    ASSERT_EQ(PLYLoadSaveFormat<HolmvarenPointCloud>().load(options, cloud).code, 1);
    cloud->resetHistory();
    ASSERT_EQ(cloud->size(), 2u);
    EXPECT_EQ(cloud->origin(), (Origin{5000.25, 2000.5, 300.0}));
    EXPECT_EQ(cloud->point(1).x, 0.75f);
    EXPECT_EQ(cloud->point(1).z, 1.5f);
    EXPECT_EQ(cloud->point(0).red, 255);
    EXPECT_EQ(cloud->point(1).green, 255);
    EXPECT_TRUE(cloud->hasNormals());
    EXPECT_EQ(cloud->point(1).normalY, 1.0f);

    auto mesh = std::make_shared<HolmvarenMesh>();
    LoadSaveOptions meshOptions = optionsFor(meshPath);
    ASSERT_EQ(PLYLoadSaveFormat<HolmvarenMesh>().load(meshOptions, mesh).code, 1);
    EXPECT_EQ(mesh->points()->size(), 4u);
    EXPECT_EQ(mesh->triangles(), (std::vector<HolmvarenMesh::Triangle>{{0, 1, 2}, {0, 2, 3}}));
}

INSTANTIATE_TEST_SUITE_P(TextAndBinary, Open3dPeer, ::testing::Bool());

} // namespace
