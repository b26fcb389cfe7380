#include "model/PointRunCodecs.h"

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "model/PerPointArrays.h"

#include <cstdint>

namespace HolmvarenAvro {
namespace {

constexpr std::size_t PointStride = sizeof(PointXYZRGBL);

} // namespace

void encodePositions(avro::Encoder &e, const std::vector<PointXYZRGBL> &points)
{
    encodeBulk(e, points, [&](const PointXYZRGBL *p, std::size_t n) { e.encodeFloats(&p->x, n, 3, PointStride); });
}

void encodeColours(avro::Encoder &e, const std::vector<PointXYZRGBL> &points)
{
    encodeBulk(e, points, [&](const PointXYZRGBL *p, std::size_t n) {
        uint8_t rgba[BulkItems * 4];
        for (std::size_t i = 0; i < n; ++i) {
            rgba[4 * i] = p[i].red;
            rgba[4 * i + 1] = p[i].green;
            rgba[4 * i + 2] = p[i].blue;
            rgba[4 * i + 3] = p[i].alpha;
        }
        e.encodeFixeds(4, rgba, n);
    });
}

void encodeSelection(avro::Encoder &e, const std::vector<PointXYZRGBL> &points)
{
    encodeBulk(e, points, [&](const PointXYZRGBL *p, std::size_t n) {
        uint8_t flags[BulkItems];
        for (std::size_t i = 0; i < n; ++i)
            flags[i] = p[i].isSelected() ? 1 : 0;
        e.encodeBools(flags, n);
    });
}

std::size_t decodePositions(avro::Decoder &d, std::vector<PointXYZRGBL> &points)
{
    return decodePerPointBulk(d, points, 3 * sizeof(float),
                              [&](PointXYZRGBL *p, std::size_t n) { d.decodeFloats(&p->x, n, 3, PointStride); });
}

std::size_t decodeColours(avro::Decoder &d, std::vector<PointXYZRGBL> &points)
{
    return decodePerPointBulk(d, points, 4, [&](PointXYZRGBL *p, std::size_t n) {
        uint8_t rgba[BulkItems * 4];
        d.decodeFixeds(4, rgba, n);
        for (std::size_t i = 0; i < n; ++i) {
            p[i].red = rgba[4 * i];
            p[i].green = rgba[4 * i + 1];
            p[i].blue = rgba[4 * i + 2];
            p[i].alpha = rgba[4 * i + 3];
        }
    });
}

std::size_t decodeSelection(avro::Decoder &d, std::vector<PointXYZRGBL> &points)
{
    return decodePerPointBulk(d, points, 1, [&](PointXYZRGBL *p, std::size_t n) {
        uint8_t flags[BulkItems];
        d.decodeBools(flags, n);
        for (std::size_t i = 0; i < n; ++i)
            p[i].setSelected(flags[i] != 0);
    });
}

} // namespace HolmvarenAvro
