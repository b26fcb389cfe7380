#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

std::vector<uint8_t> bytesOf(const LegacyBufferBuilder &b)
{
    return std::vector<uint8_t>(b.data(), b.data() + b.size());
}

// Field ids of the small test tables: id 0 int, id 1 string, id 2 short,
// id 3 vector of doubles, id 4 vector of child tables.
constexpr uint16_t kValue = 4, kName = 6, kFlag = 8, kSamples = 10, kChildren = 12;

bool verifyChild(LegacyBufferVerifier &v, uint64_t table)
{
    return v.verifyField(table, kValue, 4) && v.verifyStringField(table, kName);
}

bool verifyParent(LegacyBufferVerifier &v, uint64_t table)
{
    return verifyChild(v, table) && v.verifyField(table, kFlag, 2) && v.verifyVectorField(table, kSamples, 8)
           && v.verifyTableVectorField(table, kChildren, verifyChild);
}

// Verifies an exact-size copy, so that a read past the end is caught by AddressSanitizer.
bool verify(const std::vector<uint8_t> &buffer, uint64_t maxDepth = 64)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(buffer.size(), 1)]);
    std::memcpy(exact.get(), buffer.data(), buffer.size());
    LegacyBufferVerifier v(exact.get(), buffer.size(), maxDepth);
    return v.verifyBuffer(verifyParent);
}

std::vector<uint8_t> smallTable()
{
    LegacyBufferBuilder b;
    const uint64_t name = b.createString("ab", 2);
    const uint64_t start = b.startTable();
    b.addScalar<int32_t>(kValue, 7, 0);
    b.addOffset(kName, name);
    b.addScalar<int16_t>(kFlag, 0, 0); // equal to its default: left out
    b.finish(b.endTable(start));
    return bytesOf(b);
}

