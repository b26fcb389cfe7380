#include "io/cad/CadPointFiles.h"

#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/GeometryLayers.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/SaveFile.h"
#include "io/formats/TokenReader.h"
#include "io/ply/PlyReader.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

using Data = HolmvarenGeometryData;

struct TextSettings
{
    QString label; // "TXT" or "KOO"
    QChar separator;
    bool colors;
    bool pointCode;
    int decimalPlaces;
    const std::optional<std::set<int>> *layers;
};

QString quoted(const QString &text, QChar separator)
{
    if (!text.contains(separator))
        return text;
    return QLatin1Char('"') + text + QLatin1Char('"');
}

LoadSaveResult failure(const TextSettings &s, bool saving, const char *reasonKey)
{
    if (s.label == QLatin1String("TXT") && QLatin1String(reasonKey) == QLatin1String("file_error"))
        return loadSaveFailure(saving ? QStringLiteral("Error at saving TXT geometry data")
                                      : QStringLiteral("Error at loading TXT geometry data"));
    return loadSaveError(saving ? "save_cad_error" : "load_cad_error", s.label, reasonKey);
}

LoadSaveResult saveText(const TextSettings &s, LoadSaveOptions &options, const Data &data)
{
    const FileCoordinates coordinates(options);
    SaveFile file(options.fileName);
    if (!file.open())
        return failure(s, true, "file_error");
    FormatProgress progress(options, static_cast<std::size_t>(data.points.size()));
    const QString sep(s.separator);
    for (const Data::Point &p : data.points) {
        if (*s.layers && !(*s.layers)->count(p.layer_id))
            continue;
        progress.unit();
        const Eigen::Vector3d v = coordinates.toFile(data.origin.x() + double(p.location.x()),
                                                     data.origin.y() + double(p.location.y()),
                                                     data.origin.z() + double(p.location.z()));
        QString line = quoted(p.name, s.separator);
        for (int i = 0; i < 3; ++i)
            line += sep + QString::number(v[i], 'f', s.decimalPlaces);
        if (s.colors) {
            const QRgb c = p.color.value_or(0);
            line += sep + QString::number(qRed(c)) + sep + QString::number(qGreen(c)) + sep +
                    QString::number(qBlue(c));
        }
        if (s.pointCode)
            line += sep + quoted(p.code, s.separator);
        line += QLatin1Char('\n');
        file.buffer().append(line.toUtf8());
        file.flushIfFull();
    }
    if (!file.commit())
        return failure(s, true, "write_error");
    return LoadSaveResult{};
}

// The layer of a loaded file: its name without the last suffix.
int fileLayer(const QString &fileName, Data &data)
{
    Data::Layer layer(QFileInfo(fileName).completeBaseName());
    layer.color = 0xFF000000u;
    layer.line_weight = 1.0f;
    layer.visible = true;
    layer.locked = false;
    return findOrAddLayer(layer, &data);
}

// Unblocks the data's signals however the load ends; on success announces it.
class LoadScope
{
public:
    explicit LoadScope(Data &data) : mData(data), mWasBlocked(data.blockSignals(true)) {}
    ~LoadScope() { mData.blockSignals(mWasBlocked); }
    void finished()
    {
        mData.blockSignals(mWasBlocked);
        emit mData.geomDataModelChanged(false);
        if (!mData.rendered) {
            mData.rendered = true;
            mData.notifyRenderChanged();
        }
    }

private:
    Data &mData;
    bool mWasBlocked;
};

LoadSaveResult loadText(const TextSettings &s, LoadSaveOptions &options, Data &data)
{
    const FileCoordinates coordinates(options);
    QFile file(options.fileName);
    if (!file.open(QIODevice::ReadOnly))
        return failure(s, false, "file_error");
    LoadScope scope(data);
    const int layerId = fileLayer(options.fileName, data);
    FormatProgress progress(options, static_cast<std::size_t>(file.size()));
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    bool first = true;
    Eigen::Vector3d offset = Eigen::Vector3d::Zero();
    qint64 lastPosition = 0;
    QVector<Data::Point> points;
    while (!stream.atEnd()) {
        const QStringList fields = splitPointFileLine(stream.readLine(), s.separator);
        if (first && s.label == QLatin1String("TXT") && fields.size() < 3)
            return loadSaveFailure(QStringLiteral("Error at loading TXT points file"));
        TokenReader reader(fields);
        Data::Point point;
        double x = 0, y = 0, z = 0;
        reader.readString(point.name).readDouble(x).readDouble(y).readDouble(z);
        if (s.colors) {
            double r = 0, g = 0, b = 0;
            reader.readDouble(r).readDouble(g).readDouble(b);
            point.color = qRgb(int(r), int(g), int(b));
        }
        if (s.pointCode)
            reader.readString(point.code);
        // A line that does not read (an empty one too) is skipped.
        if (!reader.good()) {
            first = false;
            continue;
        }
        const Eigen::Vector3d metres = coordinates.fromFile(x, y, z);
        if (points.isEmpty())
            offset = metres;
        const Eigen::Vector3d local = metres - offset;
        point.location = QVector3D(float(local.x()), float(local.y()), float(local.z()));
        point.layer_id = layerId;
        point.display_name = point.display_height = point.display_code = true;
        points.append(point);
        first = false;
        const qint64 position = file.pos();
        if (position > lastPosition) {
            progress.units(static_cast<std::size_t>(position - lastPosition));
            lastPosition = position;
        }
    }
    if (!points.isEmpty())
        data.addPoints(points, offset, false);
    scope.finished();
    return LoadSaveResult{};
}

} // namespace

