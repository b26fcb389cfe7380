#include "camera/ExifMetadata.h"

#include "core/LocaleGuard.h"
#include "tests/camera/ExifTestData.h"
#include "tests/core/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

constexpr char kDji[] = "xmlns:drone-dji=\"http://www.dji.com/drone-dji/1.0/\" ";
constexpr double kAbsent = ExifMetadata::kAbsent;

ExifParseResult parse(ExifMetadata &m, const QByteArray &payload)
{
    return m.parseXmpSegment(reinterpret_cast<const unsigned char *>(payload.constData()), payload.size());
}

ExifMetadata read(const QByteArray &attributes, const QByteArray &content = QByteArray(),
                  const QByteArray &more = QByteArray())
{
    ExifMetadata m;
    EXPECT_EQ(parse(m, xmpPayload(xmpPacket(attributes, content, more))), ExifParseResult::Success);
    return m;
}

TEST(XmpPacket, DroneAttributes)
{
    const ExifMetadata m = read(QByteArray(kDji) + "drone-dji:AbsoluteAltitude=\"+385.17\" "
                                                   "drone-dji:GimbalPitchDegree=\"-90.00\" "
                                                   "drone-dji:FlightYawDegree=\"12.5\"");
    EXPECT_DOUBLE_EQ(m.altitude, 385.17);
    EXPECT_EQ(m.gimbalPitch, -90.0);
    EXPECT_EQ(m.flightYaw, 12.5);
    EXPECT_EQ(m.flightRoll, kAbsent);
    EXPECT_EQ(m.latitude, kAbsent);
    EXPECT_EQ(m.projectionType, 0);
}

TEST(XmpPacket, ChildElementsReplaceAttributesAndLaterDescriptionsReplaceEarlier)
{
    const ExifMetadata m = read(QByteArray(kDji) + "drone-dji:RelativeAltitude=\"10\"",
                                "<drone-dji:RelativeAltitude>20</drone-dji:RelativeAltitude>");
    EXPECT_EQ(m.relativeAltitude, 20.0);
    const ExifMetadata n = read(QByteArray(kDji) + "drone-dji:RelativeAltitude=\"10\"", QByteArray(),
                                "<rdf:Description drone-dji:GimbalYawDegree=\"5\">"
                                "<drone-dji:RelativeAltitude>30</drone-dji:RelativeAltitude></rdf:Description>");
    EXPECT_EQ(n.relativeAltitude, 30.0);
    EXPECT_EQ(n.gimbalYaw, kAbsent); // attributes of later descriptions are not read
}

TEST(XmpPacket, DeclaredPrefixReplacesTheDefault)
{
    const ExifMetadata m = read("xmlns:dji=\"http://www.dji.com/drone-dji/1.0/\" dji:RelativeAltitude=\"7\" "
                                "drone-dji:AbsoluteAltitude=\"9\"");
    EXPECT_EQ(m.relativeAltitude, 7.0);
    EXPECT_EQ(m.altitude, kAbsent);
}

TEST(XmpPacket, PositionFallbacksAndComponentsReset)
{
    ExifMetadata m;
    m.longitudeComponents.degrees = 3;
    m.longitudeComponents.direction = 'W';
    EXPECT_EQ(parse(m, xmpPayload(xmpPacket(QByteArray(kDji) + "drone-dji:GpsLongtitude=\"7.5\" "
                                                              "drone-dji:GpsLongitude=\"8.5\" "
                                                              "drone-dji:Latitude=\"-33.25\""))),
              ExifParseResult::Success);
    EXPECT_EQ(m.longitude, 7.5);
    EXPECT_EQ(m.latitude, -33.25);
    EXPECT_EQ(m.longitudeComponents.degrees, kAbsent);
    EXPECT_EQ(m.longitudeComponents.direction, 0);
}

