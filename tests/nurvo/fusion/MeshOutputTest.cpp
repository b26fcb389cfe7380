#include "nurvo/IOError.h"
#include "nurvo/fusion/ConcurrentTriangleAdder.h"
#include "nurvo/fusion/MeshExtraction.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/ZeroCrossingsXyz.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/fusion/AnalyticOctree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

using Adder = ConcurrentTriangleAdder<Eigen::Vector3f>;
using korvenda::test::TempDir;

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

MeshIO::Mesh twoTriangles(bool withReliability) {
  MeshIO::Mesh m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  m.faces = {{0, 1, 2}, {0, 2, 3}};
  if (withReliability) m.reliability = std::vector<float>{0.5f, 1, 1, 0.25f};
  return m;
}

const char kHeaderWithConfidence[] =
    "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
    "property float z\nproperty float confidence\nelement face 2\nproperty list uchar int vertex_index\nend_header\n";

}  // namespace

TEST(TriangleAdder, WeldsExactPositionsOnly) {
  Adder adder;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  {
    std::thread other([&] {
      Adder::ThreadHandle h(adder);
      h.addTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    });
    Adder::ThreadHandle h(adder);
    h.addTriangle({-0.f, 0, 0}, {0, 1, 0}, {0, 0, 1});  // -0 welds with +0
    h.addTriangle({nan, 0, 0}, {nan, 0, 0}, {1, 0, 0});  // NaN never welds
    EXPECT_THROW(
        try { adder.pop(); } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "ConcurrentTriangleAdder: Cannot pop() while Thread handles still active.");
          throw;
        },
        std::runtime_error);
    other.join();
  }
  const auto [triangles, vertices] = adder.pop();
  ASSERT_EQ(triangles.size(), 3u);
  EXPECT_EQ(vertices.size(), 6u);  // 4 shared corners + 2 NaN vertices
  const auto at = std::find(vertices.begin(), vertices.end(), Eigen::Vector3f(0, 0, 0));
  ASSERT_NE(at, vertices.end());
  EXPECT_EQ(std::count(vertices.begin(), vertices.end(), Eigen::Vector3f(0, 0, 0)), 1);
  const int origin = static_cast<int>(at - vertices.begin());
  int usingOrigin = 0;
  for (const auto& t : triangles) usingOrigin += t[0] == origin;
  EXPECT_EQ(usingOrigin, 2);
}

TEST(TriangleAdder, TransformsOnPopAndHandlesNothing) {
  EXPECT_TRUE(Adder().pop().first.empty());
  EXPECT_TRUE(Adder().pop().second.empty());
  Adder adder;
  Adder::ThreadHandle(adder).addTriangle({0.5f, 0, 1}, {0.5f, 0, 1}, {0, 0, 0});
  const TranslateScalePointTransformer t(2.f, {1, 1, 1});
  const auto [triangles, vertices] = adder.pop(&t);
  ASSERT_EQ(triangles.size(), 1u);  // degenerate triangles are kept
  EXPECT_EQ(vertices[triangles[0][0]], Eigen::Vector3f(2, 1, 3));
  EXPECT_EQ(vertices[triangles[0][2]], Eigen::Vector3f(1, 1, 1));
}

TEST(FusedMeshPly, Bytes) {
  TempDir dir;
  const std::string path = dir.filePath("m.ply").toStdString();
  twoTriangles(true).storeToPly(path);
  const std::string bytes = readAll(path);
  const std::string header = kHeaderWithConfidence;
  ASSERT_EQ(bytes.substr(0, header.size()), header);
  ASSERT_EQ(bytes.size(), header.size() + 90);
  float second[4];
  std::memcpy(second, bytes.data() + header.size() + 16, 16);
  EXPECT_EQ(second[0], 1.f);
  EXPECT_EQ(second[3], 1.f);
  const unsigned char face[13] = {3, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data() + header.size() + 64, face, 13), 0);

  MeshIO::Mesh empty;
  empty.storeToPly(path);
  EXPECT_EQ(readAll(path),
            "ply\nformat binary_little_endian 1.0\nelement vertex 0\nproperty float x\nproperty float y\n"
            "property float z\nelement face 0\nproperty list uchar int vertex_index\nend_header\n");
}

