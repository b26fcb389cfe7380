#include "align/SfmDataImport.h"
#include "camera/CameraModel.h"
#include "camera/SfmDataExport.h"
#include "camera/mvg/sfm/SfM_Data_Io.h"
#include "camera/mvg/sfm/SfM_Data_Json.h"
#include "tools/synthetic/SyntheticBundle.h"
#include "tools/synthetic/ViewsOnlyScene.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString fixturePath()
{
    return QStringLiteral(KORVENDA_SOURCE_DIR "/tests/align/data/openmvg_scene.json");
}

struct CameraCase
{
    const char *name;
    synthetic::CameraType type;
    std::vector<double> parameters;
};

// An aligned synthetic bundle: true poses and cameras, tie points, pose priors
// and one ground control point observed where a tie point is.
std::unique_ptr<Bundle> alignedBundle(const CameraCase &c)
{
    synthetic::ViewsOnlyOptions options;
    options.camera = synthetic::Intrinsics::make(c.type, 640, 480, 500.0);
    options.camera.parameters = c.parameters;
    options.flight.count = 6;
    options.pointsPerView = 20;
    options.wrongMatchShare = 0.0;
    const synthetic::ViewsOnlyScene scene = synthetic::makeViewsOnlyScene(options);
    synthetic::BundleOptions bundleOptions;
    bundleOptions.truePoses = true;
    bundleOptions.landmarks = true;
    bundleOptions.keepDistortion = true;
    bundleOptions.imageFolder = QDir::current().absoluteFilePath("photos");
    std::unique_ptr<Bundle> bundle = synthetic::makeBundle(scene.truth, bundleOptions);

    // The tie point seen in most views.
    const Bundle::Landmark &landmark =
        std::max_element(bundle->landmarks.begin(), bundle->landmarks.end(), [](const auto &a, const auto &b) {
            return a.second.observations.size() < b.second.observations.size();
        })->second;
    Bundle::GcpPrior &prior = bundle->ground_control_points_prior[900];
    prior.position = landmark.position;
    prior.name = QStringLiteral("pillar");
    Bundle::GroundControlPoint &gcp = bundle->ground_control_points[900];
    for (const auto &[viewId, observation] : landmark.observations)
        gcp.observations[viewId].position = observation.position;
    return bundle;
}

std::vector<double> parametersOf(const CameraIntrinsicParameters &record)
{
    return record.camera && record.camera->intrinsic() ? record.camera->intrinsic()->getParams()
                                                       : std::vector<double>();
}