TEST(LegacyBufferTest, SmallTableHasItsPinnedBytes)
{
    const std::vector<uint8_t> expected = {
        16, 0, 0, 0, 0, 0, 0, 0,  // root offset: the table at 16
        8, 0, 24, 0, 20, 0, 8, 0, // vtable: size 8, inline size 24, int at +20, string at +8
        8, 0, 0, 0, 0, 0, 0, 0,   // soffset: the vtable lies 8 bytes before the table
        16, 0, 0, 0, 0, 0, 0, 0,  // reference to the string, 16 bytes on
        0, 0, 0, 0,               // padding
        7, 0, 0, 0,               // the int
        2, 0, 0, 0, 0, 0, 0, 0,   // string length
        'a', 'b', 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> buffer = smallTable();
    EXPECT_EQ(buffer, expected);
    EXPECT_TRUE(verify(buffer));

    const LegacyBufferTable t = LegacyBufferTable::root(buffer.data());
    EXPECT_EQ(t.scalar<int32_t>(kValue, 0), 7);
    EXPECT_EQ(t.scalar<int16_t>(kFlag, 5), 5);
    EXPECT_EQ(t.string(kName), "ab");
    EXPECT_TRUE(t.string(kChildren).isNull()); // beyond the vtable: absent
}

TEST(LegacyBufferTest, EmptyTableHasTheSmallestVtable)
{
    LegacyBufferBuilder b;
    b.finish(b.endTable(b.startTable()));
    const std::vector<uint8_t> expected = {16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 8, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytesOf(b), expected);
    EXPECT_TRUE(verify(expected));
}

struct Child
{
    int32_t value;
    QString name;
};

std::vector<uint8_t> buildTree(const std::vector<Child> &children, const std::vector<double> &samples)
{
    LegacyBufferBuilder b;
    std::vector<uint64_t> refs;
    for (const Child &c : children) {
        const uint64_t name = b.createFlatbufferString(c.name);
        const uint64_t start = b.startTable();
        b.addScalar<int32_t>(kValue, c.value, 0);
        b.addOffset(kName, name);
        refs.push_back(b.endTable(start));
    }
    const uint64_t vector = b.createOffsetVector(refs.data(), refs.size());
    const uint64_t sampleVector = b.createVector(samples.data(), samples.size());
    const uint64_t name = b.createFlatbufferString(QStringLiteral("parent \u00e9"));
    const uint64_t start = b.startTable();
    b.addScalar<int32_t>(kValue, -1, 0);
    b.addOffset(kName, name);
    b.addScalar<int16_t>(kFlag, 3, 0);
    b.addOffset(kSamples, sampleVector);
    b.addOffset(kChildren, vector);
    b.finish(b.endTable(start));
    return bytesOf(b);
}

int64_t soffsetAt(const std::vector<uint8_t> &buffer, uint64_t table)
{
    int64_t soffset;
    std::memcpy(&soffset, buffer.data() + table, 8);
    return soffset;
}

TEST(LegacyBufferTest, TreeRoundTripsWithSharedVtablesAndAlignedOffsets)
{
    const std::vector<Child> children = {{1, "one"}, {2, "two"}, {0, QString()}, {4, ""}};
    const std::vector<double> samples = {1.5, -0.0, std::numeric_limits<double>::quiet_NaN()};
    const std::vector<uint8_t> buffer = buildTree(children, samples);
    ASSERT_TRUE(verify(buffer));
    EXPECT_EQ(buffer.size() % 8, 0u);

    const LegacyBufferTable root = LegacyBufferTable::root(buffer.data());
    EXPECT_EQ(root.position() % 8, 0u);
    EXPECT_EQ(root.scalar<int32_t>(kValue, 0), -1);
    EXPECT_EQ(root.scalar<int16_t>(kFlag, 0), 3);
    EXPECT_EQ(root.string(kName), QStringLiteral("parent \u00e9"));
    const LegacyBufferTable::Vector s = root.vector(kSamples);
    ASSERT_EQ(s.size, 3u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.data) % 8, reinterpret_cast<uintptr_t>(buffer.data()) % 8);
    double values[3];
    std::memcpy(values, s.data, sizeof(values));
    EXPECT_EQ(values[0], 1.5);
    EXPECT_TRUE(std::signbit(values[1]));
    EXPECT_TRUE(std::isnan(values[2]));
    ASSERT_EQ(root.vector(kChildren).size, children.size());

    for (size_t i = 0; i < children.size(); ++i) {
        const LegacyBufferTable child = root.tableAt(kChildren, i);
        EXPECT_EQ(child.position() % 8, 0u);
        EXPECT_EQ(child.scalar<int32_t>(kValue, 0), children[i].value);
        EXPECT_EQ(child.string(kName).isNull(), children[i].name.isNull()) << i;
        EXPECT_EQ(child.string(kName), children[i].name);
    }
    // The second child has the first one's fields: it shares the first vtable,
    // which lies further on in the file.
    EXPECT_GT(soffsetAt(buffer, root.tableAt(kChildren, 0).position()), 0);
    EXPECT_LT(soffsetAt(buffer, root.tableAt(kChildren, 1).position()), 0);
    EXPECT_EQ(root.tableAt(kChildren, 1).position() - soffsetAt(buffer, root.tableAt(kChildren, 1).position()),
              root.tableAt(kChildren, 0).position() - soffsetAt(buffer, root.tableAt(kChildren, 0).position()));
}

TEST(LegacyBufferTest, DefaultsAreLeftOutUnlessForced)
{
    for (bool force : {false, true}) {
        LegacyBufferBuilder b;
        b.setForceDefaults(force);
        const uint64_t start = b.startTable();
        b.addScalar<double>(4, -0.0, 0.0);
        b.addScalar<double>(6, std::numeric_limits<double>::quiet_NaN(), 0.0);
        b.finish(b.endTable(start));
        const LegacyBufferTable t = LegacyBufferTable::root(b.data());
        EXPECT_EQ(t.fieldPosition(4) != 0, force);
        EXPECT_EQ(std::signbit(t.scalar<double>(4, 0.0)), force);
        EXPECT_TRUE(std::isnan(t.scalar<double>(6, 0.0)));
    }
}

