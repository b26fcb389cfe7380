#include "model/cad/GeometryDataTable.h"

#include "io/base/LegacyBufferSlot.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/LegacyTableStructs.h"
#include "model/PointXYZRGBL.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <cstring>
#include <map>
#include <vector>

#include <QCoreApplication>

namespace {

using Data = HolmvarenGeometryData;

using LegacyBuffer::slot;

// Drawing table
enum : uint16_t {
    RenderedField = slot(0),
    OriginField = slot(1),
    CurrentLayerField = slot(2),
    LayersField = slot(3),
    TextsField = slot(4),
    LinesField = slot(5),
    CirclesField = slot(6),
    PointsField = slot(7),
    MeasurementsField = slot(8),
};

// Every element table starts with its layer; most follow with colour and weight.
enum : uint16_t {
    LayerField = slot(0),
    ColourField = slot(1),
    WeightField = slot(2),
};

struct FbColour
{
    uint8_t red, green, blue;
};
static_assert(sizeof(FbColour) == 3 && alignof(FbColour) == 1, "colour struct is 3 bytes");

struct FbFloat
{
    float value;
};

struct FbCloudPoint
{
    float x, y, z;
    uint32_t unused;
    uint32_t label;
};
static_assert(sizeof(FbCloudPoint) == 20, "user-cloud point is 20 bytes");

constexpr int32_t kDefaultFontSize = 10;

FbColour colourStruct(QRgb rgb)
{
    return FbColour{uint8_t((rgb >> 16) & 0xFF), uint8_t((rgb >> 8) & 0xFF), uint8_t(rgb & 0xFF)};
}

QRgb colourOf(const FbColour &c)
{
    return 0xFF000000u | (QRgb(c.red) << 16) | (QRgb(c.green) << 8) | QRgb(c.blue);
}

legacy::FbVector3f vec3f(const QVector3D &v)
{
    return legacy::FbVector3f{v.x(), v.y(), v.z()};
}

class Writer
{
public:
    Writer(const Data &data, LegacyBufferBuilder &builder) : d(data), b(builder) {}

    uint64_t write()
    {
        std::vector<uint64_t> layers;
        for (auto it = d.layers.cbegin(); it != d.layers.cend(); ++it) {
            const uint64_t ref = writeLayer(it.value());
            layers.push_back(ref);
            mLayerRefs[it.key()] = ref;
        }
        const uint64_t current = layerRef(d.selected_layer);
        std::vector<uint64_t> texts, lines, circles, points, measurements;
        for (const Data::Text &text : d.texts)
            texts.push_back(writeText(text));
        for (const Data::Line &line : d.lines)
            lines.push_back(writeLine(line));
        for (const Data::Circle &circle : d.circles)
            circles.push_back(writeCircle(circle));
        for (const Data::Point &point : d.points)
            points.push_back(writePoint(point));
        for (const Data::Measurement &measurement : d.measurements)
            measurements.push_back(writeMeasurement(measurement));

        const uint64_t measurementsRef = vector(measurements);
        const uint64_t pointsRef = vector(points);
        const uint64_t circlesRef = vector(circles);
        const uint64_t linesRef = vector(lines);
        const uint64_t textsRef = vector(texts);
        const uint64_t layersRef = vector(layers);
        const uint64_t start = b.startTable();
        b.addOffset(MeasurementsField, measurementsRef);
        b.addOffset(PointsField, pointsRef);
        b.addOffset(CirclesField, circlesRef);
        b.addOffset(LinesField, linesRef);
        b.addOffset(TextsField, textsRef);
        b.addOffset(LayersField, layersRef);
        b.addOffset(CurrentLayerField, current);
        b.addStruct(OriginField, legacy::FbVector3d{d.origin.x(), d.origin.y(), d.origin.z()});
        b.addScalar<uint8_t>(RenderedField, d.rendered ? 1 : 0, 0);
        return b.endTable(start);
    }

private:
    uint64_t vector(const std::vector<uint64_t> &refs) { return b.createOffsetVector(refs.data(), refs.size()); }

