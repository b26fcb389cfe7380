#include "io/cad/KMLLoadSaveFormat.h"

#include "crs/HolmvarenCRSOperation.h"
#include "crs/HolmvarenCRSTransformer.h"
#include "io/formats/FormatIdentity.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/NumberText.h"
#include "io/formats/SaveFile.h"
#include "model/cad/CadGeometricTests.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QXmlStreamWriter>

#include <cmath>

namespace {

using Data = HolmvarenGeometryData;
const QString kLabel = QStringLiteral("KML/KMZ");

QString colorText(std::optional<QRgb> own, std::optional<QRgb> layer)
{
    const QRgb c = own ? *own : (layer ? *layer : 0xff000000u);
    return QStringLiteral("ff%1%2%3")
        .arg(qBlue(c), 2, 16, QLatin1Char('0'))
        .arg(qGreen(c), 2, 16, QLatin1Char('0'))
        .arg(qRed(c), 2, 16, QLatin1Char('0'));
}

QString widthText(std::optional<float> own, std::optional<float> layer)
{
    if (own)
        return QString::number(static_cast<int>(*own));
    if (layer)
        return QString::number(static_cast<int>(*layer));
    return QStringLiteral("1");
}

class KmlWriter
{
public:
    KmlWriter(QXmlStreamWriter &xml, const Data &data, const KmlCrsConverter &convert, bool tessellate)
        : mXml(xml), mData(data), mConvert(convert), mTessellate(tessellate)
    {
    }

    // " lon,lat,h"; fixed with 17 decimals, or %.17g for points.
    void appendTuple(QByteArray &out, const Eigen::Vector3d &world, bool general) const
    {
        double lat = 0, lon = 0, h = 0;
        mConvert(world.x(), world.y(), world.z(), lat, lon, h);
        out.append(' ');
        for (int i = 0; i < 3; ++i) {
            const double v = i == 0 ? lon : (i == 1 ? lat : h);
            if (general)
                numbertext::appendGeneral(out, v, 17);
            else
                numbertext::appendFixed(out, v, 17);
            if (i < 2)
                out.append(',');
        }
    }
    Eigen::Vector3d world(const QVector3D &local) const
    {
        return mData.origin + Eigen::Vector3d(double(local.x()), double(local.y()), double(local.z()));
    }

    template <class Element> void lineString(const Element &element, const QByteArray &coordinates)
    {
        const Data::Layer layer = mData.layer(element.layer_id);
        mXml.writeStartElement("Placemark");
        mXml.writeStartElement("Style");
        mXml.writeStartElement("LineStyle");
        mXml.writeTextElement("color", colorText(element.color, layer.color));
        mXml.writeTextElement("width", widthText(element.line_weight, layer.line_weight));
        mXml.writeEndElement();
        mXml.writeEndElement();
        mXml.writeStartElement("LineString");
        mXml.writeTextElement("tessellate", mTessellate ? "1" : "0");
        mXml.writeTextElement("coordinates", QString::fromLatin1(coordinates));
        mXml.writeEndElement();
        mXml.writeEndElement();
    }

    template <class Polyline> void polyline(const Polyline &element)
    {
        QByteArray coordinates;
        for (const Data::Vertex &v : element.vertices)
            appendTuple(coordinates, world(v.position), false);
        if (element.closed && !element.vertices.isEmpty())
            appendTuple(coordinates, world(element.vertices.first().position), false);
        lineString(element, coordinates);
    }

    void circle(const Data::Circle &c)
    {
        const int n = CadUtils::circleSegmentCount(c.radius, 0.001f);
        const float step = static_cast<float>(2.0 * M_PI / n);
        const Eigen::Vector3d centre = world(c.center);
        QByteArray coordinates;
        for (int i = 0; i <= n; ++i) {
            const float angle = float(i) * step;
            const float dx = std::cos(angle) * c.radius;
            const float dy = std::sin(angle) * c.radius;
            appendTuple(coordinates, centre + Eigen::Vector3d(double(dx), double(dy), 0.0), false);
        }
        lineString(c, coordinates);
    }

