#include "io/avro/BinaryEncoding.h"

#include "io/avro/Exception.h"
#include "io/avro/StridedItems.h"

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

    void putItems(const uint8_t *base, size_t items, size_t itemBytes, size_t strideBytes)
    {
        detail::moveStridedItems(base, items, itemBytes, strideBytes, mNext, mEnd,
                                 [this](const uint8_t *bytes, size_t len) { write(bytes, len); });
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
