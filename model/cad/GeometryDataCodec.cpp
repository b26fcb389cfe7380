#include "model/cad/GeometryDataCodec.h"

#include "io/avro/Exception.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/ValueCodecs.h"
#include "model/RenderedObjectRecord.h"

#include <vector>

namespace HolmvarenAvro {

namespace {

using Data = HolmvarenGeometryData;

size_t readUnionIndex(CachingDecoder &decoder)
{
    const size_t branch = decoder.decodeUnionIndex();
    if (branch > 1)
        throw avro::Exception("Union index too big");
    return branch;
}

void encodePosition(CachingEncoder &encoder, const QVector3D &p)
{
    encodeVector3f(encoder, Eigen::Vector3f(p.x(), p.y(), p.z()));
}

QVector3D decodePosition(CachingDecoder &decoder)
{
    Eigen::Vector3f p;
    decodeVector3f(decoder, p);
    return QVector3D(p.x(), p.y(), p.z());
}

// Writes a list as one block of all its items followed by the end block.
template <class List, class Write> void encodeArray(CachingEncoder &encoder, const List &list, Write write)
{
    encoder.arrayStart();
    if (!list.isEmpty()) {
        encoder.setItemCount(size_t(list.size()));
        for (const auto &item : list) {
            encoder.startItem();
            write(item);
        }
    }
    encoder.arrayEnd();
}

// Reads an array block by block; counts come from the file, so nothing is reserved from them.
template <class Read> void decodeArray(CachingDecoder &decoder, Read read)
{
    for (size_t n = decoder.arrayStart(); n != 0; n = decoder.arrayNext())
        for (size_t i = 0; i < n; ++i)
            read();
}

template <class T, class Read> void decodeList(CachingDecoder &decoder, QVector<T> &list, Read read)
{
    list.clear();
    decodeArray(decoder, [&] {
        T element;
        read(decoder, element);
        list.append(element);
    });
}

} // namespace

void encodeOptionalColor(CachingEncoder &encoder, const std::optional<QRgb> &color)
{
    if (!color) {
        encoder.encodeUnionIndex(0);
        encoder.encodeNull();
        return;
    }
    encoder.encodeUnionIndex(1);
    const uint8_t bytes[3] = {uint8_t(qRed(*color)), uint8_t(qGreen(*color)), uint8_t(qBlue(*color))};
    encoder.encodeFixed(bytes, 3);
}

void encodeOptionalFloat(CachingEncoder &encoder, const std::optional<float> &value)
{
    if (!value) {
        encoder.encodeUnionIndex(0);
        encoder.encodeNull();
        return;
    }
    encoder.encodeUnionIndex(1);
    encoder.encodeFloat(*value);
}

void encodeOptionalInt(CachingEncoder &encoder, const std::optional<qint32> &value)
{
    if (!value) {
        encoder.encodeUnionIndex(0);
        encoder.encodeNull();
        return;
    }
    encoder.encodeUnionIndex(1);
    encoder.encodeInt(*value);
}

void decodeOptionalColor(CachingDecoder &decoder, std::optional<QRgb> &color)
{
    if (readUnionIndex(decoder) == 0) {
        decoder.decodeNull();
        color.reset();
        return;
    }
    std::vector<uint8_t> bytes;
    decoder.decodeFixed(3, bytes);
    if (bytes.size() != 3)
        throw avro::Exception("Invalid colour size");
    color = qRgb(bytes[0], bytes[1], bytes[2]);
}

void decodeOptionalFloat(CachingDecoder &decoder, std::optional<float> &value)
{
    if (readUnionIndex(decoder) == 0) {
        decoder.decodeNull();
        value.reset();
        return;
    }
    value = decoder.decodeFloat();
}

void decodeOptionalInt(CachingDecoder &decoder, std::optional<qint32> &value)
{
    if (readUnionIndex(decoder) == 0) {
        decoder.decodeNull();
        value.reset();
        return;
    }
    value = decoder.decodeInt();
}

void encodeGeometryDataLayer(CachingEncoder &encoder, const Data::Layer &layer)
{
    encodeOptionalColor(encoder, layer.color);
    encodeOptionalFloat(encoder, layer.line_weight);
    encodeQString(encoder, layer.name);
    encoder.encodeBool(layer.visible);
    encoder.encodeBool(layer.locked);
}

void decodeGeometryDataLayer(CachingDecoder &decoder, Data::Layer &layer)
{
    decodeOptionalColor(decoder, layer.color);
    decodeOptionalFloat(decoder, layer.line_weight);
    decodeQString(decoder, layer.name);
    layer.visible = decoder.decodeBool();
    layer.locked = decoder.decodeBool();
}

void encodeGeometryDataPolyline(CachingEncoder &encoder, const Data::AbstractPolyline &polyline)
{
    encoder.encodeInt(polyline.layer_id);
    encodeOptionalColor(encoder, polyline.color);
    encodeOptionalFloat(encoder, polyline.line_weight);
    if (const auto *measurement = dynamic_cast<const Data::Measurement *>(&polyline))
        encodeOptionalInt(encoder, measurement->font_size);
    encodeArray(encoder, polyline.vertices,
                [&](const Data::Vertex &vertex) { encodePosition(encoder, vertex.position); });
    encoder.encodeBool(polyline.closed);
}

void decodeGeometryDataPolyline(CachingDecoder &decoder, Data::AbstractPolyline &polyline)
{
    polyline.layer_id = decoder.decodeInt();
    decodeOptionalColor(decoder, polyline.color);
    decodeOptionalFloat(decoder, polyline.line_weight);
    if (auto *measurement = dynamic_cast<Data::Measurement *>(&polyline))
        decodeOptionalInt(decoder, measurement->font_size);
    polyline.vertices.clear();
    decodeArray(decoder, [&] { polyline.vertices.append(Data::Vertex(decodePosition(decoder))); });
    for (Data::Vertex &vertex : polyline.vertices)
        if (vertex.uid == -1)
            vertex.uid = polyline.nextVertexUid();
    polyline.closed = decoder.decodeBool();
}

void encodeGeometryDataMeasurement(CachingEncoder &encoder, const Data::Measurement &measurement)
{
    encodeGeometryDataPolyline(encoder, measurement);
    encoder.encodeFloat(measurement.offset);
    for (bool flag : {measurement.display_dist_2d, measurement.display_dist_3d, measurement.display_slope,
                      measurement.display_delta_height, measurement.display_angle_2d,
                      measurement.display_total_distance_2d, measurement.display_total_distance_3d,
                      measurement.display_azimuth, measurement.display_area_2d, measurement.display_area_3d})
        encoder.encodeBool(flag);
}

void decodeGeometryDataMeasurement(CachingDecoder &decoder, Data::Measurement &measurement)
{
    decodeGeometryDataPolyline(decoder, measurement);
    measurement.offset = decoder.decodeFloat();
    for (bool *flag : {&measurement.display_dist_2d, &measurement.display_dist_3d, &measurement.display_slope,
                       &measurement.display_delta_height, &measurement.display_angle_2d,
                       &measurement.display_total_distance_2d, &measurement.display_total_distance_3d,
                       &measurement.display_azimuth, &measurement.display_area_2d, &measurement.display_area_3d})
        *flag = decoder.decodeBool();
}

void encodeGeometryDataCircle(CachingEncoder &encoder, const Data::Circle &circle)
{
    encoder.encodeInt(circle.layer_id);
    encodeOptionalColor(encoder, circle.color);
    encodeOptionalFloat(encoder, circle.line_weight);
    encodePosition(encoder, circle.center);
    encoder.encodeFloat(circle.radius);
    encodePosition(encoder, circle.extrusion_direction);
}

void decodeGeometryDataCircle(CachingDecoder &decoder, Data::Circle &circle)
{
    circle.layer_id = decoder.decodeInt();
    decodeOptionalColor(decoder, circle.color);
    decodeOptionalFloat(decoder, circle.line_weight);
    circle.center = decodePosition(decoder);
    circle.radius = decoder.decodeFloat();
    circle.extrusion_direction = decodePosition(decoder);
}

void encodeGeometryDataArc(CachingEncoder &encoder, const Data::Arc &arc)
{
    encoder.encodeInt(arc.layer_id);
    encodeOptionalColor(encoder, arc.color);
    encodeOptionalFloat(encoder, arc.line_weight);
    encodePosition(encoder, arc.center);
    encoder.encodeFloat(arc.radius);
    encodePosition(encoder, arc.extrusion_direction);
    encoder.encodeFloat(arc.start_point_angle);
    encoder.encodeFloat(arc.mid_point_angle);
    encoder.encodeFloat(arc.end_point_angle);
}

void decodeGeometryDataArc(CachingDecoder &decoder, Data::Arc &arc)
{
    arc.layer_id = decoder.decodeInt();
    decodeOptionalColor(decoder, arc.color);
    decodeOptionalFloat(decoder, arc.line_weight);
    arc.center = decodePosition(decoder);
    arc.radius = decoder.decodeFloat();
    arc.extrusion_direction = decodePosition(decoder);
    arc.start_point_angle = decoder.decodeFloat();
    arc.mid_point_angle = decoder.decodeFloat();
    arc.end_point_angle = decoder.decodeFloat();
}

void encodeGeometryDataPoint(CachingEncoder &encoder, const Data::Point &point)
{
    encoder.encodeInt(point.layer_id);
    encodeOptionalColor(encoder, point.color);
    encodeOptionalInt(encoder, point.font_size);
    encodePosition(encoder, point.location);
    encodeQString(encoder, point.name);
    encodeQString(encoder, point.code);
    encoder.encodeBool(point.display_name);
    encoder.encodeBool(point.display_height);
    encoder.encodeBool(point.display_code);
}

void decodeGeometryDataPoint(CachingDecoder &decoder, Data::Point &point)
{
    point.layer_id = decoder.decodeInt();
    decodeOptionalColor(decoder, point.color);
    decodeOptionalInt(decoder, point.font_size);
    point.location = decodePosition(decoder);
    decodeQString(decoder, point.name);
    decodeQString(decoder, point.code);
    point.display_name = decoder.decodeBool();
    point.display_height = decoder.decodeBool();
    point.display_code = decoder.decodeBool();
}

void encodeGeometryData(CachingEncoder &encoder, const Data &data)
{
    encodeRenderedObject(encoder, data);
    encodeVector3d(encoder, data.origin);
    encoder.encodeInt(data.selected_layer);

    encoder.arrayStart();
    if (!data.layers.isEmpty()) {
        encoder.setItemCount(size_t(data.layers.size()));
        for (auto it = data.layers.cbegin(); it != data.layers.cend(); ++it) {
            encoder.startItem();
            encoder.encodeInt(it.key());
            encodeGeometryDataLayer(encoder, it.value());
        }
    }
    encoder.arrayEnd();

    encodeArray(encoder, data.lines, [&](const Data::Line &line) { encodeGeometryDataPolyline(encoder, line); });
    encodeArray(encoder, data.circles, [&](const Data::Circle &circle) { encodeGeometryDataCircle(encoder, circle); });
    encodeArray(encoder, data.points, [&](const Data::Point &point) { encodeGeometryDataPoint(encoder, point); });
    encodeArray(encoder, data.measurements,
                [&](const Data::Measurement &measurement) { encodeGeometryDataMeasurement(encoder, measurement); });
    encodeArray(encoder, data.arcs, [&](const Data::Arc &arc) { encodeGeometryDataArc(encoder, arc); });
}

void decodeGeometryData(CachingDecoder &decoder, Data &data)
{
    decodeRenderedObject(decoder, data);
    decodeVector3d(decoder, data.origin);
    data.selected_layer = decoder.decodeInt();

    data.layers.clear();
    decodeArray(decoder, [&] {
        const int id = decoder.decodeInt();
        Data::Layer &layer = data.layers[id];
        layer = Data::Layer();
        decodeGeometryDataLayer(decoder, layer);
    });

    decodeList(decoder, data.lines, [](CachingDecoder &d, Data::Line &line) { decodeGeometryDataPolyline(d, line); });
    data.assignMissingUids<Data::Line>();
    decodeList(decoder, data.circles, decodeGeometryDataCircle);
    data.assignMissingUids<Data::Circle>();
    decodeList(decoder, data.points, decodeGeometryDataPoint);
    data.assignMissingUids<Data::Point>();
    decodeList(decoder, data.measurements, decodeGeometryDataMeasurement);
    data.assignMissingUids<Data::Measurement>();
    decodeList(decoder, data.arcs, decodeGeometryDataArc);
    data.assignMissingUids<Data::Arc>();
}

} // namespace HolmvarenAvro
