#pragma once

#include "io/las/LazArithmetic.h"
#include "io/las/LazIntegerCoder.h"
#include "io/las/LazItems10.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Item decoders of layered LAZ chunks (point formats 6-10, item version 3).
// Each field group of a chunk is its own arithmetic stream (a layer) whose
// byte count precedes the layers; a layer of 0 bytes means the field keeps
// the value of the chunk's first point. The point item keeps one context per
// scanner channel and hands the current channel to the items after it.
namespace las::laz {

// One item's layers: how many, then their bytes, then the first point.
class LayeredItemDecoder
{
public:
    virtual ~LayeredItemDecoder() = default;
    virtual std::size_t layerCount() const = 0;
    // The item's layers, in order, with their sizes; the bytes outlive the chunk.
    virtual void setLayers(const std::uint8_t *data, const std::uint32_t *sizes) = 0;
    // The chunk's first item (raw); the point item sets the context.
    virtual void start(const std::uint8_t *item, std::uint32_t &context) = 0;
    virtual void read(std::uint8_t *item, std::uint32_t &context) = 0;
};

// The 30 bytes of point format 6: nine layers (channel, returns and X/Y; Z;
// class; flags; intensity; scan angle; user data; point source; GPS time).
std::unique_ptr<LayeredItemDecoder> makePoint14Decoder();
// Red, green, blue (6 bytes, one layer) or with near infrared (8 bytes, two).
std::unique_ptr<LayeredItemDecoder> makeRgb14Decoder(bool nir);
// Extra bytes, one layer each.
std::unique_ptr<LayeredItemDecoder> makeBytes14Decoder(std::size_t count);

} // namespace las::laz
