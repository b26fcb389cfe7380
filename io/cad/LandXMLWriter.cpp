#include "io/cad/LandXMLWriter.h"

#include "io/cad/LandXMLUnits.h"
#include "io/formats/FormatIdentity.h"
#include "io/formats/FormatProgress.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenVolume.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QCoreApplication>
#include <QDate>
#include <QTime>

#include <cmath>

namespace {

const QString Namespace = QStringLiteral("http://www.landxml.org/schema/LandXML-2.0");
const QString SchemaDocument = QStringLiteral("http://www.landxml.org/schema/LandXML-2.0/LandXML-2.0.xsd");

QString colourText(QRgb colour)
{
    return QStringLiteral("%1,%2,%3").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour));
}

bool passes(const std::optional<std::set<int>> &filter, int layer)
{
    return !filter || filter->count(layer);
}

// The element's own colour material, or its layer's.
int materialOf(const std::map<int, int> &materials, int index, bool ownColour, int layer)
{
    const auto found = materials.find(index);
    return ownColour && found != materials.end() ? found->second : layer + 1;
}

} // namespace

LandXMLWriter::LandXMLWriter(QIODevice *device, const CsHandler::Unit &unit) : mXml(device)
{
    const landxml::DeclaredUnit declared = landxml::unitForFactor(unit.factor);
    mSystem = declared.system;
    mLinearUnit = declared.linearUnit;
    mFactor = declared.factor;
}

QString LandXMLWriter::pointText(float x, float y, float z) const
{
    const double northing = (mOrigin.y() + double(y)) / mFactor;
    const double easting = (mOrigin.x() + double(x)) / mFactor;
    const double height = (mOrigin.z() + double(z)) / mFactor;
    return QStringLiteral("%1 %2 %3")
        .arg(QString::number(northing, 'g', 17), QString::number(easting, 'g', 17), QString::number(height, 'g', 17));
}

