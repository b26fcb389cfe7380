#include "io/avro/BinaryEncoding.h"

namespace avro {
namespace {

class CountingEncoder : public BinaryEncoding<CountingEncoder>
{
public:
    void init(OutputStream &) override { mCount = 0; }
    void flush() override {}
    int64_t byteCount() const override { return mCount; }

private:
    friend class BinaryEncoding<CountingEncoder>;

    void put(uint8_t) { mCount += 1; }
    void write(const uint8_t *, size_t len) { mCount += static_cast<int64_t>(len); }
    void putItems(const uint8_t *, size_t items, size_t itemBytes, size_t)
    {
        mCount += static_cast<int64_t>(items * itemBytes);
    }
    void putInts(const int32_t *values, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            mCount += static_cast<int64_t>(zigZagLength(values[i]));
    }

    int64_t mCount = 0;
};

} // namespace

EncoderPtr countingEncoder()
{
    return std::make_shared<CountingEncoder>();
}

} // namespace avro
