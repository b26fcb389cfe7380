#include "model/PointCloudRecord.h"

#include "core/tr_exception.h"
#include "model/CloudTable.h"
#include "model/HolmvarenPointCloud.h"
#include "model/PointCloudTable.h"

#include "RecordTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>

namespace {

using namespace korvenda::test;

struct CloudCase
{
    const char *label;
    int points;
    bool normals;
    bool attributes;
    bool removed;
    bool nullName;
};

const CloudCase kCloudCases[] = {
    {"plain", 40, false, false, false, false},
    {"normals", 40, true, false, false, false},
    {"attributes", 40, false, true, false, false},
    {"removed_and_undone", 40, true, true, true, false},
    {"empty", 0, true, false, false, true},
};

HolmvarenPointCloud::Ptr makeCloud(const CloudCase &c)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    for (int i = 0; i < c.points; ++i) {
        PointXYZRGBL p;
        p.x = value(random);
        p.y = value(random);
        p.z = value(random);
        p.blue = uint8_t(i);
        p.green = uint8_t(2 * i);
        p.red = uint8_t(3 * i);
        p.alpha = uint8_t(200 + i % 50);
        p.setCode(uint8_t(i % 4));
        p.setSelected(i % 3 == 0);
        p.label |= uint32_t(i % 7) << PointXYZRGBL::PointCodeNumberShift;
        p.normalZ = 1.0f;
        p.confidence = float(i) / 4.0f;
        p.scale = 0.5f + float(i);
        cloud->addPoint(p, false);
        if (c.attributes) {
            cloud->intensities().push_back(uint16_t(1000 + i));
            cloud->gpsTimes().push_back(1.0e9 + i * 0.001);
            cloud->returns().push_back(uint8_t(0x12));
        }
    }
    cloud->resetHistory();
    cloud->setOrigin(Origin{500000.25, 5400000.5, 312.75});
    cloud->setHasNormals(c.normals);
    if (!c.nullName)
        cloud->name = QString::fromUtf8("Wolke \xc3\xa4");
    cloud->rendered = true;
    cloud->setId(3);
    cloud->setGpsTimeRelative(c.attributes);
    cloud->updatePointClasses();
    if (c.points > 0) {
        cloud->pointClasses()[2] = HolmvarenPointCloud::PointClass{false, "Ground"};
        cloud->legacyClassNames()[2] = "Ground";
        cloud->legacyClassNames()[0] = "ignored";
        cloud->legacyClassNames()[300] = "Wide";
    }
    if (c.removed) {
        auto kept = std::make_shared<HolmvarenCloud::IndexList>();
        for (std::size_t i = 0; i < cloud->size(); i += 2)
            kept->push_back(i);
        cloud->removePoints(kept);
        kept = std::make_shared<HolmvarenCloud::IndexList>(HolmvarenCloud::IndexList{0, 1, 2});
        cloud->removePoints(kept);
        cloud->undo();
    }
    return cloud;
}

enum class Format { Container, Legacy };

class PointCloudRoundTrip : public testing::TestWithParam<std::tuple<CloudCase, Format>>
{
};

