#include "mesh/MeshSimplification.h"

#include "core/Approximator.h"
#include "tests/mesh/SurfaceTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <limits>
#include <set>

using korvenda::test::meshOf;
using korvenda::test::vertexPosition;

namespace {

HolmvarenMesh::Ptr simplified(const HolmvarenMesh *mesh, std::uint64_t maxTriangles)
{
    Approximator::Run run;
    return MeshSimplification(maxTriangles, mesh).run(run.root());
}

// Two triangles in the plane z = 0 sharing edge 1-2, and vertex 4 used by none.
HolmvarenMesh::Ptr coloured()
{
    auto mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {1.5f, 0.5f, 0}, {7, 7, 7}}, {{0, 1, 2}, {1, 3, 2}});
    for (std::uint32_t i = 0; i < mesh->size(); ++i) {
        PointXYZRGBL &p = mesh->point(i);
        p.red = std::uint8_t(10 * i);
        p.green = std::uint8_t(20 + i);
        p.blue = 200;
        p.alpha = 3;
        p.label = 0x80002000u;
        p.normalX = 1;
        p.confidence = 5;
        p.scale = float(i) + 0.25f;
    }
    mesh->name = QStringLiteral("roof");
    mesh->setOrigin({1000.5, 2000.25, 30});
    mesh->uvPositions() = {{0, 0}, {1, 0}, {0, 1}};
    mesh->triangleUvIds() = {{0, 1, 2}, {0, 1, 2}};
    return mesh;
}

} // namespace

TEST(MeshSimplification, AtOrBelowTheMaximumKeepsTrianglesAndDropsUnusedPoints)
{
    const HolmvarenMesh::Ptr source = coloured();
    for (const std::uint64_t maximum : {std::uint64_t(2), std::uint64_t(2000000), std::numeric_limits<std::uint64_t>::max()}) {
        const HolmvarenMesh::Ptr result = simplified(source.get(), maximum);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->name, QStringLiteral("roof"));
        EXPECT_EQ(result->origin(), source->origin());
        EXPECT_FALSE(result->hasNormals());
        EXPECT_EQ(result->triangles(), source->triangles());
        EXPECT_TRUE(result->uvPositions().empty());
        EXPECT_TRUE(result->triangleUvIds().empty());
        ASSERT_EQ(result->size(), 4u) << "vertex 4 is used by no triangle";
        for (std::uint32_t i = 0; i < 4; ++i) {
            const PointXYZRGBL &p = result->point(i), &s = source->point(i);
            EXPECT_EQ(vertexPosition(*result, i), vertexPosition(*source, i));
            EXPECT_EQ(p.w, 1.0f);
            EXPECT_EQ(std::tie(p.red, p.green, p.blue), std::tie(s.red, s.green, s.blue));
            EXPECT_EQ(p.alpha, 255);
            EXPECT_EQ(p.label, 0u);
            EXPECT_EQ(p.normalX, 0.0f);
            EXPECT_EQ(p.confidence, 0.0f);
            EXPECT_EQ(p.scale, s.scale);
        }
        EXPECT_EQ(source->triangles().size(), 2u) << "the source is only read";
        EXPECT_EQ(source->size(), 5u);
    }
}

TEST(MeshSimplification, BlendedColoursAreTruncatedAndNormalsAreRealWhenAsked)
{
    // All four points lie in one plane, so the border edge 0-1 collapses onto
    // its midpoint and the colours blend half and half: (0 + 255) / 2 = 127.5 -> 127.
    auto source = meshOf({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {1.5f, 0.5f, 0}}, {{0, 1, 2}, {1, 3, 2}});
    source->point(0).red = 0;
    source->point(1).red = 255;
    source->setHasNormals(true);
    const HolmvarenMesh::Ptr result = simplified(source.get(), 1);
    ASSERT_EQ(result->triangles().size(), 1u);
    ASSERT_EQ(result->size(), 3u);
    EXPECT_EQ(vertexPosition(*result, 0), Eigen::Vector3f(0.5f, 0, 0));
    EXPECT_EQ(result->point(0).red, 127);
    EXPECT_TRUE(result->hasNormals());
    for (std::uint32_t i = 0; i < 3; ++i) {
        const PointXYZRGBL &p = result->point(i);
        EXPECT_FLOAT_EQ(p.normalZ, 1.0f) << i;
        EXPECT_FLOAT_EQ(p.normalX, 0.0f) << i;
    }
}

