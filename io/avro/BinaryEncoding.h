#pragma once

#include "io/avro/Encoder.h"
#include "io/avro/Exception.h"
#include "io/avro/ZigZag.h"

#include <cstring>
#include <string>

namespace avro {

// The Avro binary encoding of each value as the bytes it makes. Sink derives
// from it and takes the bytes through put(uint8_t) and write(bytes, len):
// the binary encoder stores them, the counting encoder counts them, so the
// two agree on every length. Bulk writes go through
// putItems(base, items, itemBytes, strideBytes) and putInts(values, count).
template <typename Sink>
class BinaryEncoding : public Encoder
{
public:
    void encodeNull() override {}
    void encodeBool(bool b) override { sink().put(b ? 1 : 0); }
    void encodeInt(int32_t i) override { encodeLong(i); }

    void encodeLong(int64_t l) override
    {
        uint8_t buf[kMaxVarintLength];
        const size_t n = encodeZigZag(l, buf);
        sink().write(buf, n);
    }

    void encodeFloat(float f) override
    {
        static_assert(sizeof(float) == 4, "IEEE float expected");
        uint8_t buf[4];
        std::memcpy(buf, &f, 4);
        sink().write(buf, 4);
    }

    void encodeDouble(double d) override
    {
        static_assert(sizeof(double) == 8, "IEEE double expected");
        uint8_t buf[8];
        std::memcpy(buf, &d, 8);
        sink().write(buf, 8);
    }

    void encodeString(const std::string &s) override
    {
        encodeBytes(reinterpret_cast<const uint8_t *>(s.data()), s.size());
    }

    void encodeBytes(const uint8_t *bytes, size_t len) override
    {
        encodeLong(static_cast<int64_t>(len));
        sink().write(bytes, len);
    }

    void encodeFixed(const uint8_t *bytes, size_t len) override { sink().write(bytes, len); }
    void encodeEnum(size_t e) override { encodeLong(static_cast<int64_t>(e)); }
    void arrayStart() override {}
    void arrayEnd() override { sink().put(0); }
    void mapStart() override {}
    void mapEnd() override { sink().put(0); }

    void setItemCount(size_t count) override
    {
        if (count == 0)
            throw Exception("Count cannot be zero");
        encodeLong(static_cast<int64_t>(count));
    }

    void startItem() override {}
    void encodeUnionIndex(size_t e) override { encodeLong(static_cast<int64_t>(e)); }

    void encodeFloats(const float *first, size_t items, size_t width, size_t strideBytes) override
    {
        sink().putItems(reinterpret_cast<const uint8_t *>(first), items, width * sizeof(float), strideBytes);
    }

    void encodeDoubles(const double *values, size_t count) override
    {
        sink().write(reinterpret_cast<const uint8_t *>(values), count * sizeof(double));
    }

    void encodeFixeds(size_t size, const uint8_t *values, size_t count) override { sink().write(values, size * count); }
    void encodeInts(const int32_t *values, size_t count) override { sink().putInts(values, count); }

    void encodeBools(const uint8_t *values, size_t count) override
    {
        for (size_t i = 0; i < count; ++i) {
            if (values[i] > 1)
                throw Exception("Invalid value for bool: " + std::to_string(values[i]));
        }
        sink().write(values, count);
    }

private:
    Sink &sink() { return static_cast<Sink &>(*this); }
};

} // namespace avro