TEST(XmpPacket, ExifCoordinateTextForm)
{
    const QByteArray exif = "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"";
    EXPECT_NEAR(read(exif, "<exif:GPSLatitude>48,30.5S</exif:GPSLatitude>").latitude, -48.508333333, 1e-9);
    EXPECT_EQ(read(exif, "<exif:GPSLatitude>48,30,30N</exif:GPSLatitude>").latitude, kAbsent);
    EXPECT_NEAR(read(exif, "<exif:GPSLongitude>2,15.0w</exif:GPSLongitude>").longitude, -2.25, 1e-12);
    EXPECT_EQ(read(exif, "<exif:GPSLongitude></exif:GPSLongitude>").longitude, kAbsent);
}

TEST(XmpPacket, CameraRigBasicAndPanorama)
{
    const ExifMetadata m = read("xmlns:Camera=\"http://pix4d.com/camera/1.0/\" Camera:GPSXYAccuracy=\"0.03\" "
                                "Camera:Yaw=\"181.5\"",
                                "<Camera:GPSZAccuracy>0.05</Camera:GPSZAccuracy>"
                                "<xmp:CameraPitch>-45</xmp:CameraPitch>"
                                "<GPano:ProjectionType>Equirectangular</GPano:ProjectionType>");
    EXPECT_EQ(m.rtkLatPrecision, 0.03);
    EXPECT_EQ(m.rtkLonPrecision, 0.03);
    EXPECT_EQ(m.rtkHeightPrecision, 0.05);
    EXPECT_TRUE(m.hasRtkPrecision());
    EXPECT_EQ(m.flightYaw, 181.5);
    EXPECT_EQ(m.gimbalPitch, -45.0);
    EXPECT_EQ(m.projectionType, 2);
    EXPECT_EQ(read("GPano:ProjectionType=\"equirectangular\"").projectionType, 0);
}

TEST(XmpPacket, DewarpTextsAndTargetDistance)
{
    const ExifMetadata m = read(QByteArray(kDji) + "drone-dji:DewarpData=\"2018-06-08;3678.87,3671.95,10.63\" "
                                                   "drone-dji:DewarpFlag=\"1\" drone-dji:LRFTargetDistance=\"55.2\"");
    EXPECT_EQ(m.dewarpData, "2018-06-08;3678.87,3671.95,10.63");
    EXPECT_EQ(m.dewarpFlag, "1");
    EXPECT_EQ(m.lrfTargetDistance, 55.2);
}

TEST(XmpPacket, NumbersIgnoreTheProcessLocale)
{
    KORVENDA_COMMA_LOCALE_OR_SKIP(comma);
    const QByteArray packet = QByteArray(kDji) + "drone-dji:AbsoluteAltitude=\"+198.31\"";
    const LocaleGuard german(LC_NUMERIC, comma.c_str());
    EXPECT_DOUBLE_EQ(read(packet).altitude, 198.31);
}

TEST(XmpPacket, ResultCodes)
{
    ExifMetadata m;
    EXPECT_EQ(parse(m, QByteArray("Exif\0\0MM", 8)), ExifParseResult::NotXmp);
    EXPECT_EQ(parse(m, QByteArray("http://ns.adobe.com/xap/1.0/")), ExifParseResult::CorruptData);
    EXPECT_EQ(parse(m, QByteArray("http://ns.adobe.com/xap/1.0/\0<x>", 32)), ExifParseResult::CorruptData);
    EXPECT_EQ(parse(m, xmpPayload("<x:xmpmeta><rdf:RDF><rdf:Description drone-dji:Abso")), ExifParseResult::Success);
    EXPECT_EQ(m.altitude, kAbsent);
    // Without the NUL after the signature the packet starts at byte 28.
    const QByteArray noNul = QByteArray("http://ns.adobe.com/xap/1.0/") +
                             xmpPacket(QByteArray(kDji) + "drone-dji:RelativeAltitude=\"4\"");
    EXPECT_EQ(parse(m, noNul), ExifParseResult::Success);
    EXPECT_EQ(m.relativeAltitude, 4.0);
}

TEST(XmpPacket, TopLevelRdfIsItsOwnDescription)
{
    ExifMetadata m;
    const QByteArray packet = QByteArray("<rdf:RDF ") + kDji + "drone-dji:FlightRollDegree=\"1.5\"/>";
    EXPECT_EQ(parse(m, xmpPayload(packet)), ExifParseResult::Success);
    EXPECT_EQ(m.flightRoll, 1.5);
}

} // namespace
