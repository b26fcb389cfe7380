#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "io/avro/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

std::vector<uint8_t> encode(const std::function<void(avro::Encoder &)> &write)
{
    avro::MemoryOutputStream out(3); // tiny chunks: values cross chunk ends
    const avro::EncoderPtr e = avro::binaryEncoder();
    e->init(out);
    write(*e);
    e->flush();
    EXPECT_EQ(static_cast<uint64_t>(e->byteCount()), out.byteCount());

    const avro::EncoderPtr counter = avro::countingEncoder();
    write(*counter);
    EXPECT_EQ(static_cast<uint64_t>(counter->byteCount()), out.byteCount());
    return out.bytes();
}

struct VarintCase
{
    int64_t value;
    std::vector<uint8_t> bytes;
};

class VarintTest : public ::testing::TestWithParam<VarintCase>
{
};

TEST_P(VarintTest, KnownBytesBothWays)
{
    const VarintCase &c = GetParam();
    EXPECT_EQ(encode([&](avro::Encoder &e) { e.encodeLong(c.value); }), c.bytes);
    for (size_t chunk : {0, 1}) {
        avro::MemoryInputStream in(c.bytes.data(), c.bytes.size(), chunk);
        const avro::DecoderPtr d = avro::binaryDecoder();
        d->init(in);
        EXPECT_EQ(d->decodeLong(), c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, VarintTest,
    ::testing::Values(VarintCase{0, {0x00}}, VarintCase{-1, {0x01}}, VarintCase{1, {0x02}}, VarintCase{-64, {0x7f}},
                      VarintCase{64, {0x80, 0x01}}, VarintCase{8176, {0xe0, 0x7f}},
                      VarintCase{std::numeric_limits<int64_t>::max(),
                                 {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
                      VarintCase{std::numeric_limits<int64_t>::min(),
                                 {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}}));

TEST(BinaryCodingTest, ValuesHaveTheirAvroBytes)
{
    const std::vector<uint8_t> bytes = encode([](avro::Encoder &e) {
        e.encodeNull();
        e.encodeBool(true);
        e.encodeInt(-3);
        e.encodeFloat(1.0f);
        e.encodeDouble(-2.0);
        e.encodeString("kvd");
        const uint8_t raw[2] = {0xff, 0x00};
        e.encodeBytes(raw, 2);
        e.encodeFixed(raw, 2);
        e.encodeEnum(2);
        e.arrayStart();
        e.setItemCount(2);
        e.startItem();
        e.encodeInt(1);
        e.startItem();
        e.encodeInt(2);
        e.arrayEnd();
        e.mapStart();
        e.mapEnd();
        e.encodeUnionIndex(1);
    });
    const std::vector<uint8_t> expected = {0x01, 0x05, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0xc0, 0x06, 'k',  'v',  'd',  0x04, 0xff, 0x00, 0xff, 0x00, 0x04,
                                           0x04, 0x02, 0x04, 0x00, 0x00, 0x02};
    EXPECT_EQ(bytes, expected);
}

class RoundTripTest : public ::testing::TestWithParam<size_t>
{
};

TEST_P(RoundTripTest, EveryValueSurvivesAnyChunking)
{
    const std::string longText(5000, 'x');
    const std::vector<uint8_t> bytes = encode([&](avro::Encoder &e) {
        e.encodeBool(false);
        e.encodeInt(std::numeric_limits<int32_t>::min());
        e.encodeLong(1234567890123LL);
        e.encodeFloat(-0.25f);
        e.encodeDouble(std::numeric_limits<double>::quiet_NaN());
        e.encodeDouble(3.141592653589793);
        e.encodeString(longText);
        e.encodeString("");
        e.mapStart();
        e.setItemCount(1);
        e.startItem();
        e.encodeString("k");
        e.encodeLong(-7);
        e.mapEnd();
    });
    avro::MemoryInputStream in(bytes.data(), bytes.size(), GetParam());
    const avro::DecoderPtr d = avro::binaryDecoder();
    d->init(in);
    EXPECT_FALSE(d->decodeBool());
    EXPECT_EQ(d->decodeInt(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(d->decodeLong(), 1234567890123LL);
    EXPECT_EQ(d->decodeFloat(), -0.25f);
    EXPECT_TRUE(std::isnan(d->decodeDouble()));
    EXPECT_EQ(d->decodeDouble(), 3.141592653589793);
    EXPECT_EQ(d->decodeString(), longText);
    EXPECT_EQ(d->decodeString(), "");
    EXPECT_EQ(d->mapStart(), 1u);
    EXPECT_EQ(d->decodeString(), "k");
    EXPECT_EQ(d->decodeLong(), -7);
    EXPECT_EQ(d->mapNext(), 0u);
    EXPECT_THROW(d->decodeBool(), avro::Exception);
}

INSTANTIATE_TEST_SUITE_P(Chunks, RoundTripTest, ::testing::Values(0, 1, 7, 4096));

TEST(BinaryCodingTest, NegativeBlockCountsCarryTheirSize)
{
    // Two blocks: -2 items of 2 bytes, then 1 item; then the end.
    const std::vector<uint8_t> bytes = {0x03, 0x04, 0x02, 0x04, 0x02, 0x06, 0x00, 0x03, 0x04, 0x02, 0x04, 0x00, 0x08};
    avro::MemoryInputStream in(bytes.data(), bytes.size());
    const avro::DecoderPtr d = avro::binaryDecoder();
    d->init(in);
    std::vector<int64_t> items;
    for (size_t n = d->arrayStart(); n != 0; n = d->arrayNext())
        for (size_t i = 0; i < n; ++i)
            items.push_back(d->decodeLong());
    EXPECT_EQ(items, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(d->skipArray(), 0u); // skipped by its byte size
    EXPECT_EQ(d->decodeLong(), 4);
}

TEST(BinaryCodingTest, DamagedDataIsRefusedWithoutHugeAllocations)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        std::function<void(avro::Decoder &)> read;
    };
    const std::vector<Case> cases = {
        {{}, [](avro::Decoder &d) { d.decodeDouble(); }},
        {{0x01}, [](avro::Decoder &d) { d.decodeString(); }},                               // negative length
        {{0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 'a'},                        // 2^62 bytes
         [](avro::Decoder &d) { d.decodeString(); }},
        {{0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}, [](avro::Decoder &d) {
             std::vector<uint8_t> b;
             d.decodeBytes(b);
         }},
        {std::vector<uint8_t>(11, 0xff), [](avro::Decoder &d) { d.decodeLong(); }},          // varint too long
        {{0x80, 0x80, 0x80, 0x80, 0x10}, [](avro::Decoder &d) { d.decodeInt(); }},          // beyond int
        {{0x02}, [](avro::Decoder &d) { d.decodeUnionIndex(); d.decodeUnionIndex(); }},
        {{0x01}, [](avro::Decoder &d) { d.decodeUnionIndex(); }},                            // negative index
        {{0x05}, [](avro::Decoder &d) { d.decodeBool(); }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        avro::MemoryInputStream in(cases[i].bytes.data(), cases[i].bytes.size());
        const avro::DecoderPtr d = avro::binaryDecoder();
        d->init(in);
        EXPECT_THROW(cases[i].read(*d), avro::Exception) << "case " << i;
    }
}

TEST(BinaryCodingTest, InitGivesUnusedBytesBack)
{
    const std::vector<uint8_t> bytes = {0x02, 0x04, 0x06};
    avro::MemoryInputStream first(bytes.data(), bytes.size());
    const avro::DecoderPtr d = avro::binaryDecoder();
    d->init(first);
    EXPECT_EQ(d->decodeLong(), 1);
    avro::MemoryInputStream second(bytes.data(), bytes.size());
    d->init(second);
    EXPECT_EQ(first.byteCount(), 1u);
    EXPECT_EQ(d->decodeLong(), 1);

    avro::MemoryOutputStream a, b;
    const avro::EncoderPtr e = avro::binaryEncoder();
    e->init(a);
    e->encodeLong(1);
    e->init(b);
    EXPECT_EQ(a.byteCount(), 1u);
    EXPECT_EQ(e->byteCount(), 0);
    e->encodeLong(2);
    e->flush();
    EXPECT_EQ(b.bytes(), std::vector<uint8_t>{0x04});
}

TEST(BinaryCodingTest, ZeroItemCountIsRefused)
{
    const avro::EncoderPtr e = avro::binaryEncoder();
    avro::MemoryOutputStream out;
    e->init(out);
    e->arrayStart();
    EXPECT_THROW(e->setItemCount(0), avro::Exception);
}

} // namespace