TEST_P(PointCloudRoundTrip, RestoresWhatTheFormatStores)
{
    const CloudCase c = std::get<0>(GetParam());
    const Format format = std::get<1>(GetParam());
    const HolmvarenPointCloud::Ptr source = makeCloud(c);
    HolmvarenPointCloud read;

    if (format == Format::Container) {
        TempDir dir;
        const avro::ValidSchema schema = compiled(recordFileSchema(pointCloudTypes(), "PointCloud"));
        writeRecordFile(dir.filePath("cloud.bin"), schema,
                        [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodePointCloud(e, *source); });
        readRecordFile(dir.filePath("cloud.bin"), schema,
                       [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodePointCloud(d, read); });
    } else {
        const std::vector<uint8_t> buffer =
            legacyBuffer([&](LegacyBufferBuilder &b) { return writePointCloudTable(b, *source); });
        ASSERT_TRUE(verifyRoot(buffer, verifyPointCloudTable));
        readPointCloudTable(LegacyBufferTable::root(buffer.data()), read);
    }

    ASSERT_EQ(read.storedCount(), source->storedCount());
    for (std::size_t i = 0; i < source->storedCount(); ++i) {
        PointXYZRGBL expected = source->point(i);
        if (format == Format::Legacy)
            expected.alpha = 255;
        if (!c.normals)
            expected.normalX = expected.normalY = expected.normalZ = expected.confidence = expected.scale = 0.0f;
        ASSERT_EQ(std::memcmp(&expected, &read.point(i), sizeof(PointXYZRGBL)), 0) << "point " << i;
    }
    EXPECT_EQ(read.hasNormals(), c.normals && c.points > 0);
    EXPECT_EQ(read.history(), source->history());
    EXPECT_EQ(read.historyIndex(), source->historyIndex());
    EXPECT_EQ(read.size(), source->size());
    EXPECT_EQ(read.canRedo(), source->canRedo());
    EXPECT_EQ(read.origin(), source->origin());
    EXPECT_EQ(read.name, source->name);
    EXPECT_TRUE(read.rendered);

    if (format == Format::Container) {
        EXPECT_EQ(read.id(), 3);
        EXPECT_EQ(read.intensities(), source->intensities());
        EXPECT_EQ(read.gpsTimes(), source->gpsTimes());
        EXPECT_EQ(read.returns(), source->returns());
        EXPECT_EQ(read.isGpsTimeRelative(), source->isGpsTimeRelative());
        EXPECT_EQ(read.pointClasses(), source->pointClasses());
    } else {
        EXPECT_EQ(read.id(), -1) << "the legacy reader leaves the id alone";
        EXPECT_EQ(read.name.isNull(), c.nullName);
        EXPECT_TRUE(read.intensities().empty() && read.gpsTimes().empty() && read.returns().empty());
        for (const auto &entry : read.pointClasses())
            EXPECT_EQ(entry.second, HolmvarenPointCloud::PointClass{}) << "class " << int(entry.first);
        EXPECT_EQ(read.pointClasses().size(), source->pointClasses().size());
        if (c.points > 0) {
            EXPECT_EQ(read.legacyClassNames().value(2), "Ground");
            EXPECT_EQ(read.legacyClassNames().value(300), "Wide") << "codes are 16 bits wide";
            EXPECT_FALSE(read.legacyClassNames().contains(0));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Records, PointCloudRoundTrip,
                         testing::Combine(testing::ValuesIn(kCloudCases),
                                          testing::Values(Format::Container, Format::Legacy)),
                         [](const testing::TestParamInfo<std::tuple<CloudCase, Format>> &info) {
                             return std::string(std::get<0>(info.param).label)
                                    + (std::get<1>(info.param) == Format::Container ? "_container" : "_legacy");
                         });

// A PointCloud record written field by field, to make files our encoder never writes.
struct HandWritten
{
    int positions = 3;
    int normals = 3;
    int confidences = 3;
    // History entries as written; the default covers the three points.
    std::vector<std::pair<int64_t, int64_t>> history{{0, 3}};
    int historyCurrent = 0;
    // Without the fields added later (intensity, gps_times, returns, gps_times_relative).
    bool older = false;
};

void writeHandWritten(avro::Encoder &e, const HandWritten &h)
{
    e.encodeString("hand");
    e.encodeBool(false);
    for (int i = 0; i < 3; ++i)
        e.encodeDouble(10.0 * (i + 1));
    e.encodeInt(9);
    encodeArray(e, h.positions, [&](int i) {
        e.encodeFloat(float(i));
        e.encodeFloat(0.5f);
        e.encodeFloat(-1.0f);
    });
    encodeArray(e, h.positions, [&](int i) {
        const uint8_t rgba[4] = {uint8_t(i), 20, 30, 255};
        e.encodeFixed(rgba, 4);
    });
    encodeArray(e, h.positions, [&](int i) { e.encodeInt(i == 0 ? int32_t(0x80000000u) : 0); });
    encodeArray(e, h.normals, [&](int) {
        e.encodeFloat(0.0f);
        e.encodeFloat(0.0f);
        e.encodeFloat(1.0f);
    });
    encodeArray(e, h.confidences, [&](int i) { e.encodeFloat(float(i)); });
    encodeArray(e, h.confidences, [&](int) { e.encodeFloat(2.0f); });
    if (!h.older) {
        encodeArray(e, h.positions, [&](int i) { e.encodeInt(70000 + i); });
        encodeArray(e, 0, [](int) {});
        encodeArray(e, 0, [](int) {});
    }
    encodeArray(e, int(h.history.size()), [&](int i) {
        e.encodeLong(h.history[size_t(i)].first);
        e.encodeLong(h.history[size_t(i)].second);
    });
    e.encodeInt(h.historyCurrent);
    encodeArray(e, 2, [&](int i) {
        const uint8_t code = 5;
        e.encodeFixed(&code, 1);
        e.encodeBool(i == 0);
        e.encodeString(i == 0 ? "first" : "second");
    });
    if (!h.older)
        e.encodeBool(true);
}

std::string decodeHandWritten(const HandWritten &h, HolmvarenPointCloud &cloud)
{
    TempDir dir;
    const avro::ValidSchema schema = compiled(recordFileSchema(pointCloudTypes(), "PointCloud"));
    writeRecordFile(dir.filePath("hand.bin"), schema, [&](HolmvarenAvro::CachingEncoder &e) { writeHandWritten(e, h); });
    return trKeyOf([&] {
        readRecordFile(dir.filePath("hand.bin"), schema,
                       [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodePointCloud(d, cloud); });
    });
}

TEST(PointCloudRecordTest, ReadsRecordsAsWritten)
{
    HandWritten h;
    HolmvarenPointCloud cloud;
    ASSERT_EQ(decodeHandWritten(h, cloud), "");
    ASSERT_EQ(cloud.storedCount(), 3u);
    EXPECT_TRUE(cloud.point(0).isSelected()) << "a negative label keeps bit 31";
    EXPECT_EQ(cloud.point(2).red, 2);
    EXPECT_EQ(cloud.point(2).blue, 30);
    EXPECT_EQ(cloud.point(1).confidence, 1.0f);
    EXPECT_TRUE(cloud.hasNormals());
    // Intensities are cut to 16 bits.
    EXPECT_EQ(cloud.intensities(), (std::vector<uint16_t>{uint16_t(70000), uint16_t(70001), uint16_t(70002)}));
    // Of repeated class codes the last item wins.
    EXPECT_EQ(cloud.pointClasses().at(5), (HolmvarenPointCloud::PointClass{false, "second"}));
    EXPECT_TRUE(cloud.isGpsTimeRelative());
    EXPECT_EQ(cloud.origin(), (Origin{10.0, 20.0, 30.0}));
}

TEST(PointCloudRecordTest, OlderRecordsReadWithTheDefaultsOfLaterFields)
{
    HandWritten h;
    h.older = true;
    const char *const olderSchema = R"({"type": "record", "name": "RecordFile", "fields": [
        {"name": "_types", "type": ["null",
            {"type": "record", "name": "Vector3d", "fields": [{"name": "x", "type": "double"}, {"name": "y", "type": "double"}, {"name": "z", "type": "double"}]},
            {"type": "record", "name": "Vector3f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}]},
            {"type": "record", "name": "Tuple2l", "fields": [{"name": "first", "type": "long"}, {"name": "second", "type": "long"}]}]},
        {"name": "object", "type": {"type": "record", "name": "PointCloud", "fields": [
            {"name": "name", "type": "string"}, {"name": "rendered", "type": "boolean"},
            {"name": "origin", "type": "Vector3d"}, {"name": "id", "type": "int"},
            {"name": "point_records", "type": {"type": "record", "name": "PointCloudPointRecords", "fields": [
                {"name": "positions", "type": {"type": "array", "items": "Vector3f"}},
                {"name": "colors", "type": {"type": "array", "items": {"type": "fixed", "name": "ColorRGBA", "size": 4}}},
                {"name": "labels", "type": {"type": "array", "items": "int"}},
                {"name": "normals", "type": {"type": "array", "items": "Vector3f"}},
                {"name": "confidences", "type": {"type": "array", "items": "float"}},
                {"name": "scales", "type": {"type": "array", "items": "float"}}]}},
            {"name": "history_stack", "type": {"type": "array", "items": "Tuple2l"}},
            {"name": "history_current", "type": "int"},
            {"name": "point_classes", "type": {"type": "record", "name": "PointCloudPointClassMap", "fields": [
                {"name": "items", "type": {"type": "array", "items": {"type": "record", "name": "PointCloudPointClassMapItem", "fields": [
                    {"name": "key", "type": {"type": "fixed", "name": "Code", "size": 1}},
                    {"name": "value", "type": {"type": "record", "name": "PointCloudPointClass", "fields": [
                        {"name": "visible", "type": "boolean"}, {"name": "name", "type": "string"}]}}]}}}]}}]}}]})";
    TempDir dir;
    writeRecordFile(dir.filePath("old.bin"), compiled(olderSchema),
                    [&](HolmvarenAvro::CachingEncoder &e) { writeHandWritten(e, h); });
    HolmvarenPointCloud cloud;
    cloud.intensities().assign(5, 1);
    cloud.setGpsTimeRelative(true);
    readRecordFile(dir.filePath("old.bin"), compiled(recordFileSchema(pointCloudTypes(), "PointCloud")),
                   [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodePointCloud(d, cloud); });
    EXPECT_EQ(cloud.storedCount(), 3u);
    EXPECT_TRUE(cloud.intensities().empty());
    EXPECT_TRUE(cloud.gpsTimes().empty());
    EXPECT_TRUE(cloud.returns().empty());
    EXPECT_FALSE(cloud.isGpsTimeRelative()) << "GPS times of older files are absolute";
    EXPECT_EQ(cloud.pointClasses().at(5).name, "second");
}

