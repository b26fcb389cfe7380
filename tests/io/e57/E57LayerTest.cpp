// The e57 layer: page checksums, header, XML tree, bit-packed compressed
// vectors and blobs, on real files and on files written here.
#include "io/e57/BitPack.h"
#include "io/e57/CompressedVector.h"
#include "io/e57/Crc32c.h"
#include "io/e57/ImageFile.h"

#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <random>

using namespace e57;
using korvenda::test::TempDir;

namespace {

const char *const Dir = "pointclouds/e57/libe57format/";

struct Xyz {
    std::vector<double> x, y, z;
};

// Reads cartesianX/Y/Z of every record of scan 0 in blocks of 1000.
Xyz readScan0(const std::string &path) {
    ImageFile file(path, "r");
    StructureNode scan(VectorNode(file.root().get("data3D")).get(0));
    CompressedVectorNode points(scan.get("points"));
    Xyz out;
    std::vector<double> x(1000), y(1000), z(1000);
    std::vector<SourceDestBuffer> buffers{
        {file, "/cartesianX", x.data(), 1000, true, true},
        {file, "/cartesianY", y.data(), 1000, true, true},
        {file, "/cartesianZ", z.data(), 1000, true, true}};
    CompressedVectorReader reader = points.reader(buffers);
    while (unsigned n = reader.read()) {
        out.x.insert(out.x.end(), x.begin(), x.begin() + n);
        out.y.insert(out.y.end(), y.begin(), y.begin() + n);
        out.z.insert(out.z.end(), z.begin(), z.begin() + n);
    }
    reader.close();
    file.close();
    return out;
}

int errorOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const E57Exception &e) {
        return e.errorCode();
    }
    return 0;
}

// Opens a file and reads everything in it: every compressed vector's fields
// and every blob. Throws E57Exception on a damaged file.
void readEverything(const std::string &path) {
    ImageFile file(path, "r");
    std::function<void(const Node &)> visit = [&](const Node &n) {
        switch (n.type()) {
        case TypeStructure: {
            StructureNode s(n);
            for (int64_t i = 0; i < s.childCount(); ++i)
                visit(s.get(i));
            break;
        }
        case TypeVector: {
            VectorNode v(n);
            for (int64_t i = 0; i < v.childCount(); ++i)
                visit(v.get(i));
            break;
        }
        case TypeBlob: {
            BlobNode b(n);
            std::vector<uint8_t> data(size_t(std::min<int64_t>(b.byteCount(), 1 << 20)));
            b.read(data.data(), 0, data.size());
            break;
        }
        case TypeCompressedVector: {
            CompressedVectorNode cv(n);
            const auto fields = prototypeFields(cv.prototype().impl());
            std::vector<std::vector<double>> store(fields.size(), std::vector<double>(64));
            std::vector<SourceDestBuffer> buffers;
            for (size_t i = 0; i < fields.size(); ++i)
                buffers.emplace_back(file, fields[i].path, store[i].data(), 64, true, true);
            if (buffers.empty())
                break;
            CompressedVectorReader r = cv.reader(buffers);
            while (r.read() > 0) {
            }
            break;
        }
        default:
            break;
        }
    };
    visit(file.root());
    file.close();
}

} // namespace

TEST(E57Layer, Crc32cKnownAnswer) {
    const char *text = "123456789";
    EXPECT_EQ(crc32c(reinterpret_cast<const uint8_t *>(text), 9), 0xE3069283u);
    EXPECT_EQ(crc32c(nullptr, 0), 0u);
}

TEST(E57Layer, BitPackRoundTripsOddWidths) {
    const std::vector<unsigned> widths{1, 3, 7, 8, 13, 31, 32, 33, 63, 64};
    std::mt19937_64 rng(7);
    std::vector<std::pair<uint64_t, unsigned>> values;
    BitWriter w;
    for (int i = 0; i < 2000; ++i) {
        const unsigned b = widths[size_t(i) % widths.size()];
        const uint64_t v = b == 64 ? rng() : rng() & ((uint64_t(1) << b) - 1);
        values.emplace_back(v, b);
        w.put(v, b);
    }
    w.finish();
    BitReader r;
    r.bytes = w.bytes;
    for (const auto &[v, b] : values)
        ASSERT_EQ(r.take(b), v) << b;
}

