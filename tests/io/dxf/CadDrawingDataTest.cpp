// The CAD geometry operations on a real drawing from the shared data.
#include "io/dxf/DXFLoadSaveFormat.h"
#include "mesh/CadToMeshProjection.h"
#include "model/HolmvarenMesh.h"
#include "model/cad/CadCircleGeometry.h"
#include "model/cad/CadPolylineBreak.h"
#include "model/cad/CadTriangulation.h"
#include "model/cad/HolmvarenGeometryData.h"
#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Data = HolmvarenGeometryData;

std::shared_ptr<Data> loadDrawing(const QString &path)
{
    auto data = std::make_shared<Data>();
    LoadSaveOptions options;
    options.fileName = path;
    const LoadSaveResult result = DXFLoadSaveFormat<Data>().load(options, data);
    return isLoadSaveError(result) ? nullptr : data;
}

// A plane tilted in x and y, in the drawing's local frame.
float plane(float x, float y)
{
    return 3.0f + 0.02f * x - 0.01f * y;
}

// Two triangles over the drawing's plan box (grown by a margin), on the plane, in world coordinates.
HolmvarenMesh::Ptr planeUnder(const Data &drawing)
{
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
    const auto widen = [&](const QVector3D &p, float r) {
        minX = std::min(minX, p.x() - r);
        maxX = std::max(maxX, p.x() + r);
        minY = std::min(minY, p.y() - r);
        maxY = std::max(maxY, p.y() + r);
    };
    for (const Data::Line &line : drawing.lines)
        for (const Data::Vertex &v : line.vertices)
            widen(v.position, 0.0f);
    for (const Data::Arc &arc : drawing.arcs)
        widen(arc.center, arc.radius);
    const float margin = 1.0f + 0.1f * std::max(maxX - minX, maxY - minY);
    minX -= margin, minY -= margin, maxX += margin, maxY += margin;

    auto mesh = std::make_shared<HolmvarenMesh>();
    for (const auto &[x, y] : {std::make_pair(minX, minY), {maxX, minY}, {maxX, maxY}, {minX, maxY}}) {
        PointXYZRGBL p;
        p.x = x;
        p.y = y;
        p.z = plane(x, y);
        mesh->addPoint(p, false);
    }
    mesh->triangles() = {{0, 1, 2}, {0, 2, 3}};
    mesh->resetHistory();
    // The same local coordinates, now relative to the drawing's origin.
    mesh->translateOrigin(drawing.origin.x(), drawing.origin.y(), drawing.origin.z());
    return mesh;
}

TEST(CadDrawingData, RealDrawingDrapesOntoAPlane)
{
    KORVENDA_SHARED_DATA_OR_SKIP(path, "cad/dxf/integration_tests/data/AC1003_LINE_Example.dxf");
    const std::shared_ptr<Data> drawing = loadDrawing(path);
    ASSERT_TRUE(drawing);
    ASSERT_FALSE(drawing->lines.isEmpty());
    const int arcCount = drawing->arcs.size();
    const HolmvarenMesh::Ptr mesh = planeUnder(*drawing);

    CadToMeshProjection projection(*drawing, mesh.get());
    projection.projectionMethod = CadToMeshProjection::Highest;
    projection.project(nullptr);
    for (const Data::Line &line : drawing->lines)
        for (const Data::Vertex &v : line.vertices)
            EXPECT_NEAR(v.position.z(), plane(v.position.x(), v.position.y()), 1e-3f);
    // Horizontal arcs stay arcs, now in the tilted plane.
    ASSERT_EQ(drawing->arcs.size(), arcCount);
    for (const Data::Arc &arc : drawing->arcs) {
        const QVector3D start = CadUtils::circlePointAtAngle(arc, arc.start_point_angle);
        EXPECT_NEAR(start.z(), plane(start.x(), start.y()), 1e-2f);
    }
}

TEST(CadDrawingData, RealDrawingGivesATinOverItsVertices)
{
    KORVENDA_SHARED_DATA_OR_SKIP(path, "cad/dxf/integration_tests/data/AC1003_LINE_Example.dxf");
    const std::shared_ptr<Data> drawing = loadDrawing(path);
    ASSERT_TRUE(drawing);
    CadTriangulationParameters parameters;
    parameters.setDrawing(drawing.get());
    std::set<int> layers;
    for (auto it = drawing->layers.constBegin(); it != drawing->layers.constEnd(); ++it)
        layers.insert(it.key());
    parameters.setLayers(layers);
    const HolmvarenMesh::Ptr mesh = triangulateMeshFromCad(parameters, nullptr);
    ASSERT_TRUE(mesh);
    EXPECT_FALSE(mesh->triangles().empty());
    const std::vector<PointXYZRGBL> &vertices = *mesh->points();
    for (const Data::Line &line : drawing->lines) {
        for (const Data::Vertex &v : line.vertices) {
            const bool present = std::any_of(vertices.begin(), vertices.end(), [&](const PointXYZRGBL &p) {
                return std::abs(p.x - v.position.x()) <= 1e-5f * (1.0f + std::abs(p.x)) &&
                       std::abs(p.y - v.position.y()) <= 1e-5f * (1.0f + std::abs(p.y));
            });
            EXPECT_TRUE(present);
        }
    }
}

TEST(CadDrawingData, RealLinesBreakIntoPiecesOfTheRightLength)
{
    KORVENDA_SHARED_DATA_OR_SKIP(path, "cad/dxf/integration_tests/data/AC1003_LINE_Example.dxf");
    const std::shared_ptr<Data> drawing = loadDrawing(path);
    ASSERT_TRUE(drawing);
    for (const Data::Line &line : drawing->lines) {
        const QVector3D a = line.vertices[0].position;
        const QVector3D b = line.vertices[1].position;
        const float length = (b - a).length();
        if (line.closed || length < 0.01f)
            continue;
        const auto result = CadUtils::breakPolylineAt(line, a + (b - a) * 0.25f, a + (b - a) * 0.75f);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->first.vertices.size(), 2);
        EXPECT_NEAR((result->first.vertices[1].position - result->first.vertices[0].position).length(),
                    0.5f * length, 1e-4f * (1.0f + length));
        EXPECT_EQ(result->second.size(), 2u);
    }
}

} // namespace
