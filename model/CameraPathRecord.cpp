#include "model/CameraPathRecord.h"

#include "io/base/ValueCodecs.h"
#include "model/CameraPath.h"
#include "model/Matrix3dRecord.h"

#include <utility>
#include <vector>

namespace HolmvarenAvro {

void encodeCameraPath(avro::Encoder &e, const CameraPath &path)
{
    encodeQString(e, path.description());
    e.arrayStart();
    if (!path.positions().empty()) {
        e.setItemCount(path.positions().size());
        for (const CameraPathPosition &position : path.positions()) {
            e.startItem();
            encodeCameraPathPosition(e, position);
        }
    }
    e.arrayEnd();
    encodeInt32(e, path.duration());
    encodeQDateTime(e, path.created());
    encodeQDateTime(e, path.modified());
}

void decodeCameraPath(avro::Decoder &d, CameraPath &path)
{
    QString description;
    decodeQString(d, description);
    // Positions arrive one by one; the block counts are not trusted for reserving.
    std::vector<CameraPathPosition> positions;
    for (size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        for (size_t i = 0; i < n; ++i) {
            CameraPathPosition position;
            decodeCameraPathPosition(d, position);
            positions.push_back(position);
        }
    }
    int32_t duration = 0;
    decodeInt32(d, duration);
    QDateTime created;
    QDateTime modified;
    decodeQDateTime(d, created);
    decodeQDateTime(d, modified);
    path.positionsRef() = std::move(positions);
    path.setStoredValues(description, duration, created, modified);
}

void encodeCameraPathPosition(avro::Encoder &e, const CameraPathPosition &position)
{
    encodeVector3d(e, position.center);
    encodeMatrix3d(e, position.rotation);
}

void decodeCameraPathPosition(avro::Decoder &d, CameraPathPosition &position)
{
    decodeVector3d(d, position.center);
    decodeMatrix3d(d, position.rotation);
}

} // namespace HolmvarenAvro
