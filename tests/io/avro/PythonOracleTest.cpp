// python3-avro as an independent implementation: it reads what we write and
// writes what we read.
#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "io/avro/Schema.h"

#include "tests/common/TestHelpers.h"


#include <gtest/gtest.h>

namespace {

using korvenda::test::readFile;
using korvenda::test::TempDir;
using korvenda::test::writeFile;

const char *const kReadScript = R"(
import io, json, sys, avro.schema, avro.io
schema = avro.schema.parse(open(sys.argv[1]).read())
data = open(sys.argv[2], 'rb').read()
stream = io.BytesIO(data)
datum = avro.io.DatumReader(schema).read(avro.io.BinaryDecoder(stream))
def plain(v):
    if isinstance(v, bytes): return list(v)
    if isinstance(v, dict): return {k: plain(x) for k, x in v.items()}
    if isinstance(v, list): return [plain(x) for x in v]
    return v
print(json.dumps(plain(datum), sort_keys=True))
print(len(data) - stream.tell())
)";

const char *const kWriteScript = R"(
import io, json, sys, avro.schema, avro.io
schema = avro.schema.parse(open(sys.argv[1]).read())
datum = json.loads(open(sys.argv[2]).read())
stream = io.BytesIO()
avro.io.DatumWriter(schema).write(datum, avro.io.BinaryEncoder(stream))
open(sys.argv[3], 'wb').write(stream.getvalue())
)";

const char *const kSchema = R"({"type": "record", "name": "Scan", "namespace": "survey", "fields": [
    {"name": "name", "type": "string"},
    {"name": "flags", "type": "boolean"},
    {"name": "count", "type": "int"},
    {"name": "total", "type": "long"},
    {"name": "ratio", "type": "float"},
    {"name": "scale", "type": "double"},
    {"name": "raw", "type": "bytes"},
    {"name": "color", "type": {"type": "fixed", "name": "ColorRGB", "size": 3}},
    {"name": "kind", "type": {"type": "enum", "name": "Kind", "symbols": ["GLOBAL", "ROLLING"]}},
    {"name": "points", "type": {"type": "array", "items": {"type": "record", "name": "PointD", "fields": [
        {"name": "x", "type": "double"}, {"name": "y", "type": "double"}]}}},
    {"name": "gains", "type": {"type": "map", "values": "double"}},
    {"name": "crs", "type": ["null", "string", "PointD"]}
]})";

TEST(PythonOracleTest, PythonReadsWhatWeWrite)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    const avro::ValidSchema schema = avro::compileJsonSchemaFromString(kSchema);

    avro::MemoryOutputStream out;
    const avro::EncoderPtr e = avro::binaryEncoder();
    e->init(out);
    e->encodeString("Sk\xc3\xa5n 1");
    e->encodeBool(true);
    e->encodeInt(-2147483647 - 1);
    e->encodeLong(9007199254740993LL);
    e->encodeFloat(0.5f);
    e->encodeDouble(-1234.5678);
    const uint8_t raw[3] = {0, 200, 255};
    e->encodeBytes(raw, 3);
    e->encodeFixed(raw, 3);
    e->encodeEnum(1);
    e->arrayStart();
    e->setItemCount(2);
    for (int i = 0; i < 2; ++i) {
        e->startItem();
        e->encodeDouble(i + 0.25);
        e->encodeDouble(-i - 0.75);
    }
    e->arrayEnd();
    e->mapStart();
    e->setItemCount(1);
    e->startItem();
    e->encodeString("img_0001.jpg");
    e->encodeDouble(1.125);
    e->mapEnd();
    e->encodeUnionIndex(2);
    e->encodeDouble(3.0);
    e->encodeDouble(4.0);
    e->flush();
    const std::vector<uint8_t> bytes = out.bytes();

    TempDir dir;
    writeFile(dir.filePath("schema.json"), QByteArray::fromStdString(schema.toJson(false)));
    writeFile(dir.filePath("datum.bin"), QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())));
    QByteArray output, error;
    ASSERT_EQ(korvenda::test::runTool(python, {"-c", kReadScript, dir.filePath("schema.json"), dir.filePath("datum.bin")},
                                      &output, &error),
              0)
        << error.toStdString();
    const QList<QByteArray> lines = output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(),
              "{\"color\": [0, 200, 255], \"count\": -2147483648, \"crs\": {\"x\": 3.0, \"y\": 4.0}, \"flags\": true, "
              "\"gains\": {\"img_0001.jpg\": 1.125}, \"kind\": \"ROLLING\", \"name\": \"Sk\\u00e5n 1\", "
              "\"points\": [{\"x\": 0.25, \"y\": -0.75}, {\"x\": 1.25, \"y\": -1.75}], \"ratio\": 0.5, "
              "\"raw\": [0, 200, 255], \"scale\": -1234.5678, \"total\": 9007199254740993}");
    EXPECT_EQ(lines[1], "0") << "python left bytes unread";
}

