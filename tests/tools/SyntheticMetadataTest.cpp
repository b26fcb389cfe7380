#include "tools/synthetic/Colmap.h"
#include "tools/synthetic/SceneFolder.h"

#include "camera/ExifMetadata.h"

#include "tests/common/TestHelpers.h"

#include <QImage>
#include <QMap>

#include <gtest/gtest.h>

#include <cmath>

using namespace synthetic;

namespace {

const QDateTime kStart(QDate(2026, 6, 1), QTime(10, 0, 0), Qt::UTC);

// A small JPEG with the metadata of one view of a preset's scene.
QString photographOf(const korvenda::test::TempDir &dir, const SceneTruth &truth, int view)
{
    const QString path = dir.filePath(QStringLiteral("view%1.jpg").arg(view));
    QImage image(64, 48, QImage::Format_RGB888);
    image.fill(Qt::gray);
    EXPECT_TRUE(image.save(path, "JPEG", 90));
    writePhotoMetadata(path, photoMetadata(truth, truth.views[view], kStart));
    return path;
}

// "key value" lines of `exiv2 -Pkv`.
QMap<QString, QString> exiv2Tags(const QString &exiv2, const QString &path)
{
    QByteArray output;
    if (korvenda::test::runTool(exiv2, {"-Pkv", path}, &output) != 0)
        return {};
    QMap<QString, QString> tags;
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromUtf8(line).simplified();
        const int space = text.indexOf(' ');
        if (space > 0)
            tags.insert(text.left(space), text.mid(space + 1));
    }
    return tags;
}

double rational(const QString &text)
{
    const QStringList parts = text.split('/');
    return parts.size() == 2 ? parts[0].toDouble() / parts[1].toDouble() : std::nan("");
}

double exifAngle(const QString &text)
{
    const QStringList parts = text.split(' ');
    return parts.size() == 3 ? rational(parts[0]) + rational(parts[1]) / 60.0 + rational(parts[2]) / 3600.0
                             : std::nan("");
}

} // namespace

TEST(SyntheticMetadata, TheProgramsReaderReadsBackTheNoisyTelemetry)
{
    korvenda::test::TempDir dir;
    for (const char *name : {"site-rolling", "site-nadir", "site-spherical"}) {
        SCOPED_TRACE(name);
        const Preset preset = findPreset(name);
        const SceneTruth truth = buildScene(preset, 2);
        for (const int v : {0, 5}) {
            const Telemetry &t = truth.views[v].telemetry;
            bool ok = false;
            const ExifMetadata m = readExifMetadata(photographOf(dir, truth, v), &ok);
            ASSERT_TRUE(ok);
            EXPECT_EQ(m.make, "Korvenda");
            EXPECT_NEAR(m.latitude, t.latitude, 1e-8);
            EXPECT_NEAR(m.longitude, t.longitude, 1e-8);
            EXPECT_NEAR(m.altitude, t.altitude, 0.006);
            EXPECT_NEAR(m.relativeAltitude, t.relativeAltitude, 0.006);
            EXPECT_NEAR(m.gimbalYaw, t.yaw, 0.006);
            EXPECT_NEAR(m.gimbalPitch, t.pitch, 0.006);
            EXPECT_NEAR(m.gimbalRoll, t.roll, 0.006);
            const QDateTime captured = kStart.addMSecs(std::llround(truth.views[v].time * 1000.0));
            EXPECT_EQ(m.dateTimeOriginal, captured.toString("yyyy:MM:dd HH:mm:ss").toStdString());
            EXPECT_EQ(m.subSecTimeOriginal, QStringLiteral("%1").arg(captured.time().msec(), 3, 10, QLatin1Char('0')).toStdString());
            EXPECT_EQ(m.hasRtkPrecision(), t.rtk);
            if (t.rtk) {
                EXPECT_NEAR(m.rtkLatPrecision, t.horizontalSigma, 1e-5);
                EXPECT_NEAR(m.rtkLonPrecision, t.horizontalSigma, 1e-5);
                EXPECT_NEAR(m.rtkHeightPrecision, t.verticalSigma, 1e-5);
            }
            EXPECT_EQ(m.projectionType, preset.camera.type == CameraType::Spherical ? 2 : 0);
            EXPECT_NEAR(m.focalLength, photoMetadata(truth, truth.views[v], kStart).focalLengthMm, 1e-3);
        }
    }
}

TEST(SyntheticMetadata, Exiv2ReadsTheExifGpsAndTheDroneXmp)
{
    KORVENDA_TOOL_OR_SKIP(exiv2, "exiv2");
    korvenda::test::TempDir dir;
    const SceneTruth truth = buildScene(findPreset("site-rolling"), 2);
    const Telemetry &t = truth.views[3].telemetry;
    const QMap<QString, QString> tags = exiv2Tags(exiv2, photographOf(dir, truth, 3));
    ASSERT_FALSE(tags.isEmpty());
    // EXIF keeps seconds of arc to 1/10000: about 3 mm.
    EXPECT_NEAR(exifAngle(tags.value("Exif.GPSInfo.GPSLatitude")), t.latitude, 1e-7);
    EXPECT_NEAR(exifAngle(tags.value("Exif.GPSInfo.GPSLongitude")), t.longitude, 1e-7);
    EXPECT_EQ(tags.value("Exif.GPSInfo.GPSLatitudeRef"), "N");
    EXPECT_NEAR(rational(tags.value("Exif.GPSInfo.GPSAltitude")), t.altitude, 1e-3);
    EXPECT_NEAR(tags.value("Xmp.drone-dji.GimbalYawDegree").toDouble(), t.yaw, 0.006);
    EXPECT_NEAR(tags.value("Xmp.drone-dji.GimbalPitchDegree").toDouble(), t.pitch, 0.006);
    EXPECT_NEAR(tags.value("Xmp.drone-dji.RtkStdHgt").toDouble(), t.verticalSigma, 1e-5);
    EXPECT_EQ(tags.value("Exif.Image.Model"), "Synthetic radial_k3");
    EXPECT_EQ(tags.value("Exif.Photo.SubSecTimeOriginal").size(), 3);
    EXPECT_GT(rational(tags.value("Exif.Photo.FocalPlaneXResolution")), 0.0);
}

TEST(SyntheticColmap, ModelAnalyzerFindsNoReprojectionError)
{
    KORVENDA_TOOL_OR_SKIP(colmap, "colmap");
    korvenda::test::TempDir dir;
    // Pinhole, radial K1, Brown T2 and fisheye cameras.
    for (const char *name : {"plane-box-64", "site-oblique", "site-nadir", "site-walk"}) {
        SCOPED_TRACE(name);
        const SceneTruth truth = buildScene(findPreset(name), 1);
        const QString folder = dir.filePath(QString::fromLatin1(name));
        writeColmapModel(truth, folder);
        QByteArray output, errors;
        ASSERT_EQ(korvenda::test::runTool(colmap, {"model_analyzer", "--path", folder}, &output, &errors), 0)
            << errors.toStdString();
        const QString text = QString::fromUtf8(output + errors);
        const int at = text.indexOf("Mean reprojection error:");
        ASSERT_GE(at, 0) << text.toStdString();
        const double error = text.mid(at + 24).section("px", 0, 0).trimmed().toDouble();
        EXPECT_LT(error, 1e-4) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Registered images: %1").arg(truth.views.size())));
    }
    // colmap has no rolling shutter: such a truth is refused.
    EXPECT_THROW(writeColmapModel(buildScene(findPreset("site-rolling"), 1), dir.filePath("rolling")),
                 std::runtime_error);
}
