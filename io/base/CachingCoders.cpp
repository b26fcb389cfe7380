#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"

#include <stdexcept>

namespace HolmvarenAvro {

CachingEncoder::CachingEncoder(std::shared_ptr<avro::Encoder> encoder)
    : mEncoder(std::move(encoder))
{
}

CachingDecoder::CachingDecoder(std::shared_ptr<avro::Decoder> decoder)
    : mDecoder(std::move(decoder))
{
}

std::shared_ptr<CachingEncoder> makeCachingEncoder(std::shared_ptr<avro::Encoder> encoder)
{
    return std::make_shared<CachingEncoder>(std::move(encoder));
}

std::shared_ptr<CachingDecoder> makeCachingDecoder(std::shared_ptr<avro::Decoder> decoder)
{
    return std::make_shared<CachingDecoder>(std::move(decoder));
}

CachingEncoder &cachingEncoder(avro::Encoder &encoder)
{
    auto *caching = dynamic_cast<CachingEncoder *>(&encoder);
    if (!caching)
        throw std::logic_error("Encoder is not a CachingEncoder");
    return *caching;
}

CachingDecoder &cachingDecoder(avro::Decoder &decoder)
{
    auto *caching = dynamic_cast<CachingDecoder *>(&decoder);
    if (!caching)
        throw std::logic_error("Decoder is not a CachingDecoder");
    return *caching;
}

} // namespace HolmvarenAvro