    void point(const Data::Point &p)
    {
        const QString color = colorText(p.color, mData.layer(p.layer_id).color);
        mXml.writeStartElement("Placemark");
        mXml.writeTextElement("name", p.name);
        mXml.writeTextElement("description", p.code);
        mXml.writeStartElement("Style");
        mXml.writeStartElement("IconStyle");
        mXml.writeTextElement("color", color);
        mXml.writeEndElement();
        mXml.writeStartElement("LabelStyle");
        mXml.writeTextElement("color", color);
        mXml.writeEndElement();
        mXml.writeEndElement();
        mXml.writeStartElement("Point");
        QByteArray coordinates;
        appendTuple(coordinates, world(p.location), true);
        mXml.writeTextElement("coordinates", QString::fromLatin1(coordinates));
        mXml.writeEndElement();
        mXml.writeEndElement();
    }

private:
    QXmlStreamWriter &mXml;
    const Data &mData;
    const KmlCrsConverter &mConvert;
    bool mTessellate;
};

} // namespace

KmlCrsConverter _local_kmlSaveCreateCrsConverter(const HolmvarenCRS &source)
{
    const HolmvarenCRS::Operation::ListContext context;
    const std::vector<HolmvarenCRS::Operation> candidates =
        HolmvarenCRS::Operation::list(source, HolmvarenCRS::fromAuthorityCode("EPSG", "4979"), context);
    if (candidates.empty())
        return {};
    HolmvarenCRS::Transformer::OpNorm recipe(candidates.front());
    recipe.normalizeSourceAxes = true;
    recipe.normalizeSourceUnits = true;
    const HolmvarenCRS::Transformer transformer(recipe);
    if (!transformer.isValid())
        return {};
    return [transformer](double x, double y, double z, double &lat, double &lon, double &h) {
        const HolmvarenCRS::Transformer::Point out = transformer.transform({x, y, z, 0.0});
        lat = out[0];
        lon = out[1];
        h = out[2];
    };
}

LoadSaveResult KMLLoadSaveFormat<Data>::save(LoadSaveOptions &options, const Data &data) const
{
    if (!crs.isValid())
        return loadSaveError("save_cad_error", kLabel, "no_crs_error");
    const KmlCrsConverter convert = _local_kmlSaveCreateCrsConverter(crs);
    if (!convert)
        return loadSaveFailure(QStringLiteral("Internal error while creating coordinate system converter"));
    SaveFile file(options.fileName);
    if (!file.open())
        return loadSaveError("save_cad_error", kLabel, "file_error");

    QXmlStreamWriter xml(&file.device());
    xml.setCodec("UTF-8");
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement("kml");
    xml.writeAttribute("xmlns", "http://www.opengis.net/kml/2.2");
    xml.writeStartElement("Document");
    xml.writeTextElement("name", data.name);
    xml.writeTextElement("description",
                         QStringLiteral("Geometry data created with %1").arg(QLatin1String(formats::ProgramTitle)));
    KmlWriter writer(xml, data, convert, tessellate);
    for (auto layer = data.layers.constBegin(); layer != data.layers.constEnd(); ++layer) {
        if (layers && !layers->count(layer.key()))
            continue;
        const QString name = layer.value().name;
        auto member = [&](int layerId) {
            return data.layer(layerId).name == name && (!layers || layers->count(layerId));
        };
        xml.writeStartElement("Folder");
        xml.writeTextElement("name", name);
        for (const Data::Line &line : data.lines)
            if (member(line.layer_id))
                writer.polyline(line);
        for (const Data::Measurement &m : data.measurements)
            if (member(m.layer_id))
                writer.polyline(m);
        for (const Data::Circle &c : data.circles)
            if (member(c.layer_id))
                writer.circle(c);
        for (const Data::Point &p : data.points)
            if (member(p.layer_id))
                writer.point(p);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError() || !file.commit())
        return loadSaveError("save_cad_error", kLabel, "write_error");
    return LoadSaveResult{};
}

LoadSaveResult KMLLoadSaveFormat<Data>::load(LoadSaveOptions &, std::shared_ptr<Data> &) const
{
    return unknownFormatLoad();
}
