#include "io/formats/LASLoadSaveFormat.h"

#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatIdentity.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/SaveFile.h"
#include "io/las/LasReader.h"
#include "io/las/LasWriter.h"
#include "model/HolmvarenPointCloud.h"

#include <QDate>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// Scale of an axis without extent (one point, a flat cloud), in file units.
constexpr double FlatAxisScale = 0.0001;
// Points reserved up front for a LAZ file.
constexpr std::uint64_t LazReserveCap = 1u << 24;

bool isLaz(const QString &fileName) { return fileName.endsWith(QLatin1String(".laz"), Qt::CaseInsensitive); }

int pointFormatFor(bool colors, bool gpsTimes)
{
    if (!colors)
        return 1;
    return gpsTimes ? 3 : 2;
}

// Header fields of a save: bounds, scale and offset from the cloud's box in
// file values; counts and exact bounds come from the inventory at the end.
las::Header headerFor(const HolmvarenPointCloud &cloud, const FileCoordinates &coordinates, int format)
{
    las::Header h;
    if (cloud.hasGpsTimes() && !cloud.isGpsTimeRelative())
        h.globalEncoding = 1;
    h.systemIdentifier = formats::ProgramName;
    h.generatingSoftware = formats::ProgramTitle;
    const QDate today = QDate::currentDate();
    h.creationDay = static_cast<std::uint16_t>(today.dayOfYear());
    h.creationYear = static_cast<std::uint16_t>(today.year());
    h.pointFormat = static_cast<std::uint8_t>(format);
    h.recordLength = static_cast<std::uint16_t>(las::pointFormatSize(format));

    Eigen::Vector3d min;
    Eigen::Vector3d max;
    Eigen::Vector3d centre = cloud.boundingBox(min, max);
    const Origin &o = cloud.origin();
    const Eigen::Vector3d origin(o.x, o.y, o.z);
    const Eigen::Vector3d a = coordinates.toFile(min.x() + origin.x(), min.y() + origin.y(), min.z() + origin.z());
    const Eigen::Vector3d b = coordinates.toFile(max.x() + origin.x(), max.y() + origin.y(), max.z() + origin.z());
    centre += origin;
    const Eigen::Vector3d c = coordinates.toFile(centre.x(), centre.y(), centre.z());
    for (int axis = 0; axis < 3; ++axis) {
        h.min[axis] = std::min(a[axis], b[axis]);
        h.max[axis] = std::max(a[axis], b[axis]);
        h.offset[axis] = c[axis];
        const double scale = (h.max[axis] - h.min[axis]) / 2147483647.0;
        h.scale[axis] = scale > 0 && std::isfinite(scale) ? scale : FlatAxisScale;
    }
    return h;
}

// The return byte of a point: high nibble return index from 0, low nibble
// the number of returns. A return number 0 counts as the first return.
std::uint8_t returnByte(const las::Point &p)
{
    const int index = std::max(int(p.returnNumber), 1) - 1;
    return static_cast<std::uint8_t>((index << 4) | (p.numberOfReturns & 15));
}

template <typename T, typename Less> bool varies(const std::vector<T> &values, Less less)
{
    if (values.empty())
        return false;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end(), less);
    return less(*lo, *hi);
}

bool gpsTimesVary(const std::vector<double> &times)
{
    if (times.empty())
        return false;
    double lo = times.front();
    double hi = times.front();
    for (double t : times) {
        if (std::isnan(t) != std::isnan(times.front()))
            return true;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return lo != hi;
}

} // namespace

LoadSaveResult LASLoadSaveFormat::save(LoadSaveOptions &options, const HolmvarenPointCloud &cloud) const
{
    const bool laz = isLaz(options.fileName);
    const QString label = laz ? QStringLiteral("LAZ") : QStringLiteral("LAS");
    const FileCoordinates coordinates(options);
    const bool intensities = cloud.hasIntensities();
    const bool gpsTimes = cloud.hasGpsTimes();
    const bool returns = cloud.hasReturns();
    const int format = pointFormatFor(colors, gpsTimes);
    las::Header header = headerFor(cloud, coordinates, format);
    const las::Quantizer q[3] = {{header.scale[0], header.offset[0]},
                                 {header.scale[1], header.offset[1]},
                                 {header.scale[2], header.offset[2]}};

    SaveFile file(options.fileName);
    if (!file.open())
        return loadSaveError("save_point_cloud_error", label, "file_error");
    FormatProgress progress(options, cloud.size());
    QByteArray &out = file.buffer();
    las::FileWriter12 writer(header, laz);
    out.append(QByteArray::fromStdString(writer.head()));
    // Moves the writer's bytes (records or finished LAZ chunks) into the file buffer.
    const auto take = [&]() {
        std::vector<std::uint8_t> &bytes = writer.pending();
        out.append(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
        bytes.clear();
        file.flushIfFull();
    };
    const Origin origin = cloud.origin();
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        progress.unit();
        const PointXYZRGBL &point = cloud.point(i);
        const Eigen::Vector3d v = coordinates.toFile(origin, point);
        las::Point p;
        p.x = q[0].quantize(v.x());
        p.y = q[1].quantize(v.y());
        p.z = q[2].quantize(v.z());
        p.intensity = intensities ? cloud.intensities()[i] : 0;
        p.returnNumber = 1;
        p.numberOfReturns = 1;
        if (returns) {
            const std::uint8_t byte = cloud.returns()[i];
            p.returnNumber = static_cast<std::uint8_t>(std::min((byte >> 4) + 1, 7));
            p.numberOfReturns = static_cast<std::uint8_t>(std::min(byte & 15, 7));
        }
        const std::uint8_t code = point.code();
        p.classification = code <= 31 ? code : 0;
        p.gpsTime = gpsTimes ? cloud.gpsTimes()[i] : 0.0;
        p.red = point.red;
        p.green = point.green;
        p.blue = point.blue;
        writer.add(p);
        if (writer.pending().size() >= (1u << 16))
            take();
    }
    writer.finish();
    take();
    file.flush();
    const std::string head = writer.head();
    QSaveFile &device = file.device();
    const bool headerWritten = device.seek(0) && device.write(head.data(), qint64(head.size())) == qint64(head.size());
    if (!headerWritten) {
        device.cancelWriting();
        file.commit();
        return loadSaveError("save_point_cloud_error", label, "write_error");
    }
    if (!file.commit())
        return loadSaveError("save_point_cloud_error", label, "write_error");
    return {};
}

