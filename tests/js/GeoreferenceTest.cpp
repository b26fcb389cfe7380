#include "camera/Bundle.h"
#include "crs/HolmvarenCRS.h"
#include "crs/HolmvarenCRSOperation.h"
#include "crs/HolmvarenCRSTransformer.h"
#include "js/ScriptCrs.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "tests/align/GcpTestScene.h"
#include "tests/js/ScriptRunner.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>

// georeferenceWithGroundControlPoints and georeferenceWithTelemetry on a
// synthetic aligned block whose survey frame is known: EPSG:32632
// coordinates near 500000 E, 5247000 N.
namespace {

using korvenda::test::GcpScene;
using korvenda::test::GcpSceneOptions;
using korvenda::test::makeGcpScene;
using korvenda::test::quoted;
using korvenda::test::ScriptRunner;

QString number(double value)
{
    return QString::number(value, 'g', 17);
}

HolmvarenCRS epsg(const char *code)
{
    return HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"), QString::fromLatin1(code));
}

// Everything of a bundle that an adjustment or a GCP change would touch, as text.
QString fingerprint(const Bundle &bundle)
{
    QString text;
    QTextStream out(&text);
    const auto vector = [&out](const auto &v) {
        for (int i = 0; i < v.size(); ++i)
            out << ' ' << number(v[i]);
    };
    out << "local " << bundle.local << '\n';
    for (const auto &[id, pose] : bundle.poses) {
        out << "pose " << id;
        vector(pose.center());
        vector(pose.rotation().reshaped());
        out << '\n';
    }
    for (const auto &[id, landmark] : bundle.landmarks) {
        out << "landmark " << id;
        vector(landmark.position);
        out << '\n';
    }
    for (const auto &[id, prior] : bundle.ground_control_points_prior) {
        out << "prior " << id << ' ' << prior.name << ' ' << prior.control;
        vector(prior.position);
        out << '\n';
    }
    for (const auto &[id, record] : bundle.ground_control_points) {
        out << "gcp " << id;
        vector(record.position);
        for (const auto &[view, observation] : record.observations) {
            out << " view " << view << ' ' << observation.enabled;
            vector(observation.position);
        }
        out << '\n';
    }
    return text;
}

// The complete base name of the view's image, as detections name it.
QString imageName(const Bundle &bundle, Bundle::Id view)
{
    return QFileInfo(bundle.views.at(view).image_path).completeBaseName();
}

// A project holding the scene's aligned block, with the CRS when given.
std::shared_ptr<HolmvarenProject> projectOf(const GcpScene &scene, const HolmvarenCRS &crs)
{
    auto project = HolmvarenProject::create();
    if (crs.isValid())
        project->setCoordinateSystem(crs);
    project->imageSet()->setBundle(*scene.imageSet->bundle());
    project->imageSet()->syncMetadata();
    return project;
}

// The scene's GCPs (the first count) in a whitespace GCP file and their
// observations in a detection file, both in folder.
struct GcpFiles
{
    QString gcps;
    QString detections;
};

GcpFiles writeGcpFiles(const GcpScene &scene, std::size_t count, const korvenda::test::TempDir &folder)
{
    QString gcps, detections;
    const Bundle &bundle = *scene.imageSet->bundle();
    for (std::size_t g = 0; g < count; ++g) {
        const Bundle::GroundControlPointPrior &prior = scene.priors[g];
        gcps += QStringLiteral("%1  %2 %3\t%4\n")
                    .arg(prior.name, number(prior.position.x()), number(prior.position.y()), number(prior.position.z()));
        for (const auto &[view, pixel] : scene.observed[g])
            detections += QStringLiteral("%1;%2;%3;%4;1\n")
                              .arg(prior.name, imageName(bundle, view), number(pixel.x()), number(pixel.y()));
    }
    GcpFiles files{folder.filePath(QStringLiteral("gcps.txt")), folder.filePath(QStringLiteral("detections.csv"))};
    korvenda::test::writeFile(files.gcps, gcps.toUtf8());
    korvenda::test::writeFile(files.detections, detections.toUtf8());
    return files;
}

// A script object {name: make(position), ...} of the first count GCPs.
QString gcpObject(const GcpScene &scene, std::size_t count,
                  const std::function<QString(const Bundle::GroundControlPointPrior &)> &make)
{
    QStringList entries;
    for (std::size_t g = 0; g < count; ++g)
        entries << quoted(scene.priors[g].name) + QStringLiteral(": ") + make(scene.priors[g]);
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// A script object {GCP name: {image name: Vector2(x, y)}} of the first count GCPs.
QString detectionObject(const GcpScene &scene, std::size_t count)
{
    const Bundle &bundle = *scene.imageSet->bundle();
    QStringList gcps;
    for (std::size_t g = 0; g < count; ++g) {
        QStringList images;
        for (const auto &[view, pixel] : scene.observed[g])
            images << quoted(imageName(bundle, view)) +
                          QStringLiteral(": Vector2(%1, %2)").arg(number(pixel.x()), number(pixel.y()));
        gcps << quoted(scene.priors[g].name) + QStringLiteral(": {") + images.join(QStringLiteral(", ")) +
                    QLatin1Char('}');
    }
    return QLatin1Char('{') + gcps.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString vector3(const Eigen::Vector3d &p)
{
    return QStringLiteral("Vector3(%1, %2, %3)").arg(number(p.x()), number(p.y()), number(p.z()));
}

// The largest distance of an adjusted camera centre from the truth in the survey frame.
double worstCentre(const Bundle &bundle, const GcpScene &scene)
{
    double worst = 0.0;
    for (std::size_t v = 0; v < scene.truth.views.size(); ++v) {
        const auto pose = bundle.poses.find(v);
        if (pose == bundle.poses.end())
            return 1e300;
        worst = std::max(worst, (pose->second.center() - (scene.truth.views[v].pose.centre + scene.offset)).norm());
    }
    return worst;
}

// The largest distance of a GCP's adjusted position from its survey.
double largestGcpResidual(const Bundle &bundle)
{
    double worst = bundle.ground_control_points.empty() ? 1e300 : 0.0;
    for (const auto &[id, record] : bundle.ground_control_points)
        worst = std::max(worst, record.position.allFinite()
                                    ? (record.position - bundle.ground_control_points_prior.at(id).position).norm()
                                    : 1e300);
    return worst;
}

// The largest distance between the camera centres of two bundles.
double largestShift(const Bundle &a, const Bundle &b)
{
    double worst = 0.0;
    for (const auto &[id, pose] : a.poses) {
        const auto other = b.poses.find(id);
        if (other == b.poses.end())
            return 1e300;
        worst = std::max(worst, (pose.center() - other->second.center()).norm());
    }
    return worst;
}

// Runs a georeference call (an expression) on a fresh copy of the scene's
// project and returns what it printed: "ok N" (N cameras) or "undefined", or
// the error as "Type: message".
struct Outcome
{
    QStringList printed;
    std::shared_ptr<HolmvarenProject> project;
};

Outcome georeference(const GcpScene &scene, const HolmvarenCRS &crs, const QString &call,
                     const QString &report = QStringLiteral("b.cameras.length"))
{
    Outcome outcome;
    outcome.project = projectOf(scene, crs);
    ScriptRunner runner(outcome.project, {QStringLiteral("korvenda")});
    outcome.printed = runner.logged(korvenda::test::kTryIt + QStringLiteral("tryIt(function () { var b = ") + call +
                                    QStringLiteral("; return b === undefined ? 'undefined' : ") + report +
                                    QStringLiteral(" })"));
    return outcome;
}

class Georeference : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sScene = new GcpScene(makeGcpScene(GcpSceneOptions())); }
    static void TearDownTestSuite()
    {
        delete sScene;
        sScene = nullptr;
    }

    const GcpScene &scene() const { return *sScene; }
    QString okLine() const { return QStringLiteral("ok %1").arg(scene().truth.views.size()); }

    korvenda::test::TempDir mDir;
    static GcpScene *sScene;
};

GcpScene *Georeference::sScene = nullptr;

} // namespace