TEST(MeshSimplification, EmptyMeshBadInputAndStop)
{
    auto empty = std::make_shared<HolmvarenMesh>();
    empty->name = QStringLiteral("nothing");
    empty->setOrigin({1, 2, 3});
    empty->setHasNormals(true);
    const HolmvarenMesh::Ptr result = simplified(empty.get(), 0);
    EXPECT_EQ(result->size(), 0u);
    EXPECT_TRUE(result->triangles().empty());
    EXPECT_EQ(result->name, QStringLiteral("nothing"));
    EXPECT_EQ(result->origin(), empty->origin());
    EXPECT_TRUE(result->hasNormals());

    EXPECT_THROW(simplified(nullptr, 10), std::invalid_argument);
    auto broken = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}});
    EXPECT_THROW(simplified(broken.get(), 10), std::invalid_argument);

    const HolmvarenMesh::Ptr sphere = korvenda::test::icosphere(1.0f, 2);
    {
        // One status text, and progress that reads complete at the end.
        Approximator::Run run;
        QStringList texts;
        double last = 0.0;
        QObject::connect(&run.root(), &Approximator::Base::statusChanged,
                         [&](bool isError, const QString &text) { texts << text + (isError ? "!" : ""); });
        QObject::connect(&run.root(), &Approximator::Base::progressChanged,
                         [&](double fraction, auto, auto) { last = fraction; });
        MeshSimplification(100, sphere.get()).run(run.root());
        EXPECT_EQ(texts, QStringList{QStringLiteral("Simplifying mesh")});
        EXPECT_EQ(last, 1.0);
    }
    const std::string stopped = QCoreApplication::translate("ApproximatorHalter", "stopped").toStdString();
    {
        Approximator::Run run;
        run.control().stop();
        try {
            MeshSimplification(100, sphere.get()).run(run.root());
            FAIL() << "a halted run returns no mesh";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(e.what(), stopped);
        }
    }
    {
        // Halted once progress reads complete, while the points are written.
        Approximator::Run run;
        QObject::connect(&run.root(), &Approximator::Base::progressChanged, [&](double fraction, auto, auto) {
            if (fraction >= 1.0)
                run.control().stop();
        });
        EXPECT_THROW(MeshSimplification(100, sphere.get()).run(run.root()), std::runtime_error);
    }
    EXPECT_EQ(sphere->triangles().size(), 320u);
}

TEST(MeshSimplification, SphereAndTerrainStayCloseAndEndAtTheTarget)
{
    struct Case
    {
        const char *name;
        HolmvarenMesh::Ptr mesh;
        std::function<float(const Eigen::Vector3f &)> distance;
        float tolerance;
        // Which source vertices must lie near the result.
        std::function<bool(const Eigen::Vector3f &)> covered;
    };
    const float radius = 10.0f;
    const auto height = [](float x, float y) {
        return 3.0f * std::sin(x / 9.0f) * std::cos(y / 13.0f) + 0.02f * x + 1.5f * std::sin((x + 2 * y) / 25.0f);
    };
    // Border vertices collapse among their ends and midpoint with nothing
    // holding them laterally, so an open mesh loses some of its corners; the
    // source must be covered away from the border.
    const auto inner = [](const Eigen::Vector3f &p) {
        return std::min(std::min(p.x(), 100 - p.x()), std::min(p.y(), 100 - p.y())) >= 10;
    };
    const std::vector<Case> cases = {
        {"sphere", korvenda::test::icosphere(radius, 5),
         [&](const Eigen::Vector3f &p) { return std::fabs(p.norm() - radius); }, 0.01f * radius,
         [](const Eigen::Vector3f &) { return true; }},
        {"terrain", korvenda::test::heightField(101, 1.0f, height),
         [&](const Eigen::Vector3f &p) { return std::fabs(p.z() - height(p.x(), p.y())); }, 0.005f * 100.0f, inner},
    };
    for (const Case &c : cases) {
        const std::size_t target = c.mesh->triangles().size() / 10;
        const HolmvarenMesh::Ptr result = simplified(c.mesh.get(), target);
        EXPECT_LE(result->triangles().size(), target) << c.name;
        EXPECT_GE(result->triangles().size() + 10, target) << c.name;
        EXPECT_LE(korvenda::test::largestSampledDistance(*result, c.distance), c.tolerance) << c.name;
        EXPECT_LE(korvenda::test::largestVertexDistance(*c.mesh, *result, c.covered), c.tolerance) << c.name;
    }
}

