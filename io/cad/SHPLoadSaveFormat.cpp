#include "io/cad/SHPLoadSaveFormat.h"

#include "io/formats/ByteOrder.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/SaveFile.h"
#include "model/cad/CadGeometricTests.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {

using Data = HolmvarenGeometryData;
const QString kLabel = QStringLiteral("SHP");
constexpr std::int32_t kPolyLineZ = 13;

// A box over file coordinates; empty until the first point.
struct Box
{
    Eigen::Vector3d min = Eigen::Vector3d::Constant(std::numeric_limits<double>::max());
    Eigen::Vector3d max = Eigen::Vector3d::Constant(-std::numeric_limits<double>::max());
    bool empty() const { return min.x() > max.x(); }
    void add(const Eigen::Vector3d &p)
    {
        min = min.cwiseMin(p);
        max = max.cwiseMax(p);
    }
    // An empty box is written as zeros, not as the extreme doubles.
    Eigen::Vector3d lower() const { return empty() ? Eigen::Vector3d::Zero() : min; }
    Eigen::Vector3d upper() const { return empty() ? Eigen::Vector3d::Zero() : max; }
};

struct ShapeRecord
{
    std::vector<std::int32_t> parts;
    std::vector<Eigen::Vector3d> points;
    Box box;

    void startPart() { parts.push_back(static_cast<std::int32_t>(points.size())); }
    void addPoint(const Eigen::Vector3d &p)
    {
        points.push_back(p);
        box.add(p);
    }
    QByteArray content() const
    {
        QByteArray out;
        bytes::appendLittle<std::int32_t>(out, kPolyLineZ);
        for (double v : {box.lower().x(), box.lower().y(), box.upper().x(), box.upper().y()})
            bytes::appendLittle<double>(out, v);
        bytes::appendLittle<std::int32_t>(out, static_cast<std::int32_t>(parts.size()));
        bytes::appendLittle<std::int32_t>(out, static_cast<std::int32_t>(points.size()));
        for (std::int32_t start : parts)
            bytes::appendLittle<std::int32_t>(out, start);
        for (const Eigen::Vector3d &p : points) {
            bytes::appendLittle<double>(out, p.x());
            bytes::appendLittle<double>(out, p.y());
        }
        bytes::appendLittle<double>(out, box.lower().z());
        bytes::appendLittle<double>(out, box.upper().z());
        for (const Eigen::Vector3d &p : points)
            bytes::appendLittle<double>(out, p.z());
        return out;
    }
};

class Outline
{
public:
    Outline(const Data &data, const FileCoordinates &coordinates) : mData(data), mCoordinates(coordinates) {}

    Eigen::Vector3d file(const QVector3D &local) const
    {
        const Eigen::Vector3d w = mData.origin + Eigen::Vector3d(local.x(), local.y(), local.z());
        return mCoordinates.toFile(w.x(), w.y(), w.z());
    }
    template <class Polyline> void polyline(const Polyline &element, ShapeRecord &record) const
    {
        record.startPart();
        for (const Data::Vertex &v : element.vertices)
            record.addPoint(file(v.position));
        if (element.closed && !element.vertices.isEmpty())
            record.addPoint(file(element.vertices.first().position));
    }
    void circle(const Data::Circle &c, ShapeRecord &record) const
    {
        record.startPart();
        const int n = CadUtils::circleSegmentCount(c.radius, 0.001f);
        const float step = 2.0f * float(M_PI) / float(n);
        for (int i = 0; i <= n; ++i) {
            const float a = step * float(i);
            record.addPoint(file(c.center + QVector3D(c.radius * std::cos(a), c.radius * std::sin(a), 0.0f)));
        }
    }

private:
    const Data &mData;
    const FileCoordinates &mCoordinates;
};

void appendHeader(QByteArray &out, std::size_t bodyBytes, const Box &box)
{
    bytes::appendBig<std::int32_t>(out, 9994);
    out.append(QByteArray(20, '\0'));
    bytes::appendBig<std::int32_t>(out, static_cast<std::int32_t>((bodyBytes + 100) / 2));
    bytes::appendLittle<std::int32_t>(out, 1000);
    bytes::appendLittle<std::int32_t>(out, kPolyLineZ);
    for (double v : {box.lower().x(), box.lower().y(), box.upper().x(), box.upper().y(), box.lower().z(),
                     box.upper().z(), 0.0, 0.0})
        bytes::appendLittle<double>(out, v);
}