    uint64_t layerRef(int id) const
    {
        const auto it = mLayerRefs.find(id);
        return it == mLayerRefs.end() ? 0 : it->second;
    }

    uint64_t writeLayer(const Data::Layer &layer)
    {
        const uint64_t name = b.createFlatbufferString(layer.name);
        const uint64_t start = b.startTable();
        b.addOffset(slot(2), name);
        b.addStruct(slot(1), FbFloat{layer.line_weight.value_or(1.0f)});
        b.addStruct(slot(0), layer.color ? colourStruct(*layer.color) : FbColour{0, 0, 0});
        b.addScalar<uint8_t>(slot(4), layer.locked ? 1 : 0, 0);
        b.addScalar<uint8_t>(slot(3), layer.visible ? 1 : 0, 0);
        return b.endTable(start);
    }

    void addColour(uint16_t field, const Data::ElementColor &element)
    {
        if (element.color)
            b.addStruct(field, colourStruct(*element.color));
    }

    void addWeight(uint16_t field, const Data::ElementLineWeight &element)
    {
        if (element.line_weight)
            b.addStruct(field, FbFloat{*element.line_weight});
    }

    uint64_t writeText(const Data::Text &text)
    {
        const uint64_t string = b.createFlatbufferString(text.text);
        const uint64_t start = b.startTable();
        b.addScalar<float>(slot(7), text.rotation, 0.0f);
        b.addScalar<float>(slot(6), text.height, 0.0f);
        b.addStruct(slot(5), vec3f(text.alignment_point));
        b.addStruct(slot(4), vec3f(text.position));
        b.addOffset(slot(3), string);
        addWeight(WeightField, text);
        addColour(ColourField, text);
        b.addOffset(LayerField, layerRef(text.layer_id));
        return b.endTable(start);
    }

    uint64_t writeVertices(const QVector<Data::Vertex> &vertices)
    {
        std::vector<uint64_t> refs;
        refs.reserve(size_t(vertices.size()));
        for (const Data::Vertex &vertex : vertices) {
            const uint64_t start = b.startTable();
            b.addStruct(slot(1), vec3f(vertex.position));
            addColour(slot(0), vertex);
            refs.push_back(b.endTable(start));
        }
        return vector(refs);
    }

    uint64_t writeLine(const Data::Line &line)
    {
        const uint64_t vertices = writeVertices(line.vertices);
        const uint64_t start = b.startTable();
        b.addOffset(slot(3), vertices);
        addWeight(WeightField, line);
        addColour(ColourField, line);
        b.addOffset(LayerField, layerRef(line.layer_id));
        b.addScalar<uint8_t>(slot(4), line.closed ? 1 : 0, 0);
        return b.endTable(start);
    }

    uint64_t writeCircle(const Data::Circle &circle)
    {
        const uint64_t start = b.startTable();
        b.addStruct(slot(5), vec3f(circle.extrusion_direction));
        b.addScalar<float>(slot(4), circle.radius, 0.0f);
        b.addStruct(slot(3), vec3f(circle.center));
        addWeight(WeightField, circle);
        addColour(ColourField, circle);
        b.addOffset(LayerField, layerRef(circle.layer_id));
        return b.endTable(start);
    }

    uint64_t writePoint(const Data::Point &point)
    {
        const uint64_t code = b.createFlatbufferString(point.code);
        const uint64_t name = b.createFlatbufferString(point.name);
        const uint64_t start = b.startTable();
        b.addScalar<int32_t>(slot(8), point.font_size.value_or(kDefaultFontSize), 0);
        b.addOffset(slot(4), code);
        b.addOffset(slot(3), name);
        b.addStruct(slot(2), vec3f(point.location));
        addColour(ColourField, point);
        b.addOffset(LayerField, layerRef(point.layer_id));
        b.addScalar<uint8_t>(slot(7), point.display_code ? 1 : 0, 0);
        b.addScalar<uint8_t>(slot(6), point.display_height ? 1 : 0, 0);
        b.addScalar<uint8_t>(slot(5), point.display_name ? 1 : 0, 0);
        return b.endTable(start);
    }

