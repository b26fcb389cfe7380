// Poisson meshes of point clouds: the density trim on hand-built meshes and
// whole calculations on sampled surfaces of known shape.
#include "PoissonTestSupport.h"
#include "SurfaceTestSupport.h"

#include "core/Approximator.h"
#include "mesh/MeshCalculation.h"
#include "mesh/PoissonPointSource.h"
#include "mesh/PoissonRecons.h"
#include "model/HolmvarenPointCloud.h"
#include "tests/common/TestHelpers.h"
#include "tools/synthetic/Sampling.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using korvenda::test::heightField;
using korvenda::test::icosphere;
using korvenda::test::sphereCloud;

namespace {

// Sets the value of every vertex: low where isLow holds, 1 elsewhere.
void setValues(HolmvarenMesh &mesh, const std::function<bool(const PointXYZRGBL &)> &isLow, float low)
{
    for (PointXYZRGBL *p = mesh.pointsBegin(); p != mesh.pointsEnd(); ++p)
        p->scale = isLow(*p) ? low : 1.0f;
}

// The indices of the vertices, ordered by z.
std::vector<std::size_t> byHeight(const HolmvarenMesh &mesh)
{
    std::vector<std::size_t> order(mesh.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return mesh.point(a).z < mesh.point(b).z; });
    return order;
}

// Every triangle index addresses a live vertex.
void expectValidTriangles(const HolmvarenMesh &mesh)
{
    for (const HolmvarenMesh::Triangle &t : mesh.triangles())
        for (std::uint32_t v : t)
            ASSERT_LT(v, mesh.size());
}

HolmvarenMesh::Ptr calculate(const HolmvarenPointCloud &cloud, MeshCalculation::Level level,
                             const std::optional<MeshCalculation::Classes> &classes = std::nullopt)
{
    Approximator::Run run;
    MeshCalculation calculation{QDir()};
    calculation.setPointCloud(&cloud);
    calculation.setLevel(level);
    calculation.setClasses(classes);
    return calculation.run(run.root());
}

} // namespace

TEST(MeshTrim, ClosedSurfaceLosesOnlyItsLargestLowRegion)
{
    HolmvarenMesh::Ptr mesh = icosphere(1.0f, 4);
    const std::size_t n = mesh->size();
    const std::vector<std::size_t> order = byHeight(*mesh);
    std::set<std::size_t> bottom(order.begin(), order.begin() + 200), top(order.end() - 500, order.end());
    for (std::size_t v = 0; v < n; ++v)
        mesh->point(v).scale = (bottom.count(v) || top.count(v)) ? 0.1f : 1.0f;
    const float topZ = mesh->point(order[n - 500]).z;
    const HolmvarenMesh *before = mesh.get();
    std::size_t keptTriangles = 0;
    for (const HolmvarenMesh::Triangle &t : mesh->triangles())
        keptTriangles += !(top.count(t[0]) || top.count(t[1]) || top.count(t[2]));
    mesh->name = QStringLiteral("surface");
    mesh->setOrigin(Origin{10.0, 20.0, 30.0});

    MeshCalculation::trimSurface(mesh);
    EXPECT_NE(mesh.get(), before);
    EXPECT_EQ(mesh->size(), n - 500);
    EXPECT_EQ(mesh->triangles().size(), keptTriangles);
    EXPECT_EQ(mesh->name, QStringLiteral("surface"));
    EXPECT_EQ(mesh->origin(), (Origin{10.0, 20.0, 30.0}));
    std::size_t low = 0;
    for (const PointXYZRGBL *p = mesh->pointsBegin(); p != mesh->pointsEnd(); ++p) {
        low += p->scale < 1.0f;
        EXPECT_LT(p->z, topZ + 1e-3f);
    }
    EXPECT_EQ(low, 200u);
    expectValidTriangles(*mesh);
}

TEST(MeshTrim, OpenSurfaceLosesLowRegionsAtItsBoundaryOnly)
{
    // A 30 x 30 grid: a low strip along the edge x = 0 and a low 4 x 4 patch inside.
    HolmvarenMesh::Ptr mesh = heightField(30, 1.0f, [](float, float) { return 0.0f; });
    setValues(
        *mesh,
        [](const PointXYZRGBL &p) { return p.x < 2.5f || (p.x >= 12 && p.x <= 15 && p.y >= 12 && p.y <= 15); },
        0.2f);
    MeshCalculation::trimSurface(mesh);
    EXPECT_EQ(mesh->size(), 900u - 90u);
    std::size_t inner = 0;
    for (const PointXYZRGBL *p = mesh->pointsBegin(); p != mesh->pointsEnd(); ++p) {
        EXPECT_GT(p->x, 2.5f);
        inner += p->scale < 1.0f;
    }
    EXPECT_EQ(inner, 16u);
    // Cells with a corner in the strip go: 26 columns of cells remain.
    EXPECT_EQ(mesh->triangles().size(), 2u * 29u * 26u);
    expectValidTriangles(*mesh);
}

