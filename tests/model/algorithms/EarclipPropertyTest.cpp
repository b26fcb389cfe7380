#include "model/algorithms/earclip/EarClipper.h"
#include "model/algorithms/earclip/Triangulation.h"
#include "tests/common/TestHelpers.h"
#include "tests/model/algorithms/RandomPolygons.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace algorithms::earclip;

namespace {

struct Shape
{
    std::size_t vertices;
    std::size_t holes;
    bool walk;
    unsigned seed;
};

std::vector<Shape> shapes()
{
    std::vector<Shape> result;
    unsigned seed = 1;
    for (std::size_t vertices : {4, 7, 30, 150, 600, 2000}) {
        for (std::size_t holes : {0, 3, 10}) {
            for (bool walk : {false, true})
                result.push_back({vertices, holes, walk, seed++});
        }
    }
    return result;
}

double signedArea(const std::vector<SectionPoint> &ring)
{
    double sum = 0;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        sum += double(ring[j][0]) * ring[i][1] - double(ring[i][0]) * ring[j][1];
    return sum / 2;
}

double enclosedArea(const SectionList &sections)
{
    double area = std::abs(signedArea(sections[0]));
    for (std::size_t k = 1; k < sections.size(); ++k)
        area -= std::abs(signedArea(sections[k]));
    return area;
}

bool insideRing(const std::vector<SectionPoint> &ring, double x, double y)
{
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const double xi = ring[i][0], yi = ring[i][1], xj = ring[j][0], yj = ring[j][1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

} // namespace

TEST(EarclipProperty, RandomPolygonsAreCoveredExactly)
{
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(testing::Message() << shape.vertices << " vertices, " << shape.holes << " holes, walk "
                                        << shape.walk << ", seed " << shape.seed);
        const SectionList sections = korvenda::test::randomPolygon(shape.vertices, shape.holes, shape.walk, shape.seed);
        const TriangulationResult result = triangulate(sections);
        ASSERT_EQ(result.status, TriangulationStatus::Ok);

        std::vector<SectionPoint> points;
        for (const auto &s : sections)
            points.insert(points.end(), s.begin(), s.end());
        double area = 0;
        for (const auto &t : result.triangles) {
            const auto &a = points[t[0]], &b = points[t[1]], &c = points[t[2]];
            const double twice = (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
            ASSERT_GT(twice, 0) << "triangles turn counter-clockwise";
            area += twice / 2;
            const double cx = (double(a[0]) + b[0] + c[0]) / 3, cy = (double(a[1]) + b[1] + c[1]) / 3;
            bool inside = insideRing(sections[0], cx, cy);
            for (std::size_t k = 1; k < sections.size(); ++k)
                inside = inside && !insideRing(sections[k], cx, cy);
            ASSERT_TRUE(inside) << "a triangle lies outside the polygon";
        }
        // Positive triangles inside the polygon whose areas add up to it cannot overlap.
        EXPECT_NEAR(area, enclosedArea(sections), 1e-9 * enclosedArea(sections));
    }
}

TEST(EarclipProperty, SpatialIndexGivesThePlainScansTriangles)
{
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(testing::Message() << shape.vertices << " vertices, seed " << shape.seed);
        const SectionList sections = korvenda::test::randomPolygon(shape.vertices, shape.holes, shape.walk, shape.seed);
        EarClipper plain;
        plain.setIndexThreshold(std::numeric_limits<std::size_t>::max());
        EarClipper indexed;
        indexed.setIndexThreshold(0);
        EXPECT_EQ(plain.run(sections), indexed.run(sections));
    }
    // Twins and spikes from shared vertices and repeated points take the same road.
    const SectionList shared{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 0}, {3, 5}, {5, 3}}, {{5, 5}}};
    EarClipper plain, indexed;
    plain.setIndexThreshold(std::numeric_limits<std::size_t>::max());
    indexed.setIndexThreshold(0);
    EXPECT_EQ(plain.run(shared), indexed.run(shared));
}

TEST(EarclipProperty, AgreesWithShapelyAndEarcut)
{
    KORVENDA_PYTHON_OR_SKIP(python, "shapely", "mapbox_earcut", "numpy");
    QJsonArray polygons;
    std::vector<std::size_t> ours;
    for (const Shape &shape : shapes()) {
        const SectionList sections = korvenda::test::randomPolygon(shape.vertices, shape.holes, shape.walk, shape.seed);
        QJsonArray rings;
        for (const auto &s : sections) {
            QJsonArray ring;
            for (const auto &p : s)
                ring.append(QJsonArray{double(p[0]), double(p[1])});
            rings.append(ring);
        }
        polygons.append(rings);
        ours.push_back(triangulate(sections).triangles.size());
    }
    korvenda::test::TempDir dir;
    korvenda::test::writeFile(dir.filePath("rings.json"), QJsonDocument(polygons).toJson(QJsonDocument::Compact));
    const QString script = QStringLiteral(R"(
import json, sys
import numpy as np
import mapbox_earcut
from shapely.geometry import Polygon
out = []
for rings in json.load(open(sys.argv[1])):
    verts = np.array([p for r in rings for p in r], dtype=np.float64).reshape(-1, 2)
    ends = np.cumsum([len(r) for r in rings]).astype(np.uint32)
    tris = mapbox_earcut.triangulate_float64(verts, ends)
    out.append([Polygon(rings[0], rings[1:]).area, len(tris) // 3])
print(json.dumps(out))
)");
    QByteArray output, errors;
    ASSERT_EQ(korvenda::test::runTool(python, {"-c", script, dir.filePath("rings.json")}, &output, &errors), 0)
        << errors.toStdString();
    const QJsonArray peers = QJsonDocument::fromJson(output).array();
    ASSERT_EQ(std::size_t(peers.size()), ours.size());
    for (int i = 0; i < peers.size(); ++i) {
        const SectionList sections = korvenda::test::randomPolygon(shapes()[std::size_t(i)].vertices, shapes()[std::size_t(i)].holes,
                                                                   shapes()[std::size_t(i)].walk, shapes()[std::size_t(i)].seed);
        const double shapelyArea = peers[i].toArray()[0].toDouble();
        EXPECT_NEAR(enclosedArea(sections), shapelyArea, 1e-9 * shapelyArea) << "polygon " << i;
        EXPECT_EQ(ours[std::size_t(i)], std::size_t(peers[i].toArray()[1].toInt())) << "polygon " << i;
    }
}
