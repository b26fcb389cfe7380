#include "camera/ExifMetadata.h"

#include "core/LocaleGuard.h"
#include "tests/camera/ExifTestData.h"
#include "tests/core/CommaLocale.h"
#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

using korvenda::test::TempDir;

namespace {

constexpr double kAbsent = ExifMetadata::kAbsent;

ExifBuilder sampleExif(bool little)
{
    ExifBuilder b(little);
    b.ascii(ExifBuilder::Ifd0, 0x010F, QByteArray("ABC\0D\0", 6));
    b.ascii(ExifBuilder::Ifd0, 0x0110, QByteArray("ab\0\0", 4));
    b.ascii(ExifBuilder::Ifd0, 0x0131, QByteArray("fives\0\0\0\0\0", 10));
    b.ascii(ExifBuilder::Ifd0, 0x8298, QByteArray("\0", 1));
    b.add(ExifBuilder::Ifd0, 0x0100, 4, 1, b.u32(640));
    b.shortValue(ExifBuilder::Ifd0, 0x0101, 480);
    b.shortValue(ExifBuilder::Ifd0, 0x0112, 6);
    b.rationals(ExifBuilder::Ifd0, 0x011A, {{72, 0}});
    b.add(ExifBuilder::ExifIfd, 0xA002, 4, 1, b.u32(4000));
    b.add(ExifBuilder::ExifIfd, 0xA003, 3, 1, b.u16(3000));
    b.rationals(ExifBuilder::ExifIfd, 0x920A, {{88, 10}});
    b.rationals(ExifBuilder::ExifIfd, 0x829A, {{-1, 250}});
    b.shortValue(ExifBuilder::ExifIfd, 0xA405, 24);
    b.rationals(ExifBuilder::ExifIfd, 0xA432, {{24, 1}, {70, 1}});
    b.ascii(ExifBuilder::ExifIfd, 0x9003, QByteArray("2016:06:23 10:11:12\0", 20));
    b.ascii(ExifBuilder::GpsIfd, 1, QByteArray("S\0", 2));
    b.rationals(ExifBuilder::GpsIfd, 2, {{48, 1}, {30, 1}, {0, 1}});
    b.ascii(ExifBuilder::GpsIfd, 3, QByteArray("E\0", 2));
    b.rationals(ExifBuilder::GpsIfd, 4, {{11, 1}, {15, 1}, {36, 1}});
    b.add(ExifBuilder::GpsIfd, 5, 1, 1, QByteArray(1, 1));
    b.rationals(ExifBuilder::GpsIfd, 6, {{120, 1}});
    b.rationals(ExifBuilder::GpsIfd, 7, {{14, 1}, {58, 1}, {2455, 100}});
    b.ascii(ExifBuilder::GpsIfd, 18, QByteArray("WGS-84\0", 7));
    return b;
}

ExifMetadata parsed(const QByteArray &payload, ExifParseResult *result = nullptr)
{
    ExifMetadata m;
    const ExifParseResult r =
        m.parseExifSegment(reinterpret_cast<const unsigned char *>(payload.constData()), payload.size());
    if (result)
        *result = r;
    return m;
}

TEST(ExifSegment, DecodesBothByteOrdersAlike)
{
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        ExifParseResult result;
        const ExifMetadata m = parsed(sampleExif(little).payload(), &result);
        ASSERT_EQ(result, ExifParseResult::Success);
        EXPECT_EQ(m.littleEndian, little);
        EXPECT_EQ(m.make, std::string("ABC\0D", 5));
        EXPECT_EQ(m.model, "ab");
        EXPECT_EQ(m.software, "fives");
        EXPECT_EQ(m.copyright, "");
        EXPECT_EQ(m.imageWidth, 4000u); // PixelXDimension replaces ImageWidth
        EXPECT_EQ(m.imageHeight, 3000u);
        EXPECT_EQ(m.orientation, 6);
        EXPECT_EQ(m.xResolution, 0.0); // denominator 0
        EXPECT_DOUBLE_EQ(m.focalLength, 8.8);
        EXPECT_DOUBLE_EQ(m.exposureTime, -1.0 / 250);
        EXPECT_EQ(m.focalLengthIn35mm, 24.0);
        EXPECT_EQ(m.lensShortestFocalLength, 24.0);
        EXPECT_EQ(m.lensLongestFocalLength, 70.0);
        EXPECT_EQ(m.lensMinFNumberAtShortestFocal, 0.0);
        EXPECT_EQ(m.dateTimeOriginal, "2016:06:23 10:11:12");
        EXPECT_DOUBLE_EQ(m.latitude, -48.5);
        EXPECT_DOUBLE_EQ(m.longitude, 11.26);
        EXPECT_DOUBLE_EQ(m.altitude, -120.0);
        EXPECT_EQ(m.gpsTimeStamp, "14 58 24.55");
        EXPECT_EQ(m.gpsMapDatum, "WGS-84");
        EXPECT_FALSE(m.hasGimbalAttitude());
        EXPECT_EQ(m.relativeAltitude, kAbsent);
    }
}

