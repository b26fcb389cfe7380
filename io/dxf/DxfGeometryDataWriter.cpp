#include "io/dxf/DXFLoadSaveFormat.h"

#include "io/dxf/DxfGeometry.h"
#include "io/dxf/DxfWriter.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/SaveFile.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QColor>

namespace {

const QString kLabel = QStringLiteral("DXF");
const QString kNames = QStringLiteral("POINT_NAMES");
const QString kHeights = QStringLiteral("POINT_HEIGHTS");
const QString kCodes = QStringLiteral("POINT_CODES");
constexpr double kLabelHeight = 0.2;

using Data = HolmvarenGeometryData;

DxfWriter::Color colorOf(const std::optional<QRgb> &color)
{
    if (!color)
        return std::nullopt;
    return *color & 0xFFFFFFu;
}

void appendDxfLayer(std::vector<DxfWriter::Layer> &layers, const QString &name, std::uint32_t rgb)
{
    DxfWriter::Layer layer;
    layer.name = name;
    layer.trueColor = rgb;
    layer.lineWeight = 1.0f;
    layers.push_back(layer);
}

class GeometryWriter
{
public:
    GeometryWriter(const Data &data, const FileCoordinates &coordinates, DxfWriter &writer,
                   const std::set<int> *selection)
        : mData(data), mCoordinates(coordinates), mWriter(writer), mSelection(selection)
    {
    }

    bool skipped(int layerId) const { return mSelection && !mSelection->count(layerId); }
    QString layerName(int layerId) const { return mData.layers.value(layerId).name; }

    Eigen::Vector3d world(const QVector3D &offset) const
    {
        return mData.origin + Eigen::Vector3d(offset.x(), offset.y(), offset.z());
    }
    Eigen::Vector3d file(const Eigen::Vector3d &w) const { return mCoordinates.toFile(w.x(), w.y(), w.z()); }
    double hF() const { return mCoordinates.handler().horizontalUnit().factor; }
    double vF() const { return mCoordinates.handler().verticalUnit().factor; }

    template <class Polyline> void polylines(const QVector<Polyline> &elements)
    {
        for (const Polyline &element : elements) {
            if (skipped(element.layer_id))
                continue;
            std::vector<Eigen::Vector3d> points;
            points.reserve(static_cast<std::size_t>(element.vertices.size()));
            for (const Data::Vertex &v : element.vertices)
                points.push_back(file(world(v.position)));
            mWriter.writePolyline3d(layerName(element.layer_id), colorOf(element.color), element.line_weight,
                                    element.closed, points);
        }
    }

    // The unit normal and the centre as written (object coordinates off +Z).
    template <class Round> Eigen::Vector3d place(const Round &element, Eigen::Vector3d &normal) const
    {
        QVector3D n = element.extrusion_direction;
        if (n.length() > 0)
            n.normalize();
        normal = Eigen::Vector3d(n.x(), n.y(), n.z());
        Eigen::Vector3d centre = file(world(element.center));
        if (!Dxf::isPlusZ(normal))
            centre = Dxf::wcsToOcs(normal, centre);
        return centre;
    }

    void rounds()
    {
        for (const Data::Circle &c : mData.circles) {
            if (skipped(c.layer_id))
                continue;
            Eigen::Vector3d n;
            const Eigen::Vector3d centre = place(c, n);
            mWriter.writeCircle(layerName(c.layer_id), colorOf(c.color), c.line_weight, centre, n,
                                static_cast<float>(c.radius / hF()));
        }
        for (const Data::Arc &a : mData.arcs) {
            if (skipped(a.layer_id))
                continue;
            Eigen::Vector3d n;
            const Eigen::Vector3d centre = place(a, n);
            mWriter.writeArc(layerName(a.layer_id), colorOf(a.color), a.line_weight, centre, n,
                             static_cast<float>(a.radius / hF()), Dxf::arcAngleToDxf(n, a.start_point_angle),
                             Dxf::arcAngleToDxf(n, a.end_point_angle));
        }
    }

    void texts()
    {
        for (const Data::Text &t : mData.texts) {
            if (skipped(t.layer_id))
                continue;
            mWriter.writeText(layerName(t.layer_id), colorOf(t.color), t.line_weight, file(world(t.position)),
                              static_cast<float>(t.height / vF()), t.rotation, t.text);
        }
    }

    void points()
    {
        const float labelHeight = static_cast<float>(kLabelHeight / hF());
        for (const Data::Point &p : mData.points) {
            if (skipped(p.layer_id))
                continue;
            const Eigen::Vector3d w = world(p.location);
            const Eigen::Vector3d position = file(w);
            const DxfWriter::Color color = colorOf(p.color);
            mWriter.writePoint(layerName(p.layer_id), color, position);
            auto label = [&](const QString &layer, double dy, const QString &text) {
                mWriter.writeText(layer, color, file(w + Eigen::Vector3d(0.2, dy, 0.0)), text, labelHeight, 0.0f);
            };
            if (!p.name.isEmpty())
                label(kNames, 0.0, p.name);
            label(kHeights, -0.4, QString::number(position.z(), 'f', 2));
            if (!p.code.isEmpty())
                label(kCodes, -0.8, p.code);
        }
    }

private:
    const Data &mData;
    const FileCoordinates &mCoordinates;
    DxfWriter &mWriter;
    const std::set<int> *mSelection;
};

} // namespace

LoadSaveResult DXFLoadSaveFormat<HolmvarenGeometryData>::save(LoadSaveOptions &options,
                                                                const HolmvarenGeometryData &data) const
{
    const FileCoordinates coordinates(options);
    SaveFile file(options.fileName);
    if (!file.open())
        return loadSaveError("save_cad_error", kLabel, "file_error");

    bool names = false, heights = !data.points.isEmpty(), codes = false;
    for (const Data::Point &p : data.points) {
        names = names || !p.name.isEmpty();
        codes = codes || !p.code.isEmpty();
    }
    const std::set<int> *selection = restrictToSelectedLayers ? &selectedLayers : nullptr;
    std::vector<DxfWriter::Layer> layers;
    for (auto it = data.layers.constBegin(); it != data.layers.constEnd(); ++it) {
        if (selection && !selection->count(it.key()))
            continue;
        const Data::Layer &layer = it.value();
        DxfWriter::Layer out;
        out.name = layer.name;
        out.trueColor = layer.color ? (*layer.color & 0xFFFFFFu) : 0u;
        out.lineWeight = layer.line_weight ? *layer.line_weight : 1.0f;
        out.visible = layer.visible;
        out.locked = layer.locked;
        layers.push_back(out);
        names = names && layer.name != kNames;
        heights = heights && layer.name != kHeights;
        codes = codes && layer.name != kCodes;
    }
    if (names)
        appendDxfLayer(layers, kNames, 0x00FF00u);
    if (heights)
        appendDxfLayer(layers, kHeights, 0xFF0000u);
    if (codes)
        appendDxfLayer(layers, kCodes, 0x0000FFu);

    {
        DxfWriter writer(&file.device());
        writer.writeHeader(layers);
        GeometryWriter entities(data, coordinates, writer, selection);
        entities.polylines(data.lines);
        entities.polylines(data.measurements);
        entities.rounds();
        entities.texts();
        entities.points();
        writer.finish();
        if (writer.failed())
            return loadSaveError("save_cad_error", kLabel, "write_error");
    }
    if (!file.commit())
        return loadSaveError("save_cad_error", kLabel, "write_error");
    return LoadSaveResult{};
}