TEST(FusedMeshPly, RefusalsLeaveFilesAlone) {
  TempDir dir;
  const std::string path = dir.filePath("m.ply").toStdString();
  MeshIO::Mesh bad = twoTriangles(true);
  bad.reliability->pop_back();
  try {
    bad.storeToPly(path);
    ADD_FAILURE() << "mismatch accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "MeshIO::Mesh::storeToPly vertex n and reliability n mismatch");
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));

  // An unwritable target is an error naming the path, not a silent success.
  const std::string missing = dir.filePath("no/such/folder/m.ply").toStdString();
  try {
    twoTriangles(false).storeToPly(missing);
    ADD_FAILURE() << "unwritable path accepted";
  } catch (const nurvo::IOError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  // A folder in place of the file: the old entry stays, no temporary file is left behind.
  const std::string folder = dir.filePath("taken.ply").toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  EXPECT_THROW(twoTriangles(false).storeToPly(folder), nurvo::IOError);
  EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + ".partial")));
}

TEST(FusedMeshPly, FileNames) {
  const struct {
    int method;
    const char* name;
  } cases[] = {{0, "/mesh_primal"}, {1, "/mesh_dual"}, {2, "/mesh_tetra"}, {10, "/mesh_octree_outer"}, {11, "/mesh_octree"}};
  for (const auto& c : cases) EXPECT_EQ(MeshIO::meshFileName(static_cast<std::uint8_t>(c.method)), c.name);
  EXPECT_THROW(MeshIO::meshFileName(3), std::runtime_error);
}

TEST(ZeroCrossingsXyz, ExtensionAndQuarterPoint) {
  TempDir dir;
  analytic::Octree o;
  o.setASize = 2;
  for (const auto& [x, value] : {std::pair<std::uint32_t, float>{0, -0.75f}, {1, 0.25f}}) {
    analytic::Voxel v{};
    v.key = MortonCode::fromCoordinates(x, 0, 0, 1);
    v.value = value;
    o.voxels.push_back(v);
  }
  o.calculateConnectivityParallel();
  const Eigen::Vector3f origin = Eigen::Vector3f::Zero();
  const std::string refused = dir.filePath("a.XYZ").toStdString();
  exportZeroCrossingsXyz(o, refused, false, false, false, origin, 4.f, false);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(refused)));

  const std::string path = dir.filePath("a.b.xyz").toStdString();
  exportZeroCrossingsXyz(o, path, false, true, false, origin, 4.f, false);
  std::istringstream line(readAll(path));
  double p[3], n[3];
  line >> p[0] >> p[1] >> p[2] >> n[0] >> n[1] >> n[2];
  // Voxel 1 (0.25) to voxel 0 (-0.75): a quarter of the way between centres 3 and 1.
  EXPECT_DOUBLE_EQ(p[0], 2.5);
  EXPECT_DOUBLE_EQ(p[1], 1.0);
  EXPECT_DOUBLE_EQ(n[0], 1.0);  // towards the positive voxel
}

TEST(FusedMeshPly, Open3dReadsAClosedManifoldSphere) {
  const QString python = korvenda::test::pythonWithModules({"open3d"});
  if (python.isEmpty()) GTEST_SKIP() << "python3-open3d is not installed";
  const analytic::Field field = analytic::sphere({0.52, 0.49, 0.51}, 0.3);
  analytic::Octree o = analytic::makePart(analytic::balancedLeaves(field, 5), field, 5);
  TempDir dir;
  QStringList arguments = {"-c",
                           "import sys, open3d as o3d\n"
                           "for p in sys.argv[1:]:\n"
                           "    m = o3d.io.read_triangle_mesh(p)\n"
                           "    print(len(m.vertices), len(m.triangles), m.is_edge_manifold(), m.is_vertex_manifold(), m.is_watertight())"};
  std::vector<std::string> expected;
  for (std::uint8_t method : {0, 1, 2}) {
    const std::string path = dir.filePath(QString("sphere%1.ply").arg(method)).toStdString();
    const MeshIO::Mesh m = extractMesh(o, Eigen::Vector3f(10, 20, 30), method, 2.f);
    m.storeToPly(path);
    arguments << QString::fromStdString(path);
    expected.push_back(std::to_string(m.vertices.size()) + " " + std::to_string(m.faces.size()) + " True True");
  }
  QByteArray out, err;
  ASSERT_EQ(korvenda::test::runTool(python, arguments, &out, &err), 0) << err.toStdString();
  const QList<QByteArray> lines = out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3) << out.toStdString();
  for (int k = 0; k < 3; ++k) {
    const std::string line = lines[k].toStdString();
    EXPECT_EQ(line.substr(0, expected[k].size()), expected[k]) << line;
    // Marching tetrahedra is closed and manifold but leaves slivers that Open3D's
    // self-intersection test may flag; primal and dual contouring must be watertight.
    if (k < 2) EXPECT_EQ(line.substr(expected[k].size()), " True") << line;
  }
}
