#include "model/CameraPathLegacy.h"

#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/LegacyDateTimeTable.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kPathPositions = 4;
constexpr uint16_t kPathDescription = 6;
constexpr uint16_t kPathDuration = 8;
constexpr uint16_t kPathCreated = 10;
constexpr uint16_t kPathModified = 12;
constexpr uint16_t kPositionCenter = 4;
constexpr uint16_t kPositionRotation = 6;

struct Vec3Struct
{
    double v[3];
};
struct Mat3Struct
{
    double m[9]; // row by row
};
static_assert(sizeof(Vec3Struct) == 24 && sizeof(Mat3Struct) == 72, "legacy struct sizes");

// A struct field that must be present, whole and 8-byte aligned.
bool verifyStructField(LegacyBufferVerifier &verifier, uint64_t table, uint16_t voffset, uint64_t width)
{
    const uint64_t field = verifier.fieldPosition(table, voffset);
    return field != 0 && field % 8 == 0 && verifier.verifyField(table, voffset, width);
}

bool verifyPositionTable(LegacyBufferVerifier &verifier, uint64_t table)
{
    return verifyStructField(verifier, table, kPositionCenter, sizeof(Vec3Struct))
           && verifyStructField(verifier, table, kPositionRotation, sizeof(Mat3Struct));
}

} // namespace

bool verifyCameraPathTable(LegacyBufferVerifier &verifier, uint64_t table)
{
    return verifier.verifyTableVectorField(table, kPathPositions, verifyPositionTable)
           && verifier.verifyStringField(table, kPathDescription) && verifier.verifyField(table, kPathDuration, 4)
           && verifier.referenceTarget(table, kPathCreated) != 0
           && verifier.verifyTableField(table, kPathCreated, verifyDateTimeTable)
           && verifier.referenceTarget(table, kPathModified) != 0
           && verifier.verifyTableField(table, kPathModified, verifyDateTimeTable);
}

uint64_t writeCameraPathsFlatBuffers(const CameraPath &path, LegacyBufferBuilder &builder)
{
    std::vector<uint64_t> positions;
    positions.reserve(path.positions().size());
    for (const CameraPathPosition &position : path.positions()) {
        Mat3Struct rotation;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                rotation.m[3 * row + column] = position.rotation(row, column);
        const Vec3Struct center{{position.center.x(), position.center.y(), position.center.z()}};
        const uint64_t start = builder.startTable();
        builder.addStruct(kPositionRotation, rotation);
        builder.addStruct(kPositionCenter, center);
        positions.push_back(builder.endTable(start));
    }
    const uint64_t modified = buildDateTimeTable(builder, path.modified());
    const uint64_t created = buildDateTimeTable(builder, path.created());
    const uint64_t description = builder.createFlatbufferString(path.description());
    const uint64_t positionVector = builder.createOffsetVector(positions.data(), positions.size());

    const uint64_t start = builder.startTable();
    builder.addOffset(kPathModified, modified);
    builder.addOffset(kPathCreated, created);
    builder.addScalar<int32_t>(kPathDuration, path.duration(), 0);
    builder.addOffset(kPathDescription, description);
    builder.addOffset(kPathPositions, positionVector);
    return builder.endTable(start);
}

CameraPath::Ptr readCameraPathsFlatBuffers(const LegacyBufferTable &table)
{
    auto path = std::make_shared<CameraPath>();
    const LegacyBufferTable::Vector vector = table.vector(kPathPositions);
    for (uint64_t i = 0; i < vector.size; ++i) {
        const LegacyBufferTable position = table.tableAt(kPathPositions, i);
        CameraPathPosition value;
        Vec3Struct center{};
        if (position.structField(kPositionCenter, center))
            value.center = Eigen::Vector3d(center.v[0], center.v[1], center.v[2]);
        Mat3Struct rotation{};
        if (position.structField(kPositionRotation, rotation))
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    value.rotation(row, column) = rotation.m[3 * row + column];
        path->positionsRef().push_back(value);
    }
    const LegacyBufferTable created = table.table(kPathCreated);
    const LegacyBufferTable modified = table.table(kPathModified);
    path->setStoredValues(table.string(kPathDescription), table.scalar<int32_t>(kPathDuration, 0),
                          created.isNull() ? QDateTime() : readDateTimeTable(created),
                          modified.isNull() ? QDateTime() : readDateTimeTable(modified));
    return path;
}