LoadSaveResult LASLoadSaveFormat::load(LoadSaveOptions &options, std::shared_ptr<HolmvarenPointCloud> &cloud) const
{
    const QString label = QStringLiteral("LAS/LAZ");
    const FileCoordinates coordinates(options);
    std::vector<PointXYZRGBL> &points = *cloud->points();
    const std::size_t before = points.size();
    std::vector<std::uint16_t> intensities;
    std::vector<double> gpsTimes;
    std::vector<std::uint8_t> returns;
    try {
        las::Reader reader(QFile::encodeName(options.fileName).toStdString());
        const las::Header &h = reader.header();
        const bool fileGps = h.hasGpsTime();
        const bool wholeClass = h.pointFormat >= 6;
        const las::Quantizer q[3] = {{h.scale[0], h.offset[0]}, {h.scale[1], h.offset[1]}, {h.scale[2], h.offset[2]}};
        FormatProgress progress(options, static_cast<std::size_t>(h.pointCount));
        // A LAZ count is bounded by its chunk table only: the vectors grow past a cap.
        const auto reserved = static_cast<std::size_t>(h.compressed ? std::min<std::uint64_t>(h.pointCount, LazReserveCap) : h.pointCount);
        points.reserve(before + reserved);
        intensities.reserve(reserved);
        returns.reserve(reserved);
        if (fileGps)
            gpsTimes.reserve(reserved);
        OriginAnchor anchor;
        if (before > 0) {
            // Appended points keep the origin of the points already there.
            anchor.anchor({cloud->origin().x, cloud->origin().y, cloud->origin().z});
        }
        las::Point p;
        while (reader.next(p)) {
            progress.unit();
            const Eigen::Vector3d position =
                coordinates.fromFile(q[0].dequantize(p.x), q[1].dequantize(p.y), q[2].dequantize(p.z));
            if (anchor.anchor(position))
                cloud->setOrigin(anchor.origin());
            PointXYZRGBL point;
            anchor.place(position, point);
            if (colors) {
                const int shift = (p.red > 255 || p.green > 255 || p.blue > 255) ? 8 : 0;
                point.red = static_cast<std::uint8_t>(p.red >> shift);
                point.green = static_cast<std::uint8_t>(p.green >> shift);
                point.blue = static_cast<std::uint8_t>(p.blue >> shift);
            }
            point.setCode(wholeClass ? p.classification : (p.classification & 31));
            intensities.push_back(p.intensity);
            if (fileGps)
                gpsTimes.push_back(p.gpsTime);
            returns.push_back(returnByte(p));
            points.push_back(point);
        }
        cloud->setGpsTimeRelative((h.globalEncoding & 1) == 0);
    } catch (const las::FormatError &error) {
        points.resize(before);
        const std::string what = error.what();
        const char *reason = what.rfind("unsupported version", 0) == 0 ? "version_error"
                             : what.rfind("parse error", 0) == 0    ? "parse_error"
                                                                    : "file_error";
        LoadSaveResult result = loadSaveError("load_point_cloud_error", label, reason);
        result.messages << QString::fromStdString(error.what());
        return result;
    } catch (const las::IoError &error) {
        points.resize(before);
        LoadSaveResult result = loadSaveError("load_point_cloud_error", label, "file_error");
        result.messages << QString::fromStdString(error.what());
        return result;
    }
    if (varies(intensities, std::less<>()))
        cloud->intensities() = std::move(intensities);
    if (varies(returns, [](std::uint8_t a, std::uint8_t b) { return (a & 15) < (b & 15); }))
        cloud->returns() = std::move(returns);
    if (gpsTimesVary(gpsTimes))
        cloud->gpsTimes() = std::move(gpsTimes);
    return {};
}
