#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "io/avro/Stream.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvenda::test {

// Passes single values on and keeps the base class's item-by-item bulk calls.
class ItemwiseEncoder : public avro::Encoder
{
public:
    explicit ItemwiseEncoder(avro::EncoderPtr e) : m(std::move(e)) {}
    void init(avro::OutputStream &os) override { m->init(os); }
    void flush() override { m->flush(); }
    int64_t byteCount() const override { return m->byteCount(); }
    void encodeNull() override { m->encodeNull(); }
    void encodeBool(bool b) override { m->encodeBool(b); }
    void encodeInt(int32_t i) override { m->encodeInt(i); }
    void encodeLong(int64_t l) override { m->encodeLong(l); }
    void encodeFloat(float f) override { m->encodeFloat(f); }
    void encodeDouble(double d) override { m->encodeDouble(d); }
    void encodeString(const std::string &s) override { m->encodeString(s); }
    using avro::Encoder::encodeBytes;
    void encodeBytes(const uint8_t *b, size_t n) override { m->encodeBytes(b, n); }
    using avro::Encoder::encodeFixed;
    void encodeFixed(const uint8_t *b, size_t n) override { m->encodeFixed(b, n); }
    void encodeEnum(size_t e) override { m->encodeEnum(e); }
    void arrayStart() override { m->arrayStart(); }
    void arrayEnd() override { m->arrayEnd(); }
    void mapStart() override { m->mapStart(); }
    void mapEnd() override { m->mapEnd(); }
    void setItemCount(size_t n) override { m->setItemCount(n); }
    void startItem() override { m->startItem(); }
    void encodeUnionIndex(size_t e) override { m->encodeUnionIndex(e); }

private:
    avro::EncoderPtr m;
};

class ItemwiseDecoder : public avro::Decoder
{
public:
    explicit ItemwiseDecoder(avro::DecoderPtr d) : m(std::move(d)) {}
    void init(avro::InputStream &is) override { m->init(is); }
    void decodeNull() override { m->decodeNull(); }
    bool decodeBool() override { return m->decodeBool(); }
    int32_t decodeInt() override { return m->decodeInt(); }
    int64_t decodeLong() override { return m->decodeLong(); }
    float decodeFloat() override { return m->decodeFloat(); }
    double decodeDouble() override { return m->decodeDouble(); }
    using avro::Decoder::decodeString;
    void decodeString(std::string &v) override { m->decodeString(v); }
    void skipString() override { m->skipString(); }
    void decodeBytes(std::vector<uint8_t> &v) override { m->decodeBytes(v); }
    void skipBytes() override { m->skipBytes(); }
    void decodeFixed(size_t n, std::vector<uint8_t> &v) override { m->decodeFixed(n, v); }
    void skipFixed(size_t n) override { m->skipFixed(n); }
    size_t decodeEnum() override { return m->decodeEnum(); }
    size_t arrayStart() override { return m->arrayStart(); }
    size_t arrayNext() override { return m->arrayNext(); }
    size_t skipArray() override { return m->skipArray(); }
    size_t mapStart() override { return m->mapStart(); }
    size_t mapNext() override { return m->mapNext(); }
    size_t skipMap() override { return m->skipMap(); }
    size_t decodeUnionIndex() override { return m->decodeUnionIndex(); }
    void drain() override { m->drain(); }

private:
    avro::DecoderPtr m;
};

// Returns what encode(encoder) writes through a caching encoder over inner,
// into an output of 333-byte chunks.
template <typename Encode> std::vector<uint8_t> encodeThrough(const avro::EncoderPtr &inner, Encode encode)
{
    avro::MemoryOutputStream out(333);
    HolmvarenAvro::CachingEncoder encoder(inner);
    encoder.init(out);
    encode(encoder);
    encoder.flush();
    return out.bytes();
}

// Runs decode(decoder) on bytes handed out in chunks of chunk bytes (0: all
// at once) through a caching decoder over inner.
template <typename Decode>
void decodeThrough(const std::vector<uint8_t> &bytes, std::size_t chunk, const avro::DecoderPtr &inner, Decode decode)
{
    avro::MemoryInputStream in(bytes.data(), bytes.size(), chunk);
    HolmvarenAvro::CachingDecoder decoder(inner);
    decoder.init(in);
    decode(decoder);
}

// Expects the bulk calls to write the bytes of item-by-item coding, and the
// counting encoder to count them.
template <typename Encode> void expectBulkWritesItemwiseBytes(Encode encode)
{
    const std::vector<uint8_t> bulk = encodeThrough(avro::binaryEncoder(), encode);
    const std::vector<uint8_t> itemwise = encodeThrough(std::make_shared<ItemwiseEncoder>(avro::binaryEncoder()), encode);
    ASSERT_EQ(bulk.size(), itemwise.size());
    EXPECT_TRUE(bulk == itemwise);

    HolmvarenAvro::CachingEncoder counter(avro::countingEncoder());
    avro::MemoryOutputStream unused;
    counter.init(unused);
    encode(counter);
    EXPECT_EQ(counter.byteCount(), int64_t(bulk.size()));
}

// Reads bytes into a new Object through decode(decoder, object), with the
// bulk and the item-by-item calls, whole and in chunks that split items at
// many places (7 and 4093 bytes); check(object) judges each result.
template <typename Object, typename Decode, typename Check>
void expectBulkReadsLikeItemwise(const std::vector<uint8_t> &bytes, Decode decode, Check check)
{
    for (const std::size_t chunk : {std::size_t(0), std::size_t(7), std::size_t(4093)}) {
        SCOPED_TRACE(chunk);
        for (const avro::DecoderPtr &inner :
             {avro::binaryDecoder(), avro::DecoderPtr(std::make_shared<ItemwiseDecoder>(avro::binaryDecoder()))}) {
            Object read;
            decodeThrough(bytes, chunk, inner, [&](HolmvarenAvro::CachingDecoder &d) { decode(d, read); });
            check(read);
        }
    }
}

} // namespace korvenda::test
