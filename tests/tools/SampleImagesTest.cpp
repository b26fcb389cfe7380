#include "tools/sample_images/SampleExif.h"
#include "tools/sample_images/SampleFlight.h"

#include "tests/common/TestHelpers.h"
#include "tests/tools/Exiv2Tags.h"

#include <QColor>
#include <QImage>
#include <QMap>

#include <Eigen/Core>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Renders the sample flight once for all tests.
class SampleImages : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sFolder = std::make_unique<korvenda::test::TempDir>();
        sExitCode = korvenda::test::runTool(QStringLiteral(KORVENDA_SAMPLE_IMAGES), {sFolder->path()});
    }
    static void TearDownTestSuite() { sFolder.reset(); }

    void SetUp() override { ASSERT_EQ(sExitCode, 0); }

    static QString pathOf(const sample::View &view) { return sFolder->filePath(view.fileName); }

    static std::unique_ptr<korvenda::test::TempDir> sFolder;
    static int sExitCode;
};

std::unique_ptr<korvenda::test::TempDir> SampleImages::sFolder;
int SampleImages::sExitCode = -1;

QMap<QString, QString> readTags(const QString &exiv2, const QString &path)
{
    return korvenda::test::exiv2Tags(exiv2, {"-g", "Exif.Image.Make", "-g", "Exif.Photo.Focal", "-g", "Exif.GPSInfo",
                                             "-g", "Xmp.drone-dji", "-Pkv", path});
}

using korvenda::test::exifAngle;
using korvenda::test::rationalValue;

} // namespace

TEST(SampleExif, DegreesAreWrittenAsDegreesMinutesSeconds)
{
    EXPECT_EQ(sample::exifDegrees(46.0512345), QStringLiteral("46/1 3/1 44441/10000"));
    EXPECT_EQ(sample::exifDegrees(-8.5), QStringLiteral("8/1 30/1 0/10000"));
}

TEST(SampleFlight, LocalOffsetsBecomeGeographicOffsets)
{
    const sample::GeoPosition origin = sample::site();
    const sample::GeoPosition here = sample::toGeographic(Eigen::Vector3d::Zero());
    EXPECT_DOUBLE_EQ(here.latitude, origin.latitude);
    EXPECT_DOUBLE_EQ(here.longitude, origin.longitude);
    // One arc minute of latitude at 47.38 degrees is about 1853.1 m; of longitude 1259.2 m.
    const sample::GeoPosition north = sample::toGeographic({0.0, 1853.1, 0.0});
    const sample::GeoPosition east = sample::toGeographic({1259.2, 0.0, 10.0});
    EXPECT_NEAR(north.latitude - origin.latitude, 1.0 / 60.0, 1e-5);
    EXPECT_NEAR(east.longitude - origin.longitude, 1.0 / 60.0, 1e-5);
    EXPECT_DOUBLE_EQ(east.altitude, origin.altitude + 10.0);
}

TEST_F(SampleImages, EveryViewIsAJpegOfTheCameraSizeShowingItsScene)
{
    const sample::Camera camera;
    // Centre of the red roof, 6 m above ground.
    const Eigen::Vector3d roof(-6.0, -2.6, 6.0);
    int roofSeen = 0;
    for (const sample::View &view : sample::flight()) {
        const QImage image(pathOf(view), "JPEG");
        ASSERT_FALSE(image.isNull()) << view.fileName.toStdString();
        EXPECT_EQ(image.width(), camera.width);
        EXPECT_EQ(image.height(), camera.height);

        const Eigen::Vector3d inCamera = view.worldFromCamera().transpose() * (roof - view.centre);
        ASSERT_GT(inCamera.z(), 0.0);
        const double u = camera.focalPixels * inCamera.x() / inCamera.z() + camera.width / 2.0;
        const double v = camera.focalPixels * inCamera.y() / inCamera.z() + camera.height / 2.0;
        if (u < 0 || v < 0 || u >= camera.width || v >= camera.height)
            continue;
        const QColor colour = image.pixelColor(static_cast<int>(u), static_cast<int>(v));
        EXPECT_GT(colour.red(), colour.green() + 40) << view.fileName.toStdString() << " at " << u << ", " << v;
        ++roofSeen;
    }
    EXPECT_GE(roofSeen, 4);
}

TEST_F(SampleImages, ExifCarriesCameraAndGpsOfEveryView)
{
    KORVENDA_TOOL_OR_SKIP(exiv2, "exiv2");
    const sample::Camera camera;
    for (const sample::View &view : sample::flight()) {
        SCOPED_TRACE(view.fileName.toStdString());
        const QMap<QString, QString> tags = readTags(exiv2, pathOf(view));
        const sample::GeoPosition position = sample::toGeographic(view.centre);

        EXPECT_EQ(tags.value("Exif.Image.Make"), QStringLiteral("Korvenda"));
        EXPECT_NEAR(rationalValue(tags.value("Exif.Photo.FocalLength")), camera.focalLengthMm(), 1e-3);
        EXPECT_EQ(tags.value("Exif.Photo.FocalLengthIn35mmFilm"), QString::number(camera.focalLength35mm()));
        EXPECT_NEAR(rationalValue(tags.value("Exif.Photo.FocalPlaneXResolution")), 1600.0, 1e-3);
        EXPECT_EQ(tags.value("Exif.Photo.FocalPlaneResolutionUnit"), QStringLiteral("3"));

        EXPECT_EQ(tags.value("Exif.GPSInfo.GPSLatitudeRef"), QStringLiteral("N"));
        EXPECT_EQ(tags.value("Exif.GPSInfo.GPSLongitudeRef"), QStringLiteral("E"));
        EXPECT_EQ(tags.value("Exif.GPSInfo.GPSAltitudeRef"), QStringLiteral("0"));
        // A ten-thousandth of an arc second is about 3 mm.
        EXPECT_NEAR(exifAngle(tags.value("Exif.GPSInfo.GPSLatitude")), position.latitude, 1e-7);
        EXPECT_NEAR(exifAngle(tags.value("Exif.GPSInfo.GPSLongitude")), position.longitude, 1e-7);
        EXPECT_NEAR(rationalValue(tags.value("Exif.GPSInfo.GPSAltitude")), position.altitude, 1e-3);

        EXPECT_DOUBLE_EQ(tags.value("Xmp.drone-dji.GimbalPitchDegree").toDouble(), view.pitch);
        EXPECT_DOUBLE_EQ(tags.value("Xmp.drone-dji.GimbalYawDegree").toDouble(), view.yaw);
        EXPECT_DOUBLE_EQ(tags.value("Xmp.drone-dji.RelativeAltitude").toDouble(), view.centre.z());
    }
}

TEST(SampleFlight, ViewsSpreadAroundTheSite)
{
    const std::vector<sample::View> views = sample::flight();
    EXPECT_GE(views.size(), 6u);
    for (const sample::View &view : views) {
        EXPECT_LT(view.centre.head<2>().norm(), 50.0);
        EXPECT_GT(view.centre.z(), 20.0);
    }
}

TEST(SampleImagesTool, WithoutFolderPrintsUsageAndFails)
{
    QByteArray error;
    EXPECT_NE(korvenda::test::runTool(QStringLiteral(KORVENDA_SAMPLE_IMAGES), {}, nullptr, &error), 0);
    EXPECT_TRUE(error.startsWith("Usage: korvenda_sample_images OUTPUT_FOLDER"));
}
