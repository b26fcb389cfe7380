#include "model/PointCloudRecord.h"

#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/ValueCodecs.h"
#include "model/HolmvarenPointCloud.h"
#include "model/PerPointArrays.h"
#include "model/RecordSupport.h"
#include "model/RenderedObjectRecord.h"

#include <cstdint>
#include <vector>

namespace HolmvarenAvro {
namespace {

void encodeColor(avro::Encoder &e, const PointXYZRGBL &p)
{
    const uint8_t rgba[4] = {p.red, p.green, p.blue, p.alpha};
    e.encodeFixed(rgba, 4);
}

void encodePointRecords(avro::Encoder &e, const HolmvarenPointCloud &cloud)
{
    const HolmvarenCloud::PointVector &points = *cloud.points();
    encodePerPoint(e, points, [&](const PointXYZRGBL &p) {
        e.encodeFloat(p.x);
        e.encodeFloat(p.y);
        e.encodeFloat(p.z);
    });
    encodePerPoint(e, points, [&](const PointXYZRGBL &p) { encodeColor(e, p); });
    encodePerPoint(e, points, [&](const PointXYZRGBL &p) { e.encodeInt(int32_t(p.label)); });
    const HolmvarenCloud::PointVector none;
    const HolmvarenCloud::PointVector &withNormals = cloud.hasNormals() ? points : none;
    encodePerPoint(e, withNormals, [&](const PointXYZRGBL &p) {
        e.encodeFloat(p.normalX);
        e.encodeFloat(p.normalY);
        e.encodeFloat(p.normalZ);
    });
    encodePerPoint(e, withNormals, [&](const PointXYZRGBL &p) { e.encodeFloat(p.confidence); });
    encodePerPoint(e, withNormals, [&](const PointXYZRGBL &p) { e.encodeFloat(p.scale); });
    encodeArray(e, cloud.intensities(), [&](uint16_t v) { e.encodeInt(v); });
    encodeArray(e, cloud.gpsTimes(), [&](double v) { e.encodeDouble(v); });
    encodeArray(e, cloud.returns(), [&](uint8_t v) { e.encodeFixed(&v, 1); });
}

void decodePointRecords(avro::Decoder &d, HolmvarenPointCloud &cloud)
{
    HolmvarenCloud::PointVector &points = *cloud.points();
    std::vector<uint8_t> fixed;
    decodePerPoint(d, points, [&](PointXYZRGBL &p) {
        p.x = d.decodeFloat();
        p.y = d.decodeFloat();
        p.z = d.decodeFloat();
    });
    decodePerPoint(d, points, [&](PointXYZRGBL &p) {
        d.decodeFixed(4, fixed);
        p.red = fixed[0];
        p.green = fixed[1];
        p.blue = fixed[2];
        p.alpha = fixed[3];
    });
    decodePerPoint(d, points, [&](PointXYZRGBL &p) { p.label = uint32_t(d.decodeInt()); });

    // The per-point vectors of the normals flag hold nothing or one item per point.
    const std::size_t count = points.size();
    const auto requirePerPoint = [count](std::size_t n) {
        if (n != 0 && n != count)
            throwDecodingFailed();
    };
    const std::size_t normals = decodePerPoint(
        d, points,
        [&](PointXYZRGBL &p) {
            p.normalX = d.decodeFloat();
            p.normalY = d.decodeFloat();
            p.normalZ = d.decodeFloat();
        },
        count);
    requirePerPoint(normals);
    requirePerPoint(decodePerPoint(d, points, [&](PointXYZRGBL &p) { p.confidence = d.decodeFloat(); }, count));
    requirePerPoint(decodePerPoint(d, points, [&](PointXYZRGBL &p) { p.scale = d.decodeFloat(); }, count));
    cloud.setHasNormals(normals > 0);

    cloud.intensities().clear();
    decodeArray(d, cloud.intensities(), [&] { return uint16_t(d.decodeInt()); });
    cloud.gpsTimes().clear();
    decodeArray(d, cloud.gpsTimes(), [&] { return d.decodeDouble(); });
    cloud.returns().clear();
    decodeArray(d, cloud.returns(), [&] {
        d.decodeFixed(1, fixed);
        return fixed[0];
    });
}

void decodeHistory(avro::Decoder &d, HolmvarenPointCloud &cloud)
{
    HolmvarenCloud::History history;
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        if (n > std::size_t(HolmvarenCloud::MaxHistoryStates - history.size()))
            throwDecodingFailed();
        for (std::size_t i = 0; i < n; ++i) {
            const int64_t first = d.decodeLong();
            const int64_t second = d.decodeLong();
            history.append(HolmvarenCloud::HistoryEntry(first, second));
        }
    }
    const int index = d.decodeInt();
    if (!HolmvarenCloud::isValidHistory(history, index, cloud.storedCount()))
        throwDecodingFailed();
    cloud.setHistory(history, index);
}

} // namespace

void encodePointCloud(CachingEncoder &e, const HolmvarenPointCloud &cloud)
{
    encodeRenderedObject(e, cloud);
    const Origin &o = cloud.origin();
    encodeVector3d(e, Eigen::Vector3d(o.x, o.y, o.z));
    e.encodeInt(cloud.id());
    encodePointRecords(e, cloud);

    encodeArray(e, cloud.history(), [&](const HolmvarenCloud::HistoryEntry &entry) {
        e.encodeLong(entry.first);
        e.encodeLong(entry.second);
    });
    e.encodeInt(cloud.historyIndex());

    encodeArray(e, cloud.pointClasses(), [&](const HolmvarenPointCloud::PointClasses::value_type &entry) {
        const uint8_t code = entry.first;
        e.encodeFixed(&code, 1);
        e.encodeBool(entry.second.visible);
        encodeQString(e, entry.second.name);
    });
    e.encodeBool(cloud.isGpsTimeRelative());
}

void decodePointCloud(CachingDecoder &d, HolmvarenPointCloud &cloud)
{
    cloud.points()->clear();
    decodeRenderedObject(d, cloud);
    Eigen::Vector3d origin;
    decodeVector3d(d, origin);
    cloud.setOrigin(Origin{origin.x(), origin.y(), origin.z()});
    cloud.setId(d.decodeInt());
    decodePointRecords(d, cloud);
    decodeHistory(d, cloud);

    cloud.pointClasses().clear();
    std::vector<uint8_t> code;
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        for (std::size_t i = 0; i < n; ++i) {
            d.decodeFixed(1, code);
            HolmvarenPointCloud::PointClass &entry = cloud.pointClasses()[code[0]];
            entry.visible = d.decodeBool();
            decodeQString(d, entry.name);
        }
    }
    cloud.setGpsTimeRelative(d.decodeBool());
}

} // namespace HolmvarenAvro
