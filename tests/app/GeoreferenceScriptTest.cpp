#include "camera/Bundle.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "tests/app/BerlinGcps.h"
#include "tests/app/ProgramFixture.h"
#include "tests/common/SharedPhotos.h"
#include "tests/common/TestHelpers.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

// examples/georeference.js on projects that examples/align.js aligned from
// the shared photographs.
using korvenda::test::Program;

namespace {

const QString kAlign = QStringLiteral(KORVENDA_SOURCE_DIR "/examples/align.js");
const QString kGeoreference = QStringLiteral(KORVENDA_SOURCE_DIR "/examples/georeference.js");

// A value of korvenda_bundle_stats's line for the saved project; NaN when missing.
double bundleStat(const QString &project, const QString &key)
{
    QByteArray stats;
    if (korvenda::test::runTool(QStringLiteral(KORVENDA_BUNDLE_STATS), {project}, &stats) != 0)
        return std::nan("");
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\b%1=([^ ]+)").arg(key)).match(QString::fromUtf8(stats));
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

std::shared_ptr<HolmvarenProject> loadProject(const QString &path)
{
    Approximator::Run run;
    return HolmvarenProject::load(path, &run.root());
}

// The largest distance between the camera centres of two bundles with the same poses.
double largestShift(const Bundle &a, const Bundle &b)
{
    double worst = a.poses.size() == b.poses.size() ? 0.0 : 1e300;
    for (const auto &[id, pose] : a.poses) {
        const auto other = b.poses.find(id);
        worst = std::max(worst, other == b.poses.end() ? 1e300 : (pose.center() - other->second.center()).norm());
    }
    return worst;
}

} // namespace

// The brighton_beach flight adjusted to its GPS: a bundle comes back, the
// photographs agree better with the block (reprojection error), and the
// cameras lie within the GPS residual of a good alignment (colmap's
// similarity to the GPS: 0.56 m). The adjustment weighs the GPS by its stated
// precision (10 m across, 100 m in height for this receiver) where the
// alignment's similarity weighs every axis alike, so the mean may end a
// centimetre or two above the alignment's.
TEST_F(Program, GeoreferenceScriptAdjustsBrightonBeachToItsTelemetry)
{
    KORVENDA_SHARED_DATA_OR_SKIP(folder, "photos/brighton_beach/images");
    korvenda::test::TempDir photos;
    ASSERT_TRUE(korvenda::test::copySharedPhotos(folder, photos.path()));
    const QString project = mHome.filePath("brighton.Kvp");
    Run result = run({"--script", kAlign, "--", photos.path(), project, "--epsg", "32615", "--threads", "3"}, 900000);
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const double aligned = bundleStat(project, "gps_mean");
    const double alignedReprojection = bundleStat(project, "reprojection_mean");
    ASSERT_FALSE(std::isnan(aligned));

    result = run({"--script", kGeoreference, project, "--", "telemetry"}, 300000);
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_TRUE(result.standardOutput.contains("camera-to-telemetry residual: mean ")) << result.standardOutput.toStdString();
    EXPECT_TRUE(result.standardOutput.contains("Saved " + project.toUtf8())) << result.standardOutput.toStdString();
    const double georeferenced = bundleStat(project, "gps_mean");
    EXPECT_LT(georeferenced, 0.56);
    EXPECT_LE(georeferenced, aligned + 0.02);
    EXPECT_LT(bundleStat(project, "reprojection_mean"), alignedReprojection);
}

// The three berlin photographs with two GCPs of another program, converted:
// two GCPs and the telemetry georeference the block; the GCPs and detections
// as script objects, and the GCPs in WGS 84, give the same block; without a
// coordinate system the block is local; without telemetry nor enough GCPs
// the project file stays as it was.
TEST_F(Program, GeoreferenceScriptPlacesBerlinOnItsGcps)
{
    KORVENDA_SHARED_DATA_OR_SKIP(folder, "photos/berlin/images");
    KORVENDA_SHARED_DATA_OR_SKIP(json, "photos/berlin/ground_control_points.json");
    korvenda::test::TempDir photos;
    ASSERT_TRUE(korvenda::test::copySharedPhotos(folder, photos.path()));
    const std::vector<korvenda::test::BerlinGcp> gcps = korvenda::test::readBerlinGcps(json, photos.path());
    ASSERT_EQ(gcps.size(), 2u) << "the GCP without a position is left out";
    const QString gcpFile = mHome.filePath("gcps.txt"), detectionFile = mHome.filePath("detections.csv");
    korvenda::test::writeFile(gcpFile, korvenda::test::berlinGcpFile(gcps));
    korvenda::test::writeFile(detectionFile, korvenda::test::berlinDetectionFile(gcps));

    const QString aligned = mHome.filePath("aligned.Kvp");
    Run result = run({"--script", kAlign, "--", photos.path(), aligned, "--epsg", "32633", "--threads", "3"}, 600000);
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    ASSERT_TRUE(result.standardOutput.contains("oriented 3/3")) << result.standardOutput.toStdString();
    const auto copyOf = [&](const QString &name) {
        const QString path = mHome.filePath(name);
        EXPECT_TRUE(QFile::copy(aligned, path));
        return path;
    };

    // The converted files through the example.
    const QString fromFiles = copyOf("files.Kvp");
    result = run({"--script", kGeoreference, fromFiles, "--", "gcp", gcpFile, detectionFile, "32633"}, 300000);
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // GCP "3" is seen once: it guides the adjustment but gets no position of its own.
    for (const char *line : {"control point 3: no adjusted position (seen in fewer than two photographs)",
                             "control point residual: mean "})
        EXPECT_TRUE(result.standardOutput.contains(line)) << line << "\n" << result.standardOutput.toStdString();
    // Phone GPS in whole arc seconds places the block tens of metres off; the GCPs pull it within a metre or two.
    const QRegularExpressionMatch residual =
        QRegularExpression(QStringLiteral("^control point 0: dx \\S+ dy \\S+ dz \\S+ \\|d\\| (\\S+) m$"),
                           QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(result.standardOutput));
    ASSERT_TRUE(residual.hasMatch()) << result.standardOutput.toStdString();
    EXPECT_LT(residual.captured(1).toDouble(), 2.0);
    const auto files = loadProject(fromFiles);
    ASSERT_TRUE(files);
    const Bundle &reference = *files->imageSet()->bundle();
    EXPECT_FALSE(reference.local);
    ASSERT_EQ(reference.ground_control_points_prior.size(), 2u);
    EXPECT_EQ(reference.poses.size(), 3u);

    // Objects in EPSG:32633 and in WGS 84, through a script of their own.
    const auto georeferenceObjects = [&](const QString &name, bool geographic) {
        const QString path = copyOf(name);
        const QString script = mHome.filePath(name + ".js");
        korvenda::test::writeFile(
            script, QStringLiteral("var b = project.georeferenceWithGroundControlPoints(%1, %2, {coordinateSystem: %3});"
                                   "if (b === undefined) throw new Error('failed'); project.save();")
                        .arg(korvenda::test::berlinGcpObject(gcps, geographic),
                             korvenda::test::berlinDetectionObject(gcps), geographic ? "4326" : "32633")
                        .toUtf8());
        const Run objects = run({"--script", script, path}, 300000);
        EXPECT_EQ(objects.exitCode, 0) << objects.standardError.toStdString();
        return loadProject(path);
    };
    const auto utm = georeferenceObjects("objects.Kvp", false);
    ASSERT_TRUE(utm);
    EXPECT_LT(largestShift(*utm->imageSet()->bundle(), reference), 1e-6);
    const auto wgs84 = georeferenceObjects("wgs84.Kvp", true);
    ASSERT_TRUE(wgs84);
    EXPECT_LT(largestShift(*wgs84->imageSet()->bundle(), reference), 1e-3);
    for (std::size_t g = 0; g < 2; ++g)
        EXPECT_LT((wgs84->imageSet()->bundle()->ground_control_points_prior.at(g).position -
                   reference.ground_control_points_prior.at(g).position)
                      .norm(),
                  1e-3);

    // No coordinate system: local GCPs, two of them and no telemetry in a
    // local frame give no similarity, and the project file is left alone.
    const QString local = copyOf("local.Kvp");
    const QByteArray before = korvenda::test::readFile(local);
    result = run({"--script", kGeoreference, local, "--", "gcp", gcpFile, detectionFile}, 300000);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardOutput.contains("the GCPs are local coordinates")) << result.standardOutput.toStdString();
    EXPECT_TRUE(result.standardError.contains("Georeferencing with ground control points failed"))
        << result.standardError.toStdString();
    EXPECT_EQ(korvenda::test::readFile(local), before);
}

// A project without telemetry gets no georeference: the example ends with
// its error and leaves the file as it was; a wrong command line is refused.
TEST_F(Program, GeoreferenceScriptLeavesAProjectWithoutTelemetryAlone)
{
    KORVENDA_SHARED_DATA_OR_SKIP(folder, "photos/berlin/images");
    korvenda::test::TempDir photos;
    ASSERT_TRUE(korvenda::test::copySharedPhotos(folder, photos.path()));
    const QString project = mHome.filePath("unaligned.Kvp");
    Run result = runScript(QStringLiteral("project.loadImages(argv[1]); project.save(argv[2]);"),
                           {photos.path(), project});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QByteArray before = korvenda::test::readFile(project);

    result = run({"--script", kGeoreference, project, "--", "telemetry"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardError.contains("Georeferencing with telemetry failed"))
        << result.standardError.toStdString();
    EXPECT_EQ(korvenda::test::readFile(project), before);

    result = run({"--script", kGeoreference, project, "--", "gcps"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardError.contains("usage: korvenda --script georeference.js"))
        << result.standardError.toStdString();
    EXPECT_EQ(korvenda::test::readFile(project), before);
}