TEST(ExifSegment, LowerCaseReferenceKeepsTheSignAndFourLensValues)
{
    ExifBuilder b(true);
    b.ascii(ExifBuilder::GpsIfd, 1, QByteArray("s\0", 2));
    b.rationals(ExifBuilder::GpsIfd, 2, {{10, 1}, {0, 1}, {0, 1}});
    b.rationals(ExifBuilder::ExifIfd, 0xA432, {{24, 1}, {70, 1}, {28, 10}, {4, 1}});
    const ExifMetadata m = parsed(b.payload());
    EXPECT_EQ(m.latitude, 10.0);
    EXPECT_EQ(m.longitude, kAbsent);
    EXPECT_DOUBLE_EQ(m.lensMinFNumberAtShortestFocal, 2.8);
    EXPECT_EQ(m.lensMinFNumberAtLongestFocal, 4.0);
}

TEST(ExifSegment, GpsTimeStampIgnoresTheProcessLocale)
{
    KORVENDA_COMMA_LOCALE_OR_SKIP(comma);
    const QByteArray payload = sampleExif(true).payload();
    const LocaleGuard german(LC_NUMERIC, comma.c_str());
    EXPECT_EQ(parsed(payload).gpsTimeStamp, "14 58 24.55");
}

TEST(ExifSegment, MalformedStructuresAreRefusedWithoutReadingOutside)
{
    ExifParseResult result;
    EXPECT_EQ(parsed(QByteArray("Exif\0\0II*\0", 10), &result).littleEndian, false);
    EXPECT_EQ(result, ExifParseResult::CorruptData);
    parsed(QByteArray("Exif\0\0XX*\0\x08\0\0\0\0\0", 16), &result);
    EXPECT_EQ(result, ExifParseResult::UnknownByteOrder);
    parsed(QByteArray("Exif\0\0II+\0\x08\0\0\0\0\0", 16), &result);
    EXPECT_EQ(result, ExifParseResult::CorruptData);
    parsed(QByteArray("JFIF\0\0II*\0\x08\0\0\0\0\0", 16), &result);
    EXPECT_EQ(result, ExifParseResult::AbsentData);

    // IFD0 entry count reaching past the payload: the later IFDs stay unread.
    QByteArray payload = sampleExif(true).payload();
    payload[6 + 8] = char(0xff);
    payload[6 + 9] = char(0x0f);
    const ExifMetadata m = parsed(payload, &result);
    EXPECT_EQ(result, ExifParseResult::CorruptData);
    EXPECT_EQ(m.focalLength, 0.0);
    EXPECT_EQ(m.latitude, kAbsent);

    // Every truncation of a valid payload is decoded without reading outside it.
    const QByteArray full = sampleExif(false).payload();
    for (int n = 0; n < full.size(); ++n) {
        const QByteArray part = full.left(n);
        parsed(part, &result);
    }
}

