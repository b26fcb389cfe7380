#include "io/dxf/DXFLoadSaveFormat.h"

#include "io/dxf/DxfGeometry.h"
#include "io/dxf/DxfParser.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/LoadSaveMessages.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QFile>
#include <QMap>

#include <cmath>

namespace {

const QString kLabel = QStringLiteral("DXF");

using Data = HolmvarenGeometryData;

// Layer names of one load mapped to the data object's layer ids.
class DxfLayerMap
{
public:
    explicit DxfLayerMap(Data &data) : mData(data)
    {
        for (auto it = data.layers.constBegin(); it != data.layers.constEnd(); ++it)
            mIds.insert(it.value().name, it.key());
    }
    void addLayer(const Data::Layer &layer)
    {
        if (layer.name.isEmpty() || mIds.contains(layer.name))
            return;
        mIds.insert(layer.name, mData.addLayer(layer, false));
    }
    int layerId(const QString &name) const { return mIds.value(Data::Layer(name).name, 0); }

private:
    Data &mData;
    QMap<QString, int> mIds;
};

std::optional<QRgb> colorOf(const Dxf::RgbColor &color)
{
    if (!color.set)
        return std::nullopt;
    return qRgb(color.red, color.green, color.blue);
}

std::optional<float> weightOf(double weight)
{
    if (!std::isfinite(weight))
        return std::nullopt;
    return static_cast<float>(weight);
}

QVector3D offset(const Eigen::Vector3d &point, const Eigen::Vector3d &anchor)
{
    const Eigen::Vector3d d = point - anchor;
    return QVector3D(static_cast<float>(d.x()), static_cast<float>(d.y()), static_cast<float>(d.z()));
}

template <class Element, class Rec> void setCommon(Element &element, const Rec &record, const DxfLayerMap &layers)
{
    element.uid = -1;
    element.layer_id = layers.layerId(record.layer);
    element.color = colorOf(record.color);
    element.line_weight = weightOf(record.lineWeight);
}

struct Builder
{
    Data &data;
    const FileCoordinates &coordinates;
    const DxfLayerMap &layers;

    Eigen::Vector3d metres(double x, double y, double z) const { return coordinates.fromFile(x, y, z); }
    double lengthFactor() const { return coordinates.handler().horizontalUnit().factor; }
    double heightFactor() const { return coordinates.handler().verticalUnit().factor; }

    // Vertices in metres; closes a line of 4 or more whose end repeats its start.
    template <class Rec> void addPolyline(const Rec &record)
    {
        if (record.vertices.isEmpty())
            return;
        Data::Line line;
        setCommon(line, record, layers);
        line.closed = record.closed;
        Eigen::Vector3d anchor;
        for (int i = 0; i < record.vertices.size(); ++i) {
            const auto &v = record.vertices[i];
            const Eigen::Vector3d p = metres(v.x, v.y, record.elevation == 0 ? v.z : record.elevation);
            if (i == 0)
                anchor = p;
            Data::Vertex vertex(offset(p, anchor));
            line.vertices.append(vertex);
        }
        if (line.vertices.size() >= 4 && line.vertices.last().position == line.vertices.first().position) {
            line.vertices.removeLast();
            line.closed = true;
        }
        data.addLine(line, anchor);
    }

    // The unit normal and the world centre (metres) of a circle or an arc.
    template <class Element> Eigen::Vector3d placeRound(Element &element, const Dxf::CircleRecord &record,
                                                        Eigen::Vector3d &normal) const
    {
        normal = Eigen::Vector3d(record.extrusionX, record.extrusionY, record.extrusionZ);
        if (normal.squaredNorm() > 0)
            normal.normalize();
        Eigen::Vector3d centre(record.x, record.y, record.z);
        if (!Dxf::isPlusZ(normal))
            centre = Dxf::ocsToWcs(normal, centre);
        element.center = QVector3D(0, 0, 0);
        element.radius = static_cast<float>(record.radius * lengthFactor());
        element.extrusion_direction =
            QVector3D(static_cast<float>(normal.x()), static_cast<float>(normal.y()), static_cast<float>(normal.z()));
        return metres(centre.x(), centre.y(), centre.z());
    }
};

} // namespace