TEST(SimplifyMeshIO, KeepsTheBoundaryAndDropsReliability)
{
    const int n = 21;
    const HolmvarenMesh::Ptr grid = korvenda::test::heightField(
        n, 1.0f, [](float x, float y) { return std::sin(x / 3.0f) + 0.5f * std::cos(y / 4.0f); });
    MeshIO::Mesh part = korvenda::test::toPart(*grid);
    part.reliability = std::vector<float>(part.vertices.size(), 1.0f);
    const MeshIO::Mesh result = simplifyMeshIO(part, part.faces.size() / 10, nullptr);
    EXPECT_LT(result.faces.size(), part.faces.size() / 2);
    EXPECT_FALSE(result.reliability.has_value());

    // Every boundary vertex is still there, and every boundary edge is an edge of a face.
    std::map<std::array<float, 3>, int> indexOf;
    for (std::size_t i = 0; i < result.vertices.size(); ++i)
        indexOf[result.vertices[i]] = int(i);
    std::set<std::pair<int, int>> edges;
    for (const auto &f : result.faces)
        for (int k = 0; k < 3; ++k)
            edges.insert(std::minmax(f[std::size_t(k)], f[std::size_t((k + 1) % 3)]));
    std::vector<int> ring;
    for (int i = 0; i < n - 1; ++i)
        ring.push_back(i);
    for (int j = 0; j < n - 1; ++j)
        ring.push_back(j * n + n - 1);
    for (int i = n - 1; i > 0; --i)
        ring.push_back((n - 1) * n + i);
    for (int j = n - 1; j > 0; --j)
        ring.push_back(j * n);
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const auto a = indexOf.find(part.vertices[std::size_t(ring[k])]);
        const auto b = indexOf.find(part.vertices[std::size_t(ring[(k + 1) % ring.size()])]);
        ASSERT_TRUE(a != indexOf.end() && b != indexOf.end()) << "boundary vertex " << ring[k];
        EXPECT_TRUE(edges.count(std::minmax(a->second, b->second))) << "boundary edge at " << ring[k];
    }

    // An empty list of collapsible vertices: nothing collapses; unused vertices and reliability go.
    MeshIO::Mesh small;
    small.vertices = {{9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.2f}};
    small.faces = {{1, 2, 3}, {2, 4, 3}};
    small.reliability = std::vector<float>{1, 2, 3, 4, 5};
    const std::vector<int> none;
    const MeshIO::Mesh same = simplifyMeshIO(small, 0, &none);
    const std::vector<std::array<float, 3>> used(small.vertices.begin() + 1, small.vertices.end());
    EXPECT_EQ(same.vertices, used);
    EXPECT_EQ(same.faces, (std::vector<std::array<std::int32_t, 3>>{{0, 1, 2}, {1, 3, 2}}));
    EXPECT_FALSE(same.reliability.has_value());

    for (const auto &face : {std::array<std::int32_t, 3>{0, 1, 5}, std::array<std::int32_t, 3>{-1, 1, 2}}) {
        MeshIO::Mesh bad = small;
        bad.faces.push_back(face);
        EXPECT_THROW(simplifyMeshIO(bad, 0, nullptr), std::invalid_argument);
    }
    const std::vector<int> outside = {7};
    EXPECT_THROW(simplifyMeshIO(small, 0, &outside), std::invalid_argument);
}
