#include "io/las/LasReader.h"
#include "io/las/LasWriter.h"

#include "tests/common/TestHelpers.h"
#include "tests/io/las/LasTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;

// Every field the layer decodes; the GPS time by its bits.
auto fields(const las::Point &p)
{
    std::int64_t time;
    std::memcpy(&time, &p.gpsTime, 8);
    return std::make_tuple(p.x, p.y, p.z, p.intensity, p.returnNumber, p.numberOfReturns, p.scanDirection,
                           p.edgeOfFlightLine, p.classFlags, p.scannerChannel, p.classification, p.scanAngle,
                           p.userData, p.pointSourceId, time, p.red, p.green, p.blue, p.nir);
}

void expectSamePoints(const std::vector<las::Point> &a, const std::vector<las::Point> &b)
{
    ASSERT_EQ(a.size(), b.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fields(a[i]) != fields(b[i]) && differing++ < 3)
            ADD_FAILURE() << "point " << i << " differs";
    }
    EXPECT_EQ(differing, 0u);
}

// Each LAZ fixture decodes to exactly the points of its uncompressed twin.
TEST(LazReader, FixturesDecodeToTheirTwins)
{
    const struct
    {
        const char *laz;
        const char *las;
        std::size_t count;
    } table[] = {
        {"pointclouds/laz/laz/simple.laz", "pointclouds/las/simple.las", 1065},
        {"pointclouds/laz/laszip/laszip-generated.laz", "pointclouds/las/simple.las", 1065},
        {"pointclouds/laz/laszip/liblas-generated.laz", "pointclouds/las/simple.las", 1065},
        {"pointclouds/laz/laz/autzen_trim.laz", "pointclouds/las/autzen_trim.las", 110000},
        {"pointclouds/laspy/tests/data/1_4_w_evlr.laz", "pointclouds/laspy/tests/data/1_4_w_evlr.las", 1000},
        // Item version 1 in one unchunked stream.
        {"pointclouds/laz/laz/simple-laszip-compressor-version-1.2r0.laz", "pointclouds/las/simple.las", 1065},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.laz);
        KORVENDA_SHARED_DATA_OR_SKIP(laz, row.laz);
        KORVENDA_SHARED_DATA_OR_SKIP(las, row.las);
        const std::vector<las::Point> decoded = readAll(laz);
        EXPECT_EQ(decoded.size(), row.count);
        expectSamePoints(decoded, readAll(las));
    }
}

