// The mesh record's bulk array paths against the same record coded one value
// at a time: identical bytes and mesh, also when items straddle the chunks
// of the streams; damaged selection flags and indices are refused.
#include "model/MeshRecord.h"

#include "io/avro/Exception.h"
#include "io/avro/Stream.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "model/HolmvarenMesh.h"

#include "ItemwiseCoders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using korvenda::test::decodeThrough;
using korvenda::test::encodeThrough;
using korvenda::test::expectBulkReadsLikeItemwise;
using korvenda::test::expectBulkWritesItemwiseBytes;
using korvenda::test::ItemwiseDecoder;

// A strip of count points with triangles, texture coordinates and a
// selection; indices of every varint length up to the point count.
HolmvarenMesh::Ptr makeLargeMesh(std::size_t count)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    std::mt19937 random(17);
    std::uniform_real_distribution<float> value(-1.0e4f, 1.0e4f);
    for (std::size_t i = 0; i < count; ++i) {
        PointXYZRGBL p;
        p.x = value(random);
        p.y = value(random);
        p.z = value(random);
        p.red = uint8_t(i);
        p.green = uint8_t(i >> 8);
        p.blue = uint8_t(i * 7);
        p.alpha = uint8_t(255 - i % 13);
        p.setSelected(random() % 3 == 0);
        mesh->addPoint(p, false);
    }
    mesh->resetHistory();
    for (uint32_t i = 0; i + 2 < count; ++i) {
        mesh->triangles().push_back({i, i + 1, uint32_t(random() % count)});
        mesh->triangleUvIds().push_back({i % 3000, (i + 1) % 3000, uint32_t(random() % 3000)});
    }
    for (int i = 0; i < 3000; ++i)
        mesh->uvPositions().push_back({value(random), value(random)});
    return mesh;
}

std::vector<uint8_t> encode(const HolmvarenMesh &mesh)
{
    return encodeThrough(avro::binaryEncoder(),
                         [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeMesh(e, mesh); });
}

void decode(const std::vector<uint8_t> &bytes, std::size_t chunk, const avro::DecoderPtr &inner, HolmvarenMesh &mesh)
{
    decodeThrough(bytes, chunk, inner, [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeMesh(d, mesh); });
}

void expectSameMesh(const HolmvarenMesh &read, const HolmvarenMesh &source)
{
    ASSERT_EQ(read.points()->size(), source.points()->size());
    for (std::size_t i = 0; i < source.points()->size(); ++i) {
        const PointXYZRGBL &a = (*read.points())[i];
        const PointXYZRGBL &b = (*source.points())[i];
        ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.red == b.red && a.green == b.green &&
                    a.blue == b.blue && a.alpha == b.alpha && a.isSelected() == b.isSelected())
            << "point " << i;
    }
    EXPECT_EQ(read.triangles(), source.triangles());
    EXPECT_EQ(read.triangleUvIds(), source.triangleUvIds());
    ASSERT_EQ(read.uvPositions().size(), source.uvPositions().size());
    EXPECT_EQ(std::memcmp(read.uvPositions().data(), source.uvPositions().data(),
                          source.uvPositions().size() * sizeof(HolmvarenMesh::UvPosition)),
              0);
}

TEST(MeshBulkCoding, WritesTheBytesOfItemByItemCoding)
{
    const HolmvarenMesh::Ptr mesh = makeLargeMesh(40'000);
    expectBulkWritesItemwiseBytes([&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeMesh(e, *mesh); });
}

TEST(MeshBulkCoding, ReadsWhatItemByItemCodingReads)
{
    const HolmvarenMesh::Ptr mesh = makeLargeMesh(20'000);
    expectBulkReadsLikeItemwise<HolmvarenMesh>(
        encode(*mesh), [](HolmvarenAvro::CachingDecoder &d, HolmvarenMesh &read) { HolmvarenAvro::decodeMesh(d, read); },
        [&](const HolmvarenMesh &read) { expectSameMesh(read, *mesh); });
}

// The selection flags end the record: a flag byte other than 0 or 1, and a
// triangle index past the points, are refused by both paths alike.
TEST(MeshBulkCoding, DamagedFlagsAndIndicesAreRefused)
{
    const HolmvarenMesh::Ptr mesh = makeLargeMesh(5'000);
    const std::vector<uint8_t> bytes = encode(*mesh);
    // The last bytes: flags of the last points, then the array's end (0).
    std::vector<uint8_t> badFlag = bytes;
    ASSERT_LE(badFlag[badFlag.size() - 2], 1);
    badFlag[badFlag.size() - 2] = 2;
    for (const avro::DecoderPtr &inner :
         {avro::binaryDecoder(), avro::DecoderPtr(std::make_shared<ItemwiseDecoder>(avro::binaryDecoder()))}) {
        HolmvarenMesh read;
        EXPECT_THROW(decode(badFlag, 4093, inner, read), avro::Exception);
    }

    HolmvarenMesh::Ptr outside = makeLargeMesh(5'000);
    outside->triangles()[4000][2] = 5'000;
    const std::vector<uint8_t> outsideBytes = encode(*outside);
    HolmvarenMesh read;
    EXPECT_ANY_THROW(decode(outsideBytes, 0, avro::binaryDecoder(), read));

    for (const double fraction : {0.1, 0.5, 0.9, 0.999}) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(double(bytes.size()) * fraction));
        HolmvarenMesh truncated;
        EXPECT_ANY_THROW(decode(cut, 4096, avro::binaryDecoder(), truncated)) << fraction;
    }
}

} // namespace
