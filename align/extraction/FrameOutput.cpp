#include "align/extraction/FrameOutput.h"

#include "core/Approximator.h"
#include "core/FileBytes.h"
#include "io/formats/AngleFormats.h"

#include <exiv2/exiv2.hpp>

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QXmlStreamWriter>

#include <cmath>
#include <iostream>
#include <stdexcept>

namespace ImageExtraction {
namespace {

QString fixedSigned(double value, int decimals)
{
    const QString text = QString::number(value, 'f', decimals);
    return value >= 0 ? QStringLiteral("+") + text : text;
}

bool relativelyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

void setGpsTags(Exiv2::ExifData &exif, const PosePrior &pose)
{
    const double x = pose.position.x(), y = pose.position.y(), z = pose.position.z();
    exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string(x >= 0 ? "N" : "S");
    exif["Exif.GPSInfo.GPSLatitude"] = gpsAngleText(x).toStdString();
    exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string(y >= 0 ? "E" : "W");
    exif["Exif.GPSInfo.GPSLongitude"] = gpsAngleText(y).toStdString();
    exif["Exif.GPSInfo.GPSAltitudeRef"] = std::string(z >= 0 ? "0" : "1");
    exif["Exif.GPSInfo.GPSAltitude"] =
        QStringLiteral("%1/%2").arg(static_cast<qint64>(std::abs(z) * 1000.0)).arg(1000).toStdString();
}

void setDateTags(Exiv2::ExifData &exif, const QDateTime &time)
{
    const std::string date = time.toString(QStringLiteral("yyyy:MM:dd hh:mm:ss")).toStdString();
    const std::string subSeconds = QStringLiteral("%1").arg(time.time().msec(), 3, 10, QLatin1Char('0')).toStdString();
    exif["Exif.Image.DateTime"] = date;
    exif["Exif.Photo.DateTimeOriginal"] = date;
    exif["Exif.Photo.DateTimeDigitized"] = date;
    exif["Exif.Photo.SubSecTime"] = subSeconds;
    exif["Exif.Photo.SubSecTimeOriginal"] = subSeconds;
    exif["Exif.Photo.SubSecTimeDigitized"] = subSeconds;
}

// Adds the tags to the encoded JPEG; the plain JPEG when the metadata library
// refuses it.
QByteArray tagged(const QByteArray &jpeg, const std::optional<PosePrior> &pose, const QDateTime &time)
{
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()),
                                               long(jpeg.size()));
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        if (pose)
            setGpsTags(exif, *pose);
        if (time.isValid())
            setDateTags(exif, time);
        if (pose)
            image->setXmpPacket(droneXmpPacket(*pose).toStdString());
        image->writeMetadata();
        Exiv2::BasicIo &io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf buffer = io.read(long(io.size()));
        return QByteArray(reinterpret_cast<const char *>(buffer.pData_), int(buffer.size_));
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return jpeg;
    }
}

} // namespace

QString frameFileName(const QString &videoPath, unsigned long index)
{
    return QStringLiteral("%1-%2.jpg")
        .arg(QFileInfo(videoPath).completeBaseName())
        .arg(static_cast<qulonglong>(index), 7, 10, QLatin1Char('0'));
}

std::optional<PosePrior> poseAtTime(const TelemetryTrack &track, double t)
{
    const auto r = track.lower_bound(t);
    if (r == track.end())
        return std::nullopt;
    if (relativelyEqual(t, r->first))
        return r->second;
    if (r == track.begin())
        return std::nullopt;
    const auto p = std::prev(r);
    if (t - p->first > 2.0 || r->first - t > 2.0)
        return std::nullopt;
    const double a = (t - p->first) / (r->first - p->first);
    const double b = (r->first - t) / (r->first - p->first);
    PosePrior pose = a < b ? p->second : r->second;
    pose.position = p->second.position * (1.0 - a) + r->second.position * (1.0 - b);
    return pose;
}

QString gpsAngleText(double angle)
{
    const Dms dms(std::abs(angle));
    return QStringLiteral("%1/1 %2/1 %3/10000")
        .arg(dms.degrees)
        .arg(dms.minutes)
        .arg(static_cast<qint64>(dms.seconds * 10000.0));
}