TEST(E57Layer, ReadsTheBunnyInDoubleAndScaledIntegers) {
    KORVENDA_SHARED_DATA_OR_SKIP(dbl, QString(Dir) + "reference/bunnyDouble.e57");
    KORVENDA_SHARED_DATA_OR_SKIP(i32, QString(Dir) + "reference/bunnyInt32.e57");
    const Xyz a = readScan0(dbl.toStdString());
    const Xyz b = readScan0(i32.toStdString());
    ASSERT_EQ(a.x.size(), 30571u);
    ASSERT_EQ(b.x.size(), 30571u);
    for (size_t i = 0; i < a.x.size(); ++i) {
        ASSERT_NEAR(a.x[i], b.x[i], 1e-6) << i;
        ASSERT_NEAR(a.y[i], b.y[i], 1e-6) << i;
        ASSERT_NEAR(a.z[i], b.z[i], 1e-6) << i;
    }
    // Within the file's own bounds.
    ImageFile file(i32.toStdString(), "r");
    StructureNode scan(VectorNode(file.root().get("data3D")).get(0));
    EXPECT_EQ(StringNode(scan.get("name")).value(), "bunny");
    const double xMin = FloatNode(scan.get("cartesianBounds/xMinimum")).value();
    EXPECT_NEAR(xMin, -0.094689, 1e-12);
    EXPECT_NEAR(*std::min_element(b.x.begin(), b.x.end()), xMin, 1e-6);
    const StructureNode proto(CompressedVectorNode(scan.get("points")).prototype());
    EXPECT_EQ(ScaledIntegerNode(proto.get("cartesianX")).scale(), 9.9999999999999995e-007);
}

TEST(E57Layer, ReadsEveryFixtureOrRefusesItCleanly) {
    struct Case {
        const char *file;
        int error; // 0: reads
    };
    const Case cases[] = {
        {"self/ColouredCubeFloat.e57", 0},
        {"self/PinholeImageWithDistortionParameters.e57", 0},
        {"self/ZeroPoints.e57", 0},
        {"self/empty.e57", 0},
        {"self/bad-crc.e57", ErrorBadChecksum},
        {"self/InvalidCVHeader.e57", -1},
        {"self/ZeroPointsInvalid.e57", -1},
    };
    for (const Case &c : cases) {
        KORVENDA_SHARED_DATA_OR_SKIP(path, QString(Dir) + c.file);
        const int error = errorOf([&] { readEverything(path.toStdString()); });
        if (c.error == 0)
            EXPECT_EQ(error, 0) << c.file;
        else if (c.error > 0)
            EXPECT_EQ(error, c.error) << c.file;
        else
            EXPECT_NE(error, 0) << c.file;
    }
}

TEST(E57Layer, RefusesBadHeaders) {
    KORVENDA_SHARED_DATA_OR_SKIP(src, "pointclouds/e57/pdal/A4.e57");
    const QByteArray good = korvenda::test::readFile(src);
    TempDir dir;
    struct Case {
        const char *name;
        std::function<QByteArray(QByteArray)> damage;
        int error;
    };
    // Changes header bytes and re-seals the first page's checksum.
    auto patch = [](QByteArray d, int at, const QByteArray &bytes) {
        d.replace(at, bytes.size(), bytes);
        const uint32_t crc = crc32c(reinterpret_cast<const uint8_t *>(d.constData()), 1020);
        for (int i = 0; i < 4; ++i)
            d[1020 + i] = char(crc >> (24 - 8 * i));
        return d;
    };
    const Case cases[] = {
        {"signature", [&](QByteArray d) { return patch(d, 0, "ASTM-E58"); }, ErrorBadFileSignature},
        {"major", [&](QByteArray d) { return patch(d, 8, QByteArray("\x02\0\0\0", 4)); }, ErrorBadFileSignature},
        {"page size", [&](QByteArray d) { return patch(d, 40, QByteArray("\0\x08\0\0\0\0\0\0", 8)); }, ErrorBadFileSignature},
        {"xml length", [&](QByteArray d) { return patch(d, 32, QByteArray("\0\0\0\0\0\x01\0\0", 8)); }, ErrorBadFileLength},
        {"physical length", [&](QByteArray d) { return patch(d, 16, QByteArray("\0\x20\0\0\0\0\0\0", 8)); }, ErrorBadFileLength},
        {"not whole pages", [](QByteArray d) { return d.left(d.size() - 1); }, ErrorBadFileLength},
        {"no pages", [](QByteArray) { return QByteArray(); }, ErrorBadFileLength},
        {"xml type", [&](QByteArray d) { return patch(d, d.indexOf("\"Structure\""), "\"Structurx\""); }, ErrorBadXMLFormat},
        {"xml syntax", [&](QByteArray d) { return patch(d, d.indexOf("<e57Root"), "<e57Root<"); }, ErrorXMLParser},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(c.name);
        korvenda::test::writeFile(path, c.damage(good));
        EXPECT_EQ(errorOf([&] { readEverything(path.toStdString()); }), c.error) << c.name;
    }
    EXPECT_EQ(errorOf([&] { ImageFile f(dir.filePath("absent/x.e57").toStdString(), "r"); }), ErrorOpenFailed);
}