QStringList splitPointFileLine(const QString &line, QChar separator)
{
    QStringList fields;
    QString field;
    bool inQuotes = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"') && (inQuotes || field.isEmpty())) {
            inQuotes = !inQuotes;
            continue;
        }
        if (c == separator && !inQuotes) {
            fields << field;
            field.clear();
            continue;
        }
        field += c;
    }
    fields << field;
    return fields;
}

template <>
LoadSaveResult TXTLoadSaveFormat<Data>::save(LoadSaveOptions &options, const Data &data) const
{
    return saveText({"TXT", separator, colors, pointCode, decimalPlaces, &layers}, options, data);
}

template <>
LoadSaveResult TXTLoadSaveFormat<Data>::load(LoadSaveOptions &options, std::shared_ptr<Data> &data) const
{
    return loadText({"TXT", separator, colors, pointCode, decimalPlaces, &layers}, options, *data);
}

template <>
LoadSaveResult KOOLoadSaveFormat<Data>::save(LoadSaveOptions &options, const Data &data) const
{
    return saveText({"KOO", separator, colors, pointCode, decimalPlaces, &layers}, options, data);
}

template <>
LoadSaveResult KOOLoadSaveFormat<Data>::load(LoadSaveOptions &options, std::shared_ptr<Data> &data) const
{
    return loadText({"KOO", separator, colors, pointCode, decimalPlaces, &layers}, options, *data);
}

template <>
LoadSaveResult PLYLoadSaveFormat<Data>::save(LoadSaveOptions &, const Data &) const
{
    throwNotImplemented();
}

template <>
LoadSaveResult PLYLoadSaveFormat<Data>::load(LoadSaveOptions &options, std::shared_ptr<Data> &data) const
{
    const QString label = QStringLiteral("PLY");
    const FileCoordinates coordinates(options);
    QFile file(options.fileName);
    if (!file.open(QIODevice::ReadOnly))
        return loadSaveError("load_cad_error", label, "file_error");
    std::unique_ptr<ply::Reader> reader;
    try {
        reader = std::make_unique<ply::Reader>(file);
    } catch (const ply::HeaderError &) {
        return loadSaveError("load_cad_error", label, "file_error");
    }
    LoadScope scope(*data);
    const int layerId = fileLayer(options.fileName, *data);
    const ply::Header &header = reader->header();
    QVector<Data::Point> points;
    Eigen::Vector3d offset = Eigen::Vector3d::Zero();
    std::unique_ptr<FormatProgress> progress;
    for (const ply::Element &element : header.elements) {
        if (element.name != "vertex")
            continue;
        int index[6] = {-1, -1, -1, -1, -1, -1};
        const char *names[9] = {"x", "y", "z", "red", "green", "blue", "diffuse_red", "diffuse_green", "diffuse_blue"};
        for (std::size_t p = 0; p < element.properties.size(); ++p)
            for (int k = 0; k < 9; ++k)
                if (element.properties[p].name == names[k])
                    index[k < 6 ? k : k - 3] = static_cast<int>(p);
        progress = std::make_unique<FormatProgress>(options, static_cast<std::size_t>(element.count));
        points.reserve(static_cast<int>(std::min<std::uint64_t>(element.count, 1u << 24)));
        reader->onElement("vertex", [&](std::uint64_t instance, const ply::Record &record) {
            progress->unit();
            auto value = [&](int k) { return index[k] >= 0 ? record.value(std::size_t(index[k])) : 0.0; };
            const Eigen::Vector3d metres = coordinates.fromFile(value(0), value(1), value(2));
            if (instance == 0)
                offset = metres;
            const Eigen::Vector3d local = metres - offset;
            Data::Point point;
            point.location = QVector3D(float(local.x()), float(local.y()), float(local.z()));
            point.layer_id = layerId;
            if (index[3] >= 0 || index[4] >= 0 || index[5] >= 0) {
                auto channel = [&](int k) { return int(static_cast<qint16>(value(k))) & 0xff; };
                point.color = qRgb(channel(3), channel(4), channel(5));
            }
            points.append(point);
        });
    }
    try {
        reader->read();
    } catch (const ply::DataError &) {
        return loadSaveError("load_cad_error", label, "parse_error");
    }
    if (!points.isEmpty())
        data->addPoints(points, offset, false);
    scope.finished();
    return LoadSaveResult{};
}