TEST(MeshTrim, MeshesWithoutLowVerticesComeBackUnchangedAsNewObjects)
{
    struct Case
    {
        const char *name;
        HolmvarenMesh::Ptr mesh;
    };
    // Equal values: the threshold 0.8 x mean stays below them. All zero:
    // every value equals the threshold, which is not low.
    HolmvarenMesh::Ptr equal = heightField(6, 1.0f, [](float x, float y) { return x * y; });
    setValues(*equal, [](const PointXYZRGBL &) { return false; }, 0.0f);
    HolmvarenMesh::Ptr zero = icosphere(2.0f, 1);
    setValues(*zero, [](const PointXYZRGBL &) { return true; }, 0.0f);
    const std::vector<Case> cases = {
        {"equal values, open", equal},
        {"values at the threshold, closed", zero},
        {"no vertices", std::make_shared<HolmvarenMesh>()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HolmvarenMesh::Ptr mesh = c.mesh;
        MeshCalculation::trimSurface(mesh);
        EXPECT_NE(mesh.get(), c.mesh.get());
        ASSERT_EQ(mesh->size(), c.mesh->size());
        for (std::size_t v = 0; v < mesh->size(); ++v)
            EXPECT_EQ(std::memcmp(&mesh->point(v), &c.mesh->point(v), sizeof(PointXYZRGBL)), 0) << v;
        EXPECT_EQ(mesh->triangles(), c.mesh->triangles());
    }
}

TEST(MeshCalculation, RefusesMissingInputBeforeAnyWork)
{
    Approximator::Run run;
    MeshCalculation calculation{QDir()};
    EXPECT_THROW(calculation.run(run.root()), std::invalid_argument);

    HolmvarenPointCloud::Ptr cloud = sphereCloud(100, 1.0, Eigen::Vector3d::Zero(), Origin());
    calculation.setPointCloud(cloud.get());
    for (int level : {-1, 4}) {
        calculation.setLevel(MeshCalculation::Level(level));
        EXPECT_EQ(calculation.depthForLevel(), 0);
        EXPECT_THROW(calculation.run(run.root()), std::invalid_argument) << level;
    }
    const std::vector<std::pair<MeshCalculation::Level, int>> depths = {
        {MeshCalculation::Extreme, 13}, {MeshCalculation::High, 12}, {MeshCalculation::Medium, 10},
        {MeshCalculation::Low, 6}};
    for (const auto &[level, depth] : depths) {
        calculation.setLevel(level);
        EXPECT_EQ(calculation.depthForLevel(), depth);
    }

    calculation.setLevel(MeshCalculation::Low);
    cloud->setHasNormals(false);
    QString status;
    QObject::connect(&run.root(), &Approximator::Base::statusChanged,
                     [&status](bool, const QString &text) { status = text; });
    try {
        calculation.run(run.root());
        FAIL() << "a cloud without normals was meshed";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Input point cloud has no normals which are required");
    }
    EXPECT_EQ(status, QStringLiteral("Calculating mesh"));

    // A stopped run ends at the first check point.
    cloud->setHasNormals(true);
    Approximator::Run stopped;
    stopped.control().stop();
    EXPECT_THROW(calculation.run(stopped.root()), std::runtime_error);
}

TEST(MeshCalculation, FailsClearlyWithoutUsablePoints)
{
    struct Case
    {
        const char *name;
        HolmvarenPointCloud::Ptr cloud;
        std::optional<MeshCalculation::Classes> classes;
        const char *message;
    };
    auto empty = std::make_shared<HolmvarenPointCloud>();
    empty->setHasNormals(true);
    const HolmvarenPointCloud::Ptr zeroNormals = sphereCloud(50, 1.0, Eigen::Vector3d::Zero(), Origin(), 0.0f);
    const HolmvarenPointCloud::Ptr nanNormals = sphereCloud(50, 1.0, Eigen::Vector3d::Zero(), Origin(), NAN);
    const HolmvarenPointCloud::Ptr onePosition = sphereCloud(5, 0.0, Eigen::Vector3d(1, 2, 3), Origin());
    const std::vector<Case> cases = {
        {"empty cloud", empty, std::nullopt, "No oriented points to reconstruct"},
        {"no class matches", sphereCloud(50, 1.0, Eigen::Vector3d::Zero(), Origin()),
         MeshCalculation::Classes{3}, "No oriented points to reconstruct"},
        {"zero normals", zeroNormals, std::nullopt, "No oriented points to reconstruct"},
        {"non-finite normals", nanNormals, std::nullopt, "No oriented points to reconstruct"},
        {"one position", onePosition, std::nullopt, "The points to reconstruct all lie at one position"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            calculate(*c.cloud, MeshCalculation::Low, c.classes);
            ADD_FAILURE() << "a mesh was made";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(MeshCalculation, SphereMeshLiesOnTheSphereWithTheCloudsAttributes)
{
    const Origin origin{500000.0, 5400000.0, 100.0};
    const double r = 10.0;
    const Eigen::Vector3d centre(3.0, -2.0, 1.0);
    const HolmvarenPointCloud::Ptr cloud = sphereCloud(8000, r, centre, origin);
    {
        const HolmvarenMesh::Ptr mesh = calculate(*cloud, MeshCalculation::Low, MeshCalculation::Classes{2});
        ASSERT_GT(mesh->size(), 100u);
        ASSERT_GT(mesh->triangles().size(), 100u);
        EXPECT_EQ(mesh->origin(), origin);
        EXPECT_TRUE(mesh->name.isEmpty());
        EXPECT_TRUE(mesh->hasNormals());
        expectValidTriangles(*mesh);
        // The octree cell: the cube is 1.1 times the cloud's extent.
        const double cell = 1.1 * 2.0 * r / std::pow(2.0, 6);
        std::vector<double> distances;
        for (const PointXYZRGBL *p = mesh->pointsBegin(); p != mesh->pointsEnd(); ++p) {
            const Eigen::Vector3d at(p->x, p->y, p->z);
            distances.push_back(std::abs((at - centre).norm() - r));
            EXPECT_EQ(p->alpha, 255);
            EXPECT_EQ(p->confidence, 1.0f);
            EXPECT_EQ(p->label, 0u);
            EXPECT_NEAR(p->red, 200, 1);
            EXPECT_NEAR(p->green, 100, 1);
            EXPECT_NEAR(p->blue, 7, 1);
            const Eigen::Vector3d normal(p->normalX, p->normalY, p->normalZ);
            EXPECT_GT(normal.dot((at - centre).normalized()), 0.9 * normal.norm());
        }
        std::sort(distances.begin(), distances.end());
        EXPECT_LT(distances[distances.size() / 2], 0.5 * cell);
        EXPECT_LT(distances[distances.size() * 95 / 100], 0.5 * cell);
    }
}

TEST(MeshCalculation, ConcurrentRunsBothFinish)
{
    const HolmvarenPointCloud::Ptr a = sphereCloud(3000, 1.0, Eigen::Vector3d::Zero(), Origin());
    const HolmvarenPointCloud::Ptr b = sphereCloud(3000, 2.0, Eigen::Vector3d(1, 1, 1), Origin());
    HolmvarenMesh::Ptr meshA, meshB;
    std::thread other([&] { meshA = calculate(*a, MeshCalculation::Low); });
    meshB = calculate(*b, MeshCalculation::Low);
    other.join();
    ASSERT_TRUE(meshA && meshB);
    EXPECT_GT(meshA->triangles().size(), 100u);
    EXPECT_GT(meshB->triangles().size(), 100u);
}

TEST(PoissonRecons, AgreesWithOpen3dsPythonCall)
{
    KORVENDA_PYTHON_OR_SKIP(python, "open3d", "numpy");
    const int depth = 6, threads = 2;
    // An ellipsoid, so that nothing depends on the symmetry of a sphere.
    HolmvarenPointCloud::Ptr cloud = sphereCloud(6000, 1.0, Eigen::Vector3d::Zero(), Origin());
    for (PointXYZRGBL *p = cloud->pointsBegin(); p != cloud->pointsEnd(); ++p) {
        p->x *= 6.0f, p->y *= 4.0f, p->z *= 2.0f;
        const Eigen::Vector3f n = Eigen::Vector3f(p->normalX / 6.0f, p->normalY / 4.0f, p->normalZ / 2.0f).normalized();
        p->normalX = n.x(), p->normalY = n.y(), p->normalZ = n.z();
    }
    korvenda::test::TempDir dir;
    {
        QFile file(dir.filePath(QStringLiteral("points.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream out(&file);
        out.setRealNumberPrecision(9);
        for (const PointXYZRGBL *p = cloud->pointsBegin(); p != cloud->pointsEnd(); ++p)
            out << p->x << ' ' << p->y << ' ' << p->z << ' ' << p->normalX << ' ' << p->normalY << ' ' << p->normalZ
                << ' ' << p->red << ' ' << p->green << ' ' << p->blue << '\n';
    }
    const QString script = QStringLiteral(
        "import sys, numpy as np, open3d as o3d\n"
        "a = np.loadtxt(sys.argv[1])\n"
        "pc = o3d.geometry.PointCloud()\n"
        "pc.points = o3d.utility.Vector3dVector(a[:, 0:3])\n"
        "pc.normals = o3d.utility.Vector3dVector(a[:, 3:6])\n"
        "pc.colors = o3d.utility.Vector3dVector(a[:, 6:9])\n"
        "m, d = o3d.geometry.TriangleMesh.create_from_point_cloud_poisson(pc, depth=%1, n_threads=%2)\n"
        "np.savetxt(sys.argv[2], np.asarray(m.vertices), fmt='%.9g')\n"
        "print(len(m.vertices), len(m.triangles))\n")
                               .arg(depth)
                               .arg(threads);
    korvenda::test::writeFile(dir.filePath(QStringLiteral("peer.py")), script.toUtf8());
    QByteArray output, errors;
    ASSERT_EQ(korvenda::test::runTool(python,
                                      {dir.filePath(QStringLiteral("peer.py")), dir.filePath(QStringLiteral("points.txt")),
                                       dir.filePath(QStringLiteral("peer.txt"))},
                                      &output, &errors),
              0)
        << errors.toStdString();
    const QStringList counts = QString::fromUtf8(output).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(counts.size(), 2) << output.toStdString();
    std::vector<Eigen::Vector3d> peer;
    const QStringList numbers = QString::fromUtf8(korvenda::test::readFile(dir.filePath(QStringLiteral("peer.txt"))))
                                    .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (int k = 0; k + 2 < numbers.size(); k += 3)
        peer.emplace_back(numbers[k].toDouble(), numbers[k + 1].toDouble(), numbers[k + 2].toDouble());

    poisson::PoissonRecons reconstruction;
    reconstruction.setDepth(depth);
    reconstruction.setBoundaryType(3);
    reconstruction.parameters().threads.value = threads;
    const poisson::CloudView view(*cloud, PointClassPredicate::fromSelection(PointClassSelection()));
    const std::unique_ptr<poisson::MeshInterface> ours(
        reconstruction.run(new poisson::CloudPointSource(view, true)));
    const double peerVertices = counts[0].toDouble(), peerTriangles = counts[1].toDouble();
    ASSERT_EQ(double(peer.size()), peerVertices);
    EXPECT_NEAR(double(ours->vertexCount()), peerVertices, 0.001 * peerVertices);
    EXPECT_NEAR(double(ours->polygonCount()), peerTriangles, 0.001 * peerTriangles);

    // Every 50th vertex of ours has a vertex of the peer's within 1e-4 of the extent.
    const double tolerance = 1e-4 * 12.0;
    std::size_t i = 0;
    while (ours->hasNextVertex()) {
        poisson::ReadPointInterface *v = ours->nextVertex();
        if (i++ % 50 != 0)
            continue;
        float x, y, z;
        v->position(x, y, z);
        double nearest = std::numeric_limits<double>::infinity();
        for (const Eigen::Vector3d &q : peer)
            nearest = std::min(nearest, (q - Eigen::Vector3d(x, y, z)).norm());
        EXPECT_LT(nearest, tolerance) << "vertex " << i - 1;
    }
}

namespace {

// Distance from p to the surface of the box (the solid's boundary).
double boxSurfaceDistance(const synthetic::Box &box, const Eigen::Vector3d &p)
{
    const Eigen::Vector3d outside = (box.min - p).cwiseMax(p - box.max).cwiseMax(0.0);
    if (outside.squaredNorm() > 0.0)
        return outside.norm();
    return std::min((p - box.min).minCoeff(), (box.max - p).minCoeff());
}

// Distance from p to the scene's surface: the ground outside the boxes'
// footprints (measured vertically, which never understates) or a box.
double sceneDistance(const synthetic::World &world, const Eigen::Vector3d &p)
{
    double d = std::numeric_limits<double>::infinity();
    bool onFootprint = false;
    for (const synthetic::Box &box : world.boxes) {
        d = std::min(d, boxSurfaceDistance(box, p));
        onFootprint = onFootprint || (p.x() > box.min.x() && p.x() < box.max.x() && p.y() > box.min.y() &&
                                      p.y() < box.max.y());
    }
    if (!onFootprint)
        d = std::min(d, std::abs(p.z() - world.groundHeight(p.x(), p.y())));
    return d;
}

} // namespace

TEST(MeshCalculation, TerrainWithBoxesLiesOnTheTruth)
{
    synthetic::World world;
    world.terrain = synthetic::Terrain(2.0, 40.0, 7);
    world.addBox("hall", Eigen::Vector2d(-6, 6), Eigen::Vector3d(8, 6, 4), synthetic::Colour(0.6, 0.3, 0.2),
                 synthetic::Colour(0.8, 0.8, 0.7));
    world.addBox("tower", Eigen::Vector2d(9, -7), Eigen::Vector3d(5, 5, 6), synthetic::Colour(0.3, 0.3, 0.3),
                 synthetic::Colour(0.7, 0.6, 0.5));
    const Eigen::Vector2d min(-25, -25), max(25, 25);
    const std::vector<synthetic::OrientedSample> samples = synthetic::sampleWorld(world, min, max, 0.25);
    // A ground patch painted one colour.
    const auto onPatch = [](double x, double y, double margin) {
        return x > -20 + margin && x < -12 - margin && y > -20 + margin && y < -12 - margin;
    };
    const std::array<std::uint8_t, 3> paint = {40, 180, 90};

    const Origin origin{500000.0, 5400000.0, 100.0};
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->setOrigin(origin);
    for (const synthetic::OrientedSample &s : samples) {
        PointXYZRGBL p;
        p.x = float(s.position.x()), p.y = float(s.position.y()), p.z = float(s.position.z());
        p.normalX = float(s.normal.x()), p.normalY = float(s.normal.y()), p.normalZ = float(s.normal.z());
        const std::array<std::uint8_t, 3> colour = onPatch(p.x, p.y, 0.0) ? paint : s.colour;
        p.red = colour[0], p.green = colour[1], p.blue = colour[2];
        cloud->addPoint(p, false);
    }
    cloud->resetHistory();
    cloud->setHasNormals(true);

    Eigen::Vector3d low, high;
    cloud->boundingBox(low, high);
    const double extent = (high - low).maxCoeff();
    for (const auto &[level, depth] : {std::pair{MeshCalculation::Low, 6}, std::pair{MeshCalculation::Medium, 10}}) {
        SCOPED_TRACE(depth);
        const HolmvarenMesh::Ptr mesh = calculate(*cloud, level);
        EXPECT_EQ(mesh->origin(), origin);
        expectValidTriangles(*mesh);
        const double cell = 1.1 * extent / std::pow(2.0, depth);
        std::vector<double> distances;
        std::size_t onPaint = 0;
        for (const PointXYZRGBL *p = mesh->pointsBegin(); p != mesh->pointsEnd(); ++p) {
            // Away from the sampled rectangle's edges.
            if (p->x < min.x() + 3 || p->x > max.x() - 3 || p->y < min.y() + 3 || p->y > max.y() - 3)
                continue;
            distances.push_back(sceneDistance(world, Eigen::Vector3d(p->x, p->y, p->z)));
            if (onPatch(p->x, p->y, 2.0)) {
                ++onPaint;
                EXPECT_NEAR(p->red, paint[0], 1);
                EXPECT_NEAR(p->green, paint[1], 1);
                EXPECT_NEAR(p->blue, paint[2], 1);
            }
        }
        ASSERT_GT(distances.size(), 100u);
        EXPECT_GT(onPaint, 0u);
        std::sort(distances.begin(), distances.end());
        EXPECT_LT(distances[distances.size() / 2], 0.5 * cell);
        EXPECT_LT(distances[distances.size() * 95 / 100], 0.5 * cell);
        std::cout << "depth " << depth << ": cell " << cell << ", median " << distances[distances.size() / 2]
                  << ", 95 % " << distances[distances.size() * 95 / 100] << ", vertices " << mesh->size() << '\n';
    }
}