TEST(JpegScan, StopsAfterExifAndXmpBothDecoded)
{
    const QByteArray xmp = app1(xmpPayload(xmpPacket(
        "xmlns:drone-dji=\"http://www.dji.com/drone-dji/1.0/\" drone-dji:RelativeAltitude=\"+39.80\"")));
    ExifBuilder later(true);
    later.ascii(ExifBuilder::Ifd0, 0x0110, "LATER\0");
    const QByteArray jpeg = jpegWith(xmp + app1(sampleExif(true).payload()) + app1(later.payload()));
    ExifMetadata m;
    EXPECT_EQ(m.parseJpeg(reinterpret_cast<const unsigned char *>(jpeg.constData()), jpeg.size()),
              ExifParseResult::Success);
    EXPECT_EQ(m.model, "ab"); // the third segment is not read
    EXPECT_DOUBLE_EQ(m.relativeAltitude, 39.8);

    // Without XMP the scan reads on: a later EXIF segment replaces values.
    const QByteArray twoExif = jpegWith(app1(sampleExif(true).payload()) + app1(later.payload()));
    ExifMetadata n;
    EXPECT_EQ(n.parseJpeg(reinterpret_cast<const unsigned char *>(twoExif.constData()), twoExif.size()),
              ExifParseResult::Success);
    EXPECT_EQ(n.model, "LATER");
}

