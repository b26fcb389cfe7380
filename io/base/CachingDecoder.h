#pragma once

#include "io/avro/Decoder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <typeinfo>
#include <utility>

namespace HolmvarenAvro {

// Passes every operation to the wrapped decoder and keeps a registry of the
// objects read in one datum, so a later codec can resolve a reference by index.
class CachingDecoder : public avro::Decoder
{
public:
    explicit CachingDecoder(std::shared_ptr<avro::Decoder> decoder);

    void init(avro::InputStream &is) override { mDecoder->init(is); }
    void decodeNull() override { mDecoder->decodeNull(); }
    bool decodeBool() override { return mDecoder->decodeBool(); }
    int32_t decodeInt() override { return mDecoder->decodeInt(); }
    int64_t decodeLong() override { return mDecoder->decodeLong(); }
    float decodeFloat() override { return mDecoder->decodeFloat(); }
    double decodeDouble() override { return mDecoder->decodeDouble(); }
    using avro::Decoder::decodeString;
    void decodeString(std::string &value) override { mDecoder->decodeString(value); }
    void skipString() override { mDecoder->skipString(); }
    void decodeBytes(std::vector<uint8_t> &value) override { mDecoder->decodeBytes(value); }
    void skipBytes() override { mDecoder->skipBytes(); }
    void decodeFixed(size_t n, std::vector<uint8_t> &value) override { mDecoder->decodeFixed(n, value); }
    void skipFixed(size_t n) override { mDecoder->skipFixed(n); }
    size_t decodeEnum() override { return mDecoder->decodeEnum(); }
    size_t arrayStart() override { return mDecoder->arrayStart(); }
    size_t arrayNext() override { return mDecoder->arrayNext(); }
    size_t skipArray() override { return mDecoder->skipArray(); }
    size_t mapStart() override { return mDecoder->mapStart(); }
    size_t mapNext() override { return mDecoder->mapNext(); }
    size_t skipMap() override { return mDecoder->skipMap(); }
    size_t decodeUnionIndex() override { return mDecoder->decodeUnionIndex(); }
    void drain() override { mDecoder->drain(); }
    void decodeFloats(float *first, size_t items, size_t width, size_t strideBytes) override
    {
        mDecoder->decodeFloats(first, items, width, strideBytes);
    }
    void decodeDoubles(double *out, size_t count) override { mDecoder->decodeDoubles(out, count); }
    void decodeFixeds(size_t size, uint8_t *out, size_t count) override { mDecoder->decodeFixeds(size, out, count); }
    void decodeInts(int32_t *out, size_t count) override { mDecoder->decodeInts(out, count); }
    void decodeBools(uint8_t *out, size_t count) override { mDecoder->decodeBools(out, count); }
    uint64_t bytesLeft() const override { return mDecoder->bytesLeft(); }

    // Records object (not owned) under index.
    template <typename T> void registerObject(int64_t index, T *object)
    {
        mRegistry[Key(typeid(T).hash_code(), index)] = object;
    }
    // Returns the object recorded under index, or null.
    template <typename T> T *findObject(int64_t index) const
    {
        const auto it = mRegistry.find(Key(typeid(T).hash_code(), index));
        return it == mRegistry.end() ? nullptr : static_cast<T *>(it->second);
    }

private:
    using Key = std::pair<uint64_t, int64_t>;

    std::shared_ptr<avro::Decoder> mDecoder;
    std::map<Key, void *> mRegistry;
};

// Returns a new wrapper with an empty registry around decoder.
std::shared_ptr<CachingDecoder> makeCachingDecoder(std::shared_ptr<avro::Decoder> decoder);
// Returns decoder as a CachingDecoder; throws std::logic_error
// "Decoder is not a CachingDecoder" when it is another decoder.
CachingDecoder &cachingDecoder(avro::Decoder &decoder);

} // namespace HolmvarenAvro
