#pragma once

#include "io/avro/Stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace avro {

class ValidSchema;

// Reads values one by one in the order of a schema. Arrays and maps:
// n = arrayStart(); while (n) { read n items; n = arrayNext(); }.
class Decoder
{
public:
    virtual ~Decoder() = default;

    // Starts reading from is; gives unread bytes back to the previous stream.
    virtual void init(InputStream &is) = 0;

    virtual void decodeNull() = 0;
    virtual bool decodeBool() = 0;
    virtual int32_t decodeInt() = 0;
    virtual int64_t decodeLong() = 0;
    virtual float decodeFloat() = 0;
    virtual double decodeDouble() = 0;
    virtual void decodeString(std::string &value) = 0;
    std::string decodeString()
    {
        std::string s;
        decodeString(s);
        return s;
    }
    virtual void skipString() = 0;
    virtual void decodeBytes(std::vector<uint8_t> &value) = 0;
    virtual void skipBytes() = 0;
    virtual void decodeFixed(size_t n, std::vector<uint8_t> &value) = 0;
    virtual void skipFixed(size_t n) = 0;
    virtual size_t decodeEnum() = 0;
    // Returns the item count of the first block (0: empty array).
    virtual size_t arrayStart() = 0;
    // Returns the item count of the next block (0: end of the array).
    virtual size_t arrayNext() = 0;
    // Skips what can be skipped; returns the item count of a block the caller
    // must still read item by item (then continue with arrayNext), or 0.
    virtual size_t skipArray() = 0;
    virtual size_t mapStart() = 0;
    virtual size_t mapNext() = 0;
    virtual size_t skipMap() = 0;
    virtual size_t decodeUnionIndex() = 0;

    // Bulk reads of array items: the same values as the single reads, one
    // call for many. items groups of width floats, the groups strideBytes
    // apart from first on.
    virtual void decodeFloats(float *first, size_t items, size_t width, size_t strideBytes);
    virtual void decodeDoubles(double *out, size_t count);
    // count fixed values of size bytes each, one after the other.
    virtual void decodeFixeds(size_t size, uint8_t *out, size_t count);
    virtual void decodeInts(int32_t *out, size_t count);
    // count booleans, each stored as 0 or 1.
    virtual void decodeBools(uint8_t *out, size_t count);

    // Returns at least as many bytes as the input still holds for the
    // decoder; InputStream::kUnknownLength when it cannot tell.
    virtual uint64_t bytesLeft() const { return InputStream::kUnknownLength; }

    // Finishes the current datum: skips what the reader did not ask for and
    // gives read-ahead bytes back to the stream.
    virtual void drain() = 0;
};

using DecoderPtr = std::shared_ptr<Decoder>;

// Avro binary decoding. Lengths read from the data are checked against the
// bytes that arrive before anything of that size is allocated.
DecoderPtr binaryDecoder();

// Reads data written with writer through base and hands it out as reader
// describes it: record fields by name, in the reader's order; reader fields
// the writer lacks take their defaults; writer-only values are skipped;
// named types match by name; int -> long -> float -> double and
// string <-> bytes promotions. Throws avro::Exception when the schemas
// cannot be resolved.
DecoderPtr resolvingDecoder(const ValidSchema &writer, const ValidSchema &reader, const DecoderPtr &base);

} // namespace avro
