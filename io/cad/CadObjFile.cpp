#include "io/cad/CadObjFile.h"

#include "io/formats/LoadSaveMessages.h"
#include "io/formats/TokenReader.h"

#include <QFile>
#include <QHash>
#include <QTextStream>

namespace {

using Data = HolmvarenGeometryData;

// The vertex indices of a "p" or "l" statement; false when a field is no
// integer or addresses no vertex read so far.
bool readIndices(const QStringList &fields, int vertexCount, QVector<int> &indices)
{
    indices.clear();
    for (int i = 1; i < fields.size(); ++i) {
        bool ok = false;
        const int index = fields[i].toInt(&ok);
        if (!ok)
            return false;
        if (index >= 1 && index <= vertexCount)
            indices.append(index - 1);
        else if (index <= -1 && index >= -vertexCount)
            indices.append(vertexCount + index);
        else
            return false;
    }
    return true;
}

} // namespace

LoadSaveResult OBJLoadSaveFormat<Data>::save(LoadSaveOptions &, const Data &) const
{
    throwNotImplemented();
}

LoadSaveResult OBJLoadSaveFormat<Data>::load(LoadSaveOptions &options, std::shared_ptr<Data> &data) const
{
    QFile file(options.fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return loadSaveError("load_cad_error", QStringLiteral("OBJ"), "file_error");
    QTextStream stream(&file);
    stream.setCodec("UTF-8");

    QVector<QVector3D> vertices;
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    int layerId = 0;
    QHash<QString, int> groups;
    QVector<Data::Point> points;
    QVector<Data::Line> lines;
    QVector<int> indices;
    while (!stream.atEnd()) {
        const QStringList fields = splitFields(stream.readLine());
        if (fields.isEmpty())
            continue;
        const QString &keyword = fields.first();
        if (keyword == QLatin1String("g")) {
            const QString name = fields.value(1);
            auto cached = groups.constFind(name);
            if (cached != groups.constEnd()) {
                layerId = cached.value();
                continue;
            }
            Data::Layer layer(name);
            layerId = data->findLayerByName(layer.name, -1);
            if (layerId < 0) {
                layer.visible = true;
                layerId = data->addLayer(layer, false);
            }
            groups.insert(name, layerId);
        } else if (keyword == QLatin1String("v")) {
            // A vertex with unreadable coordinates keeps its place in the numbering at the origin.
            TokenReader reader(fields.mid(1));
            double x = 0, y = 0, z = 0;
            reader.readDouble(x).readDouble(y).readDouble(z);
            const Eigen::Vector3d position = reader.good() ? Eigen::Vector3d(x, y, z) : origin;
            if (vertices.isEmpty())
                origin = position;
            const Eigen::Vector3d local = position - origin;
            vertices.append(QVector3D(float(local.x()), float(local.y()), float(local.z())));
        } else if (keyword == QLatin1String("p")) {
            if (!readIndices(fields, vertices.size(), indices))
                continue;
            for (const int index : indices) {
                Data::Point point;
                point.layer_id = layerId;
                point.location = vertices[index];
                points.append(point);
            }
        } else if (keyword == QLatin1String("l")) {
            if (!readIndices(fields, vertices.size(), indices) || indices.size() < 2)
                continue;
            Data::Line line;
            line.layer_id = layerId;
            for (const int index : indices)
                line.vertices.append(Data::Vertex(vertices[index]));
            if (indices.first() == indices.last()) {
                line.closed = true;
                line.vertices.removeLast();
            }
            lines.append(line);
        }
    }
    if (!points.isEmpty())
        data->addPoints(points, origin, true);
    for (const Data::Line &line : lines)
        data->addLine(line, origin);
    return LoadSaveResult{};
}
