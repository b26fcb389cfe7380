#include "io/formats/CL3LoadSaveFormat.h"

#include "io/formats/ByteOrder.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatIdentity.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/SaveFile.h"
#include "model/HolmvarenPointCloud.h"

#include <QDateTime>
#include <QFile>

namespace {

const QString kLabel = QStringLiteral("CL3");
const QByteArray kVersion = QByteArrayLiteral("CL3_0.7");
constexpr int kHeaderSize = 115;
constexpr int kBlockHeaderSize = 5;
// Bytes a point counts for progress, with or without colours.
constexpr int kPointProgressBytes = 31;

void appendHeader(QByteArray &out, bool colors)
{
    const QByteArray version = QByteArray(formats::ProgramVersion).left(4);
    bytes::appendFixedText(out, kVersion, 32);
    bytes::appendFixedText(out, formats::ProgramName, 12);
    bytes::appendFixedText(out, version, 4);
    bytes::appendFixedText(out, version, 4);
    bytes::appendFixedText(out, "000001", 12);
    bytes::appendFixedText(out, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLatin1(), 8);
    bytes::appendFixedText(out, QTime::currentTime().toString(QStringLiteral("HHmmss")).toLatin1(), 6);
    bytes::appendFixedText(out, QByteArray(), 32);
    out.append(char(colors ? 1 : 0));
    bytes::appendBig<std::int32_t>(out, 1);
}

// Exactly n bytes of the device, or an empty array at the end of the data.
QByteArray readExactly(QIODevice &device, qint64 n)
{
    QByteArray data = device.read(n);
    return data.size() == n ? data : QByteArray();
}

class ParseError
{
};

} // namespace

LoadSaveResult CL3LoadSaveFormat::save(LoadSaveOptions &options, const HolmvarenPointCloud &cloud) const
{
    const FileCoordinates coordinates(options);
    SaveFile file(options.fileName);
    if (!file.open())
        return loadSaveError("save_point_cloud_error", kLabel, "file_error");
    FormatProgress progress(options, cloud.size());
    QByteArray &out = file.buffer();
    appendHeader(out, colors);
    bytes::appendLittle<std::uint32_t>(out, static_cast<std::uint32_t>(cloud.size()));
    out.append('\0');
    const Origin origin = cloud.origin();
    for (const PointXYZRGBL *point = cloud.pointsBegin(); point != cloud.pointsEnd(); ++point) {
        progress.unit();
        const Eigen::Vector3d position = coordinates.toFile(origin, *point);
        bytes::appendLittle(out, position.x());
        bytes::appendLittle(out, position.y());
        bytes::appendLittle(out, position.z());
        bytes::appendLittle(out, 1.0f);
        if (colors) {
            out.append(char(point->red));
            out.append(char(point->green));
            out.append(char(point->blue));
        }
        file.flushIfFull();
    }
    if (!file.commit())
        return loadSaveError("save_point_cloud_error", kLabel, "write_error");
    return {};
}

LoadSaveResult CL3LoadSaveFormat::load(LoadSaveOptions &options, std::shared_ptr<HolmvarenPointCloud> &cloud) const
{
    const FileCoordinates coordinates(options);
    QFile file(options.fileName);
    if (!file.open(QIODevice::ReadOnly))
        return loadSaveError("load_point_cloud_error", kLabel, "file_error");
    FormatProgress progress(options, static_cast<std::size_t>(file.size()));
    const QByteArray header = file.read(kHeaderSize);
    QByteArray version = header.left(32);
    if (version.indexOf('\0') >= 0)
        version.truncate(version.indexOf('\0'));
    if (version.trimmed() != kVersion)
        return loadSaveError("load_point_cloud_error", kLabel, "version_error");
    if (header.size() != kHeaderSize)
        return loadSaveError("load_point_cloud_error", kLabel, "parse_error");
    const bool hasColors = header[110] == 1;
    const auto blockCount = bytes::readBig<std::uint32_t>(header.constData() + 111);
    progress.units(kHeaderSize);

    const int pointSize = hasColors ? 31 : 28;
    OriginAnchor anchor;
    std::vector<PointXYZRGBL> &points = *cloud->points();
    try {
        for (std::uint32_t block = 0; block < blockCount || !file.atEnd(); ++block) {
            const QByteArray blockHeader = readExactly(file, kBlockHeaderSize);
            if (blockHeader.isEmpty())
                throw ParseError();
            progress.units(kBlockHeaderSize);
            std::uint64_t left = bytes::readLittle<std::uint32_t>(blockHeader.constData());
            while (left > 0) {
                // Points come in chunks; a count beyond the data ends in a parse error.
                const std::uint64_t chunk = std::min<std::uint64_t>(left, 65536);
                const QByteArray data = readExactly(file, static_cast<qint64>(chunk) * pointSize);
                if (data.isEmpty())
                    throw ParseError();
                for (std::uint64_t i = 0; i < chunk; ++i) {
                    const char *raw = data.constData() + i * pointSize;
                    const Eigen::Vector3d position = coordinates.fromFile(
                        bytes::readLittle<double>(raw), bytes::readLittle<double>(raw + 8),
                        bytes::readLittle<double>(raw + 16));
                    if (anchor.anchor(position))
                        cloud->setOrigin(anchor.origin());
                    PointXYZRGBL point;
                    anchor.place(position, point);
                    if (hasColors) {
                        point.red = static_cast<std::uint8_t>(raw[28]);
                        point.green = static_cast<std::uint8_t>(raw[29]);
                        point.blue = static_cast<std::uint8_t>(raw[30]);
                    }
                    points.push_back(point);
                }
                progress.units(static_cast<std::size_t>(chunk) * kPointProgressBytes);
                left -= chunk;
            }
        }
    } catch (const ParseError &) {
        return loadSaveError("load_point_cloud_error", kLabel, "parse_error");
    }
    return {};
}
