#include "io/avro/BinaryEncoding.h"

#include "io/avro/Exception.h"

#include <algorithm>
#include <cstring>

namespace avro {
namespace {

class BinaryEncoder final : public BinaryEncoding<BinaryEncoder>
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

private:
    friend class BinaryEncoding<BinaryEncoder>;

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

    template <size_t ItemBytes> void copyItems(const uint8_t *&base, size_t n, size_t strideBytes)
    {
        for (size_t i = 0; i < n; ++i, base += strideBytes, mNext += ItemBytes)
            std::memcpy(mNext, base, ItemBytes);
    }

    void putItems(const uint8_t *base, size_t items, size_t itemBytes, size_t strideBytes)
    {
        if (itemBytes == strideBytes || items == 1) {
            write(base, items * itemBytes);
            return;
        }
        while (items > 0) {
            size_t n = std::min(items, static_cast<size_t>(mEnd - mNext) / itemBytes);
            if (n == 0) {
                write(base, itemBytes); // an item across two chunks
                base += strideBytes;
                --items;
                continue;
            }
            items -= n;
            switch (itemBytes) {
            case 4: copyItems<4>(base, n, strideBytes); break;
            case 8: copyItems<8>(base, n, strideBytes); break;
            case 12: copyItems<12>(base, n, strideBytes); break;
            default:
                for (; n > 0; --n, base += strideBytes, mNext += itemBytes)
                    std::memcpy(mNext, base, itemBytes);
            }
        }
    }

    void putInts(const int32_t *values, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            if (mEnd - mNext < static_cast<std::ptrdiff_t>(kMaxVarintLength)) {
                uint8_t buf[kMaxVarintLength];
                write(buf, encodeZigZag(values[i], buf));
            } else {
                mNext += encodeZigZag(values[i], mNext);
            }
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
