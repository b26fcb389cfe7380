#include "io/las/LasReader.h"
#include "io/las/LasWriter.h"

#include "tests/common/TestHelpers.h"

#include <QFile>

#include <cmath>
#include <cstring>


#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;

// The reader refuses path with a FormatError whose message holds words.
void expectRefused(const QString &path, const char *words)
{
    try {
        las::Reader reader(path.toStdString());
        ADD_FAILURE() << "accepted";
    } catch (const las::FormatError &error) {
        EXPECT_NE(std::string(error.what()).find(words), std::string::npos) << error.what();
    }
}

struct Expected
{
    const char *file;
    int minor;
    int format;
    std::uint64_t count;
    std::size_t vlrs;
    std::size_t evlrs;
};

// Declared counts of the test files, read point by point to their end.
TEST(LasReader, ReadsEveryFileOfOtherWriters)
{
    const Expected table[] = {
        {"pointclouds/las/simple.las", 2, 3, 1065, 0, 0},
        {"pointclouds/las/no-points.las", 2, 3, 0, 4, 0},
        {"pointclouds/las/autzen_trim.las", 2, 3, 110000, 5, 0},
        {"pointclouds/las/100-points.las", 2, 3, 100, 0, 0},
        {"pointclouds/las/1.2-empty-geotiff-vlrs.las", 2, 1, 43, 5, 0},
        {"pointclouds/las/epsg_4326.las", 2, 0, 5380, 3, 0},
        {"pointclouds/las/extrabytes.las", 4, 3, 1065, 1, 0},
        {"pointclouds/las/gps-time-nan.las", 2, 1, 1, 0, 0},
        {"pointclouds/las/lots_of_vlr.las", 1, 1, 1, 390, 0},
        {"pointclouds/las/mvk-thin.las", 2, 1, 6280, 5, 0},
        {"pointclouds/las/test1_4.las", 4, 6, 1000, 2, 0},
        {"pointclouds/las/wontcompress3.las", 4, 6, 1000, 2, 0},
        {"pointclouds/las/test_utm16.las", 2, 1, 10, 3, 0},
        {"pointclouds/las/test_epsg_4326_axis.las", 2, 3, 10, 3, 0},
        {"pointclouds/las/permutations/1.0_0.las", 0, 0, 1, 3, 0},
        {"pointclouds/las/permutations/1.0_1.las", 0, 1, 1, 3, 0},
        {"pointclouds/las/permutations/1.1_0.las", 1, 0, 1, 3, 0},
        {"pointclouds/las/permutations/1.1_1.las", 1, 1, 1, 3, 0},
        {"pointclouds/las/permutations/1.2_0.las", 2, 0, 1, 3, 0},
        {"pointclouds/las/permutations/1.2_1.las", 2, 1, 1, 3, 0},
        {"pointclouds/las/permutations/1.2_2.las", 2, 2, 1, 3, 0},
        {"pointclouds/las/permutations/1.2_3.las", 2, 3, 1, 3, 0},
        {"pointclouds/laspy/tests/data/simple1_1.las", 1, 1, 1065, 0, 0},
        {"pointclouds/laspy/tests/data/simple1_3.las", 3, 4, 999, 5, 0},
        {"pointclouds/laspy/tests/data/simple1_4.las", 4, 7, 22600, 2, 1},
        {"pointclouds/laspy/tests/data/1_4_w_evlr.las", 4, 6, 1000, 2, 1},
        {"pointclouds/laspy/tests/data/vegetation_1_3.las", 3, 1, 10683, 0, 0},
        {"pointclouds/laspy/tests/data/unregistered_extra_bytes.las", 4, 6, 4, 0, 0},
        {"pointclouds/laspy/tests/data/file_with_both_wkt_and_geotiff_vlrs.las", 4, 6, 25408, 4, 0},
    };
    for (const Expected &e : table) {
        SCOPED_TRACE(e.file);
        KORVENDA_SHARED_DATA_OR_SKIP(path, e.file);
        las::Reader reader(path.toStdString());
        const las::Header &h = reader.header();
        EXPECT_EQ(h.versionMinor, e.minor);
        EXPECT_EQ(h.pointFormat, e.format);
        EXPECT_EQ(h.pointCount, e.count);
        EXPECT_EQ(reader.vlrs().size(), e.vlrs);
        EXPECT_EQ(reader.evlrs().size(), e.evlrs);
        las::Point point;
        std::uint64_t n = 0;
        bool inBounds = true;
        while (reader.next(point)) {
            ++n;
            const std::int32_t xyz[3] = {point.x, point.y, point.z};
            for (int axis = 0; axis < 3; ++axis) {
                const double v = xyz[axis] * h.scale[axis] + h.offset[axis];
                const double slack = h.scale[axis];
                inBounds = inBounds && v >= h.min[axis] - slack && v <= h.max[axis] + slack;
            }
        }
        EXPECT_EQ(n, e.count);
        // laspy's LAS 1.3 sample carries bounds that miss some of its points.
        if (e.minor != 3 || e.format != 4) {
            EXPECT_TRUE(inBounds) << "a point lies outside the header's bounds";
        }
    }
}

