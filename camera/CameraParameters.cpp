#include "camera/CameraParameters.h"

#include "camera/CameraModel.h"
#include "camera/LegacyCamera.h"
#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeFisheye.h"
#include "camera/PinholeRadialK1.h"
#include "camera/PinholeRadialK3.h"
#include "camera/Shutter.h"
#include "core/FileBytes.h"
#include "io/avro/Exception.h"
#include "io/avro/Schema.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/DataFile.h"
#include "io/base/DataFileReader.h"
#include "io/base/FileStreams.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "io/base/ValueCodecs.h"

#include <QFile>

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace {

using HolmvarenAvro::CachingDecoder;
using HolmvarenAvro::CachingEncoder;

int branchOf(const CameraModel *camera)
{
    if (dynamic_cast<const PinholeBrownT2 *>(camera))
        return 5;
    if (dynamic_cast<const PinholeFisheye *>(camera))
        return 4;
    if (dynamic_cast<const PinholeRadialK3 *>(camera))
        return 3;
    if (dynamic_cast<const PinholeRadialK1 *>(camera))
        return 2;
    if (dynamic_cast<const Pinhole *>(camera))
        return 1;
    return 0;
}

void encodeSize(CachingEncoder &e, int width, int height)
{
    e.encodeInt(width);
    e.encodeInt(height);
}

std::shared_ptr<CameraIntrinsicParameters> readLegacyFile(const QString &path)
{
    std::vector<unsigned char> bytes;
    if (!readFileBytes(path, bytes))
        bytes.clear();
    if (bytes.size() <= 8)
        return nullptr;
    LegacyBufferVerifier verifier(bytes.data(), bytes.size(), 64, 1000000);
    if (!verifier.verifyBuffer(verifyLegacyCameraParameters))
        return nullptr;
    return readLegacyCameraParameters(LegacyBufferTable::root(bytes.data()));
}

} // namespace

avro::ValidSchema loadCameraParametersSchema()
{
    QFile file(QStringLiteral(":/avro/camera_parameters.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not load camera parameters schema");
    const QByteArray json = file.readAll();
    try {
        return avro::compileJsonSchemaFromString(json.toStdString());
    } catch (const avro::Exception &e) {
        std::cerr << "Avro error: " << e.what() << std::endl;
        throw std::runtime_error("Could not compile project schema");
    }
}

std::shared_ptr<CameraIntrinsicParameters> readCameraParameters(const QString &path)
{
    try {
        const avro::ValidSchema schema = loadCameraParametersSchema();
        auto parameters = std::make_shared<CameraIntrinsicParameters>();
        HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(path, nullptr), schema,
                                    [&](CachingDecoder &d) { decodeCameraIntrinsicParameters(d, *parameters); });
        return parameters;
    } catch (const std::exception &) {
        // not a container of this schema: try the legacy form
    }
    try {
        return readLegacyFile(path);
    } catch (const std::exception &) {
        return nullptr;
    }
}

void writeCameraParameters(const QString &path, const CameraIntrinsicParameters &parameters)
{
    const avro::ValidSchema schema = loadCameraParametersSchema();
    HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(path, 0, nullptr), schema,
                                 [&](CachingEncoder &e) { encodeCameraIntrinsicParameters(e, parameters); });
}

void encodeCameraIntrinsicParameters(CachingEncoder &e, const CameraIntrinsicParameters &parameters)
{
    HolmvarenAvro::encodeQString(e, parameters.camera_make);
    HolmvarenAvro::encodeQString(e, parameters.camera_model);
    HolmvarenAvro::encodeQString(e, parameters.lens_make);
    HolmvarenAvro::encodeQString(e, parameters.lens_model);
    e.encodeDouble(parameters.focal_length);
    encodeSize(e, parameters.image_size.width(), parameters.image_size.height());
    encodeBundleCamera(e, parameters.camera);
    e.encodeDouble(parameters.digital_zoom_ratio);
}

