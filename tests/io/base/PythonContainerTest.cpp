// python3-avro, with hashlib for the frames, as an independent reader and
// writer of whole container files.
#include "io/base/DataFile.h"

#include "io/base/FileStreams.h"

#include "ContainerTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;

// Prints the datum as JSON, then the count of payload bytes left after it.
const QString kReadContainer = pythonContainerReader(R"(
datum = avro.io.DatumReader(schema).read(decoder)
print(json.dumps(datum, sort_keys=True))
print(len(payload) - 4 - stream.tell())
)");

// Writes the datum in file argv[2] under the schema in file argv[1] to argv[3],
// with an "origin" metadata entry ahead of the schema.
const QString kWriteContainer = pythonContainerWriter(R"(
write_container(sys.argv[3], open(sys.argv[1]).read(), json.loads(open(sys.argv[2]).read()),
                (('origin', b'python'),))
)");

const char *const kSchema = R"({"type": "record", "name": "Project", "fields": [
    {"name": "_types", "type": ["null",
        {"type": "record", "name": "PointD", "fields": [{"name": "x", "type": "double"}, {"name": "y", "type": "double"}]},
        {"type": "enum", "name": "BundleCameraShutterType", "symbols": ["GLOBAL", "ROLLING"]}]},
    {"name": "name", "type": "string"},
    {"name": "shutter", "type": "BundleCameraShutterType"},
    {"name": "outline", "type": {"type": "array", "items": "PointD"}},
    {"name": "proj_coord_ref_sys", "type": ["null", "string"], "default": null}
]})";

TEST(PythonContainerTest, PythonReadsTheContainersWeWrite)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    TempDir dir;
    const QString path = dir.filePath("project.Kvp");
    const size_t points = 1200; // 19 kB: three frames
    HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(path, 0, nullptr),
                                 avro::compileJsonSchemaFromString(kSchema), [&](HolmvarenAvro::CachingEncoder &e) {
                                     e.encodeString("S\xc3\xa4ule");
                                     e.encodeEnum(1);
                                     e.arrayStart();
                                     e.setItemCount(points);
                                     for (size_t i = 0; i < points; ++i) {
                                         e.startItem();
                                         e.encodeDouble(double(i));
                                         e.encodeDouble(-0.5);
                                     }
                                     e.arrayEnd();
                                     e.encodeUnionIndex(1);
                                     e.encodeString("EPSG:25832");
                                 });
    QByteArray output, error;
    ASSERT_EQ(runTool(python, {"-c", kReadContainer, path}, &output, &error), 0) << error.toStdString();
    const QList<QByteArray> lines = output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("{\"_types\": null, \"name\": \"S\\u00e4ule\", \"outline\": [{\"x\": 0.0, \"y\": -0.5}, "))
        << lines[0].left(200).toStdString();
    EXPECT_TRUE(lines[0].endsWith("{\"x\": 1199.0, \"y\": -0.5}], \"proj_coord_ref_sys\": \"EPSG:25832\", \"shutter\": \"ROLLING\"}"))
        << lines[0].right(200).toStdString();
    EXPECT_EQ(lines[1], "0") << "bytes after the datum";
}

TEST(PythonContainerTest, WeReadContainersPythonWritesWithAnOlderSchema)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    // An older program: no proj_coord_ref_sys yet, a field since dropped, a
    // shutter enum with a symbol order of its own.
    const char *const older = R"({"type": "record", "name": "Project", "fields": [
        {"name": "_types", "type": ["null",
            {"type": "record", "name": "PointD", "fields": [
                {"name": "x", "type": "float"}, {"name": "z", "type": ["null", "PointD"]}, {"name": "y", "type": "int"}]},
            {"type": "enum", "name": "BundleCameraShutterType", "symbols": ["ROLLING", "GLOBAL"]}]},
        {"name": "name", "type": "string"},
        {"name": "dropped", "type": {"type": "map", "values": {"type": "array", "items": "PointD"}}},
        {"name": "shutter", "type": "BundleCameraShutterType"},
        {"name": "outline", "type": {"type": "array", "items": "PointD"}}
    ]})";
    const char *const datum = R"({"_types": null, "name": "old",
        "dropped": {"a": [{"x": 1.0, "z": {"x": 2.0, "z": null, "y": 3}, "y": 4}]},
        "shutter": "GLOBAL",
        "outline": [{"x": 0.25, "z": null, "y": 7}, {"x": -1.5, "z": {"x": 0.0, "z": null, "y": 0}, "y": -8}]})";
    TempDir dir;
    writeFile(dir.filePath("older.json"), older);
    writeFile(dir.filePath("datum.json"), datum);
    const QString path = dir.filePath("old.Kvp");
    QByteArray error;
    ASSERT_EQ(runTool(python, {"-c", kWriteContainer, dir.filePath("older.json"), dir.filePath("datum.json"), path},
                      nullptr, &error),
              0)
        << error.toStdString();

    HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(path, nullptr),
                                avro::compileJsonSchemaFromString(kSchema), [](HolmvarenAvro::CachingDecoder &d) {
                                    EXPECT_EQ(d.decodeString(), "old");
                                    EXPECT_EQ(d.decodeEnum(), 0u); // GLOBAL
                                    std::vector<double> coords;
                                    for (size_t n = d.arrayStart(); n != 0; n = d.arrayNext())
                                        for (size_t i = 0; i < 2 * n; ++i)
                                            coords.push_back(d.decodeDouble());
                                    EXPECT_EQ(coords, (std::vector<double>{0.25, 7.0, -1.5, -8.0}));
                                    EXPECT_EQ(d.decodeUnionIndex(), 0u);
                                    d.decodeNull();
                                });
}

} // namespace
