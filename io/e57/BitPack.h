#pragma once

#include "io/e57/Nodes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace e57 {

// One field of a compressed-vector record: its type and the width of its
// bit-pack encoding.
struct FieldCodec {
    std::shared_ptr<NodeData> node;
    std::string path;           // "a/b" below the prototype
    unsigned bits = 0;          // bits per record
    bool isFloat() const { return node->type == TypeFloat; }
};

// Terminal fields of a prototype in record order; throws ErrorNotImplemented
// for String fields.
std::vector<FieldCodec> prototypeFields(const std::shared_ptr<NodeData> &prototype);

// Reads little-endian bit fields from a growing byte stream.
class BitReader {
public:
    std::vector<uint8_t> bytes;
    uint64_t bitPos = 0;

    uint64_t availableBits() const { return uint64_t(bytes.size()) * 8 - bitPos; }
    uint64_t take(unsigned bits);
    void compact();
};

// Writes little-endian bit fields; whole bytes are moved to `bytes`.
class BitWriter {
public:
    std::vector<uint8_t> bytes;
    void put(uint64_t value, unsigned bits);
    // Emits the last partial byte (end of the stream).
    void finish();

private:
    uint64_t acc_ = 0;
    unsigned accBits_ = 0;
};

} // namespace e57
