#include "io/cad/LandXMLReader.h"

#include "io/cad/LandXMLUnits.h"
#include "model/HolmvarenMesh.h"

#include <QFileDevice>
#include <QFileInfo>

#include <optional>
#include <stdexcept>

namespace {

std::optional<QRgb> colourOf(const QXmlStreamAttributes &attributes)
{
    if (!attributes.hasAttribute(QStringLiteral("color")))
        return std::nullopt;
    const QStringList parts = attributes.value(QStringLiteral("color")).toString().split(QLatin1Char(','));
    if (parts.size() != 3)
        return std::nullopt;
    return qRgba(parts[0].toInt() & 0xff, parts[1].toInt() & 0xff, parts[2].toInt() & 0xff, 255);
}

// The parts of a coordinate text split at single blanks; empty when a part is
// empty (a trailing or doubled blank) or the count is not two or three.
QStringList coordinateParts(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    if ((parts.size() != 2 && parts.size() != 3) || parts.contains(QString()))
        return {};
    return parts;
}

bool isStart(const QXmlStreamReader &xml, const char *name)
{
    return xml.isStartElement() && xml.name() == QLatin1String(name);
}

} // namespace

int findOrAddLayerByName(const HolmvarenGeometryData::Layer &layer, QMap<int, HolmvarenGeometryData::Layer> &layers)
{
    for (auto it = layers.cbegin(); it != layers.cend(); ++it) {
        if (it.value().name == layer.name)
            return it.key();
    }
    const int id = layers.isEmpty() ? 0 : layers.lastKey() + 1;
    layers.insert(id, layer);
    return id;
}

LandXMLReader::LandXMLReader(QIODevice *device, const CsHandler &handler)
    : mDevice(device), mHandler(handler.normalized())
{
}

void LandXMLReader::rewind()
{
    mDevice->seek(0);
    mXml.setDevice(mDevice);
}

void LandXMLReader::throwOnError()
{
    if (mXml.hasError())
        throw std::runtime_error(QStringLiteral("LandXML parse error - %1").arg(mXml.errorString()).toStdString());
}

void LandXMLReader::readUnits()
{
    rewind();
    mDeclaredFactor = 0.0;
    while (!mXml.atEnd() && !mXml.hasError()) {
        mXml.readNext();
        if ((isStart(mXml, "Metric") || isStart(mXml, "Imperial")) &&
            mXml.attributes().hasAttribute(QStringLiteral("linearUnit"))) {
            mDeclaredFactor =
                landxml::factorOfLinearUnit(mXml.attributes().value(QStringLiteral("linearUnit")).toString());
            return;
        }
        // Units come before the data.
        if (isStart(mXml, "Surfaces") || isStart(mXml, "CgPoints") || isStart(mXml, "PlanFeatures"))
            return;
    }
}

QVector3D LandXMLReader::toLocal(double easting, double northing, double height)
{
    double x = 0.0, y = 0.0, z = 0.0;
    if (mDeclaredFactor > 0.0) {
        x = easting * mDeclaredFactor;
        y = northing * mDeclaredFactor;
        z = height * mDeclaredFactor;
    } else {
        mHandler.setFirstValue(x, y, easting);
        mHandler.setSecondValue(x, y, northing);
        mHandler.setThirdValue(z, height);
    }
    if (mOrigin == Eigen::Vector3d::Zero())
        mOrigin = {x, y, z};
    return QVector3D(float(x - mOrigin.x()), float(y - mOrigin.y()), float(z - mOrigin.z()));
}

void LandXMLReader::readMesh(HolmvarenMesh &mesh)
{
    const Origin &start = mesh.origin();
    mOrigin = {start.x, start.y, start.z};
    readUnits();
    rewind();
    QStringList names;
    std::size_t first = 0;
    while (!mXml.atEnd() && !mXml.hasError()) {
        mXml.readNext();
        if (!isStart(mXml, "Surface"))
            continue;
        if (mXml.attributes().hasAttribute(QStringLiteral("name")))
            names << mXml.attributes().value(QStringLiteral("name")).toString();
        IdMap ids;
        while (!mXml.atEnd() && !mXml.hasError()) {
            mXml.readNext();
            if (mXml.name() == QLatin1String("Surface"))
                break;
            if (!readPnts(mesh, ids))
                readFaces(mesh, ids);
        }
        // Faces hold point ids until their surface ends.
        auto &triangles = mesh.triangles();
        for (std::size_t t = first; t < triangles.size(); ++t)
            for (std::uint32_t &corner : triangles[t])
                corner = std::uint32_t(ids.at(corner) - 1);
        first = triangles.size();
    }
    throwOnError();
    mesh.resetHistory();
    if (!names.isEmpty()) {
        mesh.name = names.join(QStringLiteral(" + "));
        mesh.notifyNameChanged();
    }
    // The points are relative to the reader origin already.
    const Origin &old = mesh.origin();
    mesh.translateOrigin(mOrigin.x() - old.x, mOrigin.y() - old.y, mOrigin.z() - old.z);
}