TEST(PythonOracleTest, WeResolveWhatPythonWritesWithAnOlderSchema)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    // The file's schema has a field the program dropped (comment, nested in
    // the points too) and lacks the fields the program added later.
    const char *const writerSchema = R"({"type": "record", "name": "Project", "fields": [
        {"name": "_types", "type": ["null"]},
        {"name": "name", "type": "string"},
        {"name": "comment", "type": ["null", {"type": "record", "name": "Note", "fields": [
            {"name": "lines", "type": {"type": "array", "items": "string"}},
            {"name": "attrs", "type": {"type": "map", "values": ["int", "string"]}}]}]},
        {"name": "points", "type": {"type": "array", "items": {"type": "record", "name": "Point", "fields": [
            {"name": "x", "type": "int"}, {"name": "legacy", "type": "Note"}, {"name": "y", "type": "float"}]}}},
        {"name": "epoch", "type": "int"}
    ]})";
    const char *const readerSchema = R"({"type": "record", "name": "Project", "fields": [
        {"name": "_types", "type": ["null"]},
        {"name": "name", "type": "string"},
        {"name": "points", "type": {"type": "array", "items": {"type": "record", "name": "Point", "fields": [
            {"name": "x", "type": "double"}, {"name": "y", "type": "double"},
            {"name": "intensity", "type": "int", "default": 7}]}}},
        {"name": "epoch", "type": "long"},
        {"name": "xrays", "type": {"type": "array", "items": "string"}, "default": []},
        {"name": "proj_coord_ref_sys", "type": ["null", "string"], "default": null},
        {"name": "trajectories", "type": {"type": "array", "items": "Point"}, "default": [{"x": 1.5, "y": 2}]}
    ]})";
    const char *const datum = R"({"_types": null, "name": "old project",
        "comment": {"lines": ["a", "b"], "attrs": {"k": 1, "s": "text"}},
        "points": [{"x": 1, "legacy": {"lines": [], "attrs": {}}, "y": 0.5},
                   {"x": -2, "legacy": {"lines": ["z"], "attrs": {"q": "r"}}, "y": 8.25}],
        "epoch": 315961200})";

    TempDir dir;
    writeFile(dir.filePath("writer.json"), writerSchema);
    writeFile(dir.filePath("datum.json"), datum);
    QByteArray error;
    ASSERT_EQ(korvenda::test::runTool(python, {"-c", kWriteScript, dir.filePath("writer.json"),
                                               dir.filePath("datum.json"), dir.filePath("datum.bin")},
                                      nullptr, &error),
              0)
        << error.toStdString();
    const QByteArray bytes = readFile(dir.filePath("datum.bin"));
    ASSERT_FALSE(bytes.isEmpty());

    avro::MemoryInputStream in(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), 5);
    const avro::DecoderPtr d =
        avro::resolvingDecoder(avro::compileJsonSchemaFromString(writerSchema),
                               avro::compileJsonSchemaFromString(readerSchema), avro::binaryDecoder());
    d->init(in);
    EXPECT_EQ(d->decodeUnionIndex(), 0u);
    d->decodeNull();
    EXPECT_EQ(d->decodeString(), "old project");
    std::vector<double> coords;
    std::vector<int> intensities;
    for (size_t n = d->arrayStart(); n != 0; n = d->arrayNext())
        for (size_t i = 0; i < n; ++i) {
            coords.push_back(d->decodeDouble());
            coords.push_back(d->decodeDouble());
            intensities.push_back(d->decodeInt());
        }
    EXPECT_EQ(coords, (std::vector<double>{1.0, 0.5, -2.0, 8.25}));
    EXPECT_EQ(intensities, (std::vector<int>{7, 7}));
    EXPECT_EQ(d->decodeLong(), 315961200);
    EXPECT_EQ(d->arrayStart(), 0u);
    EXPECT_EQ(d->decodeUnionIndex(), 0u);
    d->decodeNull();
    ASSERT_EQ(d->arrayStart(), 1u);
    EXPECT_EQ(d->decodeDouble(), 1.5);
    EXPECT_EQ(d->decodeDouble(), 2.0);
    EXPECT_EQ(d->decodeInt(), 7);
    EXPECT_EQ(d->arrayNext(), 0u);
    d->drain();
    EXPECT_EQ(in.byteCount(), size_t(bytes.size()));
}

} // namespace
