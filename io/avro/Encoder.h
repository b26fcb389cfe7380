#pragma once

#include "io/avro/Stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace avro {

// Writes values one by one in the order of a schema. Arrays and maps:
// arrayStart, then per block setItemCount(n) and n times startItem + item,
// then arrayEnd (maps: key string before each value).
class Encoder
{
public:
    virtual ~Encoder() = default;

    // Starts writing into os; gives unused space back to the previous stream.
    virtual void init(OutputStream &os) = 0;
    // Gives unused space back to the stream and flushes it.
    virtual void flush() = 0;
    // Returns the bytes written since init.
    virtual int64_t byteCount() const = 0;

    virtual void encodeNull() = 0;
    virtual void encodeBool(bool b) = 0;
    virtual void encodeInt(int32_t i) = 0;
    virtual void encodeLong(int64_t l) = 0;
    virtual void encodeFloat(float f) = 0;
    virtual void encodeDouble(double d) = 0;
    virtual void encodeString(const std::string &s) = 0;
    virtual void encodeBytes(const uint8_t *bytes, size_t len) = 0;
    void encodeBytes(const std::vector<uint8_t> &bytes) { encodeBytes(bytes.data(), bytes.size()); }
    virtual void encodeFixed(const uint8_t *bytes, size_t len) = 0;
    void encodeFixed(const std::vector<uint8_t> &bytes) { encodeFixed(bytes.data(), bytes.size()); }
    virtual void encodeEnum(size_t e) = 0;
    virtual void arrayStart() = 0;
    virtual void arrayEnd() = 0;
    virtual void mapStart() = 0;
    virtual void mapEnd() = 0;
    // Starts a block of count (> 0) items.
    virtual void setItemCount(size_t count) = 0;
    virtual void startItem() = 0;
    virtual void encodeUnionIndex(size_t e) = 0;

    // Bulk writes of array items (after setItemCount; no startItem needed):
    // the same bytes as the single writes. items groups of width floats,
    // the groups strideBytes apart from first on.
    virtual void encodeFloats(const float *first, size_t items, size_t width, size_t strideBytes);
    virtual void encodeDoubles(const double *values, size_t count);
    // count fixed values of size bytes each, one after the other.
    virtual void encodeFixeds(size_t size, const uint8_t *values, size_t count);
    virtual void encodeInts(const int32_t *values, size_t count);
    // count booleans, each given as 0 or 1.
    virtual void encodeBools(const uint8_t *values, size_t count);
};

using EncoderPtr = std::shared_ptr<Encoder>;

// Avro binary encoding. Writing a scalar never allocates.
EncoderPtr binaryEncoder();
// Writes nothing; byteCount is the exact size the binary encoding would take.
EncoderPtr countingEncoder();

} // namespace avro
