#include "tools/sample_images/SampleExif.h"

#include <QXmlStreamWriter>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstdint>

namespace sample {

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

std::string xmpPacket(const View &view, const GeoPosition &position)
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
    xml.writeAttribute(QStringLiteral("xmlns:drone-dji"), kDroneNamespace);
    xml.writeAttribute(QStringLiteral("drone-dji:AbsoluteAltitude"), signedFixed(position.altitude, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:RelativeAltitude"), signedFixed(view.centre.z(), 2));
    xml.writeAttribute(QStringLiteral("drone-dji:GpsLatitude"), QString::number(position.latitude, 'f', 8));
    xml.writeAttribute(QStringLiteral("drone-dji:GpsLongitude"), QString::number(position.longitude, 'f', 8));
    xml.writeAttribute(QStringLiteral("drone-dji:GimbalRollDegree"), signedFixed(view.roll, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:GimbalYawDegree"), signedFixed(view.yaw, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:GimbalPitchDegree"), signedFixed(view.pitch, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:FlightRollDegree"), signedFixed(0.0, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:FlightYawDegree"), signedFixed(view.yaw, 2));
    xml.writeAttribute(QStringLiteral("drone-dji:FlightPitchDegree"), signedFixed(0.0, 2));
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

void writeSampleMetadata(const QString &path, const Camera &camera, const View &view, const QDateTime &captured)
{
    const GeoPosition position = toGeographic(view.centre);
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();

    Exiv2::ExifData &exif = image->exifData();
    const std::string time = captured.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
    exif["Exif.Image.Make"] = std::string("Korvenda");
    exif["Exif.Image.Model"] = std::string("Sample camera");
    exif["Exif.Image.DateTime"] = time;
    exif["Exif.Photo.DateTimeOriginal"] = time;
    exif["Exif.Photo.DateTimeDigitized"] = time;
    exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(camera.width);
    exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(camera.height);
    exif["Exif.Photo.FocalLength"] = rational(camera.focalLengthMm(), 1000).toStdString();
    exif["Exif.Photo.FocalLengthIn35mmFilm"] = static_cast<uint16_t>(camera.focalLength35mm());
    exif["Exif.Photo.FocalPlaneXResolution"] = rational(camera.focalPlaneResolutionPerCm(), 1000).toStdString();
    exif["Exif.Photo.FocalPlaneYResolution"] = rational(camera.focalPlaneResolutionPerCm(), 1000).toStdString();
    exif["Exif.Photo.FocalPlaneResolutionUnit"] = static_cast<uint16_t>(3); // centimetres

    exif["Exif.GPSInfo.GPSVersionID"] = std::string("2 3 0 0");
    exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string(position.latitude >= 0 ? "N" : "S");
    exif["Exif.GPSInfo.GPSLatitude"] = exifDegrees(position.latitude).toStdString();
    exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string(position.longitude >= 0 ? "E" : "W");
    exif["Exif.GPSInfo.GPSLongitude"] = exifDegrees(position.longitude).toStdString();
    exif["Exif.GPSInfo.GPSAltitudeRef"] = std::string(position.altitude >= 0 ? "0" : "1");
    exif["Exif.GPSInfo.GPSAltitude"] = rational(std::abs(position.altitude), 1000).toStdString();
    exif["Exif.GPSInfo.GPSMapDatum"] = std::string("WGS-84");

    image->setXmpPacket(xmpPacket(view, position));
    image->writeXmpFromPacket(true);
    image->writeMetadata();
}

} // namespace sample