TEST(LegacyBufferTest, EmptyVectorIsWrittenAndLargeBuffersGrow)
{
    LegacyBufferBuilder b;
    const std::vector<double> many(5000, 2.0);
    const uint64_t big = b.createVector(many.data(), many.size());
    const uint64_t empty = b.createVector<double>(nullptr, 0);
    const uint64_t start = b.startTable();
    b.addOffset(kSamples, big);
    b.addOffset(kChildren, empty);
    b.finish(b.endTable(start));
    const std::vector<uint8_t> buffer = bytesOf(b);
    LegacyBufferVerifier v(buffer.data(), buffer.size());
    EXPECT_TRUE(v.verifyBuffer([](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyVectorField(t, kSamples, 8) && v.verifyVectorField(t, kChildren, 8);
    }));
    const LegacyBufferTable t = LegacyBufferTable::root(buffer.data());
    EXPECT_EQ(t.vector(kSamples).size, 5000u);
    EXPECT_NE(t.fieldPosition(kChildren), 0u);
    EXPECT_EQ(t.vector(kChildren).size, 0u);
}

void put64(std::vector<uint8_t> &buffer, size_t at, int64_t value)
{
    std::memcpy(buffer.data() + at, &value, 8);
}

TEST(LegacyBufferVerifierTest, RefusesBrokenBuffers)
{
    // The pinned small table: root 16, vtable at 8, string reference at 24, string at 40.
    const std::vector<uint8_t> good = smallTable();
    ASSERT_TRUE(verify(good));

    struct Case
    {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
    };
    const std::vector<Case> cases = {
        {"8 bytes only", [](std::vector<uint8_t> &v) { v.resize(8); }},
        {"empty", [](std::vector<uint8_t> &v) { v.clear(); }},
        {"root 0", [](std::vector<uint8_t> &v) { put64(v, 0, 0); }},
        {"root negative", [](std::vector<uint8_t> &v) { put64(v, 0, -8); }},
        {"root at the end", [](std::vector<uint8_t> &v) { put64(v, 0, int64_t(v.size())); }},
        {"root beyond", [](std::vector<uint8_t> &v) { put64(v, 0, std::numeric_limits<int64_t>::max()); }},
        {"table unaligned", [](std::vector<uint8_t> &v) { put64(v, 0, 12); }},
        {"table in the last bytes", [](std::vector<uint8_t> &v) { put64(v, 0, 52); }},
        {"vtable before the buffer", [](std::vector<uint8_t> &v) { put64(v, 16, 1000); }},
        {"vtable beyond the buffer", [](std::vector<uint8_t> &v) { put64(v, 16, -1000); }},
        {"vtable at the smallest soffset", [](std::vector<uint8_t> &v) { put64(v, 16, std::numeric_limits<int64_t>::min()); }},
        {"vtable odd", [](std::vector<uint8_t> &v) { put64(v, 16, 7); }},
        {"vtable size past the end", [](std::vector<uint8_t> &v) { v[8] = 0xfe; v[9] = 0x7f; }},
        {"vtable size odd", [](std::vector<uint8_t> &v) { v[8] = 7; }},
        {"field past the end", [](std::vector<uint8_t> &v) { v[12] = 0xff; v[13] = 0xff; }},
        {"reference unaligned", [](std::vector<uint8_t> &v) { v[14] = 9; }},
        {"reference backwards", [](std::vector<uint8_t> &v) { put64(v, 24, -8); }},
        {"reference zero", [](std::vector<uint8_t> &v) { put64(v, 24, 0); }},
        {"reference past the end", [](std::vector<uint8_t> &v) { put64(v, 24, 32); }},
        {"reference huge", [](std::vector<uint8_t> &v) { put64(v, 24, std::numeric_limits<int64_t>::max()); }},
        {"string length past the end", [](std::vector<uint8_t> &v) { put64(v, 40, 100); }},
        {"string length huge", [](std::vector<uint8_t> &v) { put64(v, 40, -1); }},
        {"string without terminator", [](std::vector<uint8_t> &v) { v[50] = 'c'; }},
        {"string terminator outside", [](std::vector<uint8_t> &v) { put64(v, 40, 8); }},
        {"truncated", [](std::vector<uint8_t> &v) { v.resize(48); }},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        EXPECT_FALSE(verify(bad)) << c.what;
    }
}