    uint64_t writeMeasurement(const Data::Measurement &m)
    {
        const uint64_t vertices = writeVertices(m.vertices);
        const uint64_t start = b.startTable();
        b.addScalar<int32_t>(slot(6), m.font_size.value_or(kDefaultFontSize), 0);
        b.addScalar<float>(slot(5), m.offset, 0.0f);
        b.addOffset(slot(3), vertices);
        addWeight(WeightField, m);
        addColour(ColourField, m);
        b.addOffset(LayerField, layerRef(m.layer_id));
        b.addScalar<uint8_t>(slot(11), m.display_angle_2d ? 1 : 0, 0);
        b.addScalar<uint8_t>(slot(10), m.display_delta_height ? 1 : 0, 0);
        b.addScalar<uint8_t>(slot(9), m.display_slope ? 1 : 0, 0);
        b.addScalar<uint8_t>(slot(8), m.display_dist_3d ? 1 : 0, 0);
        b.addScalar<uint8_t>(slot(7), m.display_dist_2d ? 1 : 0, 0);
        b.addScalar<uint8_t>(slot(4), m.closed ? 1 : 0, 0);
        return b.endTable(start);
    }

    const Data &d;
    LegacyBufferBuilder &b;
    std::map<int, uint64_t> mLayerRefs;
};

class Reader
{
public:
    Reader(const LegacyBufferTable &table, Data &data) : t(table), d(data) {}

    void read()
    {
        legacy::FbVector3d origin{0, 0, 0};
        t.structField(OriginField, origin);
        const Eigen::Vector3d fileOrigin(origin.x, origin.y, origin.z);
        if (d.origin.isZero(0.0))
            d.origin = fileOrigin;
        mShift = fileOrigin - d.origin;

        readLayers();
        const LegacyBufferTable current = t.table(CurrentLayerField);
        d.selected_layer = current.isNull() ? 0 : layerId(current);
        readTexts();
        readPolylines<Data::Line>(LinesField, d.lines);
        readCircles();
        readPoints();
        readPolylines<Data::Measurement>(MeasurementsField, d.measurements);
        d.rendered = t.scalar<uint8_t>(RenderedField, 0) != 0;
    }

private:
    int layerId(const LegacyBufferTable &layer) const
    {
        const auto it = mLayerIds.find(layer.position());
        return it == mLayerIds.end() ? 0 : it->second;
    }

    QVector3D position(const LegacyBufferTable &table, uint16_t field) const
    {
        legacy::FbVector3f v{0, 0, 0};
        table.structField(field, v);
        return QVector3D(float(mShift.x() + double(v.x)), float(mShift.y() + double(v.y)),
                         float(mShift.z() + double(v.z)));
    }

    static QVector3D direction(const LegacyBufferTable &table, uint16_t field)
    {
        legacy::FbVector3f v{0, 0, 0};
        table.structField(field, v);
        return QVector3D(v.x, v.y, v.z);
    }

    static void readColour(const LegacyBufferTable &table, uint16_t field, Data::ElementColor &element)
    {
        FbColour c;
        if (table.structField(field, c))
            element.color = colourOf(c);
    }

    static void readWeight(const LegacyBufferTable &table, uint16_t field, Data::ElementLineWeight &element)
    {
        FbFloat w;
        if (table.structField(field, w))
            element.line_weight = w.value;
    }

    template <class T> void readCommon(const LegacyBufferTable &table, T &element)
    {
        element.uid = -1;
        const LegacyBufferTable layer = table.table(LayerField);
        element.layer_id = layer.isNull() ? 0 : layerId(layer);
        readColour(table, ColourField, element);
    }

    template <class Fn> void forEach(uint16_t field, const Fn &fn) const
    {
        const LegacyBufferTable::Vector list = t.vector(field);
        for (uint64_t i = 0; i < list.size; ++i)
            fn(t.tableAt(field, i));
    }