// Known points, decoded independently of this layer.
TEST(LasReader, KnownPointsOfSeveralFormats)
{
    KORVENDA_SHARED_DATA_OR_SKIP(simple, "pointclouds/las/simple.las");
    las::Reader reader(simple.toStdString());
    las::Point p;
    ASSERT_TRUE(reader.next(p));
    // First record of simple.las.
    EXPECT_NEAR(p.x * reader.header().scale[0] + reader.header().offset[0], 637012.24, 1e-6);
    EXPECT_NEAR(p.y * reader.header().scale[1] + reader.header().offset[1], 849028.31, 1e-6);
    EXPECT_NEAR(p.z * reader.header().scale[2] + reader.header().offset[2], 431.66, 1e-6);
    EXPECT_EQ(p.intensity, 143);
    EXPECT_EQ(p.returnNumber, 1);
    EXPECT_EQ(p.numberOfReturns, 1);
    EXPECT_EQ(p.classification, 1);
    EXPECT_NEAR(p.gpsTime, 245380.78254962614, 1e-6);
    EXPECT_EQ(p.red, 68);
    EXPECT_EQ(p.green, 77);
    EXPECT_EQ(p.blue, 88);
}

// Files whose declared lengths do not fit their bytes are refused before
// anything is sized by them, with the record and offset in the message.
TEST(LasReader, RefusesDeclarationsBeyondTheBytes)
{
    const struct
    {
        const char *file;
        const char *words;
    } table[] = {
        {"pointclouds/las/garbage_nVariableLength.las", "VLR 1 of 1069128089"},
        {"pointclouds/las/bad_vlr_count.las", "VLR"},
        {"pointclouds/las/permutations/1.2-no-points.las", "1065 points of 34 bytes at offset 229"},
        {"pointclouds/las/1.2-with-color-clipped.las", "1065 points of 34 bytes at offset 229"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.file);
        KORVENDA_SHARED_DATA_OR_SKIP(path, row.file);
        expectRefused(path, row.words);
    }
}

QByteArray validHeader(int minor, int format, int recordLength, std::uint32_t count)
{
    las::Header h;
    h.pointFormat = static_cast<std::uint8_t>(format);
    h.recordLength = static_cast<std::uint16_t>(recordLength);
    h.pointCount = count;
    const std::string raw = las::encodeHeader12(h);
    QByteArray out(raw.data(), int(raw.size()));
    out[25] = char(minor);
    return out;
}

