#include "model/PointCloudRecord.h"

#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/ValueCodecs.h"
#include "model/HolmvarenPointCloud.h"
#include "model/PerPointArrays.h"
#include "model/PointRunCodecs.h"
#include "model/RecordSupport.h"
#include "model/RenderedObjectRecord.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace HolmvarenAvro {
namespace {

constexpr std::size_t PointStride = sizeof(PointXYZRGBL);

void encodePointRecords(avro::Encoder &e, const HolmvarenPointCloud &cloud)
{
    const HolmvarenCloud::PointVector &points = *cloud.points();
    encodePositions(e, points);
    encodeColours(e, points);
    encodeBulk(e, points, [&](const PointXYZRGBL *p, std::size_t n) {
        int32_t labels[BulkItems];
        for (std::size_t i = 0; i < n; ++i)
            labels[i] = int32_t(p[i].label);
        e.encodeInts(labels, n);
    });
    const std::size_t withNormals = cloud.hasNormals() ? points.size() : 0;
    encodeBulk(e, points.data(), withNormals,
               [&](const PointXYZRGBL *p, std::size_t n) { e.encodeFloats(&p->normalX, n, 3, PointStride); });
    encodeBulk(e, points.data(), withNormals,
               [&](const PointXYZRGBL *p, std::size_t n) { e.encodeFloats(&p->confidence, n, 1, PointStride); });
    encodeBulk(e, points.data(), withNormals,
               [&](const PointXYZRGBL *p, std::size_t n) { e.encodeFloats(&p->scale, n, 1, PointStride); });
    encodeBulk(e, cloud.intensities(), [&](const uint16_t *v, std::size_t n) {
        int32_t values[BulkItems];
        std::copy(v, v + n, values);
        e.encodeInts(values, n);
    });
    encodeBulk(e, cloud.gpsTimes(), [&](const double *v, std::size_t n) { e.encodeDoubles(v, n); });
    encodeBulk(e, cloud.returns(), [&](const uint8_t *v, std::size_t n) { e.encodeFixeds(1, v, n); });
}

void decodePointRecords(avro::Decoder &d, HolmvarenPointCloud &cloud)
{
    HolmvarenCloud::PointVector &points = *cloud.points();
    decodePositions(d, points);
    decodeColours(d, points);
    decodePerPointBulk(d, points, 1, [&](PointXYZRGBL *p, std::size_t n) {
        int32_t labels[BulkItems];
        d.decodeInts(labels, n);
        for (std::size_t i = 0; i < n; ++i)
            p[i].label = uint32_t(labels[i]);
    });

    // The per-point vectors of the normals flag hold nothing or one item per point.
    const std::size_t count = points.size();
    const auto requirePerPoint = [count](std::size_t n) {
        if (n != 0 && n != count)
            throwDecodingFailed();
    };
    const std::size_t normals = decodePerPointBulk(
        d, points, 3 * sizeof(float), [&](PointXYZRGBL *p, std::size_t n) { d.decodeFloats(&p->normalX, n, 3, PointStride); }, count);
    requirePerPoint(normals);
    requirePerPoint(decodePerPointBulk(
        d, points, sizeof(float), [&](PointXYZRGBL *p, std::size_t n) { d.decodeFloats(&p->confidence, n, 1, PointStride); },
        count));
    requirePerPoint(decodePerPointBulk(
        d, points, sizeof(float), [&](PointXYZRGBL *p, std::size_t n) { d.decodeFloats(&p->scale, n, 1, PointStride); }, count));
    cloud.setHasNormals(normals > 0);

    cloud.intensities().clear();
    decodeArrayBulk(d, cloud.intensities(), 1, [&](uint16_t *v, std::size_t n) {
        int32_t values[BulkItems];
        d.decodeInts(values, n);
        for (std::size_t i = 0; i < n; ++i)
            v[i] = uint16_t(values[i]);
    });
    cloud.gpsTimes().clear();
    decodeArrayBulk(d, cloud.gpsTimes(), sizeof(double), [&](double *v, std::size_t n) { d.decodeDoubles(v, n); });
    cloud.returns().clear();
    decodeArrayBulk(d, cloud.returns(), 1, [&](uint8_t *v, std::size_t n) { d.decodeFixeds(1, v, n); });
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
