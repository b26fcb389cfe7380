#include "camera/LegacyCamera.h"

#include "camera/CameraModel.h"
#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeFisheye.h"
#include "camera/PinholeRadialK1.h"
#include "camera/PinholeRadialK3.h"
#include "camera/Shutter.h"
#include "io/base/LegacyBufferSlot.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace {

using LegacyBuffer::slot;

// Number of distortion coefficients of each legacy camera type (index = type).
constexpr std::array<int, 6> kCoefficientCount = {0, 0, 1, 3, 5, 4};

// The coefficients in table order (k1, k2, k3, then t1, t2 or k4).
std::vector<double> coefficientsOf(const CameraModel &camera, int type)
{
    std::vector<double> c;
    if (const auto *k1 = dynamic_cast<const PinholeRadialK1 *>(&camera))
        c.push_back(k1->k1());
    if (const auto *k3 = dynamic_cast<const PinholeRadialK3 *>(&camera)) {
        c.push_back(k3->k2());
        c.push_back(k3->k3());
    }
    if (type == 4) {
        const auto &brown = static_cast<const PinholeBrownT2 &>(camera);
        c.push_back(brown.t1());
        c.push_back(brown.t2());
    } else if (type == 5) {
        c.push_back(static_cast<const PinholeFisheye &>(camera).k4());
    }
    return c;
}

bool verifyCameraTable(LegacyBufferVerifier &v, uint64_t table, int type)
{
    const int c = kCoefficientCount[type];
    if (!v.verifyField(table, slot(0), 8) || !v.verifyField(table, slot(1), 8) || !v.verifyField(table, slot(2), 16))
        return false;
    for (int i = 0; i < c; ++i)
        if (!v.verifyField(table, slot(3 + i), 8))
            return false;
    if (!v.verifyField(table, slot(3 + c), 1) || !v.verifyField(table, slot(4 + c), 1) ||
        !v.verifyOffsetField(table, slot(5 + c)))
        return false;
    return v.verifyUnion(table, slot(4 + c), slot(5 + c), [](uint8_t shutter) -> LegacyBufferVerifier::TableCheck {
        if (shutter == 1 || shutter == 2)
            return [](LegacyBufferVerifier &, uint64_t) { return true; };
        return {};
    });
}

} // namespace

uint64_t buildShutterTable(LegacyBufferBuilder &builder, const AbstractShutter *shutter, int &type)
{
    if (dynamic_cast<const RollingShutter *>(shutter))
        type = 2;
    else if (dynamic_cast<const GlobalShutter *>(shutter))
        type = 1;
    else
        return 0;
    return builder.endTable(builder.startTable());
}

AbstractShutter *shutterFromLegacyType(int type)
{
    if (type == 2)
        return new RollingShutter;
    return new GlobalShutter;
}

uint64_t cameraToFlatbuffer(LegacyBufferBuilder &builder, const CameraModel &camera)
{
    const int type = camera.getFlatbufferCameraType(); // throws for cameras without legacy form
    const auto *pinhole = dynamic_cast<const Pinhole *>(&camera);
    if (!pinhole || type < 1 || type > 5)
        throw std::logic_error("Camera has no legacy camera table");
    const std::vector<double> coefficients = coefficientsOf(camera, type);
    const int c = static_cast<int>(coefficients.size());

    int shutterType = 0;
    const uint64_t shutter = buildShutterTable(builder, camera.shutter(), shutterType);
    const uint64_t start = builder.startTable();
    for (int i = c - 1; i >= 0; --i)
        builder.addScalar<double>(slot(3 + i), coefficients[size_t(i)], 0.0);
    builder.addScalar<double>(slot(1), pinhole->focalLength(), 0.0);
    builder.addOffset(slot(5 + c), shutter);
    builder.addStruct(slot(2), LegacyPoint2d{pinhole->principalPointX(), pinhole->principalPointY()});
    builder.addStruct(slot(0), LegacySize{camera.width(), camera.height()});
    builder.addScalar<uint8_t>(slot(4 + c), static_cast<uint8_t>(shutterType), 0);
    builder.addScalar<uint8_t>(slot(3 + c), camera.locked() ? 1 : 0, 0);
    return builder.endTable(start);
}

uint64_t writeCameraUnion(LegacyBufferBuilder &builder, const std::shared_ptr<CameraModel> &camera, int &type)
{
    if (!camera) {
        type = 0;
        return 0;
    }
    type = camera->getFlatbufferCameraType();
    return cameraToFlatbuffer(builder, *camera);
}

