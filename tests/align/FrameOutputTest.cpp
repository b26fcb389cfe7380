#include "align/extraction/FrameOutput.h"
#include "camera/ExifMetadata.h"
#include "tests/common/TestHelpers.h"

#include <exiv2/exiv2.hpp>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ImageExtraction;

namespace {

PosePrior prior(double x, double y, double z, double yaw, double pitch, double roll, double precision)
{
    PosePrior p;
    p.setPosition(x, y, z);
    p.setPositionPrecision(precision, precision, 2 * precision);
    p.yaw = yaw;
    p.pitch = pitch;
    p.roll = roll;
    p.height_above_ground_level = 1.5;
    return p;
}

std::shared_ptr<QImage> picture()
{
    auto image = std::make_shared<QImage>(32, 24, QImage::Format_RGB888);
    image->fill(QColor(200, 100, 50));
    return image;
}

std::map<std::string, std::string> exifTexts(const QString &path)
{
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    std::map<std::string, std::string> texts;
    for (const auto &datum : image->exifData())
        texts[datum.key()] = datum.value().toString();
    return texts;
}

} // namespace

TEST(FrameOutput, FileNames)
{
    EXPECT_EQ(frameFileName(QStringLiteral("/videos/flight.mp4"), 42), QStringLiteral("flight-0000042.jpg"));
    EXPECT_EQ(frameFileName(QStringLiteral("flight.mp4"), 12345678), QStringLiteral("flight-12345678.jpg"));
    EXPECT_EQ(frameFileName(QStringLiteral("/v/a.b.mov"), 0), QStringLiteral("a.b-0000000.jpg"));
}

TEST(FrameOutput, GpsAngles)
{
    EXPECT_EQ(gpsAngleText(46.0512345), QStringLiteral("46/1 3/1 44441/10000"));
    EXPECT_EQ(gpsAngleText(-33.5), QStringLiteral("33/1 30/1 0/10000"));
    EXPECT_EQ(gpsAngleText(-70.25), QStringLiteral("70/1 15/1 0/10000"));
}

TEST(FrameOutput, PoseAtTime)
{
    TelemetryTrack track;
    track[10.0] = prior(46.0, 14.0, 300.0, 10.0, -80.0, 1.0, 0.01);
    track[10.5] = prior(46.1, 14.2, 310.0, 20.0, -70.0, 2.0, 0.02);
    track[12.5] = prior(47.0, 15.0, 400.0, 30.0, -60.0, 3.0, 0.03);

    const auto exact = poseAtTime(track, 10.5 * (1.0 - 1e-13));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->position, track[10.5].position);
    EXPECT_EQ(exact->yaw, 20.0);

    const auto halfway = poseAtTime(track, 10.25);
    ASSERT_TRUE(halfway);
    EXPECT_NEAR(halfway->position.x(), 46.05, 1e-12);
    EXPECT_NEAR(halfway->position.y(), 14.1, 1e-12);
    EXPECT_NEAR(halfway->position.z(), 305.0, 1e-9);
    EXPECT_EQ(halfway->yaw, 20.0);
    EXPECT_EQ(halfway->position_precision, track[10.5].position_precision);

    const auto nearer = poseAtTime(track, 10.1);
    ASSERT_TRUE(nearer);
    EXPECT_EQ(nearer->yaw, 10.0);

    // 0.4 s after 10.5 and 1.6 s before 12.5: within reach of both.
    EXPECT_TRUE(poseAtTime(track, 10.9));
    TelemetryTrack sparse;
    sparse[10.0] = track[10.0];
    sparse[12.5] = track[12.5];
    EXPECT_FALSE(poseAtTime(sparse, 10.4));
    EXPECT_FALSE(poseAtTime(track, 9.99));
    EXPECT_FALSE(poseAtTime(track, 12.6));
}

