#include "io/avro/Encoder.h"

#include "io/avro/Exception.h"
#include "io/avro/ZigZag.h"

#include <algorithm>
#include <cstring>

namespace avro {
namespace {

class BinaryEncoder : public Encoder
{
public:
    void init(OutputStream &os) override
    {
        giveBack();
        mOut = &os;
    }

    void flush() override
    {
        if (mOut) {
            giveBack();
            mOut->flush();
        }
    }

    int64_t byteCount() const override
    {
        return mOut ? static_cast<int64_t>(mOut->byteCount()) - (mEnd - mNext) : 0;
    }

    void encodeNull() override {}
    void encodeBool(bool b) override { put(b ? 1 : 0); }
    void encodeInt(int32_t i) override { encodeLong(i); }

    void encodeLong(int64_t l) override
    {
        uint8_t buf[kMaxVarintLength];
        const size_t n = encodeZigZag(l, buf);
        write(buf, n);
    }

    void encodeFloat(float f) override
    {
        static_assert(sizeof(float) == 4, "IEEE float expected");
        uint8_t buf[4];
        std::memcpy(buf, &f, 4);
        write(buf, 4);
    }

    void encodeDouble(double d) override
    {
        static_assert(sizeof(double) == 8, "IEEE double expected");
        uint8_t buf[8];
        std::memcpy(buf, &d, 8);
        write(buf, 8);
    }

    void encodeString(const std::string &s) override
    {
        encodeBytes(reinterpret_cast<const uint8_t *>(s.data()), s.size());
    }

    void encodeBytes(const uint8_t *bytes, size_t len) override
    {
        encodeLong(static_cast<int64_t>(len));
        write(bytes, len);
    }

    void encodeFixed(const uint8_t *bytes, size_t len) override { write(bytes, len); }
    void encodeEnum(size_t e) override { encodeLong(static_cast<int64_t>(e)); }
    void arrayStart() override {}
    void arrayEnd() override { put(0); }
    void mapStart() override {}
    void mapEnd() override { put(0); }

    void setItemCount(size_t count) override
    {
        if (count == 0)
            throw Exception("Count cannot be zero");
        encodeLong(static_cast<int64_t>(count));
    }

    void startItem() override {}
    void encodeUnionIndex(size_t e) override { encodeLong(static_cast<int64_t>(e)); }

private:
    void giveBack()
    {
        if (mOut && mNext != mEnd)
            mOut->backup(static_cast<size_t>(mEnd - mNext));
        mNext = mEnd = nullptr;
    }

    void more()
    {
        if (!mOut)
            throw Exception("Encoder is not initialised");
        uint8_t *data = nullptr;
        size_t len = 0;
        do {
            if (!mOut->next(&data, &len))
                throw Exception("EOF reached");
        } while (len == 0);
        mNext = data;
        mEnd = data + len;
    }

    void put(uint8_t b)
    {
        if (mNext == mEnd)
            more();
        *mNext++ = b;
    }

    void write(const uint8_t *bytes, size_t len)
    {
        if (static_cast<size_t>(mEnd - mNext) >= len) {
            if (len != 0)
                std::memcpy(mNext, bytes, len);
            mNext += len;
            return;
        }
        while (len > 0) {
            if (mNext == mEnd)
                more();
            const size_t n = std::min(len, static_cast<size_t>(mEnd - mNext));
            std::memcpy(mNext, bytes, n);
            mNext += n;
            bytes += n;
            len -= n;
        }
    }

    OutputStream *mOut = nullptr;
    uint8_t *mNext = nullptr;
    uint8_t *mEnd = nullptr;
};

} // namespace

EncoderPtr binaryEncoder()
{
    return std::make_shared<BinaryEncoder>();
}

} // namespace avro