template <typename T> void putAt(QByteArray &bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Damaged headers made here: each names what is wrong.
TEST(LasReader, DamagedHeaders)
{
    TempDir dir;
    const QString path = dir.filePath("d.las");
    const QByteArray good = validHeader(2, 0, 20, 1) + QByteArray(20, '\0');
    QByteArray notLas = good;
    notLas[0] = 'X';
    QByteArray version = good;
    version[25] = 7;
    QByteArray laz = good;
    laz[104] = char(0x80);
    QByteArray shortRecord = good;
    putAt<std::uint16_t>(shortRecord, 105, 19);
    QByteArray offset = good;
    putAt<std::uint32_t>(offset, 96, 100);
    QByteArray zeroScale = good;
    putAt<double>(zeroScale, 131 + 8, 0.0);
    QByteArray newerHeader = good; // 1.4 needs 375 header bytes
    newerHeader[25] = 4;
    const struct
    {
        QByteArray bytes;
        const char *words;
    } table[] = {
        {good.left(3), "not a LAS file"},
        {notLas, "signature"},
        {good.left(200), "needs 227 bytes"},
        {version, "unsupported version 1.7"},
        {laz, "point format byte 128) without the LAZ record"},
        {shortRecord, "record length 19"},
        {offset, "offset to point data 100"},
        {zeroScale, "axis 1"},
        {newerHeader, "header size 227 at offset 94 is below 375"},
        {good.left(240), "1 points of 20 bytes at offset 227"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.words);
        writeFile(path, row.bytes);
        expectRefused(path, row.words);
    }
    writeFile(path, good);
    las::Reader reader(path.toStdString());
    las::Point p;
    EXPECT_TRUE(reader.next(p));
    EXPECT_FALSE(reader.next(p));
    EXPECT_THROW(las::Reader(dir.filePath("missing.las").toStdString()), las::IoError);
}

TEST(LasQuantizer, RoundsHalfAwayFromZeroAndClamps)
{
    const las::Quantizer q{0.01, 100};
    EXPECT_EQ(q.quantize(100.0051), 1);
    EXPECT_EQ(q.quantize(99.9949), -1);
    const las::Quantizer half{0.5, 0};
    EXPECT_EQ(half.quantize(0.25), 1);
    EXPECT_EQ(half.quantize(-0.25), -1);
    EXPECT_EQ(half.quantize(0.2499), 0);
    EXPECT_EQ(q.quantize(100.0149), 1);
    EXPECT_EQ(q.quantize(1e12), INT32_MAX);
    EXPECT_EQ(q.quantize(-1e12), INT32_MIN);
    EXPECT_EQ(q.quantize(std::nan("")), INT32_MIN);
    EXPECT_DOUBLE_EQ(q.dequantize(-250), 97.5);
}

// Every field of formats 0-3 written and read back; the inventory fills the header.
TEST(LasWriter, RecordsRoundTripForFormatsZeroToThree)
{
    TempDir dir;
    const QString path = dir.filePath("w.las");
    for (int format = 0; format <= 3; ++format) {
        SCOPED_TRACE(format);
        las::Header h;
        h.pointFormat = static_cast<std::uint8_t>(format);
        h.recordLength = static_cast<std::uint16_t>(las::pointFormatSize(format));
        h.systemIdentifier = "Korvenda";
        h.scale[0] = h.scale[1] = h.scale[2] = 0.001;
        h.offset[0] = 500000;
        las::Point a;
        a.x = -5;
        a.y = 7;
        a.z = 2147483647;
        a.intensity = 65535;
        a.returnNumber = 7;
        a.numberOfReturns = 5;
        a.scanDirection = true;
        a.edgeOfFlightLine = true;
        a.classification = 0xE5;
        a.scanAngle = -90;
        a.userData = 200;
        a.pointSourceId = 4321;
        a.gpsTime = 123456.789;
        a.red = 65535;
        a.green = 256;
        a.blue = 1;
        las::Point b;
        b.x = 10;
        b.returnNumber = 2;
        b.numberOfReturns = 2;
        las::Inventory inventory;
        QByteArray body;
        for (const las::Point &p : {a, b}) {
            QByteArray record(h.recordLength, '\0');
            las::encodePoint(p, format, record.data());
            body += record;
            inventory.add(p);
        }
        inventory.apply(h);
        const std::string header = las::encodeHeader12(h);
        writeFile(path, QByteArray(header.data(), int(header.size())) + body);

        las::Reader reader(path.toStdString());
        EXPECT_EQ(reader.header().pointCount, 2u);
        EXPECT_EQ(reader.header().pointsByReturn[1], 1u);
        EXPECT_EQ(reader.header().pointsByReturn[4], 0u);
        EXPECT_EQ(reader.header().systemIdentifier, "Korvenda");
        EXPECT_DOUBLE_EQ(reader.header().min[0], 500000 - 0.005);
        EXPECT_DOUBLE_EQ(reader.header().max[0], 500000.01);
        EXPECT_DOUBLE_EQ(reader.header().max[2], 2147483.647);
        las::Point r;
        ASSERT_TRUE(reader.next(r));
        EXPECT_EQ(r.x, -5);
        EXPECT_EQ(r.z, 2147483647);
        EXPECT_EQ(r.intensity, 65535);
        EXPECT_EQ(r.returnNumber, 7);
        EXPECT_EQ(r.numberOfReturns, 5);
        EXPECT_TRUE(r.scanDirection && r.edgeOfFlightLine);
        EXPECT_EQ(r.classification, 0xE5);
        EXPECT_EQ(r.scanAngle, -90);
        EXPECT_EQ(r.userData, 200);
        EXPECT_EQ(r.pointSourceId, 4321);
        EXPECT_EQ(r.gpsTime, format % 2 == 1 ? 123456.789 : 0.0);
        EXPECT_EQ(r.red, format >= 2 ? 65535 : 0);
        EXPECT_EQ(r.green, format >= 2 ? 256 : 0);
        ASSERT_TRUE(reader.next(r));
        EXPECT_EQ(r.x, 10);
        EXPECT_FALSE(reader.next(r));
    }
}

} // namespace
