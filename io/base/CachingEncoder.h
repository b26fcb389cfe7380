#pragma once

#include "io/avro/Encoder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>

namespace HolmvarenAvro {

// Passes every operation to the wrapped encoder and keeps a registry of the
// objects written in one datum, so a later codec can refer to one by index.
class CachingEncoder : public avro::Encoder
{
public:
    explicit CachingEncoder(std::shared_ptr<avro::Encoder> encoder);

    void init(avro::OutputStream &os) override { mEncoder->init(os); }
    void flush() override { mEncoder->flush(); }
    int64_t byteCount() const override { return mEncoder->byteCount(); }
    void encodeNull() override { mEncoder->encodeNull(); }
    void encodeBool(bool b) override { mEncoder->encodeBool(b); }
    void encodeInt(int32_t i) override { mEncoder->encodeInt(i); }
    void encodeLong(int64_t l) override { mEncoder->encodeLong(l); }
    void encodeFloat(float f) override { mEncoder->encodeFloat(f); }
    void encodeDouble(double d) override { mEncoder->encodeDouble(d); }
    void encodeString(const std::string &s) override { mEncoder->encodeString(s); }
    using avro::Encoder::encodeBytes;
    void encodeBytes(const uint8_t *bytes, size_t len) override { mEncoder->encodeBytes(bytes, len); }
    using avro::Encoder::encodeFixed;
    void encodeFixed(const uint8_t *bytes, size_t len) override { mEncoder->encodeFixed(bytes, len); }
    void encodeEnum(size_t e) override { mEncoder->encodeEnum(e); }
    void arrayStart() override { mEncoder->arrayStart(); }
    void arrayEnd() override { mEncoder->arrayEnd(); }
    void mapStart() override { mEncoder->mapStart(); }
    void mapEnd() override { mEncoder->mapEnd(); }
    void setItemCount(size_t count) override { mEncoder->setItemCount(count); }
    void startItem() override { mEncoder->startItem(); }
    void encodeUnionIndex(size_t e) override { mEncoder->encodeUnionIndex(e); }
    void encodeFloats(const float *first, size_t items, size_t width, size_t strideBytes) override
    {
        mEncoder->encodeFloats(first, items, width, strideBytes);
    }
    void encodeDoubles(const double *values, size_t count) override { mEncoder->encodeDoubles(values, count); }
    void encodeFixeds(size_t size, const uint8_t *values, size_t count) override
    {
        mEncoder->encodeFixeds(size, values, count);
    }
    void encodeInts(const int32_t *values, size_t count) override { mEncoder->encodeInts(values, count); }
    void encodeBools(const uint8_t *values, size_t count) override { mEncoder->encodeBools(values, count); }

    // Records object under index (replacing an earlier index).
    template <typename T> void registerObject(const T *object, int64_t index)
    {
        mRegistry[key<T>(object)] = index;
    }
    // Returns the index recorded for object; nothing when none or object is null.
    template <typename T> std::optional<int64_t> findIndex(const T *object) const
    {
        if (!object)
            return std::nullopt;
        const auto it = mRegistry.find(key<T>(object));
        if (it == mRegistry.end())
            return std::nullopt;
        return it->second;
    }

private:
    using Key = std::pair<uint64_t, uint64_t>;
    template <typename T> static Key key(const T *object)
    {
        return Key(typeid(T).hash_code(), reinterpret_cast<uintptr_t>(object));
    }

    std::shared_ptr<avro::Encoder> mEncoder;
    std::map<Key, int64_t> mRegistry;
};

// Returns a new wrapper with an empty registry around encoder.
std::shared_ptr<CachingEncoder> makeCachingEncoder(std::shared_ptr<avro::Encoder> encoder);
// Returns encoder as a CachingEncoder; throws std::logic_error
// "Encoder is not a CachingEncoder" when it is another encoder.
CachingEncoder &cachingEncoder(avro::Encoder &encoder);

} // namespace HolmvarenAvro
