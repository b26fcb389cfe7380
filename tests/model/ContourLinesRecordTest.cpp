#include "model/ContourLinesRecord.h"

#include "model/ContourLinesTable.h"
#include "model/HolmvarenContourLines.h"

#include "RecordTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace korvenda::test;

enum class Format { Container, Legacy };

HolmvarenContourLines::Ptr roundTrip(const HolmvarenContourLines &source, Format format)
{
    if (format == Format::Legacy) {
        const std::vector<uint8_t> buffer =
            legacyBuffer([&](LegacyBufferBuilder &b) { return writeLegacyContourLines(b, source); });
        EXPECT_TRUE(verifyRoot(buffer, verifyContourLinesTable));
        return readLegacyContourLines(LegacyBufferTable::root(buffer.data()));
    }
    TempDir dir;
    const avro::ValidSchema schema = compiled(recordFileSchema(contourLineTypes(), "ContourLine"));
    writeRecordFile(dir.filePath("contours.bin"), schema,
                    [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeContourLines(e, source); });
    auto read = std::make_shared<HolmvarenContourLines>();
    readRecordFile(dir.filePath("contours.bin"), schema,
                   [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeContourLines(d, *read); });
    return read;
}

class ContourLinesRoundTrip : public testing::TestWithParam<Format>
{
};

TEST_P(ContourLinesRoundTrip, KeepsEveryPointBitForBit)
{
    HolmvarenContourLines::LineMap levels;
    levels[10] = {{{4.0f, 2.0f, 5.0f}, {4.5f, 2.25f, 5.0f}, {1e-30f, -0.0f, 5.0f}}, {}};
    levels[-3] = {{{0.0f, 0.0f, -1.5f}}};
    levels[0] = {};
    HolmvarenContourLines source(levels, 0.5, Eigen::Vector3d(600000.125, 5100000.5, -12.0));
    source.rendered = true;
    const HolmvarenContourLines::Ptr read = roundTrip(source, GetParam());
    EXPECT_EQ(read->name, source.name);
    EXPECT_TRUE(read->rendered);
    EXPECT_EQ(read->equidistance(), 0.5);
    EXPECT_EQ(read->origin(), source.origin());
    ASSERT_EQ(read->lines().keys(), (QList<int>{-3, 0, 10}));
    EXPECT_TRUE(read->lines()[0].isEmpty());
    ASSERT_EQ(read->lines()[10].size(), 2);
    EXPECT_TRUE(read->lines()[10][1].isEmpty());
    const HolmvarenContourLines::Polyline &polyline = read->lines()[10][0];
    ASSERT_EQ(polyline.size(), 3);
    EXPECT_EQ(std::memcmp(polyline[2].data(), levels[10][0][2].data(), 12), 0);
}

TEST_P(ContourLinesRoundTrip, EmptyObjectStaysEmpty)
{
    HolmvarenContourLines source;
    source.name = QString();
    const HolmvarenContourLines::Ptr read = roundTrip(source, GetParam());
    EXPECT_TRUE(read->lines().isEmpty());
    EXPECT_TRUE(read->name.isEmpty()) << "not the default name";
}

INSTANTIATE_TEST_SUITE_P(Records, ContourLinesRoundTrip, testing::Values(Format::Container, Format::Legacy),
                         [](const testing::TestParamInfo<Format> &info) {
                             return std::string(info.param == Format::Container ? "container" : "legacy");
                         });

TEST(ContourLinesRecordTest, RepeatedKeyKeepsTheLastItem)
{
    TempDir dir;
    const avro::ValidSchema schema = compiled(recordFileSchema(contourLineTypes(), "ContourLine"));
    writeRecordFile(dir.filePath("contours.bin"), schema, [&](HolmvarenAvro::CachingEncoder &e) {
        e.encodeString("c");
        e.encodeBool(false);
        for (int i = 0; i < 3; ++i)
            e.encodeDouble(0.0);
        e.encodeDouble(2.0);
        e.arrayStart();
        e.setItemCount(2);
        for (int item = 0; item < 2; ++item) {
            e.startItem();
            e.encodeInt(7);
            e.arrayStart();
            e.setItemCount(size_t(item + 1));
            for (int k = 0; k <= item; ++k) {
                e.startItem();
                e.arrayStart();
                e.arrayEnd();
            }
            e.arrayEnd();
        }
        e.arrayEnd();
    });
    HolmvarenContourLines read;
    readRecordFile(dir.filePath("contours.bin"), schema,
                   [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeContourLines(d, read); });
    EXPECT_EQ(read.lines().value(7).size(), 2);
    EXPECT_EQ(read.equidistance(), 2.0);
}

TEST(ContourLinesTableTest, DefaultsAreLeftOut)
{
    HolmvarenContourLines::LineMap levels;
    levels[0] = {};
    for (const double interval : {0.0, -0.0, std::numeric_limits<double>::quiet_NaN()}) {
        HolmvarenContourLines source(levels, interval, Eigen::Vector3d::Zero());
        const std::vector<uint8_t> buffer =
            legacyBuffer([&](LegacyBufferBuilder &b) { return writeLegacyContourLines(b, source); });
        const LegacyBufferTable root = LegacyBufferTable::root(buffer.data());
        EXPECT_EQ(root.fieldPosition(6) != 0, std::isnan(interval)) << interval;
        EXPECT_EQ(root.fieldPosition(10), 0u) << "rendered false";
        EXPECT_EQ(root.tableAt(4, 0).fieldPosition(4), 0u) << "key 0";
        const HolmvarenContourLines::Ptr read = readLegacyContourLines(root);
        if (std::isnan(interval))
            EXPECT_TRUE(std::isnan(read->equidistance()));
        else
            EXPECT_FALSE(std::signbit(read->equidistance()));
        EXPECT_TRUE(read->lines().contains(0));
    }
}

TEST(ContourLinesTableTest, PointsWithTooFewValuesAreRefused)
{
    const std::vector<uint8_t> buffer = legacyBuffer([&](LegacyBufferBuilder &b) {
        const float xy[2] = {1.0f, 2.0f};
        const uint64_t values = b.createVector(xy, 2);
        uint64_t start = b.startTable();
        b.addOffset(8, values);
        const uint64_t matrix = b.endTable(start);
        const uint64_t points = b.createOffsetVector(&matrix, 1);
        start = b.startTable();
        b.addOffset(4, points);
        const uint64_t polyline = b.endTable(start);
        const uint64_t lines = b.createOffsetVector(&polyline, 1);
        start = b.startTable();
        b.addOffset(6, lines);
        const uint64_t level = b.endTable(start);
        const uint64_t items = b.createOffsetVector(&level, 1);
        start = b.startTable();
        struct Origin3d
        {
            double x, y, z;
        };
        b.addStruct(8, Origin3d{0.0, 0.0, 0.0});
        b.addOffset(4, items);
        return b.endTable(start);
    });
    EXPECT_FALSE(verifyRoot(buffer, verifyContourLinesTable));
}

} // namespace