// A GCP file in the project CRS and a detection file: the block lands on the
// survey frame; the same GCPs and detections as objects, and the GCPs as
// WGS 84 longitude, latitude and height, give the same block.
TEST_F(Georeference, FilesAndObjectsGiveTheSurveyFrame)
{
    const std::size_t count = scene().priors.size();
    const GcpFiles files = writeGcpFiles(scene(), count, mDir);
    const Outcome fromFiles = georeference(
        scene(), epsg("32632"),
        QStringLiteral("project.georeferenceWithGroundControlPoints(%1, %2, {coordinateSystem: 32632})")
            .arg(quoted(files.gcps), quoted(files.detections)));
    ASSERT_EQ(fromFiles.printed, QStringList{okLine()});
    const Bundle &result = *fromFiles.project->imageSet()->bundle();
    EXPECT_FALSE(result.local);
    // 0.3 px of GCP noise at about 12 px per metre: centimetres.
    EXPECT_LT(worstCentre(result, scene()), 0.1);
    ASSERT_EQ(result.ground_control_points_prior.size(), count);
    for (std::size_t g = 0; g < count; ++g) {
        const Bundle::GroundControlPointPrior &prior = result.ground_control_points_prior.at(g);
        EXPECT_EQ(prior.name, scene().priors[g].name);
        EXPECT_LT((prior.position - scene().priors[g].position).norm(), 1e-9) << "EPSG:32632 to itself";
    }

    // Objects of Vector3 and Vector2 in the project CRS; detections of a GCP
    // that is not given are skipped unread.
    const QString detections = detectionObject(scene(), count);
    const auto plain = [](const Bundle::GroundControlPointPrior &prior) { return vector3(prior.position); };
    const Outcome fromObjects = georeference(
        scene(), epsg("32632"),
        QStringLiteral("project.georeferenceWithGroundControlPoints(%1, %2, {coordinateSystem: 32632})")
            .arg(gcpObject(scene(), count, plain), QStringLiteral("{'NOPE': 12, ") + detections.mid(1)));
    ASSERT_EQ(fromObjects.printed, QStringList{okLine()});
    EXPECT_LT(largestShift(*fromObjects.project->imageSet()->bundle(), result), 1e-6);

    // WGS 84 objects: x longitude, y latitude, z the height.
    HolmvarenCRS::Transformer::OpNorm recipe(Holmvaren::js::firstCrsOperation(epsg("32632"), epsg("4326")));
    recipe.normalizeSourceAxes = recipe.normalizeSourceUnits = true;
    recipe.normalizeTargetAxes = recipe.normalizeTargetUnits = true;
    const HolmvarenCRS::Transformer toWgs84(recipe);
    ASSERT_TRUE(toWgs84.isValid());
    const auto geographic = [&toWgs84](const Bundle::GroundControlPointPrior &prior) {
        const auto p = toWgs84.transform({prior.position.x(), prior.position.y(), prior.position.z(), 0.0});
        return vector3(Eigen::Vector3d(p[0], p[1], prior.position.z()));
    };
    const Outcome fromWgs84 = georeference(
        scene(), epsg("32632"),
        QStringLiteral("project.georeferenceWithGroundControlPoints(%1, %2, {coordinateSystem: "
                       "CoordinateReferenceSystem('EPSG:4326')})")
            .arg(gcpObject(scene(), count, geographic), detections));
    ASSERT_EQ(fromWgs84.printed, QStringList{okLine()});
    const Bundle &wgs84 = *fromWgs84.project->imageSet()->bundle();
    for (std::size_t g = 0; g < count; ++g)
        EXPECT_LT((wgs84.ground_control_points_prior.at(g).position - scene().priors[g].position).norm(), 1e-3)
            << "GCP " << g;
    EXPECT_LT(largestShift(wgs84, result), 1e-3);
}

