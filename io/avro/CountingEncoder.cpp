#include "io/avro/Encoder.h"

#include "io/avro/Exception.h"
#include "io/avro/ZigZag.h"

namespace avro {
namespace {

class CountingEncoder : public Encoder
{
public:
    void init(OutputStream &) override { mCount = 0; }
    void flush() override {}
    int64_t byteCount() const override { return mCount; }
    void encodeNull() override {}
    void encodeBool(bool) override { mCount += 1; }
    void encodeInt(int32_t i) override { encodeLong(i); }
    void encodeLong(int64_t l) override { mCount += static_cast<int64_t>(zigZagLength(l)); }
    void encodeFloat(float) override { mCount += 4; }
    void encodeDouble(double) override { mCount += 8; }
    void encodeString(const std::string &s) override { encodeBytes(nullptr, s.size()); }

    void encodeBytes(const uint8_t *, size_t len) override
    {
        encodeLong(static_cast<int64_t>(len));
        mCount += static_cast<int64_t>(len);
    }

    void encodeFixed(const uint8_t *, size_t len) override { mCount += static_cast<int64_t>(len); }
    void encodeEnum(size_t e) override { encodeLong(static_cast<int64_t>(e)); }
    void arrayStart() override {}
    void arrayEnd() override { mCount += 1; }
    void mapStart() override {}
    void mapEnd() override { mCount += 1; }

    void setItemCount(size_t count) override
    {
        if (count == 0)
            throw Exception("Count cannot be zero");
        encodeLong(static_cast<int64_t>(count));
    }

    void startItem() override {}
    void encodeUnionIndex(size_t e) override { encodeLong(static_cast<int64_t>(e)); }

private:
    int64_t mCount = 0;
};

} // namespace

EncoderPtr countingEncoder()
{
    return std::make_shared<CountingEncoder>();
}

} // namespace avro