    void readLayers()
    {
        forEach(LayersField, [this](const LegacyBufferTable &table) {
            Data::Layer candidate;
            candidate.locked = table.scalar<uint8_t>(slot(4), 0) != 0;
            candidate.visible = table.scalar<uint8_t>(slot(3), 0) != 0;
            const QString name = table.string(slot(2));
            candidate.setName(name.isNull() ? QString("") : name);
            FbColour c{0, 0, 0};
            candidate.color = table.structField(slot(0), c) ? colourOf(c) : 0xFF000000u;
            FbFloat w{1.0f};
            candidate.line_weight = table.structField(slot(1), w) ? w.value : 1.0f;

            int id = d.findLayerByName(candidate.name, -1);
            if (id >= 0) {
                const Data::Layer &existing = d.layers[id];
                const bool same = existing.color.value_or(0xFF000000u) == *candidate.color &&
                                  existing.line_weight.value_or(1.0f) == *candidate.line_weight;
                if (!same)
                    id = -1;
            }
            if (id < 0) {
                id = d.layers.isEmpty() ? 0 : d.layers.lastKey() + 1;
                d.layers.insert(id, d.uniqueLayer(candidate, id));
            }
            mLayerIds[table.position()] = id;
        });
    }

    void readTexts()
    {
        forEach(TextsField, [this](const LegacyBufferTable &table) {
            Data::Text text;
            readCommon(table, text);
            readWeight(table, WeightField, text);
            text.text = table.string(slot(3));
            if (text.text.isNull())
                text.text = QString("");
            text.position = position(table, slot(4));
            text.alignment_point = position(table, slot(5));
            text.height = table.scalar<float>(slot(6), 0.0f);
            text.rotation = table.scalar<float>(slot(7), 0.0f);
            d.texts.append(text);
        });
        d.assignMissingUids<Data::Text>();
    }

    QVector<Data::Vertex> vertices(const LegacyBufferTable &table) const
    {
        QVector<Data::Vertex> list;
        const LegacyBufferTable::Vector refs = table.vector(slot(3));
        for (uint64_t i = 0; i < refs.size; ++i) {
            const LegacyBufferTable v = table.tableAt(slot(3), i);
            Data::Vertex vertex(position(v, slot(1)));
            vertex.uid = -1;
            readColour(v, slot(0), vertex);
            list.append(vertex);
        }
        return list;
    }

    void readMeasurementFields(const LegacyBufferTable &table, Data::Measurement &m) const
    {
        m.font_size = table.scalar<int32_t>(slot(6), 0);
        m.offset = table.scalar<float>(slot(5), 0.0f);
        m.display_dist_2d = table.scalar<uint8_t>(slot(7), 0) != 0;
        m.display_dist_3d = table.scalar<uint8_t>(slot(8), 0) != 0;
        m.display_slope = table.scalar<uint8_t>(slot(9), 0) != 0;
        m.display_delta_height = table.scalar<uint8_t>(slot(10), 0) != 0;
        m.display_angle_2d = table.scalar<uint8_t>(slot(11), 0) != 0;
    }
    void readMeasurementFields(const LegacyBufferTable &, Data::Line &) const {}

    template <class T> void readPolylines(uint16_t field, QVector<T> &list)
    {
        forEach(field, [&](const LegacyBufferTable &table) {
            T element;
            readCommon(table, element);
            readWeight(table, WeightField, element);
            element.closed = table.scalar<uint8_t>(slot(4), 0) != 0;
            element.vertices = vertices(table);
            readMeasurementFields(table, element);
            list.append(element);
        });
        d.assignMissingUids<T>();
    }

    void readCircles()
    {
        forEach(CirclesField, [this](const LegacyBufferTable &table) {
            Data::Circle circle;
            readCommon(table, circle);
            readWeight(table, WeightField, circle);
            circle.center = position(table, slot(3));
            circle.radius = table.scalar<float>(slot(4), 0.0f);
            circle.extrusion_direction = direction(table, slot(5));
            d.circles.append(circle);
        });
        d.assignMissingUids<Data::Circle>();
    }