// Without "coordinateSystem" the GCPs (here a file) are local coordinates
// taken as written, also in a project without a CRS, and the bundle is local.
TEST_F(Georeference, WithoutCoordinateSystemTheBundleIsLocal)
{
    const GcpFiles files = writeGcpFiles(scene(), scene().priors.size(), mDir);
    const Outcome outcome =
        georeference(scene(), HolmvarenCRS(),
                     QStringLiteral("project.georeferenceWithGroundControlPoints(%1, %2)")
                         .arg(quoted(files.gcps), quoted(files.detections)));
    ASSERT_EQ(outcome.printed, QStringList{okLine()});
    const Bundle &result = *outcome.project->imageSet()->bundle();
    EXPECT_TRUE(result.local);
    // Without the telemetry the cameras' heights trade against the focal
    // length; the ground stays on its GCPs.
    EXPECT_LT(largestGcpResidual(result), 0.05);
    EXPECT_LT(worstCentre(result, scene()), 1.0);
}

// GroundControlPoint objects flagged as validation points stay validation
// points: the block follows the control points and the validation points
// land within centimetres of their survey. The returned bundle lists the
// GCPs with their survey and adjusted positions.
TEST_F(Georeference, GroundControlPointObjectsKeepTheirValidationFlag)
{
    const std::size_t count = scene().priors.size();
    const auto flagged = [](const Bundle::GroundControlPointPrior &prior) {
        return prior.control ? QStringLiteral("GroundControlPoint(%1, true)").arg(vector3(prior.position))
                             : vector3(prior.position);
    };
    const Outcome outcome = georeference(
        scene(), epsg("32632"),
        QStringLiteral("project.georeferenceWithGroundControlPoints(%1, %2, {coordinateSystem: 32632})")
            .arg(gcpObject(scene(), count, flagged), detectionObject(scene(), count)),
        QStringLiteral("JSON.stringify(b.groundControlPoints.map(function (g) { return [g.id, g.name, g.control, "
                       "g.surveyed.x, g.surveyed.y, g.surveyed.z, g.estimated.x, g.estimated.y, g.estimated.z] }))"));
    ASSERT_EQ(outcome.printed.size(), 1);
    ASSERT_TRUE(outcome.printed[0].startsWith(QStringLiteral("ok "))) << outcome.printed[0].toStdString();
    const Bundle &result = *outcome.project->imageSet()->bundle();
    EXPECT_LT(worstCentre(result, scene()), 0.1);
    EXPECT_LT(largestGcpResidual(result), 0.1);

    const QJsonArray listed = QJsonDocument::fromJson(outcome.printed[0].mid(3).toUtf8()).array();
    ASSERT_EQ(static_cast<std::size_t>(listed.size()), count);
    ASSERT_EQ(result.ground_control_points_prior.size(), count);
    for (std::size_t g = 0; g < count; ++g) {
        SCOPED_TRACE(g);
        const QJsonArray gcp = listed[static_cast<int>(g)].toArray();
        const Bundle::GroundControlPointPrior &prior = result.ground_control_points_prior.at(g);
        EXPECT_EQ(prior.control, scene().priors[g].control);
        EXPECT_EQ(gcp[0].toInt(), static_cast<int>(g));
        EXPECT_EQ(gcp[1].toString(), scene().priors[g].name);
        EXPECT_EQ(gcp[2].toBool(), scene().priors[g].control);
        const Eigen::Vector3d &estimated = result.ground_control_points.at(g).position;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(gcp[3 + i].toDouble(), prior.position[i]);
            EXPECT_EQ(gcp[6 + i].toDouble(), estimated[i]);
        }
    }
}

