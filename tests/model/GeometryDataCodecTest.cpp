#include "model/cad/GeometryDataCodec.h"

#include "io/avro/Exception.h"
#include "io/avro/Schema.h"
#include "io/avro/Stream.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/DataFile.h"
#include "io/base/FileStreams.h"
#include "tests/common/TestHelpers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <set>

namespace {

using Data = HolmvarenGeometryData;
using korvenda::test::pythonContainerReader;
using korvenda::test::pythonContainerWriter;
using korvenda::test::TempDir;

// The record as the project schema declares it, under a container record.
const char *const kGeometryDataSchema = R"({"type": "record", "name": "GeometryData", "fields": [
  {"name": "name", "type": "string"},
  {"name": "rendered", "type": "boolean"},
  {"name": "origin", "type": {"type": "record", "name": "Vector3d", "fields": [
    {"name": "x", "type": "double"}, {"name": "y", "type": "double"}, {"name": "z", "type": "double"}]}},
  {"name": "selected_layer", "type": "int"},
  {"name": "layers", "type": {"type": "record", "name": "GeometryDataLayerMap", "fields": [
    {"name": "items", "type": {"type": "array", "items": {"type": "record", "name": "GeometryDataLayerMapItem",
      "fields": [
      {"name": "key", "type": "int"},
      {"name": "value", "type": {"type": "record", "name": "GeometryDataLayer", "fields": [
        {"name": "color", "type": ["null", {"type": "fixed", "name": "ColorRGB", "size": 3}]},
        {"name": "line_weight", "type": ["null", "float"]},
        {"name": "name", "type": "string"},
        {"name": "visible", "type": "boolean"},
        {"name": "locked", "type": "boolean"}]}}]}}}]}},
  {"name": "lines", "type": {"type": "array", "items": {"type": "record", "name": "GeometryDataLine", "fields": [
    {"name": "layer_id", "type": "int"},
    {"name": "color", "type": ["null", "ColorRGB"]},
    {"name": "line_weight", "type": ["null", "float"]},
    {"name": "vertices", "type": {"type": "array", "items": {"type": "record", "name": "Vector3f", "fields": [
      {"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}]}}},
    {"name": "closed", "type": "boolean"}]}}},
  {"name": "circles", "type": {"type": "array", "items": {"type": "record", "name": "GeometryDataCircle", "fields": [
    {"name": "layer_id", "type": "int"},
    {"name": "color", "type": ["null", "ColorRGB"]},
    {"name": "line_weight", "type": ["null", "float"]},
    {"name": "center", "type": "Vector3f"},
    {"name": "radius", "type": "float"},
    {"name": "extrusion_direction", "type": "Vector3f"}]}}},
  {"name": "points", "type": {"type": "array", "items": {"type": "record", "name": "GeometryDataPoint", "fields": [
    {"name": "layer_id", "type": "int"},
    {"name": "color", "type": ["null", "ColorRGB"]},
    {"name": "font_size", "type": ["null", "int"]},
    {"name": "location", "type": "Vector3f"},
    {"name": "name", "type": "string"},
    {"name": "code", "type": "string"},
    {"name": "display_name", "type": "boolean"},
    {"name": "display_height", "type": "boolean"},
    {"name": "display_code", "type": "boolean"}]}}},
  {"name": "measurements", "type": {"type": "array", "items": {"type": "record", "name": "GeometryDataMeasurement",
    "fields": [
    {"name": "layer_id", "type": "int"},
    {"name": "color", "type": ["null", "ColorRGB"]},
    {"name": "line_weight", "type": ["null", "float"]},
    {"name": "font_size", "type": ["null", "int"]},
    {"name": "vertices", "type": {"type": "array", "items": "Vector3f"}},
    {"name": "closed", "type": "boolean"},
    {"name": "offset", "type": "float"},
    {"name": "display_dist_2d", "type": "boolean"},
    {"name": "display_dist_3d", "type": "boolean"},
    {"name": "display_slope", "type": "boolean"},
    {"name": "display_delta_height", "type": "boolean"},
    {"name": "display_angle_2d", "type": "boolean"}
    %MEASUREMENT_TAIL%]}}}
  %ARCS%
]})";

const char *const kMeasurementTail = R"(,
    {"name": "display_total_distance_2d", "type": "boolean", "default": false},
    {"name": "display_total_distance_3d", "type": "boolean", "default": false},
    {"name": "display_azimuth", "type": "boolean", "default": false},
    {"name": "display_area_2d", "type": "boolean", "default": false},
    {"name": "display_area_3d", "type": "boolean", "default": false})";

const char *const kArcs = R"(,
  {"name": "arcs", "type": {"type": "array", "items": {"type": "record", "name": "GeometryDataArc", "fields": [
    {"name": "layer_id", "type": "int"},
    {"name": "color", "type": ["null", "ColorRGB"]},
    {"name": "line_weight", "type": ["null", "float"]},
    {"name": "center", "type": "Vector3f"},
    {"name": "radius", "type": "float"},
    {"name": "extrusion_direction", "type": "Vector3f"},
    {"name": "start_point_angle", "type": "float"},
    {"name": "mid_point_angle", "type": "float"},
    {"name": "end_point_angle", "type": "float"}]}}, "default": []})";

// Returns the container schema: `_types`, then the record as field geometry_data.
QString containerSchema(bool older)
{
    QString record = QString::fromUtf8(kGeometryDataSchema);
    record.replace(QStringLiteral("%MEASUREMENT_TAIL%"), older ? QString() : QString::fromUtf8(kMeasurementTail));
    record.replace(QStringLiteral("%ARCS%"), older ? QString() : QString::fromUtf8(kArcs));
    return QStringLiteral(R"({"type": "record", "name": "Project", "fields": [
        {"name": "_types", "type": ["null", "int"]},
        {"name": "geometry_data", "type": %1}]})")
        .arg(record);
}

