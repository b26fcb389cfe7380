#include "io/avro/Decoder.h"

#include "io/avro/Exception.h"
#include "io/avro/StridedItems.h"
#include "io/avro/ZigZag.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace avro {
namespace {

// Lengths above this are allocated step by step as their bytes arrive, so a
// damaged length cannot demand memory the data does not hold.
constexpr size_t kTrustedLength = 1 << 20;

class BinaryDecoder final : public Decoder
{
public:
    void init(InputStream &is) override
    {
        giveBack();
        mIn = &is;
    }

    void decodeNull() override {}

    bool decodeBool() override
    {
        const uint8_t b = get();
        if (b > 1)
            throw Exception("Invalid value for bool: " + std::to_string(b));
        return b == 1;
    }

    int32_t decodeInt() override
    {
        const int64_t v = varLong();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            throw Exception("Value out of range for Avro int: " + std::to_string(v));
        return static_cast<int32_t>(v);
    }

    int64_t decodeLong() override { return varLong(); }

    float decodeFloat() override
    {
        float f;
        uint8_t buf[4];
        read(buf, 4);
        std::memcpy(&f, buf, 4);
        return f;
    }

    double decodeDouble() override
    {
        double d;
        if (mEnd - mNext >= 8) {
            std::memcpy(&d, mNext, 8);
            mNext += 8;
            return d;
        }
        uint8_t buf[8];
        read(buf, 8);
        std::memcpy(&d, buf, 8);
        return d;
    }

    void decodeString(std::string &value) override
    {
        const size_t len = length();
        value.clear();
        readInto(value, len);
    }

    void skipString() override { skip(length()); }

    void decodeBytes(std::vector<uint8_t> &value) override
    {
        const size_t len = length();
        value.clear();
        readInto(value, len);
    }

    void skipBytes() override { skip(length()); }

    void decodeFixed(size_t n, std::vector<uint8_t> &value) override
    {
        value.clear();
        readInto(value, n);
    }

    void skipFixed(size_t n) override { skip(n); }

    size_t decodeEnum() override { return index("enum"); }
    size_t arrayStart() override { return itemCount(); }
    size_t arrayNext() override { return itemCount(); }
    size_t skipArray() override { return skipBlocks(); }
    size_t mapStart() override { return itemCount(); }
    size_t mapNext() override { return itemCount(); }
    size_t skipMap() override { return skipBlocks(); }
    size_t decodeUnionIndex() override { return index("union"); }
    void drain() override { giveBack(); }

    void decodeFloats(float *first, size_t items, size_t width, size_t strideBytes) override
    {
        detail::moveStridedItems(reinterpret_cast<uint8_t *>(first), items, width * sizeof(float), strideBytes, mNext,
                                 mEnd, [this](uint8_t *bytes, size_t len) { read(bytes, len); });
    }

    void decodeDoubles(double *out, size_t count) override
    {
        read(reinterpret_cast<uint8_t *>(out), count * sizeof(double));
    }

    void decodeFixeds(size_t size, uint8_t *out, size_t count) override { read(out, size * count); }

    // The default's loop, but decodeInt binds statically here: no dispatch per value.
    void decodeInts(int32_t *out, size_t count) override
    {
        for (size_t i = 0; i < count; ++i)
            out[i] = decodeInt();
    }

    void decodeBools(uint8_t *out, size_t count) override
    {
        read(out, count);
        for (size_t i = 0; i < count; ++i) {
            if (out[i] > 1)
                throw Exception("Invalid value for bool: " + std::to_string(out[i]));
        }
    }

    uint64_t bytesLeft() const override
    {
        const uint64_t buffered = static_cast<uint64_t>(mEnd - mNext);
        if (!mIn || mIn->bytesLeft() == InputStream::kUnknownLength)
            return mIn ? InputStream::kUnknownLength : buffered;
        return buffered + mIn->bytesLeft();
    }

private:
    void giveBack()
    {
        if (mIn && mNext != mEnd)
            mIn->backup(static_cast<size_t>(mEnd - mNext));
        mNext = mEnd = nullptr;
    }

    void more()
    {
        if (!mIn)
            throw Exception("Decoder is not initialised");
        const uint8_t *data = nullptr;
        size_t len = 0;
        do {
            if (!mIn->next(&data, &len))
                throw Exception("EOF reached");
        } while (len == 0);
        mNext = data;
        mEnd = data + len;
    }

    uint8_t get()
    {
        if (mNext == mEnd)
            more();
        return *mNext++;
    }

    void read(uint8_t *out, size_t len)
    {
        while (len > 0) {
            if (mNext == mEnd)
                more();
            const size_t n = std::min(len, static_cast<size_t>(mEnd - mNext));
            std::memcpy(out, mNext, n);
            mNext += n;
            out += n;
            len -= n;
        }
    }

    void skip(size_t len)
    {
        while (len > 0) {
            if (mNext == mEnd)
                more();
            const size_t n = std::min(len, static_cast<size_t>(mEnd - mNext));
            mNext += n;
            len -= n;
        }
    }

    template <typename Container> void readInto(Container &out, size_t len)
    {
        using Char = typename Container::value_type;
        if (len <= kTrustedLength || static_cast<size_t>(mEnd - mNext) >= len) {
            out.resize(len);
            read(reinterpret_cast<uint8_t *>(out.data()), len);
            return;
        }
        while (len > 0) {
            if (mNext == mEnd)
                more();
            const size_t n = std::min(len, static_cast<size_t>(mEnd - mNext));
            out.insert(out.end(), reinterpret_cast<const Char *>(mNext), reinterpret_cast<const Char *>(mNext + n));
            mNext += n;
            len -= n;
        }
    }

    int64_t varLong()
    {
        uint64_t n = 0;
        if (mEnd - mNext >= static_cast<std::ptrdiff_t>(kMaxVarintLength)) {
            for (unsigned shift = 0; shift < 70; shift += 7) {
                const uint8_t b = *mNext++;
                n |= static_cast<uint64_t>(b & 0x7f) << shift;
                if (!(b & 0x80))
                    return decodeZigZag(n);
            }
        } else {
            for (unsigned shift = 0; shift < 70; shift += 7) {
                const uint8_t b = get();
                n |= static_cast<uint64_t>(b & 0x7f) << shift;
                if (!(b & 0x80))
                    return decodeZigZag(n);
            }
        }
        throw Exception("Invalid Avro varint");
    }

    size_t length()
    {
        const int64_t len = varLong();
        if (len < 0)
            throw Exception("Cannot have negative length: " + std::to_string(len));
        return static_cast<size_t>(len);
    }

    size_t index(const char *what)
    {
        const int64_t i = varLong();
        if (i < 0)
            throw Exception(std::string("Negative ") + what + " index: " + std::to_string(i));
        return static_cast<size_t>(i);
    }

    size_t itemCount()
    {
        int64_t count = varLong();
        if (count < 0) {
            if (count == std::numeric_limits<int64_t>::min())
                throw Exception("Invalid block count");
            count = -count;
            length(); // the block's size in bytes
        }
        return static_cast<size_t>(count);
    }

    size_t skipBlocks()
    {
        for (;;) {
            const int64_t count = varLong();
            if (count >= 0)
                return static_cast<size_t>(count);
            if (count == std::numeric_limits<int64_t>::min())
                throw Exception("Invalid block count");
            skip(length());
        }
    }

    InputStream *mIn = nullptr;
    const uint8_t *mNext = nullptr;
    const uint8_t *mEnd = nullptr;
};

} // namespace

DecoderPtr binaryDecoder()
{
    return std::make_shared<BinaryDecoder>();
}

} // namespace avro