void LandXMLWriter::writeHeader()
{
    mXml.setAutoFormatting(true);
    mXml.writeStartDocument(QStringLiteral("1.0"));
    mXml.writeStartElement(QStringLiteral("LandXML"));
    mXml.writeAttribute(QStringLiteral("xmlns"), Namespace);
    mXml.writeAttribute(QStringLiteral("xmlns:xsi"), QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    mXml.writeAttribute(QStringLiteral("xsi:schemaLocation"), Namespace + QLatin1Char(' ') + SchemaDocument);
    mXml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    mXml.writeAttribute(QStringLiteral("date"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    mXml.writeAttribute(QStringLiteral("time"), QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    mXml.writeAttribute(QStringLiteral("language"), QStringLiteral("English"));
    mXml.writeAttribute(QStringLiteral("readOnly"), QStringLiteral("false"));

    const QString name = QLatin1String(formats::ProgramName);
    mXml.writeEmptyElement(QStringLiteral("Application"));
    mXml.writeAttribute(QStringLiteral("name"), name);
    mXml.writeAttribute(QStringLiteral("desc"), QStringLiteral("Land surveying tool"));
    mXml.writeAttribute(QStringLiteral("version"),
                        QStringLiteral("%1 v%2").arg(name, QLatin1String(formats::ProgramVersion)));
    mXml.writeAttribute(QStringLiteral("manufacturer"), QCoreApplication::organizationName());
    mXml.writeAttribute(QStringLiteral("manufacturerURL"), QCoreApplication::organizationDomain());

    const bool metric = mSystem == QLatin1String("Metric");
    mXml.writeStartElement(QStringLiteral("Units"));
    mXml.writeEmptyElement(mSystem);
    mXml.writeAttribute(QStringLiteral("areaUnit"), metric ? QStringLiteral("squareMeter") : QStringLiteral("squareFoot"));
    mXml.writeAttribute(QStringLiteral("linearUnit"), mLinearUnit);
    mXml.writeAttribute(QStringLiteral("volumeUnit"), metric ? QStringLiteral("cubicMeter") : QStringLiteral("cubicFeet"));
    mXml.writeAttribute(QStringLiteral("temperatureUnit"),
                        metric ? QStringLiteral("celsius") : QStringLiteral("fahrenheit"));
    mXml.writeAttribute(QStringLiteral("pressureUnit"), metric ? QStringLiteral("HPA") : QStringLiteral("inchHG"));
    mXml.writeEndElement();
}

void LandXMLWriter::writeFooter()
{
    mXml.writeEndElement();
    mXml.writeEndDocument();
}

void LandXMLWriter::writeSurface(const HolmvarenMesh &mesh, FormatProgress &progress)
{
    const Origin &origin = mesh.origin();
    mOrigin = {origin.x, origin.y, origin.z};
    mXml.writeStartElement(QStringLiteral("Surface"));
    mXml.writeAttribute(QStringLiteral("name"), mesh.name);

    Eigen::Vector3d min, max;
    mesh.boundingBox(min, max);
    const float x0 = float(min.x()), y0 = float(min.y()), z0 = float(min.z());
    const float x1 = float(max.x()), y1 = float(max.y()), z1 = float(max.z());
    const QStringList corners = {pointText(x0, y1, z0), pointText(x1, y1, z0), pointText(x1, y0, z0),
                                 pointText(x0, y0, z0), pointText(x0, y1, z1), pointText(x1, y1, z1),
                                 pointText(x1, y0, z1), pointText(x0, y0, z1)};
    mXml.writeStartElement(QStringLiteral("SourceData"));
    mXml.writeStartElement(QStringLiteral("Boundaries"));
    mXml.writeStartElement(QStringLiteral("Boundary"));
    mXml.writeAttribute(QStringLiteral("bndType"), QStringLiteral("texture"));
    mXml.writeTextElement(QStringLiteral("PntList3D"), corners.join(QLatin1Char(' ')));
    mXml.writeEndElement();
    mXml.writeEndElement();
    mXml.writeEndElement();

    mXml.writeStartElement(QStringLiteral("Definition"));
    mXml.writeAttribute(QStringLiteral("surfType"), QStringLiteral("TIN"));
    mXml.writeStartElement(QStringLiteral("Pnts"));
    for (std::size_t i = 0; i < mesh.pointCount(); ++i) {
        progress.unit();
        const PointXYZRGBL &p = mesh.point(i);
        mXml.writeStartElement(QStringLiteral("P"));
        mXml.writeAttribute(QStringLiteral("id"), QString::number(i + 1));
        mXml.writeCharacters(pointText(p.x, p.y, p.z));
        mXml.writeEndElement();
    }
    mXml.writeEndElement();
    mXml.writeStartElement(QStringLiteral("Faces"));
    for (const HolmvarenMesh::Triangle &t : mesh.triangles()) {
        progress.unit();
        mXml.writeTextElement(QStringLiteral("F"), QStringLiteral("%1 %2 %3")
                                                       .arg(quint64(t[0]) + 1)
                                                       .arg(quint64(t[1]) + 1)
                                                       .arg(quint64(t[2]) + 1));
    }
    mXml.writeEndElement();
    mXml.writeEndElement();
    mXml.writeEndElement();
}

void LandXMLWriter::writeMeshSurfaces(const HolmvarenMesh &mesh, Approximator::Proxy *proxy)
{
    FormatProgress progress(proxy, mesh.pointCount() + mesh.triangles().size());
    mXml.writeStartElement(QStringLiteral("Surfaces"));
    writeSurface(mesh, progress);
    mXml.writeEndElement();
}

void LandXMLWriter::writeVolume(const HolmvarenVolume &volume, Approximator::Proxy *proxy)
{
    const HolmvarenMesh &before = *volume.meshBefore;
    const HolmvarenMesh &after = *volume.meshAfter;
    FormatProgress progress(proxy, before.pointCount() + before.triangles().size() + after.pointCount() +
                                       after.triangles().size());
    const double cube = mFactor * mFactor * mFactor;
    mXml.writeStartElement(QStringLiteral("Surfaces"));
    writeSurface(before, progress);
    writeSurface(after, progress);
    mXml.writeStartElement(QStringLiteral("SurfVolumes"));
    mXml.writeAttribute(QStringLiteral("surfVolCalcMethod"), QStringLiteral("composite"));
    mXml.writeEmptyElement(QStringLiteral("SurfVolume"));
    mXml.writeAttribute(QStringLiteral("name"), volume.name);
    mXml.writeAttribute(QStringLiteral("surfBase"), before.name);
    mXml.writeAttribute(QStringLiteral("surfCompare"), after.name);
    mXml.writeAttribute(QStringLiteral("volCut"), QString::number(volume.cut / cube, 'f', 8));
    mXml.writeAttribute(QStringLiteral("volFill"), QString::number(volume.fill / cube, 'f', 8));
    mXml.writeAttribute(QStringLiteral("volTotal"), QString::number((volume.fill - volume.cut) / cube, 'f', 8));
    mXml.writeEndElement();
    mXml.writeEndElement();
}

void LandXMLWriter::writeGeometryData(const HolmvarenGeometryData &data, const std::optional<std::set<int>> &filter,
                                      Approximator::Proxy *proxy)
{
    mOrigin = data.origin;
    FormatProgress progress(proxy, std::size_t(data.points.size() + data.lines.size() + data.measurements.size()));
    std::map<int, int> points, lines, measurements;
    writeMaterialTable(data, filter, points, lines, measurements);
    writeCgPoints(data, filter, points, progress);
    writePlanFeatures(data.lines, filter, lines, progress);
    writePlanFeatures(data.measurements, filter, measurements, progress);
}

void LandXMLWriter::writeMaterialTable(const HolmvarenGeometryData &data, const std::optional<std::set<int>> &filter,
                                       std::map<int, int> &points, std::map<int, int> &lines,
                                       std::map<int, int> &measurements)
{
    mXml.writeStartElement(QStringLiteral("MaterialTable"));
    int next = 0;
    for (auto it = data.layers.cbegin(); it != data.layers.cend(); ++it) {
        if (!passes(filter, it.key()))
            continue;
        next = std::max(next, it.key() + 1);
        mXml.writeEmptyElement(QStringLiteral("Material"));
        mXml.writeAttribute(QStringLiteral("name"), it.value().name);
        mXml.writeAttribute(QStringLiteral("index"), QString::number(it.key() + 1));
        mXml.writeAttribute(QStringLiteral("layerName"), it.value().name);
        mXml.writeAttribute(QStringLiteral("color"), colourText(it.value().color.value_or(qRgb(0, 0, 0))));
    }
    const auto colours = [&](const auto &elements, std::map<int, int> &map) {
        for (int i = 0; i < elements.size(); ++i) {
            if (!elements[i].color)
                continue;
            ++next;
            mXml.writeEmptyElement(QStringLiteral("Material"));
            mXml.writeAttribute(QStringLiteral("index"), QString::number(next));
            mXml.writeAttribute(QStringLiteral("color"), colourText(*elements[i].color));
            map[i] = next;
        }
    };
    colours(data.points, points);
    colours(data.lines, lines);
    colours(data.measurements, measurements);
    mXml.writeEndElement();
}

void LandXMLWriter::writeCgPoints(const HolmvarenGeometryData &data, const std::optional<std::set<int>> &filter,
                                  const std::map<int, int> &points, FormatProgress &progress)
{
    mXml.writeStartElement(QStringLiteral("CgPoints"));
    for (int i = 0; i < data.points.size(); ++i) {
        progress.unit();
        const HolmvarenGeometryData::Point &point = data.points[i];
        if (!passes(filter, point.layer_id))
            continue;
        mXml.writeStartElement(QStringLiteral("CgPoint"));
        mXml.writeAttribute(QStringLiteral("name"), QString::number(i));
        if (!point.name.isEmpty())
            mXml.writeAttribute(QStringLiteral("desc"), point.name);
        if (!point.code.isEmpty())
            mXml.writeAttribute(QStringLiteral("code"), point.code);
        mXml.writeAttribute(QStringLiteral("m"),
                            QString::number(materialOf(points, i, point.color.has_value(), point.layer_id)));
        mXml.writeCharacters(pointText(point.location.x(), point.location.y(), point.location.z()));
        mXml.writeEndElement();
    }
    mXml.writeEndElement();
}

template <typename Polyline>
void LandXMLWriter::writePlanFeatures(const QVector<Polyline> &polylines, const std::optional<std::set<int>> &filter,
                                      const std::map<int, int> &materials, FormatProgress &progress)
{
    mXml.writeStartElement(QStringLiteral("PlanFeatures"));
    for (int i = 0; i < polylines.size(); ++i) {
        const Polyline &line = polylines[i];
        const int n = line.vertices.size();
        const int c = line.closed ? 1 : 0;
        if (!passes(filter, line.layer_id) || n + c < 2)
            continue;
        progress.unit();
        const auto text = [&](int k) {
            const QVector3D &p = line.vertices[k].position;
            return pointText(p.x(), p.y(), p.z());
        };
        mXml.writeStartElement(QStringLiteral("PlanFeature"));
        mXml.writeAttribute(QStringLiteral("m"), QString::number(materialOf(materials, i, line.color.has_value(),
                                                                             line.layer_id)));
        mXml.writeStartElement(QStringLiteral("CoordGeom"));
        const bool irregular = n + c > 2;
        mXml.writeStartElement(irregular ? QStringLiteral("IrregularLine") : QStringLiteral("Line"));
        mXml.writeTextElement(QStringLiteral("Start"), text(0));
        mXml.writeTextElement(QStringLiteral("End"), text(line.closed ? 0 : n - 1));
        if (irregular) {
            QString list;
            for (int k = 0; k < n; ++k)
                list += text(k) + QLatin1Char(' ');
            if (line.closed)
                list += text(0);
            mXml.writeTextElement(QStringLiteral("PntList3D"), list);
        }
        mXml.writeEndElement();
        mXml.writeEndElement();
        mXml.writeEndElement();
    }
    mXml.writeEndElement();
}
