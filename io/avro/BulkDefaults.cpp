// Item-by-item forms of the bulk calls, for coders that see each value
// (schema resolution, estimates); the binary coders override them.
#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"

#include <algorithm>
#include <vector>

namespace avro {
namespace {

template <typename Each> void forEachFloat(size_t items, size_t width, size_t strideBytes, const Each &each)
{
    for (size_t i = 0; i < items; ++i)
        for (size_t k = 0; k < width; ++k)
            each(i * strideBytes + k * sizeof(float), k == 0);
}

} // namespace

void Decoder::decodeFloats(float *first, size_t items, size_t width, size_t strideBytes)
{
    uint8_t *base = reinterpret_cast<uint8_t *>(first);
    forEachFloat(items, width, strideBytes,
                 [&](size_t offset, bool) { *reinterpret_cast<float *>(base + offset) = decodeFloat(); });
}

void Decoder::decodeDoubles(double *out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = decodeDouble();
}

void Decoder::decodeFixeds(size_t size, uint8_t *out, size_t count)
{
    std::vector<uint8_t> value;
    for (size_t i = 0; i < count; ++i, out += size) {
        decodeFixed(size, value);
        std::copy(value.begin(), value.end(), out);
    }
}

void Decoder::decodeInts(int32_t *out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = decodeInt();
}

void Decoder::decodeBools(uint8_t *out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = decodeBool() ? 1 : 0;
}

void Encoder::encodeFloats(const float *first, size_t items, size_t width, size_t strideBytes)
{
    const uint8_t *base = reinterpret_cast<const uint8_t *>(first);
    forEachFloat(items, width, strideBytes, [&](size_t offset, bool itemStart) {
        if (itemStart)
            startItem();
        encodeFloat(*reinterpret_cast<const float *>(base + offset));
    });
}

void Encoder::encodeDoubles(const double *values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        startItem();
        encodeDouble(values[i]);
    }
}

void Encoder::encodeFixeds(size_t size, const uint8_t *values, size_t count)
{
    for (size_t i = 0; i < count; ++i, values += size) {
        startItem();
        encodeFixed(values, size);
    }
}

void Encoder::encodeInts(const int32_t *values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        startItem();
        encodeInt(values[i]);
    }
}

void Encoder::encodeBools(const uint8_t *values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        startItem();
        encodeBool(values[i] != 0);
    }
}

} // namespace avro