QByteArray encoded(const Data &data)
{
    avro::MemoryOutputStream out;
    const auto e = HolmvarenAvro::makeCachingEncoder(avro::binaryEncoder());
    e->init(out);
    HolmvarenAvro::encodeGeometryData(*e, data);
    e->flush();
    const std::vector<uint8_t> bytes = out.bytes();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

void decode(const QByteArray &bytes, Data &data)
{
    avro::MemoryInputStream in(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    const auto d = HolmvarenAvro::makeCachingDecoder(avro::binaryDecoder());
    d->init(in);
    HolmvarenAvro::decodeGeometryData(*d, data);
}

Data::Vertex vertex(float x, float y, float z) { return Data::Vertex(QVector3D(x, y, z)); }

// A drawing with every kind, gaps in the layer ids and every optional both set and unset.
void fill(Data &data)
{
    data.name = QStringLiteral("Site plan \u00e4");
    data.rendered = false;
    data.origin = Eigen::Vector3d(500000.25, 5100000.5, 312.75);
    Data::Layer road(QStringLiteral("Road"));
    road.color = 0x80112233u; // alpha is not stored
    road.line_weight = 0.35f;
    road.visible = true;
    road.locked = true;
    data.setLayer(3, road);
    data.setLayer(7, Data::Layer(QStringLiteral("Trees")));
    data.selected_layer = 9; // no such layer: stored as it is

    Data::Line open;
    open.layer_id = 3;
    open.vertices = {vertex(1, 2, 3), vertex(4, 5, 6.5f)};
    open.closed = true; // the codec keeps it even with two vertices
    open.color = 0xFF010203u;
    data.lines.append(open);
    Data::Line empty;
    empty.layer_id = 7;
    empty.line_weight = 2.0f;
    data.lines.append(empty);

    Data::Circle circle;
    circle.layer_id = 7;
    circle.center = QVector3D(-1, -2, -3);
    circle.radius = 4.5f;
    circle.extrusion_direction = QVector3D(0, 1, 0);
    data.circles.append(circle);

    Data::Point named;
    named.name = QStringLiteral("P001");
    named.code = QStringLiteral("TREE");
    named.location = QVector3D(10, 20, 30);
    named.font_size = 14;
    named.display_height = false;
    data.points.append(named);
    Data::Point plain;
    plain.layer_id = 3;
    plain.name = QStringLiteral("P002");
    data.points.append(plain);

    Data::Measurement m;
    m.vertices = {vertex(0, 0, 0), vertex(3, 4, 0), vertex(3, 4, 12)};
    m.closed = true;
    m.offset = -1.5f;
    m.font_size = 9;
    m.line_weight = 0.5f;
    m.display_azimuth = true;
    m.display_dist_2d = true;
    m.display_dist_3d = false;
    m.display_area_2d = true;
    m.display_area_3d = true;
    m.display_slope = true;
    m.display_delta_height = true;
    m.display_angle_2d = true;
    m.display_total_distance_2d = false;
    m.display_total_distance_3d = false;
    data.measurements.append(m);

    Data::Arc arc;
    arc.layer_id = 3;
    arc.center = QVector3D(1, 1, 1);
    arc.radius = 2.0f;
    arc.start_point_angle = 350.0f;
    arc.mid_point_angle = 370.0f;
    arc.end_point_angle = 380.0f;
    data.arcs.append(arc);

    Data::Text text;
    text.text = QStringLiteral("not stored");
    data.texts.append(text);
}

TEST(GeometryDataCodec, DefaultDrawingBytes)
{
    Data data;
    const QByteArray bytes = encoded(data);
    QByteArray expected;
    expected += QByteArray("\x10" "CAD data", 9);          // name
    expected += QByteArray("\x01", 1);                      // rendered
    expected += QByteArray(24, '\0');                       // origin
    expected += QByteArray("\x00", 1);                      // selected_layer
    expected += QByteArray("\x02\x00\x00\x00\x0e" "Default" "\x01\x00\x00", 15); // one layer, key 0
    expected += QByteArray(5, '\0');                        // five empty arrays
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    Data back;
    back.deleteAllLayers();
    back.layers.clear();
    decode(bytes, back);
    ASSERT_EQ(back.layers.keys(), QList<int>({0}));
    EXPECT_EQ(back.layers.value(0).name, QStringLiteral("Default"));
    EXPECT_TRUE(back.layers.value(0).visible);
    EXPECT_TRUE(back.isEmpty());
}

TEST(GeometryDataCodec, RoundTripKeepsEveryStoredField)
{
    Data data;
    fill(data);
    Data back;
    Data::Text kept;
    kept.text = QStringLiteral("already here");
    back.texts.append(kept);
    back.text_uid_counter = 4;
    back.setNextPointName(QStringLiteral("N7"));
    back.line_uid_counter = 5;
    decode(encoded(data), back);

    EXPECT_EQ(back.name, data.name);
    EXPECT_EQ(back.rendered, false);
    EXPECT_EQ(back.origin, data.origin);
    EXPECT_EQ(back.selected_layer, 9);
    ASSERT_EQ(back.layers.keys(), QList<int>({0, 3, 7}));
    const Data::Layer road = back.layers.value(3);
    EXPECT_EQ(road.color, std::optional<QRgb>(0xFF112233u));
    EXPECT_EQ(road.line_weight, std::optional<float>(0.35f));
    EXPECT_TRUE(road.visible);
    EXPECT_TRUE(road.locked);
    EXPECT_FALSE(back.layers.value(7).color);
    EXPECT_FALSE(back.layers.value(7).line_weight);

    ASSERT_EQ(back.lines.size(), 2);
    EXPECT_EQ(back.lines[0].uid, 6);
    EXPECT_EQ(back.lines[1].uid, 7);
    EXPECT_EQ(back.lines[0].layer_id, 3);
    EXPECT_TRUE(back.lines[0].closed);
    EXPECT_EQ(back.lines[0].color, std::optional<QRgb>(0xFF010203u));
    EXPECT_FALSE(back.lines[0].line_weight);
    ASSERT_EQ(back.lines[0].vertices.size(), 2);
    EXPECT_EQ(back.lines[0].vertices[1].position, QVector3D(4, 5, 6.5f));
    EXPECT_EQ(back.lines[0].vertices[0].uid, 1);
    EXPECT_EQ(back.lines[0].vertices[1].uid, 2);
    EXPECT_EQ(back.lines[0].vertex_uid_counter, 2);
    EXPECT_TRUE(back.lines[1].vertices.isEmpty());
    EXPECT_EQ(back.lines[1].line_weight, std::optional<float>(2.0f));

    ASSERT_EQ(back.circles.size(), 1);
    EXPECT_EQ(back.circles[0].uid, 1);
    EXPECT_EQ(back.circles[0].center, QVector3D(-1, -2, -3));
    EXPECT_EQ(back.circles[0].radius, 4.5f);
    EXPECT_EQ(back.circles[0].extrusion_direction, QVector3D(0, 1, 0));

    ASSERT_EQ(back.points.size(), 2);
    EXPECT_EQ(back.points[0].uid, 1);
    EXPECT_EQ(back.points[1].uid, 2);
    EXPECT_EQ(back.points[0].name, QStringLiteral("P001"));
    EXPECT_EQ(back.points[0].code, QStringLiteral("TREE"));
    EXPECT_EQ(back.points[0].font_size, std::optional<qint32>(14));
    EXPECT_FALSE(back.points[0].display_height);
    EXPECT_TRUE(back.points[0].display_name);
    EXPECT_FALSE(back.points[1].font_size);
    EXPECT_EQ(back.points[1].layer_id, 3);

    ASSERT_EQ(back.measurements.size(), 1);
    const Data::Measurement &m = back.measurements[0];
    const Data::Measurement &w = data.measurements[0];
    EXPECT_EQ(m.font_size, std::optional<qint32>(9));
    EXPECT_EQ(m.line_weight, std::optional<float>(0.5f));
    EXPECT_EQ(m.offset, -1.5f);
    EXPECT_TRUE(m.closed);
    EXPECT_EQ(m.vertices.size(), 3);
    EXPECT_EQ(m.display_azimuth, w.display_azimuth);
    EXPECT_EQ(m.display_dist_2d, w.display_dist_2d);
    EXPECT_EQ(m.display_dist_3d, w.display_dist_3d);
    EXPECT_EQ(m.display_area_2d, w.display_area_2d);
    EXPECT_EQ(m.display_area_3d, w.display_area_3d);
    EXPECT_EQ(m.display_slope, w.display_slope);
    EXPECT_EQ(m.display_delta_height, w.display_delta_height);
    EXPECT_EQ(m.display_angle_2d, w.display_angle_2d);
    EXPECT_EQ(m.display_total_distance_2d, w.display_total_distance_2d);
    EXPECT_EQ(m.display_total_distance_3d, w.display_total_distance_3d);

    ASSERT_EQ(back.arcs.size(), 1);
    EXPECT_EQ(back.arcs[0].uid, 1);
    EXPECT_EQ(back.arcs[0].end_point_angle, 380.0f);
    EXPECT_EQ(back.arcs[0].mid_point_angle, 370.0f);

    // Texts, their counter and the next point name are not part of the record.
    ASSERT_EQ(back.texts.size(), 1);
    EXPECT_EQ(back.texts[0].text, QStringLiteral("already here"));
    EXPECT_EQ(back.text_uid_counter, 4);
    EXPECT_EQ(back.next_point_name, QStringLiteral("N7"));
}

TEST(GeometryDataCodec, MalformedDataThrows)
{
    Data data;
    fill(data);
    const QByteArray bytes = encoded(data);
    // Every truncation fails with an Avro error, never reads past the end.
    for (int size = 0; size < bytes.size(); ++size) {
        Data back;
        EXPECT_THROW(decode(bytes.left(size), back), avro::Exception) << "size " << size;
    }

    // Union branch 2 in the first layer's colour.
    Data plain;
    QByteArray bad = encoded(plain);
    const int colorAt = 9 + 1 + 24 + 1 + 2; // name, rendered, origin, selected layer, item count, key
    ASSERT_EQ(bad[colorAt], '\0');
    bad[colorAt] = '\x04';
    Data back;
    try {
        decode(bad, back);
        FAIL() << "no exception";
    } catch (const avro::Exception &e) {
        EXPECT_STREQ(e.what(), "Union index too big");
    }
}

TEST(GeometryDataCodec, PythonReadsTheContainer)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    const QString script = pythonContainerReader(R"(
datum = avro.io.DatumReader(schema).read(decoder)
def plain(value):
    if isinstance(value, bytes):
        return value.hex()
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, list):
        return [plain(v) for v in value]
    return value
print(json.dumps(plain(datum['geometry_data'])))
)");
    TempDir dir;
    const QString path = dir.filePath("cad.Kvp");
    Data data;
    fill(data);
    HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(path, 0, nullptr),
                                 avro::compileJsonSchemaFromString(containerSchema(false).toStdString()),
                                 [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeGeometryData(e, data); });
    QByteArray output, error;
    ASSERT_EQ(korvenda::test::runTool(python, {"-c", script, path}, &output, &error), 0) << error.toStdString();
    const QJsonObject g = QJsonDocument::fromJson(output).object();
    ASSERT_FALSE(g.isEmpty()) << output.toStdString();

    EXPECT_EQ(g["name"].toString(), data.name);
    EXPECT_EQ(g["rendered"].toBool(), false);
    EXPECT_EQ(g["origin"].toObject()["y"].toDouble(), 5100000.5);
    EXPECT_EQ(g["selected_layer"].toInt(), 9);
    const QJsonArray layers = g["layers"].toObject()["items"].toArray();
    ASSERT_EQ(layers.size(), 3);
    EXPECT_EQ(layers[1].toObject()["key"].toInt(), 3);
    const QJsonObject road = layers[1].toObject()["value"].toObject();
    EXPECT_EQ(road["color"].toString(), QStringLiteral("112233"));
    EXPECT_FLOAT_EQ(float(road["line_weight"].toDouble()), 0.35f);
    EXPECT_EQ(road["name"].toString(), QStringLiteral("Road"));
    EXPECT_TRUE(layers[2].toObject()["value"].toObject()["color"].isNull());

    const QJsonArray lines = g["lines"].toArray();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toObject()["vertices"].toArray()[1].toObject()["z"].toDouble(), 6.5);
    EXPECT_TRUE(lines[0].toObject()["closed"].toBool());
    EXPECT_EQ(g["circles"].toArray()[0].toObject()["radius"].toDouble(), 4.5);
    const QJsonObject point = g["points"].toArray()[0].toObject();
    EXPECT_EQ(point["font_size"].toInt(), 14);
    EXPECT_EQ(point["code"].toString(), QStringLiteral("TREE"));
    EXPECT_FALSE(point["display_height"].toBool());
    const QJsonObject m = g["measurements"].toArray()[0].toObject();
    EXPECT_EQ(m["font_size"].toInt(), 9);
    EXPECT_EQ(m["offset"].toDouble(), -1.5);
    EXPECT_TRUE(m["display_azimuth"].toBool());
    EXPECT_FALSE(m["display_dist_3d"].toBool());
    EXPECT_FALSE(m["display_total_distance_3d"].toBool());
    EXPECT_TRUE(m["display_area_3d"].toBool());
    EXPECT_EQ(g["arcs"].toArray()[0].toObject()["end_point_angle"].toDouble(), 380.0);

    // And our reader gets the same drawing back from the container.
    Data back;
    HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(path, nullptr),
                                avro::compileJsonSchemaFromString(containerSchema(false).toStdString()),
                                [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeGeometryData(d, back); });
    EXPECT_EQ(back.layers.keys(), QList<int>({0, 3, 7}));
    EXPECT_EQ(back.measurements.size(), 1);
    EXPECT_EQ(back.arcs.size(), 1);
}