TEST(FrameOutput, XmpPacketFormats)
{
    const QString packet = droneXmpPacket(prior(-33.5, -70.25, 120.0, 90.0, -45.0, 0.0, 0.0));
    EXPECT_TRUE(packet.startsWith(QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>")));
    EXPECT_TRUE(packet.endsWith(QStringLiteral("<?xpacket end=\"w\"?>")));
    for (const char *expected :
         {"drone-dji:GpsLatitude=\"-33.50000000\"", "drone-dji:GpsLongitude=\"-70.25000000\"",
          "drone-dji:RelativeAltitude=\"+1.50\"", "drone-dji:GimbalPitchDegree=\"-45.00\"",
          "drone-dji:FlightYawDegree=\"+90.00\"", "drone-dji:RtkStdLat=\"+0.00000\"", "drone-dji:RtkFlag=\"50\"",
          "drone-dji:AbsoluteAltitude=\"+120.00\"", "rdf:about=\"DJI Meta Data\""})
        EXPECT_TRUE(packet.contains(QString::fromUtf8(expected))) << expected;
}

TEST(FrameOutput, WrittenFramesCarryTheTelemetry)
{
    QTemporaryDir dir;
    FrameOutputContext context;
    context.outputDirectory = QDir(dir.path());
    context.videoPath = QStringLiteral("/videos/flight.mp4");
    context.times = {{3, 1.2345}, {4, 0.005}, {5, 99.0}};
    context.track[0.005] = prior(-33.5, -70.25, 120.0, 90.0, -45.0, 0.0, 0.0);
    context.track[1.0] = prior(46.0512345, 14.5, 310.2, 45.0, -89.9, 0.5, 0.02);
    context.track[2.0] = prior(46.0512345, 14.5, 310.2, 45.0, -89.9, 0.5, 0.02);
    context.startTime = QDateTime(QDate(2023, 5, 4), QTime(10, 0, 0, 0), Qt::UTC);

    std::vector<FrameData> result;
    testing::internal::CaptureStderr();
    writeFrames({{3, picture()}, {4, picture()}, {5, picture()}, {6, picture()}}, context, result);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("Failed to get timestamp for frame 6("), std::string::npos);
    EXPECT_NE(messages.find("No pose prior for frame5("), std::string::npos);

    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[0].path, dir.filePath(QStringLiteral("flight-0000003.jpg")));
    ASSERT_TRUE(result[0].pose);
    ASSERT_TRUE(result[1].pose);
    EXPECT_EQ(result[0].pose->viewId, 0u);
    EXPECT_EQ(result[1].pose->viewId, 1u);
    EXPECT_FALSE(result[2].pose);
    EXPECT_FALSE(result[3].pose);

    auto first = exifTexts(result[0].path);
    EXPECT_EQ(first["Exif.GPSInfo.GPSLatitudeRef"], "N");
    EXPECT_EQ(first["Exif.GPSInfo.GPSLatitude"], "46/1 3/1 44441/10000");
    EXPECT_EQ(first["Exif.GPSInfo.GPSAltitudeRef"], "0");
    EXPECT_EQ(first["Exif.Photo.DateTimeOriginal"], "2023:05:04 10:00:01");
    EXPECT_EQ(first["Exif.Photo.SubSecTimeOriginal"], "234");
    EXPECT_EQ(first["Exif.Image.DateTime"], "2023:05:04 10:00:01");
    auto second = exifTexts(result[1].path);
    EXPECT_EQ(second["Exif.GPSInfo.GPSLatitudeRef"], "S");
    EXPECT_EQ(second["Exif.GPSInfo.GPSLongitudeRef"], "W");
    EXPECT_EQ(second["Exif.GPSInfo.GPSLongitude"], "70/1 15/1 0/10000");
    EXPECT_EQ(second["Exif.Photo.SubSecTime"], "005");
    auto third = exifTexts(result[2].path);
    EXPECT_EQ(third.count("Exif.GPSInfo.GPSLatitude"), 0u);
    EXPECT_EQ(third["Exif.Photo.DateTimeDigitized"], "2023:05:04 10:01:39");
    EXPECT_TRUE(exifTexts(result[3].path).empty());
    EXPECT_FALSE(QImage(result[3].path).isNull());

    // The system's own reader gives the telemetry back.
    bool ok = false;
    const ExifMetadata read = readExifMetadata(result[0].path, &ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(read.latitude, 46.0512345, 1e-6);
    EXPECT_NEAR(read.longitude, 14.5, 1e-6);
    EXPECT_NEAR(read.altitude, 310.2, 1e-3);
    EXPECT_NEAR(read.relativeAltitude, 1.5, 1e-9);
    EXPECT_NEAR(read.flightYaw, 45.0, 1e-9);
    EXPECT_NEAR(read.gimbalPitch, -89.9, 1e-9);
    EXPECT_NEAR(read.rtkLatPrecision, 0.02, 1e-9);
    EXPECT_NEAR(read.rtkHeightPrecision, 0.04, 1e-9);
    const ExifMetadata south = readExifMetadata(result[1].path, &ok);
    EXPECT_NEAR(south.latitude, -33.5, 1e-9);
    EXPECT_NEAR(south.longitude, -70.25, 1e-9);
}

TEST(FrameOutput, DroneXmpPropertiesAsInDronePhotos)
{
    // Every drone property we write that a real drone photo also carries has the
    // same signed fixed format there.
    KORVENDA_SHARED_DATA_OR_SKIP(photos, QStringLiteral("photos/brighton_beach/images"));
    KORVENDA_TOOL_OR_SKIP(exiv2Tool, QStringLiteral("exiv2"));
    const QString photo = QDir(photos).filePath(QDir(photos).entryList({QStringLiteral("*.JPG")}).first());
    QProcess tool;
    tool.start(exiv2Tool, {QStringLiteral("-pX"), photo});
    ASSERT_TRUE(tool.waitForFinished());
    const QString theirs = QString::fromUtf8(tool.readAllStandardOutput());

    QTemporaryDir dir;
    FrameOutputContext context;
    context.outputDirectory = QDir(dir.path());
    context.videoPath = QStringLiteral("v.mp4");
    context.times = {{0, 0.0}};
    context.track[0.0] = prior(50.8, -0.1, 198.31, 45.0, -89.9, 0.0, 0.02);
    std::vector<FrameData> result;
    writeFrames({{0, picture()}}, context, result);
    tool.start(exiv2Tool, {QStringLiteral("-pX"), result[0].path});
    ASSERT_TRUE(tool.waitForFinished());
    const QString ours = QString::fromUtf8(tool.readAllStandardOutput());

    const QRegularExpression property(QStringLiteral("drone-dji:(\\w+)=\"([^\"]*)\""));
    std::map<QString, QString> theirValues;
    for (auto it = property.globalMatch(theirs); it.hasNext();) {
        const auto match = it.next();
        theirValues[match.captured(1)] = match.captured(2);
    }
    int shared = 0;
    for (auto it = property.globalMatch(ours); it.hasNext();) {
        const auto match = it.next();
        const auto found = theirValues.find(match.captured(1));
        if (found == theirValues.end())
            continue;
        ++shared;
        EXPECT_EQ(match.captured(2).at(0).isDigit(), found->second.at(0).isDigit()) << match.captured(1).toStdString();
        EXPECT_EQ(match.captured(2).section(QLatin1Char('.'), 1).size(), found->second.section(QLatin1Char('.'), 1).size())
            << match.captured(1).toStdString();
    }
    EXPECT_GE(shared, 8);
    EXPECT_TRUE(ours.contains(QStringLiteral("xmlns:drone-dji=\"http://www.dji.com/drone-dji/1.0/\"")));
}

TEST(FrameOutput, UnwritableFileThrows)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FrameOutputContext context;
    context.outputDirectory = QDir(blocker);
    context.videoPath = QStringLiteral("v.mp4");
    std::vector<FrameData> result;
    testing::internal::CaptureStderr();
    try {
        writeFrames({{0, picture()}}, context, result);
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()),
                  "Error writing to disk. You are probably out of disk space. Free some space and try again.");
    }
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.empty());
}
