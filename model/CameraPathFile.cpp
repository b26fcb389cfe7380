#include "model/CameraPathFile.h"

#include "core/FileBytes.h"
#include "io/avro/Schema.h"
#include "io/base/DataFile.h"
#include "io/base/FileStreams.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/CameraPathLegacy.h"
#include "model/CameraPathRecord.h"
#include "model/ProjectSchema.h"

#include <QCoreApplication>
#include <QFile>

#include <limits>
#include <stdexcept>
#include <vector>

namespace {

std::runtime_error translatedError(const char *key)
{
    return std::runtime_error(QCoreApplication::translate("CameraPath", key).toStdString());
}

} // namespace

avro::ValidSchema loadCameraPathSchema()
{
    return loadSchemaResource(":/avro/camera_path.json", "Could not load camera path schema");
}

void writeCameraPathFile(const CameraPath &path, const QString &fileName, Approximator::Proxy *progress)
{
    const avro::ValidSchema schema = loadCameraPathSchema();
    const auto codec = [&path](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeCameraPath(e, path); };
    const uint64_t size = HolmvarenAvro::estimateDataFileSize(schema, codec);
    HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(fileName, size, progress), schema, codec);
}

CameraPath::Ptr readCameraPathAvro(const QString &fileName, Approximator::Proxy *progress)
{
    try {
        const avro::ValidSchema schema = loadCameraPathSchema();
        auto path = std::make_shared<CameraPath>();
        HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(fileName, progress), schema,
                                    [&path](HolmvarenAvro::CachingDecoder &d) {
                                        HolmvarenAvro::decodeCameraPath(d, *path);
                                    });
        return path;
    } catch (const std::exception &) {
        return nullptr;
    }
}

CameraPath::Ptr readCameraPathFlatBuffersFile(const QString &fileName, Approximator::Proxy *progress)
{
    if (!QFile::exists(fileName))
        throw translatedError("error_no_file");
    std::vector<unsigned char> bytes;
    const bool read = progress ? readFileBytesWithProgress(fileName, bytes, progress) : readFileBytes(fileName, bytes);
    if (!read)
        throw translatedError("load_error_read");
    LegacyBufferVerifier verifier(bytes.data(), bytes.size(), 256, std::numeric_limits<uint64_t>::max());
    if (!verifier.verifyBuffer(verifyCameraPathTable))
        throw translatedError("error_invalid_file");
    return readCameraPathsFlatBuffers(LegacyBufferTable::root(bytes.data()));
}

CameraPath::Ptr readCameraPathFile(const QString &fileName, Approximator::Proxy *progress)
{
    if (CameraPath::Ptr path = readCameraPathAvro(fileName, progress))
        return path;
    return readCameraPathFlatBuffersFile(fileName, progress);
}