struct BadRecord
{
    const char *label;
    HandWritten record;
};

HandWritten with(const std::function<void(HandWritten &)> &change)
{
    HandWritten h;
    change(h);
    return h;
}

class PointCloudBadRecord : public testing::TestWithParam<BadRecord>
{
};

TEST_P(PointCloudBadRecord, IsRefused)
{
    HolmvarenPointCloud cloud;
    EXPECT_EQ(decodeHandWritten(GetParam().record, cloud), "data_decoding_failed");
}

INSTANTIATE_TEST_SUITE_P(
    Records, PointCloudBadRecord,
    testing::Values(BadRecord{"short_normals", with([](HandWritten &h) { h.normals = 2; })},
                    BadRecord{"long_normals", with([](HandWritten &h) { h.normals = 4; })},
                    BadRecord{"short_confidences", with([](HandWritten &h) { h.confidences = 1; })},
                    BadRecord{"history_past_the_points", with([](HandWritten &h) { h.history = {{0, 4}}; })},
                    BadRecord{"negative_history", with([](HandWritten &h) { h.history = {{-1, 2}}; })},
                    BadRecord{"no_history", with([](HandWritten &h) { h.history.clear(); })},
                    BadRecord{"index_past_the_history", with([](HandWritten &h) { h.historyCurrent = 1; })},
                    BadRecord{"too_many_states", with([](HandWritten &h) { h.history.assign(257, {0, 1}); })}),
    [](const testing::TestParamInfo<BadRecord> &info) { return std::string(info.param.label); });