// World coordinates (in mm), class and colour of every point, sorted.
std::vector<std::tuple<long long, long long, long long, int, int, int, int>> worldMultiset(const QString &path)
{
    las::Header h;
    std::vector<std::tuple<long long, long long, long long, int, int, int, int>> out;
    for (const las::Point &p : readAll(path, &h)) {
        const auto mm = [&](std::int32_t v, int axis) { return std::llround((v * h.scale[axis] + h.offset[axis]) * 1000); };
        out.emplace_back(mm(p.x, 0), mm(p.y, 1), mm(p.z, 2), h.pointFormat < 6 ? p.classification & 31 : p.classification,
                         p.red, p.green, p.blue);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// COPC: layered format 7, variable chunks, another offset and scale, points reordered.
TEST(LazReader, CopcFileHoldsTheSamePointsReordered)
{
    KORVENDA_SHARED_DATA_OR_SKIP(copc, "pointclouds/laz/copc/1.2-with-color.copc.laz");
    KORVENDA_SHARED_DATA_OR_SKIP(las, "pointclouds/las/1.2-with-color.las");
    las::Reader reader(copc.toStdString());
    EXPECT_EQ(reader.header().pointFormat, 7);
    EXPECT_EQ(reader.lazInfo().chunkSize, las::laz::VariableChunks);
    const auto a = worldMultiset(copc);
    EXPECT_EQ(a.size(), 1065u);
    EXPECT_TRUE(a == worldMultiset(las));
}

// Files without a twin: every point decodes, inside the header's bounds.
TEST(LazReader, LargeFilesDecodeToTheirHeaderCounts)
{
    const struct
    {
        const char *file;
        std::size_t count;
    } table[] = {
        {"pointclouds/laspy/tests/data/plane.laz", 28185},
        {"photos/brighton_beach/model.laz", 940393},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.file);
        KORVENDA_SHARED_DATA_OR_SKIP(path, row.file);
        las::Header h;
        const std::vector<las::Point> points = readAll(path, &h);
        EXPECT_EQ(points.size(), row.count);
        std::size_t outside = 0;
        for (const las::Point &p : points) {
            const std::int32_t xyz[3] = {p.x, p.y, p.z};
            for (int axis = 0; axis < 3; ++axis) {
                const double v = xyz[axis] * h.scale[axis] + h.offset[axis];
                outside += v < h.min[axis] - h.scale[axis] || v > h.max[axis] + h.scale[axis];
            }
        }
        EXPECT_EQ(outside, 0u);
    }
}

void expectRefused(const QString &path, const char *words)
{
    try {
        readAll(path);
        ADD_FAILURE() << "accepted";
    } catch (const las::FormatError &error) {
        EXPECT_NE(std::string(error.what()).find(words), std::string::npos) << error.what();
    }
}

TEST(LazReader, RefusesWhatItDoesNotDecodeByName)
{
    KORVENDA_SHARED_DATA_OR_SKIP(fullwave, "pointclouds/laspy/tests/data/fullwave.laz");
    expectRefused(fullwave, "unsupported version: compressed wave packets (point format 10)");
}

// Points of format `format` with every field exercised: coordinates that
// walk and jump, returns, flags, classes, scan angles, GPS times in several
// interleaved sequences with repeats, and colours alike or apart.
std::vector<las::Point> syntheticPoints(int format, std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<las::Point> points(count);
    std::int32_t x = 1000, y = -2000, z = 300;
    double times[3] = {1000.0, 5.0e8, 77.25};
    for (las::Point &p : points) {
        const int jump = uniform(0, 99);
        // Coordinates wrap as 32-bit integers do in the coder.
        const auto wrap = [](std::int32_t a, int b) { return std::int32_t(std::uint32_t(a) + std::uint32_t(b)); };
        x = jump == 3 ? INT32_MIN : wrap(x, jump == 0 ? uniform(-2000000000, 2000000000) / 4 : uniform(-50, 50));
        y = wrap(y, uniform(-50, 50));
        z = jump == 1 ? INT32_MIN : jump == 2 ? INT32_MAX : wrap(z, uniform(-10, 10));
        p.x = x;
        p.y = y;
        p.z = z;
        p.intensity = static_cast<std::uint16_t>(uniform(0, 3) == 0 ? uniform(0, 65535) : 100 + uniform(0, 5));
        p.numberOfReturns = static_cast<std::uint8_t>(uniform(0, 7));
        p.returnNumber = static_cast<std::uint8_t>(uniform(0, 7));
        p.scanDirection = uniform(0, 1);
        p.edgeOfFlightLine = uniform(0, 9) == 0;
        p.classification = static_cast<std::uint8_t>(uniform(0, 4) == 0 ? uniform(0, 255) : 2);
        p.scanAngle = static_cast<std::int16_t>(uniform(-90, 90));
        p.userData = static_cast<std::uint8_t>(uniform(0, 2) == 0 ? uniform(0, 255) : 0);
        p.pointSourceId = static_cast<std::uint16_t>(uniform(0, 20) == 0 ? uniform(0, 65535) : 7);
        if (format == 1 || format == 3) {
            double &t = times[uniform(0, 2)];
            const int step = uniform(0, 9);
            t += step < 3 ? 0.0 : step < 8 ? 0.00001 * step : step == 8 ? 1.0e7 : -3.5;
            p.gpsTime = step == 9 && uniform(0, 9) == 0 ? -0.0 : t;
        }
        if (format == 2 || format == 3) {
            p.red = static_cast<std::uint16_t>(uniform(0, 65535));
            const bool grey = uniform(0, 2) == 0;
            p.green = grey ? p.red : static_cast<std::uint16_t>(p.red + uniform(-300, 300));
            p.blue = grey ? p.red : static_cast<std::uint16_t>(uniform(0, 65535));
        }
    }
    return points;
}

las::Header headerOf(int format)
{
    las::Header h;
    h.pointFormat = static_cast<std::uint8_t>(format);
    h.recordLength = static_cast<std::uint16_t>(las::pointFormatSize(format));
    h.systemIdentifier = "Korvenda tests";
    return h;
}

void writeFileWith(las::FileWriter12 &writer, const std::vector<las::Point> &points, const QString &path)
{
    QByteArray bytes = QByteArray::fromStdString(writer.head());
    for (const las::Point &p : points)
        writer.add(p);
    writer.finish();
    bytes.append(reinterpret_cast<const char *>(writer.pending().data()), int(writer.pending().size()));
    const std::string head = writer.head();
    std::memcpy(bytes.data(), head.data(), head.size());
    writeFile(path, bytes);
}

// The records as written: what a reader must give back, byte for byte.
std::vector<char> records(const std::vector<las::Point> &points, int format)
{
    const int size = las::pointFormatSize(format);
    std::vector<char> out(points.size() * size);
    for (std::size_t i = 0; i < points.size(); ++i)
        las::encodePoint(points[i], format, out.data() + i * size);
    return out;
}

std::uint32_t fnv(const std::vector<char> &bytes)
{
    std::uint32_t h = 0x811c9dc5u;
    for (char c : bytes) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x01000193u;
    }
    return h;
}