QByteArray tableOf(int records)
{
    QByteArray out;
    const QDate today = QDate::currentDate();
    out.append(char(3));
    out.append(char(today.year() - 1900));
    out.append(char(today.month()));
    out.append(char(today.day()));
    bytes::appendLittle<std::int32_t>(out, records);
    bytes::appendLittle<std::int16_t>(out, 65);
    bytes::appendLittle<std::int16_t>(out, 11);
    out.append(QByteArray(17, '\0'));
    out.append(char(0x57));
    out.append(QByteArray(2, '\0'));
    bytes::appendFixedText(out, "ID", 11);
    out.append('N');
    out.append(QByteArray(4, '\0'));
    out.append(char(10));
    out.append(char(0));
    out.append(QByteArray(14, '\0'));
    out.append(char(0x0D));
    for (int i = 1; i <= records; ++i)
        out.append(' ' + QByteArray::number(i).rightJustified(10, ' '));
    out.append(char(0x1A));
    return out;
}

} // namespace

LoadSaveResult SHPLoadSaveFormat::save(LoadSaveOptions &options, const Data &data) const
{
    const QFileInfo info(options.fileName);
    const QString base = info.dir().filePath(info.completeBaseName());
    SaveFile shp(options.fileName);
    SaveFile shx(base + QStringLiteral(".shx"));
    SaveFile dbf(base + QStringLiteral(".dbf"));
    if (!shp.open() || !shx.open() || !dbf.open())
        return loadSaveError("save_cad_error", kLabel, "file_error");

    const FileCoordinates coordinates(options);
    const Outline outline(data, coordinates);
    // The header box covers the whole drawing, written layers or not.
    ShapeRecord all;
    for (const Data::Line &line : data.lines)
        outline.polyline(line, all);
    for (const Data::Measurement &m : data.measurements)
        outline.polyline(m, all);
    for (const Data::Circle &c : data.circles)
        outline.circle(c, all);

    // Every written layer visits every line and circle once.
    std::size_t passes = 0;
    for (auto layer = data.layers.constBegin(); layer != data.layers.constEnd(); ++layer)
        passes += (!layers || layers->count(layer.key())) ? 1 : 0;
    FormatProgress progress(options, passes * static_cast<std::size_t>(data.lines.size() + data.circles.size()));
    QByteArray shpBody, shxBody;
    int records = 0;
    for (auto layer = data.layers.constBegin(); layer != data.layers.constEnd(); ++layer) {
        if (layers && !layers->count(layer.key()))
            continue;
        const QString name = layer.value().name;
        auto onLayer = [&](int layerId) { return data.layers.value(layerId).name == name; };
        ShapeRecord record;
        for (const Data::Line &line : data.lines) {
            if (onLayer(line.layer_id))
                outline.polyline(line, record);
            progress.unit();
        }
        for (const Data::Measurement &m : data.measurements)
            if (onLayer(m.layer_id))
                outline.polyline(m, record);
        for (const Data::Circle &c : data.circles) {
            if (onLayer(c.layer_id))
                outline.circle(c, record);
            progress.unit();
        }
        if (record.parts.empty())
            continue;
        const QByteArray content = record.content();
        bytes::appendBig<std::int32_t>(shxBody, static_cast<std::int32_t>((shpBody.size() + 100) / 2));
        bytes::appendBig<std::int32_t>(shxBody, static_cast<std::int32_t>(content.size() / 2));
        bytes::appendBig<std::int32_t>(shpBody, ++records);
        bytes::appendBig<std::int32_t>(shpBody, static_cast<std::int32_t>(content.size() / 2));
        shpBody.append(content);
    }
    appendHeader(shp.buffer(), static_cast<std::size_t>(shpBody.size()), all.box);
    shp.buffer().append(shpBody);
    appendHeader(shx.buffer(), static_cast<std::size_t>(shxBody.size()), all.box);
    shx.buffer().append(shxBody);
    dbf.buffer().append(tableOf(records));
    if (!shp.commit() || !shx.commit() || !dbf.commit())
        return loadSaveError("save_cad_error", kLabel, "write_error");
    return LoadSaveResult{};
}

LoadSaveResult SHPLoadSaveFormat::load(LoadSaveOptions &, std::shared_ptr<Data> &) const
{
    return loadSaveFailure(QStringLiteral("Error at loading Shapefile - unknown format"));
}