void decodeCameraIntrinsicParameters(CachingDecoder &d, CameraIntrinsicParameters &parameters)
{
    HolmvarenAvro::decodeQString(d, parameters.camera_make);
    HolmvarenAvro::decodeQString(d, parameters.camera_model);
    HolmvarenAvro::decodeQString(d, parameters.lens_make);
    HolmvarenAvro::decodeQString(d, parameters.lens_model);
    parameters.focal_length = d.decodeDouble();
    const int width = d.decodeInt();
    const int height = d.decodeInt();
    parameters.image_size = QSize(width, height);
    decodeBundleCamera(d, parameters.camera);
    parameters.digital_zoom_ratio = d.decodeDouble();
}

void encodeBundleCamera(CachingEncoder &e, const std::shared_ptr<CameraModel> &camera)
{
    const int branch = branchOf(camera.get());
    e.encodeUnionIndex(size_t(branch));
    if (branch == 0) {
        e.encodeNull();
        return;
    }
    const auto &pinhole = static_cast<const Pinhole &>(*camera);
    encodeSize(e, pinhole.width(), pinhole.height());
    e.encodeBool(pinhole.locked());
    e.encodeEnum(dynamic_cast<const RollingShutter *>(pinhole.shutter()) ? 1 : 0);
    e.encodeDouble(pinhole.focalLength());
    e.encodeDouble(pinhole.principalPointX());
    e.encodeDouble(pinhole.principalPointY());
    if (branch >= 2)
        e.encodeDouble(static_cast<const PinholeRadialK1 &>(pinhole).k1());
    if (branch >= 3) {
        const auto &k3 = static_cast<const PinholeRadialK3 &>(pinhole);
        e.encodeDouble(k3.k2());
        e.encodeDouble(k3.k3());
    }
    if (branch == 4)
        e.encodeDouble(static_cast<const PinholeFisheye &>(pinhole).k4());
    if (branch == 5) {
        const auto &brown = static_cast<const PinholeBrownT2 &>(pinhole);
        e.encodeDouble(brown.t1());
        e.encodeDouble(brown.t2());
    }
}

void decodeBundleCamera(CachingDecoder &d, std::shared_ptr<CameraModel> &camera)
{
    camera.reset();
    const size_t branch = d.decodeUnionIndex();
    if (branch == 0) {
        d.decodeNull();
        return;
    }
    if (branch > 5)
        throw avro::Exception("Union index too big");
    const int width = d.decodeInt();
    const int height = d.decodeInt();
    const bool locked = d.decodeBool();
    const size_t shutter = d.decodeEnum();
    const double f = d.decodeDouble();
    const double ppx = d.decodeDouble();
    const double ppy = d.decodeDouble();
    double k[5] = {0, 0, 0, 0, 0};
    const int coefficients[6] = {0, 0, 1, 3, 4, 5};
    for (int i = 0; i < coefficients[branch]; ++i)
        k[i] = d.decodeDouble();
    switch (branch) {
    case 1:
        camera = std::make_shared<Pinhole>(width, height, nullptr, f, ppx, ppy);
        break;
    case 2:
        camera = std::make_shared<PinholeRadialK1>(width, height, nullptr, f, ppx, ppy, k[0]);
        break;
    case 3:
        camera = std::make_shared<PinholeRadialK3>(width, height, nullptr, f, ppx, ppy, k[0], k[1], k[2]);
        break;
    case 4:
        camera = std::make_shared<PinholeFisheye>(width, height, nullptr, f, ppx, ppy, k[0], k[1], k[2], k[3]);
        break;
    default:
        camera = std::make_shared<PinholeBrownT2>(width, height, nullptr, f, ppx, ppy, k[0], k[1], k[2], k[3], k[4]);
        break;
    }
    camera->setLocked(locked);
    if (shutter == 0)
        camera->setShutter(new GlobalShutter);
    else if (shutter == 1)
        camera->setShutter(new RollingShutter);
    camera->updateIntrinsic();
}