    void readPoints()
    {
        forEach(PointsField, [this](const LegacyBufferTable &table) {
            Data::Point point;
            readCommon(table, point);
            point.location = position(table, slot(2));
            point.name = table.string(slot(3));
            if (point.name.isNull())
                point.name = QString("");
            point.code = table.string(slot(4));
            if (point.code.isNull())
                point.code = QString("");
            point.display_name = table.scalar<uint8_t>(slot(5), 0) != 0;
            point.display_height = table.scalar<uint8_t>(slot(6), 0) != 0;
            point.display_code = table.scalar<uint8_t>(slot(7), 0) != 0;
            const int32_t fontSize = table.scalar<int32_t>(slot(8), 0);
            if (fontSize != 0)
                point.font_size = fontSize;
            d.points.append(point);
        });
        d.assignMissingUids<Data::Point>();
    }

    const LegacyBufferTable &t;
    Data &d;
    Eigen::Vector3d mShift = Eigen::Vector3d::Zero();
    std::map<uint64_t, int> mLayerIds; // layer table position -> id
};

bool verifyRequired(LegacyBufferVerifier &v, uint64_t table, uint16_t field, uint64_t size)
{
    return v.fieldPosition(table, field) != 0 && v.verifyField(table, field, size);
}

bool verifyLayer(LegacyBufferVerifier &v, uint64_t t)
{
    return v.verifyField(t, slot(0), 3) && v.verifyField(t, slot(1), 4) && v.verifyStringField(t, slot(2)) &&
           v.verifyField(t, slot(3), 1) && v.verifyField(t, slot(4), 1);
}

bool verifyCommon(LegacyBufferVerifier &v, uint64_t t, bool withWeight)
{
    return v.verifyTableField(t, LayerField, verifyLayer) && v.verifyField(t, ColourField, 3) &&
           (!withWeight || v.verifyField(t, WeightField, 4));
}

bool verifyVertex(LegacyBufferVerifier &v, uint64_t t)
{
    return v.verifyField(t, slot(0), 3) && verifyRequired(v, t, slot(1), 12);
}

bool verifyText(LegacyBufferVerifier &v, uint64_t t)
{
    return verifyCommon(v, t, true) && v.verifyStringField(t, slot(3)) && verifyRequired(v, t, slot(4), 12) &&
           verifyRequired(v, t, slot(5), 12) && v.verifyField(t, slot(6), 4) && v.verifyField(t, slot(7), 4);
}

bool verifyLine(LegacyBufferVerifier &v, uint64_t t)
{
    return verifyCommon(v, t, true) && v.verifyTableVectorField(t, slot(3), verifyVertex) &&
           v.verifyField(t, slot(4), 1);
}

bool verifyCircle(LegacyBufferVerifier &v, uint64_t t)
{
    return verifyCommon(v, t, true) && verifyRequired(v, t, slot(3), 12) && v.verifyField(t, slot(4), 4) &&
           verifyRequired(v, t, slot(5), 12);
}

bool verifyPoint(LegacyBufferVerifier &v, uint64_t t)
{
    bool ok = verifyCommon(v, t, false) && verifyRequired(v, t, slot(2), 12) && v.verifyStringField(t, slot(3)) &&
              v.verifyStringField(t, slot(4)) && v.verifyField(t, slot(8), 4);
    for (int i = 5; ok && i <= 7; ++i)
        ok = v.verifyField(t, slot(i), 1);
    return ok;
}

bool verifyMeasurement(LegacyBufferVerifier &v, uint64_t t)
{
    bool ok = verifyLine(v, t) && v.verifyField(t, slot(5), 4) && v.verifyField(t, slot(6), 4);
    for (int i = 7; ok && i <= 11; ++i)
        ok = v.verifyField(t, slot(i), 1);
    return ok;
}

} // namespace