std::shared_ptr<CameraModel> readLegacyCamera(int type, const LegacyBufferTable &table)
{
    if (type < 1 || type > 5 || table.isNull())
        return nullptr;
    LegacySize size{};
    LegacyPoint2d pp{};
    if (!table.structField(slot(0), size) || !table.structField(slot(2), pp))
        return nullptr;
    const int c = kCoefficientCount[size_t(type)];
    double k[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < c; ++i)
        k[i] = table.scalar<double>(slot(3 + i), 0.0);
    const double f = table.scalar<double>(slot(1), 0.0);
    std::shared_ptr<CameraModel> camera;
    switch (type) {
    case 1:
        camera = std::make_shared<Pinhole>(size.width, size.height, nullptr, f, pp.x, pp.y);
        break;
    case 2:
        camera = std::make_shared<PinholeRadialK1>(size.width, size.height, nullptr, f, pp.x, pp.y, k[0]);
        break;
    case 3:
        camera = std::make_shared<PinholeRadialK3>(size.width, size.height, nullptr, f, pp.x, pp.y, k[0], k[1], k[2]);
        break;
    case 4:
        camera = std::make_shared<PinholeBrownT2>(size.width, size.height, nullptr, f, pp.x, pp.y, k[0], k[1], k[2],
                                                  k[3], k[4]);
        break;
    default:
        camera = std::make_shared<PinholeFisheye>(size.width, size.height, nullptr, f, pp.x, pp.y, k[0], k[1], k[2],
                                                  k[3]);
        break;
    }
    camera->setLocked(table.scalar<uint8_t>(slot(3 + c), 0) != 0);
    camera->setShutter(shutterFromLegacyType(table.scalar<uint8_t>(slot(4 + c), 0)));
    camera->updateIntrinsic();
    return camera;
}

bool verifyLegacyCameraUnion(LegacyBufferVerifier &verifier, uint64_t table, uint16_t typeSlot, uint16_t memberSlot)
{
    if (!verifier.verifyOffsetField(table, memberSlot))
        return false;
    return verifier.verifyUnion(table, typeSlot, memberSlot, [](uint8_t type) -> LegacyBufferVerifier::TableCheck {
        if (type < 1 || type > 5)
            return {};
        return [type](LegacyBufferVerifier &v, uint64_t member) { return verifyCameraTable(v, member, type); };
    });
}

bool verifyLegacyCameraParameters(LegacyBufferVerifier &v, uint64_t table)
{
    return verifyLegacyCameraUnion(v, table, slot(0), slot(1)) && v.verifyStringField(table, slot(2)) &&
           v.verifyStringField(table, slot(3)) && v.verifyStringField(table, slot(4)) &&
           v.verifyStringField(table, slot(5)) && v.verifyField(table, slot(6), 8) && v.verifyField(table, slot(7), 8);
}

std::shared_ptr<CameraIntrinsicParameters> readLegacyCameraParameters(const LegacyBufferTable &table)
{
    LegacySize size{};
    if (table.isNull() || !table.structField(slot(7), size))
        return nullptr;
    const int type = table.scalar<uint8_t>(slot(0), 0);
    auto parameters = std::make_shared<CameraIntrinsicParameters>();
    if (type != 0) {
        parameters->camera = readLegacyCamera(type, table.table(slot(1)));
        if (!parameters->camera)
            return nullptr;
    }
    parameters->camera_make = table.string(slot(2));
    parameters->camera_model = table.string(slot(3));
    parameters->lens_make = table.string(slot(4));
    parameters->lens_model = table.string(slot(5));
    parameters->focal_length = table.scalar<double>(slot(6), 0.0);
    parameters->digital_zoom_ratio = 0.0;
    parameters->image_size = QSize(size.width, size.height);
    return parameters;
}

uint64_t writeLegacyCameraParameters(LegacyBufferBuilder &builder, const CameraIntrinsicParameters &parameters)
{
    int type = 0;
    const uint64_t camera = writeCameraUnion(builder, parameters.camera, type);
    const uint64_t lensModel = builder.createFlatbufferString(parameters.lens_model);
    const uint64_t lensMake = builder.createFlatbufferString(parameters.lens_make);
    const uint64_t cameraModel = builder.createFlatbufferString(parameters.camera_model);
    const uint64_t cameraMake = builder.createFlatbufferString(parameters.camera_make);
    const uint64_t start = builder.startTable();
    builder.addScalar<double>(slot(6), parameters.focal_length, 0.0);
    builder.addOffset(slot(1), camera);
    builder.addStruct(slot(7), LegacySize{parameters.image_size.width(), parameters.image_size.height()});
    builder.addOffset(slot(5), lensModel);
    builder.addOffset(slot(4), lensMake);
    builder.addOffset(slot(3), cameraModel);
    builder.addOffset(slot(2), cameraMake);
    builder.addScalar<uint8_t>(slot(0), static_cast<uint8_t>(type), 0);
    return builder.endTable(start);
}