LoadSaveResult DXFLoadSaveFormat<HolmvarenGeometryData>::load(LoadSaveOptions &options,
                                                                std::shared_ptr<HolmvarenGeometryData> &data) const
{
    const FileCoordinates coordinates(options);
    QFile file(options.fileName);
    QString text = mText;
    if (!mOverText && !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return loadSaveError("load_cad_error", kLabel, "file_error");
    Dxf::Parser parser = mOverText ? Dxf::Parser(&text) : Dxf::Parser(&file);
    if (!parser.parse(options.progress))
        return loadSaveError("load_cad_error", kLabel, "parse_error");

    Data &target = *data;
    const bool wasBlocked = target.blockSignals(true);
    DxfLayerMap layers(target);
    for (const Dxf::LayerRecord &record : parser.layers) {
        Data::Layer layer(record.name);
        layer.color = record.color.set ? colorOf(record.color) : std::optional<QRgb>(0xFF000000u);
        layer.line_weight = std::isfinite(record.lineWeight) ? static_cast<float>(record.lineWeight) : 1.0f;
        layer.visible = record.visible;
        layer.locked = record.locked;
        layers.addLayer(layer);
    }
    Builder builder{target, coordinates, layers};

    for (const Dxf::LineRecord &record : parser.lines) {
        Data::Line line;
        setCommon(line, record, layers);
        const Eigen::Vector3d start = builder.metres(record.x1, record.y1, record.z1);
        const Eigen::Vector3d end = builder.metres(record.x2, record.y2, record.z2);
        line.vertices.append(Data::Vertex(QVector3D(0, 0, 0)));
        line.vertices.append(Data::Vertex(offset(end, start)));
        target.addLine(line, start);
    }
    for (const Dxf::PolylineRecord &record : parser.polylines)
        builder.addPolyline(record);
    for (const Dxf::LwPolylineRecord &record : parser.lwPolylines)
        builder.addPolyline(record);

    for (const Dxf::CircleRecord &record : parser.circles) {
        Data::Circle circle;
        setCommon(circle, record, layers);
        Eigen::Vector3d normal;
        const Eigen::Vector3d anchor = builder.placeRound(circle, record, normal);
        target.addCircle(circle, anchor);
    }
    for (const Dxf::ArcRecord &record : parser.arcs) {
        Data::Arc arc;
        setCommon(arc, record, layers);
        Eigen::Vector3d normal;
        const Eigen::Vector3d anchor = builder.placeRound(arc, record, normal);
        const double start = Dxf::arcAngleFromDxf(normal, record.startAngle);
        double end = Dxf::arcAngleFromDxf(normal, record.endAngle);
        // A full turn (0 to 360) stays a full turn.
        if (start > end || (start == end && record.endAngle != record.startAngle))
            end += 360.0;
        arc.start_point_angle = static_cast<float>(start);
        arc.end_point_angle = static_cast<float>(end);
        arc.mid_point_angle = static_cast<float>((start + end) / 2.0);
        target.addArc(arc, anchor);
    }
    for (const Dxf::TextRecord &record : parser.texts) {
        Data::Text text;
        setCommon(text, record, layers);
        text.text = record.text;
        const Eigen::Vector3d anchor = builder.metres(record.x, record.y, record.z);
        text.position = QVector3D(0, 0, 0);
        if (std::isnan(record.alignX) || std::isnan(record.alignY) || std::isnan(record.alignZ)) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            text.alignment_point = QVector3D(nan, nan, nan);
        } else {
            text.alignment_point = offset(builder.metres(record.alignX, record.alignY, record.alignZ), anchor);
        }
        text.height = static_cast<float>(record.height * builder.heightFactor());
        text.rotation = static_cast<float>(record.rotation);
        target.addText(text, anchor);
    }
    for (const Dxf::PointRecord &record : parser.points) {
        Data::Point point;
        point.uid = -1;
        point.layer_id = layers.layerId(record.layer);
        point.color = colorOf(record.color);
        point.location = QVector3D(0, 0, 0);
        point.name = record.name;
        point.display_name = point.display_height = point.display_code = true;
        target.addPoint(point, builder.metres(record.x, record.y, record.z));
    }

    target.blockSignals(wasBlocked);
    emit target.geomDataModelChanged(false);
    if (!target.rendered) {
        target.rendered = true;
        target.notifyRenderChanged();
    }
    return LoadSaveResult{};
}