// A CloudTable built field by field, to make tables our writer never writes.
struct HandTable
{
    const char *label;
    int points = 3;
    int normals = -1; // -1: absent
    int scales = -1;
    struct Entry
    {
        int32_t first, second;
    };
    std::vector<Entry> history{{0, 3}};
    int32_t historyCurrent = 0;
    bool origin = true;
};

uint64_t writeHandTable(LegacyBufferBuilder &b, const HandTable &h)
{
    struct Point
    {
        float x, y, z;
        uint8_t colour[4];
        uint32_t label;
    };
    const std::vector<Point> points(size_t(h.points), Point{1.0f, 2.0f, 3.0f, {1, 2, 3, 4}, 0});
    const uint64_t pointsRef = b.createStructVector(points.data(), points.size());
    const uint64_t historyRef = b.createStructVector(h.history.data(), h.history.size());
    struct Vector3f
    {
        float x, y, z;
    };
    const std::vector<Vector3f> normals(size_t(std::max(0, h.normals)), Vector3f{0.0f, 0.0f, 1.0f});
    const std::vector<float> floats(size_t(std::max(0, h.scales)), 0.5f);
    const uint64_t normalsRef = h.normals < 0 ? 0 : b.createStructVector(normals.data(), normals.size());
    const uint64_t scalesRef = h.scales < 0 ? 0 : b.createVector(floats.data(), size_t(h.scales));
    struct Vector3d
    {
        double x, y, z;
    };
    const uint64_t start = b.startTable();
    b.addOffset(24, scalesRef);
    b.addOffset(20, normalsRef);
    b.addScalar<int32_t>(18, h.historyCurrent, 0);
    b.addOffset(16, historyRef);
    b.addOffset(6, pointsRef);
    if (h.origin)
        b.addStruct(4, Vector3d{1.0, 2.0, 3.0});
    return b.endTable(start);
}

