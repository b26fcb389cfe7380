#include "model/VolumeFile.h"

#include "core/tr_exception.h"
#include "io/avro/Exception.h"
#include "io/avro/Schema.h"
#include "io/base/DataFile.h"
#include "io/base/FileStreams.h"
#include "model/HolmvarenVolume.h"
#include "model/VolumeRecord.h"

#include <cstdint>
#include <stdexcept>

#include <QFile>
#include <QtGlobal>

namespace {

avro::ValidSchema volumeSchema()
{
    QFile resource(QStringLiteral(":/avro/volume.json"));
    if (!resource.open(QIODevice::ReadOnly))
        throw std::runtime_error("Volume schema resource :/avro/volume.json is missing");
    return avro::compileJsonSchemaFromString(resource.readAll().toStdString());
}

} // namespace

void writeVolumeFile(const QString &path, const HolmvarenVolume &volume, Approximator::Proxy *progress)
{
    const avro::ValidSchema schema = volumeSchema();
    const auto codec = [&volume](HolmvarenAvro::CachingEncoder &encoder) {
        HolmvarenAvro::encodeVolume(encoder, volume);
    };
    try {
        // The counting pass only serves a progress total.
        const uint64_t expected = progress ? HolmvarenAvro::estimateDataFileSize(schema, codec) : 0;
        HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(path, expected, progress), schema, codec);
    } catch (const avro::Exception &error) {
        qWarning("Avro error: %s", error.what());
        throw tr_exception("AvroTrException", "data_encoding_failed");
    }
}

void readVolumeFile(const QString &path, HolmvarenVolume &volume, Approximator::Proxy *progress)
{
    const avro::ValidSchema schema = volumeSchema();
    try {
        HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(path, progress), schema,
                                    [&volume](HolmvarenAvro::CachingDecoder &decoder) {
                                        HolmvarenAvro::decodeVolume(decoder, volume);
                                    });
    } catch (const avro::Exception &error) {
        qWarning("Avro error: %s", error.what());
        throw tr_exception("AvroTrException", "data_decoding_failed");
    }
}