uint64_t writeGeometryDataFlatBuffers(const HolmvarenGeometryData &data, LegacyBufferBuilder &builder)
{
    return Writer(data, builder).write();
}

void readGeometryDataFlatBuffers(const LegacyBufferTable &table, HolmvarenGeometryData &data)
{
    Reader(table, data).read();
}

void readUserCloudFlatBuffers(const LegacyBufferTable &table, HolmvarenGeometryData &data)
{
    const LegacyBufferTable cloud = table.table(slot(0));
    legacy::FbVector3d stored{0, 0, 0};
    cloud.structField(slot(0), stored);
    const Eigen::Vector3d cloudOrigin(stored.x, stored.y, stored.z);
    if (data.origin.isZero(0.0))
        data.origin = cloudOrigin;

    Data::Layer layer;
    layer.setName(QCoreApplication::translate("HolmvarenProject", "user_cloud"));
    layer.color = 0xFF000000u;
    layer.line_weight = 1.0f;
    layer.visible = true;
    layer.locked = false;
    const int layerId = data.layers.isEmpty() ? 0 : data.layers.lastKey() + 1;
    data.layers.insert(layerId, data.uniqueLayer(layer, layerId));

    std::map<uint16_t, QString> codeNames;
    const LegacyBufferTable::Vector codes = table.vector(slot(2));
    for (uint64_t i = 0; i < codes.size; ++i) {
        const LegacyBufferTable code = table.tableAt(slot(2), i);
        const int32_t value = code.scalar<int32_t>(slot(0), 0);
        if (value <= 0)
            continue;
        const QString name = code.string(slot(1));
        codeNames[uint16_t(value & 0xFFFF)] = name.isNull() ? QString("") : name;
    }

    const LegacyBufferTable::Vector points = cloud.vector(slot(1));
    for (uint64_t i = 0; i < points.size; ++i) {
        FbCloudPoint p;
        std::memcpy(&p, points.data + i * sizeof(FbCloudPoint), sizeof(FbCloudPoint));
        Data::Point point;
        point.uid = -1;
        point.location = QVector3D(p.x, p.y, p.z);
        point.name = QString("");
        const uint16_t classCode = uint16_t(PointXYZRGBL::pointCodeNumber(p.label));
        const auto name = codeNames.find(classCode);
        point.code = classCode != 0 && name != codeNames.end() ? name->second : QString("");
        data.points.append(data.localCopy(point, cloudOrigin, layerId));
    }
    data.assignMissingUids<Data::Point>();
}

bool verifyGeometryDataTable(LegacyBufferVerifier &v, uint64_t t)
{
    return v.verifyField(t, RenderedField, 1) && verifyRequired(v, t, OriginField, 24) &&
           v.verifyTableField(t, CurrentLayerField, verifyLayer) && v.verifyTableVectorField(t, LayersField, verifyLayer) &&
           v.verifyTableVectorField(t, TextsField, verifyText) && v.verifyTableVectorField(t, LinesField, verifyLine) &&
           v.verifyTableVectorField(t, CirclesField, verifyCircle) &&
           v.verifyTableVectorField(t, PointsField, verifyPoint) &&
           v.verifyTableVectorField(t, MeasurementsField, verifyMeasurement);
}

bool verifyUserCloudTable(LegacyBufferVerifier &v, uint64_t t)
{
    const auto cloud = [](LegacyBufferVerifier &v, uint64_t c) {
        return verifyRequired(v, c, slot(0), 24) && v.verifyVectorField(c, slot(1), sizeof(FbCloudPoint));
    };
    const auto code = [](LegacyBufferVerifier &v, uint64_t c) {
        return v.verifyField(c, slot(0), 4) && v.verifyStringField(c, slot(1));
    };
    return v.fieldPosition(t, slot(0)) != 0 && v.verifyTableField(t, slot(0), cloud) &&
           v.verifyTableVectorField(t, slot(2), code);
}
