// The bulk array paths of the record codecs against the same record coded
// one value at a time: identical bytes, identical cloud, also when items
// straddle the chunks of the streams.
#include "model/PointCloudRecord.h"

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "io/avro/Stream.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "model/HolmvarenPointCloud.h"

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

// Several bulk runs of points, labels and intensities of every varint length.
HolmvarenPointCloud::Ptr makeLargeCloud(std::size_t count)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0e4f, 1.0e4f);
    HolmvarenCloud::PointVector &points = *cloud->points();
    points.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        PointXYZRGBL &p = points[i];
        p.x = value(random);
        p.y = value(random);
        p.z = value(random);
        p.red = uint8_t(i);
        p.green = uint8_t(i >> 8);
        p.blue = uint8_t(i * 7);
        p.alpha = uint8_t(255 - i % 13);
        p.label = uint32_t(random()) & ~PointXYZRGBL::HistoryStepMask;
        p.normalX = value(random);
        p.normalY = value(random);
        p.normalZ = value(random);
        p.confidence = value(random);
        p.scale = value(random);
        cloud->intensities().push_back(uint16_t(random()));
        cloud->gpsTimes().push_back(4.0e8 + double(i) * 1.0e-3);
        cloud->returns().push_back(uint8_t(i % 5 + 0x10));
    }
    cloud->resetHistory();
    cloud->setHasNormals(true);
    cloud->updatePointClasses();
    return cloud;
}

std::vector<uint8_t> encode(const HolmvarenPointCloud &cloud)
{
    return encodeThrough(avro::binaryEncoder(),
                         [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodePointCloud(e, cloud); });
}

void expectSameCloud(const HolmvarenPointCloud &read, const HolmvarenPointCloud &source)
{
    ASSERT_EQ(read.points()->size(), source.points()->size());
    EXPECT_EQ(std::memcmp(read.points()->data(), source.points()->data(),
                          source.points()->size() * sizeof(PointXYZRGBL)),
              0);
    EXPECT_EQ(read.intensities(), source.intensities());
    EXPECT_EQ(read.gpsTimes(), source.gpsTimes());
    EXPECT_EQ(read.returns(), source.returns());
    EXPECT_TRUE(read.hasNormals());
}

TEST(PointCloudBulkCoding, WritesTheBytesOfItemByItemCoding)
{
    const HolmvarenPointCloud::Ptr cloud = makeLargeCloud(50'000);
    expectBulkWritesItemwiseBytes(
        [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodePointCloud(e, *cloud); });
}

TEST(PointCloudBulkCoding, ReadsWhatItemByItemCodingReads)
{
    const HolmvarenPointCloud::Ptr cloud = makeLargeCloud(20'000);
    expectBulkReadsLikeItemwise<HolmvarenPointCloud>(
        encode(*cloud),
        [](HolmvarenAvro::CachingDecoder &d, HolmvarenPointCloud &read) { HolmvarenAvro::decodePointCloud(d, read); },
        [&](const HolmvarenPointCloud &read) { expectSameCloud(read, *cloud); });
}

TEST(PointCloudBulkCoding, TruncatedRecordFailsAnywhere)
{
    const HolmvarenPointCloud::Ptr cloud = makeLargeCloud(10'000);
    const std::vector<uint8_t> bytes = encode(*cloud);
    for (const double fraction : {0.05, 0.3, 0.55, 0.8, 0.99}) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(double(bytes.size()) * fraction));
        HolmvarenPointCloud read;
        EXPECT_ANY_THROW(decodeThrough(cut, 4096, avro::binaryDecoder(), [&](HolmvarenAvro::CachingDecoder &d) {
            HolmvarenAvro::decodePointCloud(d, read);
        })) << fraction;
    }
}

} // namespace