TEST(GeometryDataCodec, OlderFilesWithoutArcsAndNewerFlags)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    const QString script = pythonContainerWriter(R"(
write_container(sys.argv[3], open(sys.argv[1]).read(), json.loads(open(sys.argv[2]).read()))
)");
    const char *const datum = R"({"_types": null, "geometry_data": {
        "name": "Old", "rendered": true, "origin": {"x": 1.0, "y": 2.0, "z": 3.0}, "selected_layer": 0,
        "layers": {"items": [{"key": 0, "value": {"color": null, "line_weight": null, "name": "Base",
                                                  "visible": true, "locked": false}}]},
        "lines": [], "circles": [], "points": [],
        "measurements": [{"layer_id": 0, "color": null, "line_weight": null, "font_size": null,
                          "vertices": [{"x": 0.0, "y": 0.0, "z": 0.0}, {"x": 1.0, "y": 0.0, "z": 0.0}],
                          "closed": false, "offset": 0.5, "display_dist_2d": true, "display_dist_3d": true,
                          "display_slope": false, "display_delta_height": false, "display_angle_2d": false}]}})";
    TempDir dir;
    QFile schemaFile(dir.filePath("older.json"));
    ASSERT_TRUE(schemaFile.open(QIODevice::WriteOnly));
    schemaFile.write(containerSchema(true).toUtf8());
    schemaFile.close();
    QFile datumFile(dir.filePath("datum.json"));
    ASSERT_TRUE(datumFile.open(QIODevice::WriteOnly));
    datumFile.write(datum);
    datumFile.close();
    const QString path = dir.filePath("old.Kvp");
    QByteArray error;
    ASSERT_EQ(korvenda::test::runTool(python, {"-c", script, dir.filePath("older.json"), dir.filePath("datum.json"), path},
                                      nullptr, &error),
              0)
        << error.toStdString();

    Data back;
    back.arcs.append(Data::Arc());
    HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(path, nullptr),
                                avro::compileJsonSchemaFromString(containerSchema(false).toStdString()),
                                [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeGeometryData(d, back); });
    EXPECT_EQ(back.name, QStringLiteral("Old"));
    EXPECT_TRUE(back.arcs.isEmpty());
    ASSERT_EQ(back.measurements.size(), 1);
    const Data::Measurement &m = back.measurements[0];
    EXPECT_TRUE(m.display_dist_2d);
    EXPECT_TRUE(m.display_dist_3d);
    EXPECT_FALSE(m.display_total_distance_2d);
    EXPECT_FALSE(m.display_total_distance_3d);
    EXPECT_FALSE(m.display_azimuth);
    EXPECT_FALSE(m.display_area_2d);
    EXPECT_FALSE(m.display_area_3d);
    EXPECT_EQ(m.offset, 0.5f);
    EXPECT_EQ(back.layers.value(0).name, QStringLiteral("Base"));
}

} // namespace
