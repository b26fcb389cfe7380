#include "model/HolmvarenTrajectoryRecord.h"

#include "io/avro/Exception.h"
#include "model/HolmvarenTrajectory.h"
#include "tests/common/TestHelpers.h"
#include "tests/model/SignalRecorder.h"

#include "RecordTestSupport.h"

#include <stdexcept>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using Point = HolmvarenTrajectory::Point;

QByteArray encoded(const HolmvarenTrajectory &trajectory)
{
    return korvenda::test::avroBytes([&](avro::Encoder &e) { HolmvarenAvro::encodeTrajectory(e, trajectory); });
}

void decode(const QByteArray &bytes, HolmvarenTrajectory &trajectory)
{
    korvenda::test::readAvroBytes(bytes, [&](avro::Decoder &d) { HolmvarenAvro::decodeTrajectory(d, trajectory); });
}

TEST(HolmvarenTrajectoryRecordTest, EmptyTrajectoryBytes)
{
    HolmvarenTrajectory trajectory;
    // "" (length 0), false, an empty array, false.
    EXPECT_EQ(encoded(trajectory), QByteArray("\x00\x00\x00\x00", 4));
    HolmvarenTrajectory back;
    back.addPoints({{1, 2, 3, 4}});
    decode(encoded(trajectory), back);
    EXPECT_TRUE(back.points().empty());
    EXPECT_FALSE(back.timeRange().has_value());
}

TEST(HolmvarenTrajectoryRecordTest, RoundTripKeepsFileOrderAndTimeBase)
{
    HolmvarenTrajectory trajectory;
    trajectory.name = "Scanner track";
    trajectory.rendered = true;
    trajectory.points() = {{30.5, 1, 2, 3}, {10.25, 4, 5, 6}, {20.0, -7, 8.125, 9}};
    trajectory.setTimeIsRelative(true);

    HolmvarenTrajectory back;
    back.points() = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}};
    korvenda::test::SignalRecorder model(&back, &HolmvarenTrajectory::modelChanged);
    decode(encoded(trajectory), back);
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(back.name, "Scanner track");
    EXPECT_TRUE(back.rendered);
    EXPECT_TRUE(back.timeIsRelative());
    ASSERT_EQ(back.points().size(), 3u);
    EXPECT_EQ(back.points()[0].time, 30.5);
    EXPECT_EQ(back.points()[1].time, 10.25);
    EXPECT_EQ(back.points()[2].y, 8.125);
}

TEST(HolmvarenTrajectoryRecordTest, TruncatedRecordLeavesTrajectoryUnchanged)
{
    HolmvarenTrajectory trajectory;
    trajectory.points() = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const QByteArray whole = encoded(trajectory);
    HolmvarenTrajectory target;
    target.name = "kept";
    target.points() = {{9, 9, 9, 9}};
    EXPECT_ANY_THROW(decode(whole.left(whole.size() - 10), target));
    EXPECT_EQ(target.name, "kept");
    ASSERT_EQ(target.points().size(), 1u);
    EXPECT_EQ(target.points()[0].time, 9.0);
}

// python3-avro reads our bytes with the record's schema.
constexpr const char *kReadTrajectory = R"(
import avro.io, avro.schema, io, json, sys
schema = avro.schema.parse(json.dumps({
    "type": "record", "name": "Trajectory", "fields": [
        {"name": "name", "type": "string"},
        {"name": "rendered", "type": "boolean"},
        {"name": "points", "type": {"type": "array", "items": {
            "type": "record", "name": "TrajectoryPoint", "fields": [
                {"name": "time", "type": "double"}, {"name": "x", "type": "double"},
                {"name": "y", "type": "double"}, {"name": "z", "type": "double"}]}}},
        {"name": "time_is_relative", "type": "boolean"}]}))
data = open(sys.argv[1], 'rb').read()
stream = io.BytesIO(data)
datum = avro.io.DatumReader(schema).read(avro.io.BinaryDecoder(stream))
assert stream.tell() == len(data), "trailing bytes"
print(json.dumps(datum))
)";

TEST(HolmvarenTrajectoryRecordTest, PeerReaderAgrees)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    HolmvarenTrajectory trajectory;
    trajectory.name = QString::fromUtf8("Trasa \xc5\xa1t\xc3\xa9vo");
    trajectory.points() = {{1234567.5, 500000.25, 5000000.5, 312.75}, {1234568.5, 500001.0, 5000001.0, 313.0}};
    korvenda::test::TempDir dir;
    const QString path = dir.filePath("trajectory.avro");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encoded(trajectory));
    file.close();

    QByteArray output;
    QByteArray error;
    ASSERT_EQ(korvenda::test::runTool(python, {"-c", kReadTrajectory, path}, &output, &error), 0)
        << error.toStdString();
    const QJsonObject datum = QJsonDocument::fromJson(output).object();
    EXPECT_EQ(datum["name"].toString(), trajectory.name);
    EXPECT_FALSE(datum["rendered"].toBool());
    EXPECT_FALSE(datum["time_is_relative"].toBool());
    const QJsonArray points = datum["points"].toArray();
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0].toObject()["time"].toDouble(), 1234567.5);
    EXPECT_EQ(points[1].toObject()["y"].toDouble(), 5000001.0);
}

} // namespace
