#include "io/e57/BitPack.h"

#include <cstring>

namespace e57 {
namespace {

unsigned integerBits(int64_t minimum, int64_t maximum) {
    uint64_t range = uint64_t(maximum) - uint64_t(minimum);
    unsigned bits = 0;
    while (range > 0) {
        ++bits;
        range >>= 1;
    }
    return bits;
}

void collect(const std::shared_ptr<NodeData> &n, const std::string &path, std::vector<FieldCodec> &out) {
    switch (n->type) {
    case TypeStructure:
    case TypeVector:
        for (const auto &c : n->children)
            collect(c, path.empty() ? c->name : path + "/" + c->name, out);
        return;
    case TypeInteger:
    case TypeScaledInteger:
        out.push_back({n, path, integerBits(n->intMin, n->intMax)});
        return;
    case TypeFloat:
        out.push_back({n, path, n->precision == PrecisionSingle ? 32u : 64u});
        return;
    case TypeString:
        throw E57Exception(ErrorNotImplemented, "string field " + path + " in a compressed vector");
    default:
        throw E57Exception(ErrorBadXMLFormat, "field " + path + " cannot be in a compressed vector");
    }
}

} // namespace

std::vector<FieldCodec> prototypeFields(const std::shared_ptr<NodeData> &prototype) {
    std::vector<FieldCodec> out;
    if (prototype->type == TypeStructure || prototype->type == TypeVector) {
        for (const auto &c : prototype->children)
            collect(c, c->name, out);
    } else {
        collect(prototype, "", out);
    }
    return out;
}

uint64_t BitReader::take(unsigned bits) {
    if (bits == 0)
        return 0;
    const uint64_t byte = bitPos >> 3;
    const unsigned shift = unsigned(bitPos & 7);
    uint64_t lo = 0, hi = 0;
    if (byte + 16 <= bytes.size()) {
        std::memcpy(&lo, bytes.data() + byte, 8);
        std::memcpy(&hi, bytes.data() + byte + 8, 8);
    } else {
        uint8_t raw[16] = {};
        std::memcpy(raw, bytes.data() + byte, size_t(std::min<uint64_t>(16, bytes.size() - byte)));
        std::memcpy(&lo, raw, 8);
        std::memcpy(&hi, raw + 8, 8);
    }
    uint64_t v = lo >> shift;
    if (shift > 0)
        v |= hi << (64 - shift);
    bitPos += bits;
    return bits == 64 ? v : v & ((uint64_t(1) << bits) - 1);
}

void BitReader::compact() {
    const uint64_t used = bitPos >> 3;
    if (used > (1u << 16) && used * 2 > bytes.size()) {
        bytes.erase(bytes.begin(), bytes.begin() + ptrdiff_t(used));
        bitPos -= used * 8;
    }
}

void BitWriter::put(uint64_t value, unsigned bits) {
    if (bits > 32) {
        put(value & 0xFFFFFFFFu, 32);
        put(value >> 32, bits - 32);
        return;
    }
    if (bits == 0)
        return;
    // acc_ holds fewer than 8 bits between calls, so 32 more always fit.
    acc_ |= (value & ((uint64_t(1) << bits) - 1)) << accBits_;
    accBits_ += bits;
    while (accBits_ >= 8) {
        bytes.push_back(uint8_t(acc_));
        acc_ >>= 8;
        accBits_ -= 8;
    }
}

void BitWriter::finish() {
    if (accBits_ > 0)
        bytes.push_back(uint8_t(acc_));
    acc_ = 0;
    accBits_ = 0;
}

} // namespace e57
