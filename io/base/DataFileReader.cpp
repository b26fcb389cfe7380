#include "io/base/DataFileReader.h"

#include "core/tr_exception.h"
#include "io/base/CachingDecoder.h"
#include "io/base/ContainerFormat.h"
#include "io/base/FrameStreams.h"
#include "io/base/NotAvroFormatException.h"

#include <cstring>

namespace HolmvarenAvro {

DataFileReader::DataFileReader(std::unique_ptr<avro::InputStream> stream, const avro::ValidSchema &readerSchema)
    : mStream(std::move(stream))
    , mHeaderDecoder(avro::binaryDecoder())
{
    readHeader();
    init(readerSchema);
}

DataFileReader::~DataFileReader()
{
    close();
}

void DataFileReader::readHeader()
{
    // The magic is read directly, before any digest is checked.
    std::vector<uint8_t> magic;
    mHeaderDecoder->init(*mStream);
    mHeaderDecoder->decodeFixed(sizeof(kMagic), magic);
    if (std::memcmp(magic.data(), kMagic, sizeof(kMagic)) != 0)
        throw NotAvroFormatException();

    // Start over through the frames, so the first digest covers the magic.
    avro::InputStream *raw = mStream.get();
    mStream = makeFrameInputStream(std::move(mStream));
    mHeaderDecoder->init(*mStream);
    raw->backup(sizeof(kMagic));

    mHeaderDecoder->decodeFixed(sizeof(kMagic), magic);
    mMetadata.clear();
    for (size_t n = mHeaderDecoder->mapStart(); n != 0; n = mHeaderDecoder->mapNext()) {
        for (size_t i = 0; i < n; ++i) {
            const std::string key = mHeaderDecoder->decodeString();
            mHeaderDecoder->decodeBytes(mMetadata[key]);
        }
    }
    const auto schema = mMetadata.find(kSchemaKey);
    if (schema == mMetadata.end())
        throw tr_exception("AvroTrException", "data_metadata_schema_missing");
    mWriterSchema = avro::compileJsonSchemaFromMemory(schema->second.data(), schema->second.size());
    // Gives back what was read beyond the map: the stream now stands at the datum.
    mHeaderDecoder->init(*mStream);
}

void DataFileReader::init(const avro::ValidSchema &readerSchema)
{
    mReaderSchema = readerSchema;
    avro::DecoderPtr decoder = avro::binaryDecoder();
    if (mWriterSchema.toJson(true) != mReaderSchema.toJson(true))
        decoder = avro::resolvingDecoder(mWriterSchema, mReaderSchema, decoder);
    mDecoder = makeCachingDecoder(decoder);
    mDecoder->init(*mStream);
}

CachingDecoder &DataFileReader::decoder()
{
    return *mDecoder;
}

void DataFileReader::close()
{
}

} // namespace HolmvarenAvro
