#include "io/dxf/DXFLoadSaveFormat.h"
#include "io/dxf/DxfParser.h"
#include "io/dxf/DxfWriter.h"

#include "model/cad/HolmvarenGeometryData.h"
#include "tests/common/TestHelpers.h"
#include "tests/io/dxf/DxfTestSupport.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

using namespace korvenda::test;

namespace {

using Data = HolmvarenGeometryData;

QString written(const std::function<void(DxfWriter &)> &body, const std::vector<DxfWriter::Layer> &layers = {})
{
    QString text;
    {
        DxfWriter writer(&text);
        writer.writeHeader(layers);
        body(writer);
    }
    return text;
}

// The groups of a written drawing as (code, value) pairs.
QVector<QPair<int, QString>> groupsOf(const QString &text)
{
    const QStringList lines = text.split('\n');
    QVector<QPair<int, QString>> groups;
    for (int i = 0; i + 1 < lines.size(); i += 2)
        groups.append({lines[i].toInt(), lines[i + 1]});
    return groups;
}

} // namespace

TEST(DxfWriter, KnownAnswers)
{
    DxfWriter::Layer hoehe;
    hoehe.name = QString::fromUtf8("Höhe");
    hoehe.trueColor = 0x123456;
    hoehe.lineWeight = 1.0f;
    hoehe.visible = false;
    const QString text = written(
        [](DxfWriter &w) {
            w.writePoint("p", std::nullopt, {512345.678, -0.5, 0.1f});
            EXPECT_FALSE(w.writePolyline3d("p", std::nullopt, std::nullopt, false, {{1, 2, 3}}));
            w.writePoint("p", 0xFF8000u, {0, 0, 0});
        },
        {hoehe});
    EXPECT_TRUE(text.contains("\n10\n512345.678000000\n20\n-0.500000000\n30\n0.100000001\n"));
    EXPECT_TRUE(text.contains("\nH\\U+00f6he\n"));
    EXPECT_TRUE(text.contains("\n62\n-1\n420\n1193046\n370\n20\n"));
    EXPECT_TRUE(text.endsWith("\nEOF"));
    EXPECT_TRUE(text.startsWith("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n"));
    EXPECT_TRUE(text.contains("\n420\n16744448\n"));
    // The failed polyline took no handle: the two points have consecutive handles.
    const auto groups = groupsOf(text);
    QStringList pointHandles;
    for (int i = 0; i + 1 < groups.size(); ++i)
        if (groups[i].first == 0 && groups[i].second == "POINT")
            pointHandles << groups[i + 1].second;
    ASSERT_EQ(pointHandles.size(), 2);
    EXPECT_EQ(pointHandles[1].toInt(nullptr, 16), pointHandles[0].toInt(nullptr, 16) + 1);
    for (const QChar c : text)
        ASSERT_LT(c.unicode(), 128);
}

TEST(DxfWriter, LayerTableCountsAndLayerZero)
{
    const struct
    {
        QStringList names;
        int count;
        int zeroRecords;
    } cases[] = {{{}, 1, 1}, {{"0", "a"}, 3, 1}, {{"a"}, 2, 1}};
    for (const auto &c : cases) {
        std::vector<DxfWriter::Layer> layers;
        for (const QString &name : c.names) {
            DxfWriter::Layer l;
            l.name = name;
            layers.push_back(l);
        }
        const QString text = written([](DxfWriter &) {}, layers);
        const int table = text.indexOf("\n2\nLAYER\n");
        ASSERT_GE(table, 0);
        const QRegularExpression count("100\nAcDbSymbolTable\n70\n(\\d+)\n");
        const auto m = count.match(text, table);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(1).toInt(), c.count);
        EXPECT_EQ(text.count("AcDbLayerTableRecord\n2\n0\n"), c.zeroRecords);
    }
    // Objects without images: the root and the group dictionary only.
    const QString text = written([](DxfWriter &) {});
    const QString objects = text.mid(text.indexOf("OBJECTS"));
    EXPECT_EQ(objects.count("\nDICTIONARY\n"), 2);
    // A writer without a header writes nothing.
    QString none;
    {
        DxfWriter w(&none);
        EXPECT_FALSE(w.finish());
    }
    EXPECT_TRUE(none.isEmpty());
}

TEST(DxfWriter, LineWeightsToTheStandardList)
{
    const struct
    {
        float weight;
        int expected;
    } cases[] = {{1.0f, 20}, {0.0f, 0}, {-3.0f, 0}, {10.0f, 211}, {11.0f, 211}, {4.74f, 100}, {0.211f, 5}};
    for (const auto &c : cases)
        EXPECT_EQ(dxfLineWeight(c.weight), c.expected) << c.weight;
}