TEST(JpegScan, ResultCodes)
{
    ExifMetadata m;
    const QByteArray plain = jpegWith(QByteArray());
    const auto scan = [&m](const QByteArray &bytes) {
        return m.parseJpeg(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    };
    EXPECT_EQ(scan(plain), ExifParseResult::AbsentData);
    EXPECT_EQ(scan(QByteArray(10, '\xff')), ExifParseResult::AbsentData);
    EXPECT_EQ(scan(QByteArray(20, 'x')), ExifParseResult::NotJpeg);
    // A segment longer than the data.
    QByteArray cut = plain.left(2) + QByteArray("\xff\xe0\x7f\xff", 4) + QByteArray(20, 0);
    EXPECT_EQ(scan(cut), ExifParseResult::NotJpeg);
    // An APP1 whose declared length runs past the end: the payload stops at the end.
    const QByteArray exif = app1(sampleExif(true).payload());
    QByteArray longer = plain.left(2) + exif;
    longer[4] = char(0x7f);
    EXPECT_EQ(scan(longer), ExifParseResult::Success);
}

class ExifFiles : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(mDir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    TempDir mDir;
};

TEST_F(ExifFiles, MissingPngAndBareJpeg)
{
    bool ok = true;
    const ExifMetadata missing = readExifMetadata(mDir.filePath("none.jpg"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(missing.imageWidth, 0u);
    EXPECT_EQ(missing.latitude, kAbsent);

    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(mDir.filePath("a.png")));
    const ExifMetadata png = readExifMetadata(mDir.filePath("a.png"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(png.imageWidth, 30u);
    EXPECT_EQ(png.imageHeight, 20u);

    const ExifMetadata bare = readExifMetadata(write("bare.jpg", jpegWith(QByteArray(), 24, 12)), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bare.imageWidth, 24u);
    EXPECT_EQ(bare.imageHeight, 12u);
    EXPECT_EQ(bare.make, "");
}

TEST_F(ExifFiles, MakeIsCutAtItsFirstNulAndCorruptExifFallsBackToTheHeader)
{
    bool ok = false;
    const ExifMetadata m = readExifMetadata(write("m.jpg", jpegWith(app1(sampleExif(true).payload()))), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(m.make, "ABC");
    QByteArray payload = sampleExif(true).payload();
    payload[6 + 8] = char(0xff);
    const ExifMetadata corrupt = readExifMetadata(write("c.jpg", jpegWith(app1(payload), 40, 30)), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(corrupt.imageWidth, 40u);
    EXPECT_EQ(corrupt.imageHeight, 30u);
}

// Expected values from ExifTool's listing of its own sample.
TEST(ExifRealFiles, ExifToolGpsSample)
{
    KORVENDA_SHARED_DATA_OR_SKIP(image, "exif/exiftool/images/GPS.jpg");
    KORVENDA_SHARED_DATA_OR_SKIP(listing, "exif/exiftool/GPS_2.out");
    QFile file(listing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QString> expected;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
        const QRegularExpressionMatch match = QRegularExpression(R"(^\[(\w+), (\w+), \w+\] \S+ - ([^:]+): (.*)$)").match(line);
        if (match.hasMatch())
            expected.insert(match.captured(1) + "/" + match.captured(2) + "/" + match.captured(3), match.captured(4));
    }
    bool ok = false;
    const ExifMetadata m = readExifMetadata(image, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(QString::fromStdString(m.make), expected.value("EXIF/IFD0/Make"));
    EXPECT_EQ(QString::fromStdString(m.model), expected.value("EXIF/IFD0/Camera Model Name"));
    EXPECT_EQ(QString::fromStdString(m.imageDescription), expected.value("EXIF/IFD0/Image Description"));
    EXPECT_EQ(QString::fromStdString(m.dateTimeOriginal), expected.value("EXIF/ExifIFD/Date/Time Original"));
    EXPECT_EQ(QString::number(m.imageWidth), expected.value("EXIF/ExifIFD/Exif Image Width"));
    EXPECT_EQ(QString::number(m.imageHeight), expected.value("EXIF/ExifIFD/Exif Image Height"));
    EXPECT_EQ(QString::fromStdString(m.gpsMapDatum), expected.value("EXIF/GPS/GPS Map Datum"));
    EXPECT_EQ(QString::fromStdString(m.gpsTimeStamp).split(' '), expected.value("EXIF/GPS/GPS Time Stamp").split(':'));
    EXPECT_NEAR(m.fNumber, expected.value("EXIF/ExifIFD/F Number").toDouble(), 0.005); // printed rounded
    // "54 degrees 59.38 minutes" with reference North / West.
    const auto degrees = [](const QString &text) {
        const QStringList parts = text.split(' ');
        return parts.value(0).toDouble() + parts.value(2).toDouble() / 60.0;
    };
    const double latSign = expected.value("EXIF/GPS/GPS Latitude Ref") == "South" ? -1 : 1;
    const double lonSign = expected.value("EXIF/GPS/GPS Longitude Ref") == "West" ? -1 : 1;
    EXPECT_NEAR(m.latitude, latSign * degrees(expected.value("EXIF/GPS/GPS Latitude")), 1e-9);
    EXPECT_NEAR(m.longitude, lonSign * degrees(expected.value("EXIF/GPS/GPS Longitude")), 1e-9);
    EXPECT_FALSE(m.hasAltitude());
}

// Every ExifTool sample decodes without failing and without exceptions.
TEST(ExifRealFiles, ExifToolSamplesDecode)
{
    KORVENDA_SHARED_DATA_OR_SKIP(folder, "exif/exiftool/images");
    const QStringList files = QDir(folder).entryList({"*.jpg"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        bool ok = false;
        const ExifMetadata m = readExifMetadata(QDir(folder).filePath(name), &ok);
        EXPECT_TRUE(ok) << name.toStdString();
        EXPECT_TRUE(m.hasImageSize()) << name.toStdString();
    }
}

// Values exiv2 reads from the same photograph: "key value" lines of `exiv2 -pv` and `-px`.
QMap<QString, QString> exiv2Values(const QString &tool, const QString &path)
{
    QMap<QString, QString> values;
    for (const char *option : {"-pv", "-px"}) {
        QByteArray out;
        korvenda::test::runTool(tool, {option, path}, &out);
        for (const QString &line : QString::fromUtf8(out).split('\n')) {
            const QStringList f = line.simplified().split(' ');
            if (QString(option) == "-pv" && f.size() >= 6)
                values.insert(f[1] + "." + f[2], f.mid(5).join(' '));
            else if (f.size() >= 4)
                values.insert(f[0], f.mid(3).join(' '));
        }
    }
    return values;
}

double rationalsToDegrees(const QString &text)
{
    double value = 0, scale = 1;
    for (const QString &r : text.split(' ')) {
        const QStringList nd = r.split('/');
        value += nd.value(0).toDouble() / nd.value(1).toDouble() / scale;
        scale *= 60;
    }
    return value;
}

class PhotoFolders : public ::testing::TestWithParam<const char *>
{
};

TEST_P(PhotoFolders, AgreeWithExiv2)
{
    KORVENDA_SHARED_DATA_OR_SKIP(folder, GetParam());
    KORVENDA_TOOL_OR_SKIP(exiv2, "exiv2");
    const QStringList files = QDir(folder).entryList({"*.jpg", "*.JPG"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = QDir(folder).filePath(name);
        const auto v = exiv2Values(exiv2, path);
        bool ok = false;
        const ExifMetadata m = readExifMetadata(path, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(QString::fromStdString(m.make), v.value("Image.Make"));
        EXPECT_EQ(QString::fromStdString(m.model), v.value("Image.Model"));
        EXPECT_EQ(QString::number(m.imageWidth), v.value("Photo.PixelXDimension"));
        EXPECT_EQ(QString::number(m.imageHeight), v.value("Photo.PixelYDimension"));
        ASSERT_TRUE(m.hasLatLon());
        const double latSign = v.value("GPSInfo.GPSLatitudeRef") == "S" ? -1 : 1;
        const double lonSign = v.value("GPSInfo.GPSLongitudeRef") == "W" ? -1 : 1;
        EXPECT_NEAR(m.latitude, latSign * rationalsToDegrees(v.value("GPSInfo.GPSLatitude")), 1e-12);
        EXPECT_NEAR(m.longitude, lonSign * rationalsToDegrees(v.value("GPSInfo.GPSLongitude")), 1e-12);
        if (v.contains("Xmp.drone-dji.AbsoluteAltitude")) {
            // The drone XMP packet follows the EXIF segment and replaces its altitude.
            EXPECT_DOUBLE_EQ(m.altitude, v.value("Xmp.drone-dji.AbsoluteAltitude").toDouble());
            EXPECT_DOUBLE_EQ(m.relativeAltitude, v.value("Xmp.drone-dji.RelativeAltitude").toDouble());
            EXPECT_DOUBLE_EQ(m.gimbalPitch, v.value("Xmp.drone-dji.GimbalPitchDegree").toDouble());
            EXPECT_DOUBLE_EQ(m.gimbalYaw, v.value("Xmp.drone-dji.GimbalYawDegree").toDouble());
            EXPECT_DOUBLE_EQ(m.gimbalRoll, v.value("Xmp.drone-dji.GimbalRollDegree").toDouble());
            EXPECT_DOUBLE_EQ(m.flightPitch, v.value("Xmp.drone-dji.FlightPitchDegree").toDouble());
            EXPECT_DOUBLE_EQ(m.flightYaw, v.value("Xmp.drone-dji.FlightYawDegree").toDouble());
            EXPECT_DOUBLE_EQ(m.flightRoll, v.value("Xmp.drone-dji.FlightRollDegree").toDouble());
        } else if (v.contains("GPSInfo.GPSAltitude")) {
            EXPECT_DOUBLE_EQ(m.altitude, rationalsToDegrees(v.value("GPSInfo.GPSAltitude")));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, PhotoFolders,
                         ::testing::Values("photos/brighton_beach/images", "photos/lund/images"));

TEST(ExifRealFiles, BrightonDroneValues)
{
    KORVENDA_SHARED_DATA_OR_SKIP(image, "photos/brighton_beach/images/DJI_0018.JPG");
    bool ok = false;
    const ExifMetadata m = readExifMetadata(image, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(m.make, "DJI");
    EXPECT_EQ(m.model, "FC300S");
    EXPECT_DOUBLE_EQ(m.latitude, 46 + 50 / 60.0 + 33.3855 / 3600);
    EXPECT_DOUBLE_EQ(m.longitude, -(91 + 59 / 60.0 + 40.4156 / 3600));
    EXPECT_DOUBLE_EQ(m.altitude, 198.31);
    EXPECT_DOUBLE_EQ(m.relativeAltitude, 39.8);
    EXPECT_DOUBLE_EQ(m.gimbalPitch, -89.9);
    EXPECT_DOUBLE_EQ(m.gimbalYaw, 45.0);
    EXPECT_DOUBLE_EQ(m.flightRoll, 3.0);
    EXPECT_DOUBLE_EQ(m.flightPitch, 1.8);
    EXPECT_DOUBLE_EQ(m.flightYaw, 46.0);
    EXPECT_DOUBLE_EQ(m.focalLength, 3.61);
    EXPECT_EQ(m.focalLengthIn35mm, 20.0);
    EXPECT_TRUE(m.hasGimbalAttitude());
    EXPECT_TRUE(m.hasFlightAttitude());
    EXPECT_FALSE(m.hasRtkPrecision());
}

} // namespace
