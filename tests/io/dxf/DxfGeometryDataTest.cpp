#include "io/dxf/DXFLoadSaveFormat.h"

#include "model/cad/HolmvarenGeometryData.h"
#include "tests/common/TestHelpers.h"

#include <QSignalSpy>

#include <cmath>

using namespace korvenda::test;

namespace {

using Data = HolmvarenGeometryData;

struct Loaded
{
    std::shared_ptr<Data> data = std::make_shared<Data>();
    LoadSaveResult result;
};

void load(Loaded &loaded, const QString &path)
{
    LoadSaveOptions options;
    options.fileName = path;
    loaded.result = DXFLoadSaveFormat<Data>().load(options, loaded.data);
}

QString entitiesText(const QStringList &layers, const QStringList &body)
{
    QStringList lines{"0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER"};
    lines << layers << QStringList{"0", "ENDTAB", "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES"} << body
          << QStringList{"0", "ENDSEC", "0", "EOF"};
    return lines.join('\n') + '\n';
}

Eigen::Vector3d world(const Data &data, const QVector3D &local)
{
    return data.origin + Eigen::Vector3d(local.x(), local.y(), local.z());
}

} // namespace

TEST(DxfGeometryLoad, ElementsLayersAndClosing)
{
    TempDir dir;
    const QString path = dir.filePath("plan.dxf");
    writeFile(path, entitiesText({"0", "LAYER", "2", " walls ", "62", "-3", "370", "211",
                                  "0", "LAYER", "2", "existing", "62", "1"},
                                 {"0", "LINE", "8", "walls", "10", "100", "20", "200", "30", "5", "11", "110", "21",
                                  "200", "31", "5", "62", "5",
                                  // 5 vertices, last repeats first: closed square of 4
                                  "0", "POLYLINE", "8", "existing", "0", "VERTEX", "10", "0", "20", "0", "0", "VERTEX",
                                  "10", "1", "20", "0", "0", "VERTEX", "10", "1", "20", "1", "0", "VERTEX", "10", "0",
                                  "20", "1", "0", "VERTEX", "10", "0", "20", "0", "0", "SEQEND",
                                  // 3 vertices repeating the first, open: stays open with 3
                                  "0", "POLYLINE", "30", "12.5", "0", "VERTEX", "10", "0", "20", "0", "30", "3", "0",
                                  "VERTEX", "10", "1", "20", "0", "0", "VERTEX", "10", "0", "20", "0", "0", "SEQEND",
                                  "0", "LWPOLYLINE", "8", "nowhere", "10", "1", "20", "2", "10", "3", "20", "4", "10",
                                  "5", "20", "6",
                                  "0", "CIRCLE", "10", "1", "20", "2", "30", "3", "40", "4", "210", "0", "220", "0",
                                  "230", "-1",
                                  "0", "ARC", "40", "1", "50", "350", "51", "10",
                                  "0", "ARC", "40", "1",
                                  "0", "TEXT", "1", "H\\U+00f6he", "10", "1", "20", "1",
                                  "0", "POINT", "1", "P1", "10", "7", "20", "8", "30", "9"}).toUtf8());
    Loaded loaded;
    loaded.data->addLayer(Data::Layer("existing"), false);
    const int existingId = loaded.data->findLayerByName("existing", -1);
    QSignalSpy changed(loaded.data.get(), &Data::geomDataModelChanged);
    load(loaded, path);
    ASSERT_FALSE(isLoadSaveError(loaded.result)) << loaded.result.messages.join(" ").toStdString();
    const Data &d = *loaded.data;
    EXPECT_EQ(changed.count(), 1);

    const int wallsId = d.findLayerByName("walls", -1);
    ASSERT_GT(wallsId, 0);
    EXPECT_FALSE(d.layers[wallsId].visible);
    EXPECT_EQ(*d.layers[wallsId].color, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(*d.layers[wallsId].line_weight, 10.0f);
    EXPECT_FALSE(d.layers[existingId].color.has_value()) << "an existing layer stays as it was";
    EXPECT_EQ(d.layers.size(), 2 + (d.layers.contains(0) ? 1 : 0));

    ASSERT_EQ(d.lines.size(), 4);
    const Data::Line &line = d.lines[0];
    EXPECT_EQ(line.layer_id, wallsId);
    EXPECT_EQ(*line.color, 0xFF0000FFu);
    EXPECT_TRUE((world(d, line.vertices[1].position) - Eigen::Vector3d(110, 200, 5)).norm() < 1e-4);
    EXPECT_EQ(d.lines[1].layer_id, existingId);
    EXPECT_TRUE(d.lines[1].closed);
    EXPECT_EQ(d.lines[1].vertices.size(), 4);
    EXPECT_FALSE(d.lines[2].closed);
    EXPECT_EQ(d.lines[2].vertices.size(), 3);
    for (const auto &v : d.lines[2].vertices)
        EXPECT_NEAR(world(d, v.position).z(), 12.5, 1e-5);
    // Lightweight vertices in file order; unknown layer goes to layer 0.
    EXPECT_EQ(d.lines[3].layer_id, 0);
    EXPECT_NEAR(world(d, d.lines[3].vertices[0].position).x(), 1, 1e-5);
    EXPECT_NEAR(world(d, d.lines[3].vertices[2].position).y(), 6, 1e-5);

    ASSERT_EQ(d.circles.size(), 1);
    EXPECT_TRUE((world(d, d.circles[0].center) - Eigen::Vector3d(-1, 2, -3)).norm() < 1e-5);
    EXPECT_EQ(d.circles[0].extrusion_direction, QVector3D(0, 0, -1));
    EXPECT_FLOAT_EQ(d.circles[0].radius, 4);

    ASSERT_EQ(d.arcs.size(), 2);
    EXPECT_NEAR(d.arcs[0].start_point_angle, 350, 1e-3);
    EXPECT_NEAR(d.arcs[0].end_point_angle, 370, 1e-3);
    EXPECT_NEAR(d.arcs[0].mid_point_angle, 360, 1e-3);
    EXPECT_NEAR(d.arcs[1].start_point_angle, 0, 1e-3);
    EXPECT_NEAR(d.arcs[1].end_point_angle, 360, 1e-3) << "an arc without its end angle is a full turn";

    ASSERT_EQ(d.texts.size(), 1);
    EXPECT_EQ(d.texts[0].text, QString::fromUtf8("Höhe"));
    EXPECT_TRUE(std::isnan(d.texts[0].alignment_point.x()));
    EXPECT_FLOAT_EQ(d.texts[0].height, 1);

    ASSERT_EQ(d.points.size(), 1);
    EXPECT_EQ(d.points[0].name, "P1");
    EXPECT_TRUE((world(d, d.points[0].location) - Eigen::Vector3d(7, 8, 9)).norm() < 1e-5);
}

TEST(DxfGeometryLoad, BadFilesLeaveTheDataAlone)
{
    TempDir dir;
    const QString broken = dir.filePath("broken.dxf");
    writeFile(broken, "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n0\nENDSEC\n");
    for (const QString &path : {broken, dir.filePath("missing.dxf")}) {
        Loaded loaded;
        load(loaded, path);
        ASSERT_TRUE(isLoadSaveError(loaded.result));
        ASSERT_EQ(loaded.result.messages.size(), 1);
        EXPECT_TRUE(loaded.result.messages[0].contains("DXF"));
        EXPECT_TRUE(loaded.data->isEmpty());
        EXPECT_TRUE(loaded.data->lines.isEmpty());
    }
}

TEST(DxfGeometryLoad, RealDrawingLoads)
{
    KORVENDA_SHARED_DATA_OR_SKIP(path, "cad/dxf/integration_tests/data/AC1003_LINE_Example.dxf");
    Loaded loaded;
    load(loaded, path);
    ASSERT_FALSE(isLoadSaveError(loaded.result));
    EXPECT_EQ(loaded.data->lines.size(), 13);
    EXPECT_EQ(loaded.data->arcs.size(), 9);
}
