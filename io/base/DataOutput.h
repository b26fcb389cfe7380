#pragma once

#include "io/avro/Encoder.h"
#include "io/avro/Schema.h"
#include "io/avro/Stream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace HolmvarenAvro {

class CachingEncoder;

// Writer of one framed container: the header is written on construction,
// the datum through encoder(). Only commit makes the output permanent;
// cancel, or destruction without commit, discards it. One thread at a time.
class DataOutputBase
{
public:
    virtual ~DataOutputBase();
    DataOutputBase(const DataOutputBase &) = delete;
    DataOutputBase &operator=(const DataOutputBase &) = delete;

    // Returns a new wrapper, with an empty registry, around the writer's encoder.
    std::shared_ptr<CachingEncoder> encoder();
    // Flushes the encoder and commits the output; throws "file_write_failed"
    // when that fails, and the output is then discarded. No-op once ended.
    void commit();
    // Discards the output; no-op once ended.
    void cancel();
    // Returns true until commit or cancel.
    bool isOpen() const { return mStream != nullptr; }

protected:
    DataOutputBase(std::unique_ptr<avro::OutputStream> stream, const avro::ValidSchema &schema,
                   std::shared_ptr<avro::Encoder> encoder);

private:
    void writeHeader();

    avro::ValidSchema mSchema;
    std::shared_ptr<avro::Encoder> mEncoder;
    std::unique_ptr<avro::OutputStream> mStream; // the frame stream
    std::map<std::string, std::vector<uint8_t>> mMetadata;
};

// Writes the container into stream (normally from openFileOutputStream).
class DataFileWriter : public DataOutputBase
{
public:
    DataFileWriter(std::unique_ptr<avro::OutputStream> stream, const avro::ValidSchema &schema);
};

// Runs the writer's road without output and estimates the bytes written,
// with fixed amounts per operation; for progress totals only.
class DataOutputCounter : public DataOutputBase
{
public:
    explicit DataOutputCounter(const avro::ValidSchema &schema);

    // The estimate so far; the header is included from construction on.
    uint64_t byteCount() const { return *mEstimate; }

private:
    DataOutputCounter(const avro::ValidSchema &schema, std::shared_ptr<uint64_t> estimate);

    std::shared_ptr<uint64_t> mEstimate;
};

} // namespace HolmvarenAvro
