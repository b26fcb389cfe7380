#include "io/base/DataFile.h"

#include "io/avro/Exception.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/DataFileReader.h"
#include "io/base/DataOutput.h"

namespace HolmvarenAvro {
namespace {

void runWriter(DataOutputBase &writer, const std::function<void(CachingEncoder &)> &codec)
{
    try {
        const std::shared_ptr<CachingEncoder> encoder = writer.encoder();
        encodeNullOptional(*encoder);
        codec(*encoder);
    } catch (...) {
        writer.cancel();
        throw;
    }
    writer.commit();
}

} // namespace

void encodeNullOptional(avro::Encoder &encoder)
{
    encoder.encodeUnionIndex(0);
    encoder.encodeNull();
}

void skipTypesField(avro::Decoder &decoder)
{
    if (decoder.decodeUnionIndex() != 0)
        throw avro::Exception("Invalid value for `_types` union id");
    decoder.decodeNull();
}

void writeDataFile(std::unique_ptr<avro::OutputStream> stream, const avro::ValidSchema &schema,
                   const std::function<void(CachingEncoder &)> &codec)
{
    DataFileWriter writer(std::move(stream), schema);
    runWriter(writer, codec);
}

uint64_t estimateDataFileSize(const avro::ValidSchema &schema, const std::function<void(CachingEncoder &)> &codec)
{
    DataOutputCounter counter(schema);
    runWriter(counter, codec);
    return counter.byteCount();
}

void readDataFile(std::unique_ptr<avro::InputStream> stream, const avro::ValidSchema &readerSchema,
                  const std::function<void(CachingDecoder &)> &codec)
{
    DataFileReader reader(std::move(stream), readerSchema);
    skipTypesField(reader.decoder());
    codec(reader.decoder());
    reader.close();
}

} // namespace HolmvarenAvro
