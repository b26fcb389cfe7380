#include "tools/synthetic/Metadata.h"

#include <QXmlStreamWriter>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstdint>

namespace synthetic {

namespace {

const QString kDroneNamespace = QStringLiteral("http://www.dji.com/drone-dji/1.0/");

QString signedFixed(double value, int decimals)
{
    return (value >= 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', decimals);
}

QString rational(double value, int denominator)
{
    return QStringLiteral("%1/%2").arg(static_cast<qint64>(std::trunc(value * denominator))).arg(denominator);
}

std::string xmpPacket(const PhotoMetadata &m)
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartElement(QStringLiteral("x:xmpmeta"));
    xml.writeAttribute(QStringLiteral("xmlns:x"), QStringLiteral("adobe:ns:meta/"));
    xml.writeStartElement(QStringLiteral("rdf:RDF"));
    xml.writeAttribute(QStringLiteral("xmlns:rdf"), QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#"));
    if (m.spherical)
        xml.writeStartElement(QStringLiteral("rdf:Description"));
    else
        xml.writeEmptyElement(QStringLiteral("rdf:Description"));
    xml.writeAttribute(QStringLiteral("rdf:about"), QStringLiteral("DJI Meta Data"));
    xml.writeAttribute(QStringLiteral("xmlns:drone-dji"), kDroneNamespace);
    if (m.spherical)
        xml.writeAttribute(QStringLiteral("xmlns:GPano"), QStringLiteral("http://ns.google.com/photos/1.0/panorama/"));
    xml.writeAttribute(QStringLiteral("drone-dji:AbsoluteAltitude"), signedFixed(m.altitude, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:RelativeAltitude"), signedFixed(m.relativeAltitude, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:GpsLatitude"), QString::number(m.latitude, 'f', 8));
    xml.writeAttribute(QStringLiteral("drone-dji:GpsLongitude"), QString::number(m.longitude, 'f', 8));
    xml.writeAttribute(QStringLiteral("drone-dji:GimbalRollDegree"), signedFixed(m.gimbalRoll, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:GimbalYawDegree"), signedFixed(m.gimbalYaw, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:GimbalPitchDegree"), signedFixed(m.gimbalPitch, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:FlightRollDegree"), signedFixed(m.flightRoll, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:FlightYawDegree"), signedFixed(m.flightYaw, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:FlightPitchDegree"), signedFixed(m.flightPitch, 2));
    if (m.rtk) {
        xml.writeAttribute(QStringLiteral("drone-dji:RtkFlag"), QStringLiteral("50"));
        xml.writeAttribute(QStringLiteral("drone-dji:RtkStdLon"), QString::number(m.rtkStdLon, 'f', 5));
        xml.writeAttribute(QStringLiteral("drone-dji:RtkStdLat"), QString::number(m.rtkStdLat, 'f', 5));
        xml.writeAttribute(QStringLiteral("drone-dji:RtkStdHgt"), QString::number(m.rtkStdHgt, 'f', 5));
    }
    if (m.spherical) {
        xml.writeTextElement(QStringLiteral("GPano:ProjectionType"), QStringLiteral("equirectangular"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    const QString packet = QStringLiteral("<?xpacket begin=\"%1\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>")
                               .arg(QChar(0xfeff)) +
                           text + QStringLiteral("<?xpacket end=\"w\"?>");
    return packet.toStdString();
}

} // namespace

QString exifDegrees(double degrees)
{
    const double value = std::abs(degrees);
    const double whole = std::floor(value);
    const double minutes = std::floor((value - whole) * 60.0);
    const double seconds = ((value - whole) * 60.0 - minutes) * 60.0;
    return QStringLiteral("%1/1 %2/1 %3")
        .arg(static_cast<int>(whole))
        .arg(static_cast<int>(minutes))
        .arg(rational(seconds, 10000));
}

void writePhotoMetadata(const QString &path, const PhotoMetadata &m)
{
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();

    Exiv2::ExifData &exif = image->exifData();
    const std::string time = m.captured.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
    exif["Exif.Image.Make"] = m.make.toStdString();
    exif["Exif.Image.Model"] = m.model.toStdString();
    exif["Exif.Image.DateTime"] = time;
    exif["Exif.Photo.DateTimeOriginal"] = time;
    exif["Exif.Photo.DateTimeDigitized"] = time;
    if (m.subSeconds) {
        const std::string milliseconds = QStringLiteral("%1").arg(m.captured.time().msec(), 3, 10, QLatin1Char('0')).toStdString();
        exif["Exif.Photo.SubSecTime"] = milliseconds;
        exif["Exif.Photo.SubSecTimeOriginal"] = milliseconds;
        exif["Exif.Photo.SubSecTimeDigitized"] = milliseconds;
    }
    exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(m.width);
    exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(m.height);
    exif["Exif.Photo.FocalLength"] = rational(m.focalLengthMm, 1000).toStdString();
    exif["Exif.Photo.FocalLengthIn35mmFilm"] = static_cast<uint16_t>(m.focalLength35mm);
    exif["Exif.Photo.FocalPlaneXResolution"] = rational(m.focalPlaneResolutionPerCm, 1000).toStdString();
    exif["Exif.Photo.FocalPlaneYResolution"] = rational(m.focalPlaneResolutionPerCm, 1000).toStdString();
    exif["Exif.Photo.FocalPlaneResolutionUnit"] = static_cast<uint16_t>(3); // centimetres

    exif["Exif.GPSInfo.GPSVersionID"] = std::string("2 3 0 0");
    exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string(m.latitude >= 0 ? "N" : "S");
    exif["Exif.GPSInfo.GPSLatitude"] = exifDegrees(m.latitude).toStdString();
    exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string(m.longitude >= 0 ? "E" : "W");
    exif["Exif.GPSInfo.GPSLongitude"] = exifDegrees(m.longitude).toStdString();
    exif["Exif.GPSInfo.GPSAltitudeRef"] = std::string(m.altitude >= 0 ? "0" : "1");
    exif["Exif.GPSInfo.GPSAltitude"] = rational(std::abs(m.altitude), 1000).toStdString();
    exif["Exif.GPSInfo.GPSMapDatum"] = std::string("WGS-84");

    image->setXmpPacket(xmpPacket(m));
    image->writeXmpFromPacket(true);
    image->writeMetadata();
}

} // namespace synthetic