bool LandXMLReader::readPnts(HolmvarenMesh &mesh, IdMap &ids)
{
    if (!isStart(mXml, "Pnts"))
        return false;
    auto &points = *mesh.points();
    while (!mXml.atEnd() && !mXml.hasError()) {
        mXml.readNext();
        if (mXml.name() == QLatin1String("Pnts") && !mXml.isStartElement())
            break;
        if (!isStart(mXml, "P") || !mXml.attributes().hasAttribute(QStringLiteral("id")))
            continue;
        const QString idText = mXml.attributes().value(QStringLiteral("id")).toString();
        const QStringList parts = coordinateParts(mXml.readElementText());
        if (parts.isEmpty())
            continue;
        PointXYZRGBL vertex;
        const QVector3D p = toLocal(parts[1].toDouble(), parts[0].toDouble(), parts.size() == 3 ? parts[2].toDouble() : 0.0);
        vertex.x = p.x();
        vertex.y = p.y();
        vertex.z = p.z();
        points.push_back(vertex);
        ids.emplace(idText.toULongLong(), points.size());
    }
    return true;
}

bool LandXMLReader::readFaces(HolmvarenMesh &mesh, const IdMap &ids)
{
    if (!isStart(mXml, "Faces"))
        return false;
    auto &triangles = mesh.triangles();
    while (!mXml.atEnd() && !mXml.hasError()) {
        mXml.readNext();
        if (mXml.name() == QLatin1String("Faces") && !mXml.isStartElement())
            break;
        if (!isStart(mXml, "F"))
            continue;
        const bool invisible = mXml.attributes().value(QStringLiteral("i")) == QLatin1String("1");
        const QStringList parts = mXml.readElementText().split(QLatin1Char(' '));
        if (invisible || (parts.size() != 3 && parts.size() != 4))
            continue;
        std::uint32_t corner[4] = {};
        bool known = true;
        for (int k = 0; k < parts.size() && known; ++k) {
            bool ok = false;
            const quint64 id = parts[k].toULongLong(&ok);
            known = ok && ids.count(id) && id <= 0xffffffffu;
            corner[k] = std::uint32_t(id);
        }
        if (!known)
            continue;
        triangles.push_back({corner[0], corner[1], corner[2]});
        // A quad is split along its diagonal a-c.
        if (parts.size() == 4)
            triangles.push_back({corner[0], corner[2], corner[3]});
    }
    return true;
}

void LandXMLReader::readGeometryData(HolmvarenGeometryData &data)
{
    mOrigin = data.origin;
    readUnits();
    const int defaultLayer = readMaterials(data);
    readCgPoints(data, defaultLayer);
    readPlanFeatures(data, defaultLayer);
    throwOnError();
}

int LandXMLReader::readMaterials(HolmvarenGeometryData &data)
{
    rewind();
    mMaterials.clear();
    while (!mXml.atEnd() && !mXml.hasError()) {
        mXml.readNext();
        if (!isStart(mXml, "Material"))
            continue;
        const QXmlStreamAttributes attributes = mXml.attributes();
        const bool hasLayer =
            attributes.hasAttribute(QStringLiteral("layerName")) || attributes.hasAttribute(QStringLiteral("name"));
        const QString layerName = attributes.hasAttribute(QStringLiteral("layerName"))
                                      ? attributes.value(QStringLiteral("layerName")).toString()
                                      : attributes.value(QStringLiteral("name")).toString();
        const int index = attributes.value(QStringLiteral("index")).toInt();
        HolmvarenGeometryData::Layer layer(layerName);
        layer.line_weight = 1.0f;
        layer.visible = true;
        layer.color = colourOf(attributes);
        Material material;
        material.hasLayer = hasLayer;
        material.color = layer.color.value_or(0xff000000u);
        material.layerId = hasLayer ? findOrAddLayerByName(layer, data.layers) : 0;
        mMaterials.emplace(index, material);
    }
    throwOnError();
    for (auto it = mMaterials.rbegin(); it != mMaterials.rend(); ++it) {
        if (it->second.hasLayer)
            return it->second.layerId;
    }
    const auto *file = qobject_cast<QFileDevice *>(mDevice);
    HolmvarenGeometryData::Layer layer(file ? QFileInfo(file->fileName()).completeBaseName() : QString());
    layer.color = 0xff000000u;
    layer.line_weight = 1.0f;
    layer.visible = true;
    const int id = findOrAddLayerByName(layer, data.layers);
    mMaterials.emplace(1, Material{true, id, 0xff000000u});
    return id;
}