HandTable table(const char *label, const std::function<void(HandTable &)> &change)
{
    HandTable h;
    h.label = label;
    change(h);
    return h;
}

TEST(CloudTableTest, HandWrittenTableReads)
{
    HandTable h = table("good", [](HandTable &t) { t.normals = 3; t.scales = 3; });
    const std::vector<uint8_t> buffer = legacyBuffer([&](LegacyBufferBuilder &b) { return writeHandTable(b, h); });
    ASSERT_TRUE(verifyRoot(buffer, verifyCloudTable));
    HolmvarenPointCloud cloud;
    readCloudTable(LegacyBufferTable::root(buffer.data()), cloud);
    ASSERT_EQ(cloud.size(), 3u);
    EXPECT_TRUE(cloud.hasNormals());
    EXPECT_EQ(cloud.point(2).scale, 0.5f);
    EXPECT_EQ(cloud.point(2).confidence, 0.0f) << "absent confidences stay 0";
    EXPECT_EQ(cloud.point(0).alpha, 255);
    EXPECT_EQ(cloud.point(0).red, 3);
}

class CloudTableBad : public testing::TestWithParam<HandTable>
{
};

TEST_P(CloudTableBad, FailsVerification)
{
    const std::vector<uint8_t> buffer =
        legacyBuffer([&](LegacyBufferBuilder &b) { return writeHandTable(b, GetParam()); });
    EXPECT_FALSE(verifyRoot(buffer, verifyCloudTable));
}