// Every wrong argument raises its error before anything runs, and the
// project's bundle stays as it was.
TEST_F(Georeference, ArgumentErrorsLeaveTheProjectUnchanged)
{
    const GcpFiles files = writeGcpFiles(scene(), scene().priors.size(), mDir);
    const QString garbage = mDir.filePath(QStringLiteral("garbage.txt"));
    korvenda::test::writeFile(garbage, "just words here\n");
    const QString missing = mDir.filePath(QStringLiteral("missing.txt"));
    const QString image = imageName(*scene().imageSet->bundle(), scene().observed[0].begin()->first);
    const QString gcp = QStringLiteral("{GCP1: %1}").arg(vector3(scene().priors[0].position));
    const QString gcpFile = quoted(files.gcps), detectionFile = quoted(files.detections);
    const struct
    {
        const char *what;
        bool projectCrs;
        QString arguments;
        QString expected;
    } cases[] = {
        {"gcps of the wrong kind", true, "5, {}", "TypeError: ground_control_points is neither a string nor an Object"},
        {"detections of the wrong kind", true, gcp + ", 7", "TypeError: detections is neither a string nor an Object"},
        {"a position that is no Vector3", true, "{GCP1: {x: 1, y: 2, z: 3}}, {}",
         "TypeError: gcp_position is neither a Vector3 nor a GroundControlPoint"},
        {"a projection map that is no object", true, gcp + ", {GCP1: 5}", "TypeError: gcp_projections is not an object"},
        {"an unknown image", true, gcp + ", {GCP1: {nosuch: Vector2(1, 2)}}",
         "Error: Error parsing GCP GCP1. Image with name 'nosuch' does not exist."},
        {"a projection that is no Vector2", true, gcp + QStringLiteral(", {GCP1: {%1: Vector3(1, 2, 3)}}").arg(quoted(image)),
         QStringLiteral("Error: Error parsing GCP GCP1. Projection for image '%1' is not Vector2.").arg(image)},
        {"a coordinate system given as text", true, gcpFile + ", " + detectionFile + ", {coordinateSystem: 'EPSG:32632'}",
         "TypeError: 'coordinateSystem' is not a CoordinateReferenceSystem object or a number"},
        {"an unknown EPSG code", true, gcpFile + ", " + detectionFile + ", {coordinateSystem: 999999}",
         "Error: 'coordinateSystem' did not provide a valid coordinate reference system"},
        {"an invalid CRS object", true,
         gcpFile + ", " + detectionFile + ", {coordinateSystem: CoordinateReferenceSystem('no such system')}",
         "Error: 'coordinateSystem' did not provide a valid coordinate reference system"},
        {"no project CRS", false, gcpFile + ", " + detectionFile + ", {coordinateSystem: 32632}",
         "Error: Project coordinate system is not set"},
        {"a missing GCP file", true, quoted(missing) + ", " + detectionFile + ", {coordinateSystem: 32632}",
         QStringLiteral("Error: Error reading ground control file '%1'").arg(missing)},
        {"an unreadable GCP file", true, quoted(garbage) + ", " + detectionFile + ", {coordinateSystem: 32632}",
         QStringLiteral("Error: Error reading ground control file '%1'").arg(garbage)},
        {"a missing detection file", true, gcpFile + ", " + quoted(missing) + ", {coordinateSystem: 32632}",
         "TypeError: Failed loading gcp image positions from file"},
    };
    const QString before = fingerprint(*projectOf(scene(), epsg("32632"))->imageSet()->bundle());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome =
            georeference(scene(), c.projectCrs ? epsg("32632") : HolmvarenCRS(),
                         QStringLiteral("project.georeferenceWithGroundControlPoints(%1)").arg(c.arguments));
        EXPECT_EQ(outcome.printed, QStringList{c.expected});
        EXPECT_EQ(fingerprint(*outcome.project->imageSet()->bundle()), before);
    }
}