TEST(E57Layer, WritesAndReadsBackEveryNodeType) {
    TempDir dir;
    const std::string path = dir.filePath("all.e57").toStdString();
    const size_t records = 50000;
    std::vector<double> x(records), s(records);
    std::vector<float> f(records);
    std::vector<int32_t> k(records);
    for (size_t i = 0; i < records; ++i) {
        x[i] = std::sin(double(i)) * 1e3;
        s[i] = std::round(std::cos(double(i)) * 1e4) * 0.001;
        f[i] = float(i) * 0.25f;
        k[i] = int32_t(i % 301) - 150;
    }
    const std::vector<uint8_t> blob{0, 1, 2, 250, 251, 255, 7};
    {
        ImageFile file(path, "w");
        file.extensionsAdd("nor", "http://example.org/normals");
        StructureNode root = file.root();
        root.set("text", StringNode(file, "a <b> & \"c\" ]]> end"));
        root.set("big", IntegerNode(file, IntegerMax, IntegerMin, IntegerMax));
        root.set("scaled", ScaledIntegerNode(file, -5, -10, 10, 0.5, 100.0));
        root.set("single", FloatNode(file, 0.1, PrecisionSingle, -1.0, 1.0));
        root.set("double", FloatNode(file, 0.1));
        VectorNode list(file, true);
        list.append(IntegerNode(file, 3));
        list.append(StringNode(file, ""));
        root.set("list", list);
        BlobNode b(file, int64_t(blob.size()));
        b.write(blob.data(), 0, blob.size());
        root.set("blob", b);
        StructureNode proto(file);
        proto.set("x", FloatNode(file, 0, PrecisionDouble, -1e3, 1e3));
        proto.set("s", ScaledIntegerNode(file, 0, -10000, 10000, 0.001));
        proto.set("nor:f", FloatNode(file, 0, PrecisionSingle));
        proto.set("k", IntegerNode(file, 0, -150, 150));
        proto.set("zero", IntegerNode(file, 4, 4, 4));
        CompressedVectorNode points(file, proto, VectorNode(file, true));
        root.set("points", points);
        // Blocks of a capacity that does not divide the count.
        const size_t cap = 777;
        std::vector<double> bx(cap), bs(cap);
        std::vector<float> bf(cap);
        std::vector<int32_t> bk(cap);
        std::vector<int64_t> zero(cap, 4);
        std::vector<SourceDestBuffer> buffers{
            {file, "/x", bx.data(), cap},
            {file, "/s", bs.data(), cap, false, true},
            {file, "/nor:f", bf.data(), cap, true},
            {file, "/k", bk.data(), cap},
            {file, "/zero", zero.data(), cap}};
        CompressedVectorWriter w = points.writer(buffers);
        for (size_t at = 0; at < records; at += cap) {
            const size_t n = std::min(cap, records - at);
            std::copy_n(x.begin() + ptrdiff_t(at), n, bx.begin());
            std::copy_n(s.begin() + ptrdiff_t(at), n, bs.begin());
            std::copy_n(f.begin() + ptrdiff_t(at), n, bf.begin());
            std::copy_n(k.begin() + ptrdiff_t(at), n, bk.begin());
            w.write(n);
        }
        w.close();
        file.close();
    }
    ImageFile file(path, "r");
    StructureNode root = file.root();
    std::string uri;
    ASSERT_TRUE(file.extensionsLookupPrefix("nor", uri));
    EXPECT_EQ(uri, "http://example.org/normals");
    EXPECT_EQ(StringNode(root.get("text")).value(), "a <b> & \"c\" ]]> end");
    EXPECT_EQ(IntegerNode(root.get("big")).value(), IntegerMax);
    EXPECT_EQ(IntegerNode(root.get("big")).minimum(), IntegerMin);
    EXPECT_EQ(ScaledIntegerNode(root.get("scaled")).scaledValue(), 97.5);
    EXPECT_EQ(FloatNode(root.get("single")).precision(), PrecisionSingle);
    EXPECT_EQ(FloatNode(root.get("double")).value(), 0.1);
    EXPECT_EQ(VectorNode(root.get("list")).childCount(), 2);
    EXPECT_EQ(IntegerNode(root.get("list/0")).value(), 3);
    BlobNode b(root.get("blob"));
    std::vector<uint8_t> back(blob.size());
    b.read(back.data(), 0, back.size());
    EXPECT_EQ(back, blob);
    EXPECT_EQ(errorOf([&] { b.read(back.data(), 1, back.size()); }), ErrorBadBlob);
    CompressedVectorNode points(root.get("points"));
    ASSERT_EQ(points.childCount(), int64_t(records));
    // Read back in blocks of another size, with integer and real buffers.
    const size_t cap = 1000;
    std::vector<double> rx(cap), rs(cap), rf(cap);
    std::vector<int16_t> rk(cap);
    std::vector<int64_t> rawS(cap);
    std::vector<SourceDestBuffer> buffers{
        {file, "x", rx.data(), cap},
        {file, "/s", rs.data(), cap, false, true},
        {file, "/nor:f", rf.data(), cap, false},
        {file, "/k", rk.data(), cap}};
    CompressedVectorReader r = points.reader(buffers);
    size_t at = 0;
    while (unsigned n = r.read()) {
        for (size_t i = 0; i < n; ++i, ++at) {
            ASSERT_EQ(rx[i], x[at]) << at;
            ASSERT_NEAR(rs[i], s[at], 1e-9) << at;
            ASSERT_EQ(rf[i], double(f[at])) << at;
            ASSERT_EQ(rk[i], k[at]) << at;
        }
    }
    EXPECT_EQ(at, records);
    // A second reader gives the raw integers of the scaled field.
    std::vector<SourceDestBuffer> raw{{file, "/s", rawS.data(), cap}};
    CompressedVectorReader r2 = points.reader(raw);
    ASSERT_EQ(r2.read(), cap);
    EXPECT_EQ(rawS[1], int64_t(std::llround(s[1] * 1000)));
    // A real buffer for an integer field needs conversion.
    std::vector<double> kd(cap);
    std::vector<SourceDestBuffer> strict{{file, "/k", kd.data(), cap}};
    EXPECT_EQ(errorOf([&] { points.reader(strict); }), ErrorConversionRequired);
}