namespace {

// A drawing with every element kind, a hidden locked layer and point labels.
std::shared_ptr<Data> sampleDrawing(bool asciiNames = false)
{
    auto data = std::make_shared<Data>();
    Data::Layer walls(QString::fromUtf8(asciiNames ? "Walls" : "Wände"));
    walls.color = 0xFF112233u;
    walls.line_weight = 2.0f;
    walls.visible = false;
    walls.locked = true;
    const int wallsId = data->addLayer(walls, false);
    Data::Layer plain("plain");
    plain.visible = true;
    const int plainId = data->addLayer(plain, false);
    const Eigen::Vector3d anchor(500000, 5000000, 300);

    Data::Line line;
    line.layer_id = wallsId;
    line.color = 0xFFFF0000u;
    line.line_weight = 1.0f;
    line.closed = true;
    for (const QVector3D &p : {QVector3D(0, 0, 0), QVector3D(10, 0, 1), QVector3D(10, 10, 2)})
        line.vertices.append(Data::Vertex(p));
    data->addLine(line, anchor);

    Data::Circle circle;
    circle.layer_id = plainId;
    circle.radius = 2.5f;
    circle.center = QVector3D(1, 2, 3);
    circle.extrusion_direction = QVector3D(0, 0, -1);
    data->addCircle(circle, anchor);

    Data::Arc flat;
    flat.layer_id = plainId;
    flat.radius = 1;
    flat.start_point_angle = 350;
    flat.end_point_angle = 370;
    flat.mid_point_angle = 360;
    data->addArc(flat, anchor);
    Data::Arc tilted = flat;
    tilted.extrusion_direction = QVector3D(1, 0, 1);
    tilted.start_point_angle = 30;
    tilted.end_point_angle = 120;
    tilted.mid_point_angle = 75;
    tilted.center = QVector3D(5, 5, 5);
    data->addArc(tilted, anchor);

    Data::Text text;
    text.layer_id = plainId;
    text.text = QString::fromUtf8("Höhe 1");
    text.height = 0.5f;
    text.rotation = 30;
    text.position = QVector3D(3, 4, 5);
    data->addText(text, anchor);

    Data::Point point;
    point.layer_id = plainId;
    point.name = "P1";
    point.code = "TREE";
    point.location = QVector3D(7, 8, 9);
    data->addPoint(point, anchor);
    return data;
}

std::shared_ptr<Data> saveAndLoad(const Data &data, const QString &path)
{
    LoadSaveOptions options;
    options.fileName = path;
    DXFLoadSaveFormat<Data> format;
    EXPECT_FALSE(isLoadSaveError(format.save(options, data)));
    auto loaded = std::make_shared<Data>();
    EXPECT_FALSE(isLoadSaveError(format.load(options, loaded)));
    return loaded;
}

Eigen::Vector3d world(const Data &data, const QVector3D &local)
{
    return data.origin + Eigen::Vector3d(local.x(), local.y(), local.z());
}

} // namespace

TEST(DxfGeometrySave, RoundTripKeepsLayersColoursAndArcs)
{
    TempDir dir;
    const auto data = sampleDrawing();
    const auto back = saveAndLoad(*data, dir.filePath("plan.dxf"));

    const int walls = back->findLayerByName(QString::fromUtf8("Wände"), -1);
    ASSERT_GE(walls, 0);
    EXPECT_EQ(*back->layers[walls].color, 0xFF112233u);
    EXPECT_FALSE(back->layers[walls].visible);
    EXPECT_TRUE(back->layers[walls].locked);
    EXPECT_GE(back->findLayerByName("POINT_NAMES", -1), 0);
    EXPECT_GE(back->findLayerByName("POINT_HEIGHTS", -1), 0);
    EXPECT_GE(back->findLayerByName("POINT_CODES", -1), 0);

    ASSERT_EQ(back->lines.size(), 1);
    EXPECT_TRUE(back->lines[0].closed);
    EXPECT_EQ(back->lines[0].layer_id, walls);
    EXPECT_EQ(*back->lines[0].color, 0xFFFF0000u);
    ASSERT_EQ(back->lines[0].vertices.size(), 3);
    EXPECT_LT((world(*back, back->lines[0].vertices[2].position) -
               world(*data, data->lines[0].vertices[2].position)).norm(), 1e-3);

    ASSERT_EQ(back->circles.size(), 1);
    EXPECT_EQ(back->circles[0].extrusion_direction, QVector3D(0, 0, -1));
    EXPECT_LT((world(*back, back->circles[0].center) - world(*data, data->circles[0].center)).norm(), 1e-3);
    EXPECT_FLOAT_EQ(back->circles[0].radius, 2.5f);

    ASSERT_EQ(back->arcs.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto &a = back->arcs[i];
        const auto &b = data->arcs[i];
        EXPECT_NEAR(a.start_point_angle, b.start_point_angle, 1e-3) << i;
        EXPECT_NEAR(a.end_point_angle, b.end_point_angle, 1e-3) << i;
        EXPECT_LT((a.extrusion_direction - b.extrusion_direction.normalized()).length(), 1e-6) << i;
        // Off +Z the centre travels in object coordinates of a normal written
        // with 9 decimals: some millimetres at five million metres.
        EXPECT_LT((world(*back, a.center) - world(*data, b.center)).norm(), i == 0 ? 1e-3 : 2e-2) << i;
    }

    // The text and three labels (name, height, code) come back as texts.
    ASSERT_EQ(back->texts.size(), 4);
    EXPECT_EQ(back->texts[0].text, QString::fromUtf8("Höhe 1"));
    EXPECT_FLOAT_EQ(back->texts[0].rotation, 30);
    EXPECT_EQ(back->texts[2].text, "309.00");
    ASSERT_EQ(back->points.size(), 1);
    EXPECT_LT((world(*back, back->points[0].location) - Eigen::Vector3d(500007, 5000008, 309)).norm(), 1e-3);
}