TEST(LegacyBufferVerifierTest, RefusesBadVectorLengthsAndUnknownUnionTypes)
{
    const std::vector<uint8_t> good = buildTree({{1, "one"}}, {1.0, 2.0});
    ASSERT_TRUE(verify(good));
    const LegacyBufferTable root = LegacyBufferTable::root(good.data());
    const uint64_t samples = root.reference(kSamples);

    std::vector<uint8_t> bad = good;
    for (int64_t count : {int64_t(good.size()), int64_t(good.size() / 8), std::numeric_limits<int64_t>::max() / 4,
                          std::numeric_limits<int64_t>::max(), int64_t(-1)}) {
        put64(bad, samples, count);
        EXPECT_FALSE(verify(bad)) << count;
    }
    const uint64_t children = root.reference(kChildren);
    bad = good;
    put64(bad, children, 2); // a second child reference that is really the next bytes
    EXPECT_FALSE(verify(bad));

    // Unions: an absent type byte passes, an unknown type code fails.
    LegacyBufferVerifier v(good.data(), good.size());
    ASSERT_TRUE(v.verifyTableStart(root.position()));
    EXPECT_TRUE(v.verifyUnion(root.position(), 40, 42, [](uint8_t) { return LegacyBufferVerifier::TableCheck(); }));
    EXPECT_FALSE(v.verifyUnion(root.position(), kFlag, kChildren,
                               [](uint8_t) { return LegacyBufferVerifier::TableCheck(); }));
}

TEST(LegacyBufferVerifierTest, LimitsDepthAndTableCount)
{
    // A chain of 70 nested tables, each referring to the next through field 0.
    LegacyBufferBuilder b;
    uint64_t inner = 0;
    for (int i = 0; i < 70; ++i) {
        const uint64_t start = b.startTable();
        b.addOffset(4, inner);
        inner = b.endTable(start);
    }
    b.finish(inner);
    const std::vector<uint8_t> buffer = bytesOf(b);
    std::function<bool(LegacyBufferVerifier &, uint64_t)> chain = [&](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyTableField(t, 4, chain);
    };
    EXPECT_TRUE(LegacyBufferVerifier(buffer.data(), buffer.size(), 256).verifyBuffer(chain));
    EXPECT_FALSE(LegacyBufferVerifier(buffer.data(), buffer.size(), 64).verifyBuffer(chain));
    EXPECT_FALSE(LegacyBufferVerifier(buffer.data(), buffer.size(), 256, 69).verifyBuffer(chain));
}

TEST(LegacyBufferVerifierTest, RandomDamageNeverReadsOutOfBounds)
{
    const std::vector<uint8_t> good = buildTree({{1, "one"}, {2, "two"}, {3, "three"}}, {1.0, 2.0, 3.0});
    std::mt19937 random(20261217);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bad = good;
        if (round % 3 == 0)
            bad.resize(random() % good.size());
        for (int flips = 1 + int(random() % 4); flips > 0 && !bad.empty(); --flips)
            bad[random() % bad.size()] = static_cast<uint8_t>(random());
        std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(bad.size(), 1)]);
        std::memcpy(exact.get(), bad.data(), bad.size());
        LegacyBufferVerifier v(exact.get(), bad.size());
        if (v.verifyBuffer(verifyParent)) {
            // What passes is read without leaving the buffer.
            const LegacyBufferTable root = LegacyBufferTable::root(exact.get());
            root.string(kName);
            for (uint64_t i = 0; i < root.vector(kChildren).size; ++i)
                root.tableAt(kChildren, i).string(kName);
        }
    }
}

// Reserving room and filling a vector in place give the same bytes as growing and copying.
TEST(LegacyBufferBuilderTest, ReserveAndInPlaceVectorsKeepTheBytes)
{
    struct Triple
    {
        float x, y, z;
    };
    std::vector<Triple> triples;
    for (int i = 0; i < 1000; ++i)
        triples.push_back({float(i), float(2 * i), float(3 * i)});
    const auto build = [&triples](bool inPlace) {
        LegacyBufferBuilder b;
        if (inPlace)
            b.reserve(20000);
        const uint64_t name = b.createString("tiles", 5);
        const uint64_t vector = inPlace ? b.createStructVectorInPlace<Triple>(triples.size(), [&triples](uint8_t *at) {
            std::memcpy(at, triples.data(), triples.size() * sizeof(Triple));
        })
                                        : b.createStructVector(triples.data(), triples.size());
        const uint64_t start = b.startTable();
        b.addOffset(kSamples, vector);
        b.addOffset(kName, name);
        b.finish(b.endTable(start));
        return bytesOf(b);
    };
    EXPECT_EQ(build(true), build(false));
}

} // namespace