// Two GCPs in a local frame give no similarity: the adjustment fails, the
// call returns undefined without an error and the project keeps its bundle
// (no GCPs, no local flag).
TEST_F(Georeference, FailedAdjustmentLeavesTheProjectUnchanged)
{
    const GcpFiles files = writeGcpFiles(scene(), 2, mDir);
    const QString before = fingerprint(*projectOf(scene(), epsg("32632"))->imageSet()->bundle());
    for (const QString &call :
         {QStringLiteral("project.georeferenceWithGroundControlPoints(%1, %2)").arg(quoted(files.gcps), quoted(files.detections)),
          QStringLiteral("project.georeferenceWithGroundControlPoints(%1, %2, {})")
              .arg(gcpObject(scene(), 2, [](const auto &prior) { return vector3(prior.position); }),
                   detectionObject(scene(), 2))}) {
        SCOPED_TRACE(call.toStdString());
        const Outcome outcome = georeference(scene(), epsg("32632"), call);
        EXPECT_EQ(outcome.printed, QStringList{QStringLiteral("ok undefined")});
        EXPECT_EQ(fingerprint(*outcome.project->imageSet()->bundle()), before);
    }
}

// The block adjusted to its telemetry lands on the survey frame; a block
// without telemetry gives undefined and stays as it was.
TEST_F(Georeference, TelemetryAdjustsOnlyWhatHasTelemetry)
{
    const Outcome adjusted = georeference(scene(), epsg("32632"), QStringLiteral("project.georeferenceWithTelemetry()"));
    ASSERT_EQ(adjusted.printed, QStringList{okLine()});
    EXPECT_LT(worstCentre(*adjusted.project->imageSet()->bundle(), scene()), 0.1);

    GcpSceneOptions options;
    options.posePriors = false;
    const GcpScene bare = makeGcpScene(options);
    const QString before = fingerprint(*bare.imageSet->bundle());
    const Outcome untouched = georeference(bare, epsg("32632"), QStringLiteral("project.georeferenceWithTelemetry()"));
    EXPECT_EQ(untouched.printed, QStringList{QStringLiteral("ok undefined")});
    EXPECT_EQ(fingerprint(*untouched.project->imageSet()->bundle()), before);
}
