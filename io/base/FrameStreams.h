#pragma once

#include "io/avro/Stream.h"

#include <cstddef>
#include <memory>

namespace HolmvarenAvro {

// Frames of the container file: payload bytes followed by their MD5.
constexpr size_t kFrameSize = 8192;
constexpr size_t kDigestSize = 16;
constexpr size_t kFramePayload = kFrameSize - kDigestSize;

// Cuts what is written into frames and writes them to output. The result is
// a CommitableOutput: commit writes the last frame and commits output;
// destroying it uncommitted cancels output. Throws "file_write_failed" when
// output takes no more bytes.
std::unique_ptr<avro::OutputStream> makeFrameOutputStream(std::unique_ptr<avro::OutputStream> output);

// Verifies the frames of input as they are reached ("file_corrupt" when one
// is short or its digest differs) and hands out their payload.
std::unique_ptr<avro::InputStream> makeFrameInputStream(std::unique_ptr<avro::InputStream> input);

// Takes everything and keeps nothing; for the size-counting pass.
std::unique_ptr<avro::OutputStream> makeNullOutputStream();

} // namespace HolmvarenAvro