TEST(E57Layer, WriterRefusesOutOfBoundsAndUnclosedFilesVanish) {
    TempDir dir;
    const std::string path = dir.filePath("bounds.e57").toStdString();
    {
        ImageFile file(path, "w");
        StructureNode proto(file);
        proto.set("k", IntegerNode(file, 0, 0, 255));
        CompressedVectorNode points(file, proto, VectorNode(file, true));
        file.root().set("points", points);
        int32_t v[2] = {12, 256};
        std::vector<SourceDestBuffer> buffers{{file, "/k", v, 2}};
        CompressedVectorWriter w = points.writer(buffers);
        EXPECT_EQ(errorOf([&] { w.write(2); }), ErrorValueNotRepresentable);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

TEST(E57Layer, DamagedCopiesAreReadOrRefusedNeverCrash) {
    const char *files[] = {"pointclouds/e57/pdal/A_B.e57", "pointclouds/e57/libe57format/self/ColouredCubeFloat.e57",
                           "pointclouds/e57/libe57format/self/PinholeImageWithDistortionParameters.e57"};
    TempDir dir;
    std::mt19937 rng(57);
    for (const char *name : files) {
        KORVENDA_SHARED_DATA_OR_SKIP(src, name);
        const QByteArray good = korvenda::test::readFile(src);
        for (int round = 0; round < 40; ++round) {
            QByteArray bad = good;
            if (round % 4 == 0) {
                bad.truncate(int(rng() % uint32_t(good.size())));
            } else {
                // Flip bytes and re-seal the pages so that the damage gets past the checksums.
                for (int k = 0; k < 4; ++k)
                    bad[int(rng() % uint32_t(bad.size()))] = char(rng());
                for (int page = 0; page + 1024 <= bad.size(); page += 1024) {
                    const uint32_t crc = crc32c(reinterpret_cast<const uint8_t *>(bad.constData()) + page, 1020);
                    for (int i = 0; i < 4; ++i)
                        bad[page + 1020 + i] = char(crc >> (24 - 8 * i));
                }
            }
            const QString path = dir.filePath(QStringLiteral("bad%1.e57").arg(round));
            korvenda::test::writeFile(path, bad);
            errorOf([&] { readEverything(path.toStdString()); });
        }
    }
}