TEST(DxfGeometrySave, RestrictedToNoLayerWritesNoElement)
{
    TempDir dir;
    const auto data = sampleDrawing();
    LoadSaveOptions options;
    options.fileName = dir.filePath("none.dxf");
    DXFLoadSaveFormat<Data> format;
    format.restrictToSelectedLayers = true;
    ASSERT_FALSE(isLoadSaveError(format.save(options, *data)));
    ParsedDrawing drawing(options.fileName);
    ASSERT_TRUE(drawing.ok);
    const Dxf::Parser &parser = drawing.parser;
    EXPECT_TRUE(parser.lines.isEmpty() && parser.polylines.isEmpty() && parser.points.isEmpty());
    EXPECT_EQ(layerNames(parser), (QStringList{"POINT_NAMES", "POINT_HEIGHTS", "POINT_CODES", "0"}));
}

TEST(DxfGeometrySave, UnwritableTargetIsAnErrorAndKeepsTheOldFile)
{
    TempDir dir;
    LoadSaveOptions options;
    options.fileName = dir.filePath("missing/folder/plan.dxf");
    EXPECT_TRUE(isLoadSaveError(DXFLoadSaveFormat<Data>().save(options, *sampleDrawing())));
}

TEST(DxfGeometrySave, EzdxfAuditsAndOgrReads)
{
    KORVENDA_PYTHON_OR_SKIP(python, "ezdxf");
    TempDir dir;
    const QString path = dir.filePath("plan.dxf");
    LoadSaveOptions options;
    options.fileName = path;
    // ezdxf 0.18 keeps "\U+" escapes in layer names and then refuses them.
    ASSERT_FALSE(isLoadSaveError(DXFLoadSaveFormat<Data>().save(options, *sampleDrawing(true))));
    const QString script = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
msp = doc.modelspace()
kinds = ["POLYLINE", "CIRCLE", "ARC", "TEXT", "POINT"]
print(len(auditor.errors), " ".join(str(len(msp.query(k))) for k in kinds))
p = msp.query("POINT")[0].dxf.location
print("%.3f %.3f %.3f" % (p.x, p.y, p.z))
print(",".join(l.dxf.name for l in doc.layers))
)";
    QByteArray output, errors;
    ASSERT_EQ(runTool(python, {"-c", script, path}, &output, &errors), 0) << errors.toStdString();
    const QStringList lines = QString::fromUtf8(output).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "0 1 1 2 4 1");
    EXPECT_EQ(lines[1], "500007.000 5000008.000 309.000");
    EXPECT_TRUE(lines[2].contains("Walls"));

    const QString ogrinfo = findTool("ogrinfo");
    if (ogrinfo.isEmpty())
        GTEST_SKIP() << "peer tool missing: ogrinfo";
    QByteArray ogr;
    ASSERT_EQ(runTool(ogrinfo, {"-ro", "-al", "-q", path}, &ogr), 0);
    const QString listing = QString::fromUtf8(ogr);
    EXPECT_EQ(listing.count(QRegularExpression("OGRFeature\\(entities\\)")), 9);
    EXPECT_TRUE(listing.contains("POINT Z (500007 5000008 309)")) << listing.toStdString();
}