TEST(SfmDataExchange, ExportThenImportGivesBackTheBundle)
{
    using synthetic::CameraType;
    const std::vector<CameraCase> cases{
        {"pinhole", CameraType::Pinhole, {500.0, 319.5, 239.5}},
        {"radial k1", CameraType::RadialK1, {510.0, 320.25, 241.0, -0.05}},
        {"radial k3", CameraType::RadialK3, {505.0, 318.0, 240.5, -0.05, 0.01, -0.002}},
        {"brown t2", CameraType::BrownT2, {498.0, 321.0, 238.0, -0.04, 0.008, -0.001, 0.0005, -0.0003}},
        {"fisheye", CameraType::Fisheye, {480.0, 319.0, 239.0, 0.02, -0.01, 0.003, -0.0005}},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const CameraCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Bundle> bundle = alignedBundle(c);
        const QString path = folder.filePath(QStringLiteral("scene.json"));
        ASSERT_TRUE(exportSfmData(*bundle, path, false));

        Bundle imported;
        QString error;
        std::set<mvg::IndexT> withoutCamera;
        ASSERT_TRUE(importSfmDataFile(path, imported, error, &withoutCamera)) << error.toStdString();
        EXPECT_TRUE(withoutCamera.empty());

        ASSERT_EQ(imported.views.size(), bundle->views.size());
        for (const auto &[id, view] : bundle->views) {
            const Bundle::View &back = imported.views.at(id);
            EXPECT_EQ(back.id_pose, view.id_pose);
            EXPECT_EQ(back.id_intrinsic, view.id_intrinsic);
            EXPECT_EQ(QDir::cleanPath(QDir::current().absoluteFilePath(back.image_path)), view.image_path);
        }
        ASSERT_EQ(imported.poses.size(), bundle->poses.size());
        for (const auto &[id, pose] : bundle->poses) {
            EXPECT_LT((imported.poses.at(id).center() - pose.center()).norm(), 1e-9);
            EXPECT_LT((imported.poses.at(id).rotation() - pose.rotation()).norm(), 1e-9);
        }
        for (const auto &[id, record] : bundle->intrinsics) {
            const std::vector<double> expected = parametersOf(record);
            const std::vector<double> actual = parametersOf(imported.intrinsics.at(id));
            ASSERT_EQ(actual.size(), expected.size());
            for (std::size_t k = 0; k < expected.size(); ++k)
                EXPECT_NEAR(actual[k], expected[k], 1e-12 * (1.0 + std::abs(expected[k])));
            EXPECT_EQ(imported.intrinsics.at(id).camera->typeName(), record.camera->typeName());
            EXPECT_EQ(imported.intrinsics_prior.at(id).image_size, QSize(640, 480));
        }
        ASSERT_EQ(imported.landmarks.size(), bundle->landmarks.size());
        for (const auto &[id, landmark] : bundle->landmarks) {
            const Bundle::Landmark &back = imported.landmarks.at(id);
            EXPECT_LT((back.position - landmark.position).norm(), 1e-9);
            ASSERT_EQ(back.observations.size(), landmark.observations.size());
            for (const auto &[viewId, observation] : landmark.observations) {
                EXPECT_EQ(back.observations.at(viewId).position, observation.position);
                EXPECT_EQ(back.observations.at(viewId).id_feature, observation.id_feature);
                EXPECT_EQ(back.observations.at(viewId).scale, observation.scale);
            }
        }
        for (const auto &[id, prior] : bundle->poses_prior) {
            EXPECT_LT((imported.poses_prior.at(id).position - prior.position).norm(), 1e-9);
            EXPECT_LT((imported.poses_prior.at(id).position_precision - prior.position_precision).norm(), 1e-9);
        }
        // The control point comes back under its id, named by it, and is re-triangulated.
        const Bundle::GcpPrior &gcpPrior = imported.ground_control_points_prior.at(900);
        EXPECT_EQ(gcpPrior.name, QStringLiteral("900"));
        EXPECT_LT((gcpPrior.position - bundle->ground_control_points_prior.at(900).position).norm(), 1e-9);
        const Bundle::GroundControlPoint &gcp = imported.ground_control_points.at(900);
        EXPECT_EQ(gcp.observations.size(), bundle->ground_control_points.at(900).observations.size());
        EXPECT_LT((gcp.position - gcpPrior.position).norm(), 1e-3);
    }
}

TEST(SfmDataExchange, CentredExportMovesTheLowestPoseToTheOrigin)
{
    const std::unique_ptr<Bundle> bundle = alignedBundle({"pinhole", synthetic::CameraType::Pinhole, {500.0, 319.5, 239.5}});
    Pose &lowest = bundle->poses.begin()->second;
    lowest = Pose(lowest.rotation(), Eigen::Vector3d(10, 20, 30));
    const Eigen::Vector3d shift(-10, -20, -30);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("scene.centered.json"));
    ASSERT_TRUE(exportSfmData(*bundle, path, isCentredSceneName(path)));
    mvg::sfm::SfM_Data scene;
    std::string error;
    ASSERT_TRUE(mvg::sfm::LoadJson(scene, path.toStdString(), mvg::sfm::ALL, error)) << error;
    EXPECT_LT(scene.poses.begin()->second.center().norm(), 1e-12);
    for (const auto &[id, pose] : bundle->poses)
        EXPECT_LT((scene.poses.at(mvg::IndexT(id)).center() - (pose.center() + shift)).norm(), 1e-9);
    for (const auto &[id, landmark] : bundle->landmarks)
        EXPECT_LT((scene.structure.at(mvg::IndexT(id)).X - (landmark.position + shift)).norm(), 1e-9);
    EXPECT_LT((scene.control_points.at(900).X - (bundle->ground_control_points_prior.at(900).position + shift)).norm(),
              1e-9);
    for (const auto &[id, view] : scene.views) {
        const auto *priors = dynamic_cast<const mvg::sfm::ViewPriors *>(view.get());
        ASSERT_TRUE(priors);
        EXPECT_LT((priors->pose_center - (bundle->poses_prior.at(id).cameraCenter() + shift)).norm(), 1e-6);
    }
}

