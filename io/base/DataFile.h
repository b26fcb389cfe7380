#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "io/avro/Schema.h"
#include "io/avro/Stream.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace HolmvarenAvro {

// Writes an absent optional: union branch 0 and null. Writers call it first
// for the `_types` field.
void encodeNullOptional(avro::Encoder &encoder);
// Reads the `_types` field; a branch other than 0 throws avro::Exception
// "Invalid value for `_types` union id".
void skipTypesField(avro::Decoder &decoder);

// Writes a whole container into stream: `_types`, then codec. Any exception
// cancels the output (the target keeps its old content) and is rethrown;
// otherwise the output is committed.
void writeDataFile(std::unique_ptr<avro::OutputStream> stream, const avro::ValidSchema &schema,
                   const std::function<void(CachingEncoder &)> &codec);
// Runs the same road through a DataOutputCounter; returns its estimate.
uint64_t estimateDataFileSize(const avro::ValidSchema &schema, const std::function<void(CachingEncoder &)> &codec);
// Reads a whole container from stream: `_types`, then codec.
void readDataFile(std::unique_ptr<avro::InputStream> stream, const avro::ValidSchema &readerSchema,
                  const std::function<void(CachingDecoder &)> &codec);

} // namespace HolmvarenAvro
