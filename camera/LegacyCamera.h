#pragma once

#include "camera/CameraIntrinsicParameters.h"

#include <cstdint>
#include <memory>

class AbstractShutter;
class CameraModel;
class LegacyBufferBuilder;
class LegacyBufferTable;
class LegacyBufferVerifier;

// Cameras in the legacy table layout: the camera union (type 1 Pinhole,
// 2 PinholeRadialK1, 3 PinholeRadialK3, 4 PinholeBrownT2, 5 PinholeFisheye),
// its five camera tables with the shutter union (1 global, 2 rolling), and the
// root table of legacy camera-parameter files.

struct LegacySize
{
    int32_t width;
    int32_t height;
};
static_assert(sizeof(LegacySize) == 8 && alignof(LegacySize) == 4, "LegacySize layout");

struct LegacyPoint2d
{
    double x;
    double y;
};
static_assert(sizeof(LegacyPoint2d) == 16 && alignof(LegacyPoint2d) == 8, "LegacyPoint2d layout");

// Writes an empty shutter table: global type 1, rolling type 2; any other
// shutter (or none) returns 0 and leaves type unchanged.
uint64_t buildShutterTable(LegacyBufferBuilder &builder, const AbstractShutter *shutter, int &type);
// Returns a new shutter owned by the caller: rolling for 2, global otherwise.
AbstractShutter *shutterFromLegacyType(int type);
// Writes the camera's table and returns its reference. Throws
// std::logic_error for a camera without legacy form (the spherical one).
uint64_t cameraToFlatbuffer(LegacyBufferBuilder &builder, const CameraModel &camera);
// Writes the union member for camera: null gives type 0 and reference 0.
uint64_t writeCameraUnion(LegacyBufferBuilder &builder, const std::shared_ptr<CameraModel> &camera, int &type);
// Builds the camera of a verified table; null for type 0, a type above 5, a
// null table, or a table without image size or principal point.
std::shared_ptr<CameraModel> readLegacyCamera(int type, const LegacyBufferTable &table);
// Checks the union pair at the two slots of table: type 0 passes, 1 to 5
// check the member table when present, any other type fails.
bool verifyLegacyCameraUnion(LegacyBufferVerifier &verifier, uint64_t table, uint16_t typeSlot, uint16_t memberSlot);

// Root table of a legacy camera-parameter buffer.
bool verifyLegacyCameraParameters(LegacyBufferVerifier &verifier, uint64_t table);
// Reads a verified root table; null when it lacks the image size or its
// camera table while naming a camera type (such a buffer is incomplete).
std::shared_ptr<CameraIntrinsicParameters> readLegacyCameraParameters(const LegacyBufferTable &table);
// Writes the root table of a legacy camera-parameter buffer (the program
// writes only the container; this serves conversions and tests).
uint64_t writeLegacyCameraParameters(LegacyBufferBuilder &builder, const CameraIntrinsicParameters &parameters);