void LandXMLReader::readCgPoints(HolmvarenGeometryData &data, int defaultLayer)
{
    rewind();
    while (!mXml.atEnd() && !mXml.hasError()) {
        mXml.readNext();
        if (!isStart(mXml, "CgPoints"))
            continue;
        while (!mXml.atEnd() && !mXml.hasError()) {
            mXml.readNext();
            if (mXml.isEndElement() && mXml.name() == QLatin1String("CgPoints"))
                break;
            if (!isStart(mXml, "CgPoint"))
                continue;
            const QXmlStreamAttributes attributes = mXml.attributes();
            const QStringList parts = coordinateParts(mXml.readElementText());
            if (parts.isEmpty())
                continue;
            HolmvarenGeometryData::Point point;
            point.layer_id = defaultLayer;
            point.location =
                toLocal(parts[1].toDouble(), parts[0].toDouble(), parts.size() == 3 ? parts[2].toDouble() : 0.0);
            if (attributes.hasAttribute(QStringLiteral("m"))) {
                const auto found = mMaterials.find(attributes.value(QStringLiteral("m")).toInt());
                if (found != mMaterials.end()) {
                    if (found->second.hasLayer)
                        point.layer_id = found->second.layerId;
                    else
                        point.color = found->second.color;
                }
            }
            if (attributes.hasAttribute(QStringLiteral("desc")))
                point.name = attributes.value(QStringLiteral("desc")).toString();
            else if (attributes.hasAttribute(QStringLiteral("name")))
                point.name = attributes.value(QStringLiteral("name")).toString();
            if (attributes.hasAttribute(QStringLiteral("code")))
                point.code = attributes.value(QStringLiteral("code")).toString();
            else if (attributes.hasAttribute(QStringLiteral("oID")))
                point.code = attributes.value(QStringLiteral("oID")).toString();
            if (const auto own = colourOf(attributes))
                point.color = own;
            data.points.push_back(data.localCopy(point, mOrigin, point.layer_id));
        }
    }
}

void LandXMLReader::readPlanFeatures(HolmvarenGeometryData &data, int defaultLayer)
{
    rewind();
    const auto isGroup = [&] {
        return mXml.name() == QLatin1String("PlanFeatures") || mXml.name() == QLatin1String("Alignments");
    };
    while (!mXml.atEnd() && !mXml.hasError()) {
        mXml.readNext();
        if (!mXml.isStartElement() || !isGroup())
            continue;
        while (!mXml.atEnd() && !mXml.hasError()) {
            mXml.readNext();
            if (mXml.isEndElement() && isGroup())
                break;
            if (!isStart(mXml, "PlanFeature") && !isStart(mXml, "Alignment"))
                continue;
            const QXmlStreamAttributes attributes = mXml.attributes();
            const int material = attributes.value(QStringLiteral("m")).toInt();
            const QRgb colour = colourOf(attributes).value_or(0xff000000u);
            if (mXml.readNextStartElement() && mXml.name() == QLatin1String("CoordGeom"))
                readCoordGeom(data, colour, defaultLayer, material);
        }
    }
}

void LandXMLReader::readCoordGeom(HolmvarenGeometryData &data, QRgb colour, int defaultLayer, int material)
{
    const auto vertexText = [&](const char *name, HolmvarenGeometryData::Vertex &vertex) {
        if (!mXml.readNextStartElement() || mXml.name() != QLatin1String(name))
            return false;
        const QStringList parts = coordinateParts(mXml.readElementText());
        if (parts.isEmpty())
            return false;
        vertex.position =
            toLocal(parts[1].toDouble(), parts[0].toDouble(), parts.size() == 3 ? parts[2].toDouble() : 0.0);
        return true;
    };
    while (!mXml.atEnd() && !mXml.hasError()) {
        mXml.readNext();
        if (mXml.isEndElement() && mXml.name() == QLatin1String("CoordGeom"))
            break;
        const bool irregular = isStart(mXml, "IrregularLine");
        if (!irregular && !isStart(mXml, "Line"))
            continue;
        HolmvarenGeometryData::Line line;
        line.layer_id = defaultLayer;
        line.color = colour;
        HolmvarenGeometryData::Vertex start, end;
        if (!vertexText("Start", start) || !vertexText("End", end))
            continue;
        line.vertices << start << end;
        if (irregular && mXml.readNextStartElement()) {
            const bool list3d = mXml.name() == QLatin1String("PntList3D");
            const bool list2d = mXml.name() == QLatin1String("PntList2D");
            if (list3d || list2d) {
                const QStringList numbers = mXml.readElementText().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                const int stride = list3d ? 3 : 2;
                if (numbers.size() % stride != 0)
                    continue;
                line.vertices.clear();
                for (int k = 0; k + stride <= numbers.size(); k += stride) {
                    HolmvarenGeometryData::Vertex vertex;
                    vertex.position = toLocal(numbers[k + 1].toDouble(), numbers[k].toDouble(),
                                              list3d ? numbers[k + 2].toDouble() : 0.0);
                    line.vertices << vertex;
                }
            }
        }
        if (line.vertices.size() > 2 && line.vertices.last().position == line.vertices.first().position) {
            line.vertices.removeLast();
            line.closed = true;
        }
        if (material >= 1) {
            const auto found = mMaterials.find(material);
            if (found != mMaterials.end()) {
                if (found->second.hasLayer) {
                    line.layer_id = found->second.layerId;
                    line.color.reset();
                    line.line_weight.reset();
                } else {
                    line.color = found->second.color;
                }
            }
        }
        data.lines.push_back(data.localCopy(line, mOrigin, line.layer_id));
    }
}