// Values that are not finite (a control point without a known position, a
// tie point at infinity) are written as the NaN and Infinity tokens of the
// scene layout's JSON archive: the export never writes a file that cannot be read.
TEST(SfmDataExchange, ValuesThatAreNotFiniteReadBack)
{
    const std::unique_ptr<Bundle> bundle = alignedBundle({"pinhole", synthetic::CameraType::Pinhole, {500.0, 319.5, 239.5}});
    bundle->ground_control_points_prior[901].position.setConstant(std::numeric_limits<double>::quiet_NaN());
    Bundle::Landmark &far = bundle->landmarks.begin()->second;
    far.position.x() = std::numeric_limits<double>::infinity();
    far.position.y() = -std::numeric_limits<double>::infinity();

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("scene.json"));
    ASSERT_TRUE(exportSfmData(*bundle, path, false));
    mvg::sfm::SfM_Data scene;
    std::string error;
    ASSERT_TRUE(mvg::sfm::LoadJson(scene, path.toStdString(), mvg::sfm::ALL, error)) << error;
    EXPECT_TRUE(scene.control_points.at(901).X.array().isNaN().all());
    const Eigen::Vector3d farBack = scene.structure.at(mvg::IndexT(bundle->landmarks.begin()->first)).X;
    EXPECT_EQ(farBack.x(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(farBack.y(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(farBack.z(), far.position.z());
    EXPECT_LT((scene.control_points.at(900).X - bundle->ground_control_points_prior.at(900).position).norm(), 1e-9);
}

TEST(SfmDataExchange, CentredSceneNames)
{
    EXPECT_TRUE(isCentredSceneName("a/b.centered.json"));
    EXPECT_TRUE(isCentredSceneName("B.CENTERED.JSON"));
    EXPECT_FALSE(isCentredSceneName("b.json"));
    EXPECT_FALSE(isCentredSceneName("b.centered.json.bak"));
}

TEST(SfmDataExchange, ImportsAHandWrittenScene)
{
    Bundle bundle;
    QString error;
    std::set<mvg::IndexT> withoutCamera;
    QString root;
    ASSERT_TRUE(importSfmDataFile(fixturePath(), bundle, error, &withoutCamera, &root)) << error.toStdString();
    EXPECT_EQ(root, QStringLiteral("/data/flight"));
    EXPECT_EQ(withoutCamera, std::set<mvg::IndexT>{1});

    ASSERT_EQ(bundle.views.size(), 3u);
    EXPECT_EQ(bundle.views.at(1).image_path, QStringLiteral("north/b.jpg"));
    EXPECT_EQ(bundle.views.at(2).id_intrinsic, 1u);
    EXPECT_EQ(bundle.poses.size(), 3u);
    EXPECT_EQ(bundle.poses.at(1).center(), Eigen::Vector3d(10, 0, 50));

    const CameraIntrinsicParameters &k3 = bundle.intrinsics.at(0);
    ASSERT_TRUE(k3.camera);
    EXPECT_EQ(k3.camera->size(), QSize(4000, 3000));
    EXPECT_EQ(parametersOf(k3), (std::vector<double>{3200.5, 2001.25, 1499.75, -0.1, 0.02, -0.003}));
    // The spherical intrinsic keeps its records, without a camera model.
    EXPECT_FALSE(bundle.intrinsics.at(1).camera);
    EXPECT_EQ(bundle.intrinsics_prior.at(1).image_size, QSize(8000, 4000));

    EXPECT_EQ(bundle.landmarks.at(7).observations.at(0).id_feature, 12u);
    EXPECT_EQ(bundle.poses_prior.count(0), 0u);
    EXPECT_EQ(bundle.poses_prior.at(1).position, Eigen::Vector3d(10.01, -0.02, 50.03));
    EXPECT_EQ(bundle.poses_prior.at(1).angle_precision, 2.5);
    // A negative rotation weight keeps the prior's angle precision.
    EXPECT_EQ(bundle.poses_prior.at(2).angle_precision, PosePrior().angle_precision);

    EXPECT_EQ(bundle.ground_control_points_prior.at(3).name, QStringLiteral("3"));
    EXPECT_FALSE(bundle.ground_control_points_prior.at(3).control);
    EXPECT_LT((bundle.ground_control_points.at(3).position - Eigen::Vector3d(5, 1, 0)).norm(), 1e-6);
}

// A view whose intrinsic has no camera model (the spherical one of the
// fixture) cannot be written; the tie and control points seen in it are
// written without that observation, so the exported file reads back.
TEST(SfmDataExchange, ObservationsOfViewsWithoutACameraAreNotExported)
{
    Bundle bundle;
    QString error;
    ASSERT_TRUE(importSfmDataFile(fixturePath(), bundle, error)) << error.toStdString();
    ASSERT_FALSE(bundle.intrinsics.at(bundle.views.at(2).id_intrinsic).camera);
    bundle.landmarks.at(7).observations[2].position = Eigen::Vector2d(100, 200);
    bundle.ground_control_points.at(3).observations[2].position = Eigen::Vector2d(300, 400);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("scene.json"));
    ASSERT_TRUE(exportSfmData(bundle, path, false));
    Bundle back;
    ASSERT_TRUE(importSfmDataFile(path, back, error)) << error.toStdString();
    EXPECT_EQ(back.views.count(2), 0u);
    EXPECT_EQ(back.landmarks.at(7).observations.size(), 2u);
    EXPECT_EQ(back.landmarks.at(7).observations.count(2), 0u);
    EXPECT_EQ(back.ground_control_points.at(3).observations.size(), 2u);
}

TEST(SfmDataExchange, RewritesAHandWrittenSceneInTheSameLayout)
{
    mvg::sfm::SfM_Data scene;
    std::string error;
    ASSERT_TRUE(mvg::sfm::LoadJson(scene, fixturePath().toStdString(), mvg::sfm::ALL, error)) << error;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rewritten.json"));
    ASSERT_TRUE(mvg::sfm::Save(scene, path.toStdString(), mvg::sfm::ALL));
    // Apart from the observation scales, the text is openMVG's own, member for member.
    QString rewritten = QString::fromUtf8(readAll(path));
    rewritten.replace(QRegularExpression(QStringLiteral("\\],\\n *\"scale\": [^\\n]*\\n")), QStringLiteral("]\n"));
    EXPECT_EQ(rewritten.toStdString(), QString::fromUtf8(readAll(fixturePath())).toStdString());
}

TEST(SfmDataExchange, RefusedFilesLeaveTheBundleUnchanged)
{
    const QByteArray fixture = readAll(fixturePath());
    ASSERT_FALSE(fixture.isEmpty());
    struct Refusal
    {
        const char *name;
        QByteArray content;
    };
    QByteArray unknownView = fixture;
    unknownView.replace("\"key\": 1,\n                        \"value\": {\n                            \"id_feat\": 4",
                        "\"key\": 9,\n                        \"value\": {\n                            \"id_feat\": 4");
    QByteArray largeId = fixture;
    largeId.replace("\"key\": 7,", "\"key\": 4294967296,");
    QByteArray unknownType = fixture;
    unknownType.replace("\"pinhole_radial_k3\"", "\"pinhole_radial_k5\"");
    QByteArray shortDistortion = fixture;
    shortDistortion.replace("-0.1,\n                            0.02,", "");
    QByteArray notFinite = fixture;
    notFinite.replace("\"focal_length\": 3200.5", "\"focal_length\": NaN");
    const std::vector<Refusal> cases{
        {"truncated", fixture.left(fixture.size() / 2)},
        {"observation of an unknown view", unknownView},
        {"id beyond 32 bits", largeId},
        {"unknown intrinsic type", unknownType},
        {"distortion of the wrong length", shortDistortion},
        {"focal length not finite", notFinite},
        {"not JSON", QByteArray("views: none")},
        {"arrays nested a million deep", QByteArray(1000000, '[')},
        {"closed arrays nested a million deep", QByteArray(1000000, '[') + QByteArray(1000000, ']')},
    };
    QTemporaryDir folder;
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.content, fixture);
        const QString path = folder.filePath(QStringLiteral("refused.json"));
        writeAll(path, c.content);
        Bundle bundle;
        bundle.views[5].image_path = QStringLiteral("kept.jpg");
        bundle.poses[5] = Pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(1, 2, 3));
        QString error;
        EXPECT_FALSE(importSfmDataFile(path, bundle, error));
        EXPECT_FALSE(error.isEmpty());
        ASSERT_EQ(bundle.views.size(), 1u);
        EXPECT_EQ(bundle.views.at(5).image_path, QStringLiteral("kept.jpg"));
        EXPECT_EQ(bundle.poses.size(), 1u);
        EXPECT_TRUE(bundle.landmarks.empty());
    }
}

TEST(SfmDataExchange, FailedExportLeavesNoFileBehind)
{
    QTemporaryDir folder;
    const std::unique_ptr<Bundle> bundle = alignedBundle({"pinhole", synthetic::CameraType::Pinhole, {500.0, 319.5, 239.5}});
    // A folder that does not exist: nothing is written.
    const QString missing = folder.filePath(QStringLiteral("missing/scene.json"));
    EXPECT_FALSE(exportSfmData(*bundle, missing, false));
    EXPECT_FALSE(QFile::exists(missing));

    // Ids beyond a scene's 32 bits: refused before writing, the old file intact.
    const QString existing = folder.filePath(QStringLiteral("scene.json"));
    writeAll(existing, "old");
    Bundle::View view = bundle->views.begin()->second;
    view.id_view = Bundle::Id(1) << 33;
    bundle->views[view.id_view] = view;
    EXPECT_FALSE(exportSfmData(*bundle, existing, false));
    EXPECT_EQ(readAll(existing), QByteArray("old"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"scene.json"});
}

} // namespace