INSTANTIATE_TEST_SUITE_P(
    Records, CloudTableBad,
    testing::Values(table("short_normals", [](HandTable &t) { t.normals = 2; }),
                    table("long_normals", [](HandTable &t) { t.normals = 4; }),
                    table("short_scales", [](HandTable &t) { t.normals = 3; t.scales = 1; }),
                    table("history_past_the_points", [](HandTable &t) { t.history = {{2, 2}}; }),
                    table("no_history", [](HandTable &t) { t.history.clear(); }),
                    table("index_past_the_history", [](HandTable &t) { t.historyCurrent = 3; }),
                    table("no_origin", [](HandTable &t) { t.origin = false; })),
    [](const testing::TestParamInfo<HandTable> &info) { return std::string(info.param.label); });

TEST(CloudTableTest, LegacyBytesOfAPoint)
{
    HolmvarenPointCloud cloud;
    PointXYZRGBL p;
    p.blue = 10;
    p.green = 20;
    p.red = 30;
    p.alpha = 40;
    p.label = 0x80002A00u;
    cloud.addPoint(p, true);
    cloud.setId(0);
    const std::vector<uint8_t> buffer = legacyBuffer([&](LegacyBufferBuilder &b) { return writeCloudTable(b, cloud); });
    const LegacyBufferTable::Vector points = LegacyBufferTable::root(buffer.data()).vector(6);
    ASSERT_EQ(points.size, 1u);
    EXPECT_EQ(std::vector<uint8_t>(points.data + 12, points.data + 20),
              (std::vector<uint8_t>{10, 20, 30, 40, 0x00, 0x2A, 0x00, 0x80}));
    // Defaults are left out: no id, no history index, no rendered flag, no name.
    const LegacyBufferTable root = LegacyBufferTable::root(buffer.data());
    for (const uint16_t field : {8, 10, 12, 18, 20})
        EXPECT_EQ(root.fieldPosition(field), 0u) << "field at " << field;
}

TEST(PointCloudRecordTest, PythonReadsOurRecords)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    const QString script = pythonContainerReader(R"(
datum = avro.io.DatumReader(schema).read(decoder)
print(json.dumps(datum['object'], sort_keys=True, default=lambda b: list(b)))
)");
    const HolmvarenPointCloud::Ptr source = makeCloud(kCloudCases[3]);
    TempDir dir;
    writeRecordFile(dir.filePath("cloud.bin"), compiled(recordFileSchema(pointCloudTypes(), "PointCloud")),
                    [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodePointCloud(e, *source); });
    QByteArray output, error;
    ASSERT_EQ(runTool(python, {"-c", script, dir.filePath("cloud.bin")}, &output, &error), 0) << error.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(output).object();
    ASSERT_FALSE(object.isEmpty()) << output.left(300).toStdString();
    EXPECT_EQ(object["name"].toString(), source->name);
    EXPECT_EQ(object["id"].toInt(), 3);
    EXPECT_EQ(object["origin"].toObject()["x"].toDouble(), 500000.25);
    const QJsonObject records = object["point_records"].toObject();
    ASSERT_EQ(records["positions"].toArray().size(), int(source->storedCount()));
    const PointXYZRGBL &second = source->point(1);
    EXPECT_EQ(records["colors"].toArray()[1].toArray(),
              (QJsonArray{second.red, second.green, second.blue, second.alpha}));
    EXPECT_LT(records["labels"].toArray()[0].toInt(), 0) << "the selection bit makes the int negative";
    EXPECT_EQ(records["normals"].toArray().size(), int(source->storedCount()));
    EXPECT_EQ(records["intensity"].toArray()[1].toInt(), source->intensities()[1]);
    EXPECT_EQ(records["returns"].toArray()[0].toArray(), (QJsonArray{0x12}));
    const QJsonArray history = object["history_stack"].toArray();
    ASSERT_EQ(history.size(), source->history().size());
    EXPECT_EQ(history[0].toObject()["first"].toInt(), 20);
    EXPECT_EQ(object["history_current"].toInt(), source->historyIndex());
    EXPECT_EQ(object["point_classes"].toObject()["items"].toArray().size(), 4);
    EXPECT_TRUE(object["gps_times_relative"].toBool());
}

} // namespace
