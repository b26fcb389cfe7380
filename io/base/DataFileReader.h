#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Schema.h"
#include "io/avro/Stream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace HolmvarenAvro {

class CachingDecoder;

// Reader of one framed container. The constructor checks the magic
// (NotAvroFormatException), reads the metadata and the writer schema
// ("data_metadata_schema_missing" without it) and resolves the writer schema
// against readerSchema; decoder() then stands at the datum. Frames are
// verified as they are reached ("file_corrupt").
class DataFileReader
{
public:
    DataFileReader(std::unique_ptr<avro::InputStream> stream, const avro::ValidSchema &readerSchema);
    ~DataFileReader();
    DataFileReader(const DataFileReader &) = delete;
    DataFileReader &operator=(const DataFileReader &) = delete;

    // The datum decoder: plain when both schemas print alike, else resolving.
    CachingDecoder &decoder();
    // Does nothing; the stream is released with the reader.
    void close();

    const avro::ValidSchema &readerSchema() const { return mReaderSchema; }
    const avro::ValidSchema &writerSchema() const { return mWriterSchema; }
    const std::map<std::string, std::vector<uint8_t>> &metadata() const { return mMetadata; }

private:
    void readHeader();
    void init(const avro::ValidSchema &readerSchema);

    std::unique_ptr<avro::InputStream> mStream;
    avro::DecoderPtr mHeaderDecoder;
    avro::ValidSchema mReaderSchema;
    avro::ValidSchema mWriterSchema;
    std::shared_ptr<CachingDecoder> mDecoder;
    std::map<std::string, std::vector<uint8_t>> mMetadata;
};

} // namespace HolmvarenAvro