QString droneXmpPacket(const PosePrior &pose)
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartElement(QStringLiteral("x:xmpmeta"));
    xml.writeAttribute(QStringLiteral("xmlns:x"), QStringLiteral("adobe:ns:meta/"));
    xml.writeStartElement(QStringLiteral("rdf:RDF"));
    xml.writeAttribute(QStringLiteral("xmlns:rdf"), QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#"));
    xml.writeEmptyElement(QStringLiteral("rdf:Description"));
    xml.writeAttribute(QStringLiteral("rdf:about"), QStringLiteral("DJI Meta Data"));
    xml.writeAttribute(QStringLiteral("xmlns:drone-dji"), QStringLiteral("http://www.dji.com/drone-dji/1.0/"));
    xml.writeAttribute(QStringLiteral("drone-dji:AbsoluteAltitude"), fixedSigned(pose.position.z(), 2));
    xml.writeAttribute(QStringLiteral("drone-dji:RelativeAltitude"), fixedSigned(pose.height_above_ground_level, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:GpsLatitude"), QString::number(pose.position.x(), 'f', 8));
    xml.writeAttribute(QStringLiteral("drone-dji:GpsLongitude"), QString::number(pose.position.y(), 'f', 8));
    xml.writeAttribute(QStringLiteral("drone-dji:GimbalRollDegree"), fixedSigned(pose.roll, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:GimbalYawDegree"), fixedSigned(pose.yaw, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:GimbalPitchDegree"), fixedSigned(pose.pitch, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:FlightRollDegree"), fixedSigned(pose.roll, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:FlightYawDegree"), fixedSigned(pose.yaw, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:FlightPitchDegree"), fixedSigned(pose.pitch, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:RtkFlag"), QStringLiteral("50"));
    xml.writeAttribute(QStringLiteral("drone-dji:RtkStdLat"), fixedSigned(pose.position_precision.x(), 5));
    xml.writeAttribute(QStringLiteral("drone-dji:RtkStdLon"), fixedSigned(pose.position_precision.y(), 5));
    xml.writeAttribute(QStringLiteral("drone-dji:RtkStdHgt"), fixedSigned(pose.position_precision.z(), 5));
    xml.writeEndElement();
    xml.writeEndElement();
    return QStringLiteral("<?xpacket begin=\"%1\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>").arg(QChar(0xFEFF)) + text +
           QStringLiteral("<?xpacket end=\"w\"?>");
}

void writeFrames(const FrameBatch &batch, const FrameOutputContext &context, std::vector<FrameData> &result)
{
    for (const auto &[index, image] : batch) {
        const QString path = context.outputDirectory.filePath(frameFileName(context.videoPath, index));

        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            image->save(&buffer, "JPG", 100);
        }

        std::optional<double> time;
        const auto found = context.times.find(index);
        if (found != context.times.end())
            time = found->second;
        else
            std::cerr << "Failed to get timestamp for frame " << index << "(" << path.toStdString() << ")"
                      << std::endl;
        std::optional<PosePrior> pose;
        if (time)
            pose = poseAtTime(context.track, *time);
        if (!pose)
            std::cerr << "No pose prior for frame" << index << "(" << path.toStdString() << ")" << std::endl;

        QDateTime captured;
        if (time && context.startTime.isValid())
            captured = context.startTime.addMSecs(static_cast<qint64>(*time * 1000.0));
        const QByteArray bytes = tagged(jpeg, pose, captured);

        Approximator::Run run;
        if (!writeFileBytes(path, bytes.constData(), std::size_t(bytes.size()), run.root())) {
            qDebug().noquote() << "Insufficient permission or not enough of disk space!";
            throw std::runtime_error(QCoreApplication::translate("ImageExtractor", "error_io").toStdString());
        }
        FrameData data{path, pose};
        if (data.pose)
            data.pose->viewId = result.size();
        result.push_back(std::move(data));
    }
}

} // namespace ImageExtraction