// Truncated and bit-flipped copies of LAZ files (point-wise, item version 1,
// layered) are refused with a message or decode to some points; nothing
// reads outside the file's bytes (run once under AddressSanitizer).
TEST(LazReader, DamagedCopiesAreRefusedOrDecoded)
{
    TempDir dir;
    const QString path = dir.filePath("damaged.laz");
    std::mt19937 random(20261217);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int refused = 0;
    int decoded = 0;
    for (const char *file : {"pointclouds/laz/laz/simple.laz", "pointclouds/laz/laz/simple-laszip-compressor-version-1.2r0.laz",
                             "pointclouds/laspy/tests/data/1_4_w_evlr.laz"}) {
        SCOPED_TRACE(file);
        KORVENDA_SHARED_DATA_OR_SKIP(good, file);
        const QByteArray bytes = readFile(good);
        const int pointData = int(las::Reader(good.toStdString()).header().offsetToPoints);
        for (int round = 0; round < 120; ++round) {
            QByteArray damaged = bytes;
            if (round % 3 == 0) {
                damaged.truncate(uniform(0, bytes.size() - 1));
            } else {
                for (int flips = uniform(1, 8); flips > 0; --flips) {
                    // Mostly in the point data; now and then in the header, VLRs or LAZ record.
                    const int at = uniform(0, 3) == 0 ? uniform(0, pointData - 1) : uniform(pointData, bytes.size() - 1);
                    damaged[at] = char(round % 2 ? damaged[at] ^ (1 << uniform(0, 7)) : uniform(0, 255));
                }
            }
            writeFile(path, damaged);
            try {
                readAll(path);
                ++decoded;
            } catch (const las::FormatError &error) {
                EXPECT_GT(std::strlen(error.what()), 10u);
                ++refused;
            } catch (const las::IoError &) {
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 100);
    EXPECT_GT(decoded, 0);
}

const QString PeersDir = QStringLiteral(KORVENDA_SOURCE_DIR "/tests/peers");

// The old compressor 1: one stream of all points, no chunk table.
TEST(LazReader, UnchunkedPointwiseStream)
{
    TempDir dir;
    const QString path = dir.filePath("one-stream.laz");
    const std::vector<las::Point> points = syntheticPoints(3, 3000, 11);
    las::FileWriter12 writer(headerOf(3), true);
    writeFileWith(writer, points, path);
    const QByteArray bytes = readFile(path);
    const int start = int(las::Reader(path.toStdString()).header().offsetToPoints);
    std::int64_t table;
    std::memcpy(&table, bytes.constData() + start, 8);
    QByteArray stream = bytes.left(start) + bytes.mid(start + 8, int(table) - start - 8);
    const int record = las::HeaderSize12 + las::VlrHeaderSize;
    stream[record] = 1;                     // compressor: point-wise, not chunked
    std::memset(stream.data() + record + 12, 0, 4); // no chunk size
    writeFile(path, stream);
    EXPECT_TRUE(records(readAll(path), 3) == records(points, 3));
}

// Our LAZ decodes to the records written, through us and through laz-perf:
// empty, one point, exactly one chunk, and a second chunk of one point.
TEST(LazWriter, RoundTripsThroughUsAndLazPerf)
{
    TempDir dir;
    const QString node = findTool("node");
    const bool peer = !node.isEmpty() && QFileInfo::exists(PeersDir + "/node_modules/laz-perf/package.json");
    for (int format : {1, 2, 3}) {
        for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(50000), std::size_t(50001)}) {
            SCOPED_TRACE("format " + std::to_string(format) + ", " + std::to_string(count) + " points");
            const std::vector<las::Point> points = syntheticPoints(format, count, unsigned(format * 100 + count));
            const QString path = dir.filePath(QString("f%1-%2.laz").arg(format).arg(count));
            las::FileWriter12 writer(headerOf(format), true);
            writeFileWith(writer, points, path);

            las::Header h;
            const std::vector<las::Point> back = readAll(path, &h);
            EXPECT_TRUE(h.compressed);
            EXPECT_EQ(h.pointCount, count);
            EXPECT_TRUE(records(back, format) == records(points, format));
            if (!peer)
                continue;
            QByteArray out;
            ASSERT_EQ(runTool(node, {PeersDir + "/laz-dump.js", path}, &out), 0);
            const QJsonObject info = QJsonDocument::fromJson(out).object();
            EXPECT_EQ(info.value("count").toInt(), int(count));
            EXPECT_EQ(info.value("format").toInt(), format);
            EXPECT_EQ(std::uint32_t(info.value("hash").toDouble()), fnv(records(points, format)));
        }
    }
    if (!peer)
        GTEST_SKIP() << "laz-perf peer missing: node and tests/peers/node_modules (scripts/setup runs npm ci)";
}

} // namespace
