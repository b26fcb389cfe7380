#include "camera/Bundle.h"

#include "camera/CameraCalibrations.h"
#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/SensorDatabase.h"

#include "tests/common/TestHelpers.h"

#include <Eigen/Geometry>

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Counts the bundle's change signals.
struct SignalCounter
{
    explicit SignalCounter(Bundle &bundle)
    {
        QObject::connect(&bundle, &Bundle::bundleChanged, [this] { ++changed; });
        QObject::connect(&bundle, &Bundle::posesPriorChanged, [this] { ++priorsChanged; });
        QObject::connect(&bundle, &Bundle::bundleRenderChanged, [this](bool) { ++renderChanged; });
    }
    int changed = 0;
    int priorsChanged = 0;
    int renderChanged = 0;
};

CameraIntrinsicParameters intrinsicWith(double focal)
{
    CameraIntrinsicParameters p;
    p.camera_make = "Make";
    p.camera_model = "Model";
    p.image_size = QSize(400, 300);
    p.camera = std::make_shared<PinholeBrownT2>(400, 300, focal, 199.5, 149.5);
    p.camera->updateIntrinsic();
    return p;
}

BundleMetadataTags tagsOfSize(int width, int height)
{
    BundleMetadataTags tags;
    tags.image_size = QSize(width, height);
    return tags;
}

const PinholeBrownT2 &brown(const Bundle &bundle, Bundle::Id intrinsic)
{
    return dynamic_cast<const PinholeBrownT2 &>(*bundle.intrinsics_prior.at(intrinsic).camera);
}

TEST(BundleTest, ClearAndTransformAnnounceWhatTheyChange)
{
    Bundle bundle;
    SignalCounter counter(bundle);
    EXPECT_EQ(bundle.name, "Ground control points");
    bundle.clear();
    EXPECT_EQ(counter.changed, 1);
    EXPECT_EQ(counter.priorsChanged, 1);

    bundle.landmarks[0].position = Eigen::Vector3d(1, 2, 3);
    bundle.transform(Eigen::Matrix<double, 3, 4>::Random(), 0);
    EXPECT_EQ(counter.changed, 1);
    EXPECT_EQ(bundle.landmarks[0].position, Eigen::Vector3d(1, 2, 3));

    Eigen::Matrix<double, 3, 4> identity = Eigen::Matrix<double, 3, 4>::Zero();
    identity.leftCols<3>().setIdentity();
    bundle.transform(identity, 31);
    EXPECT_EQ(counter.changed, 2);
    EXPECT_EQ(counter.priorsChanged, 2);
    EXPECT_EQ(bundle.landmarks[0].position, Eigen::Vector3d(1, 2, 3));

    bundle.transform(identity, 5);
    EXPECT_EQ(counter.priorsChanged, 2);
    bundle.notifyRenderChanged();
    EXPECT_EQ(counter.renderChanged, 1);
}

TEST(BundleTest, SimilarityMovesPosesAndPointsConsistently)
{
    Bundle bundle;
    const Eigen::Matrix3d Rp = Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    const Eigen::Vector3d cp(4, -2, 7);
    Pose pose(Rp, cp);
    pose.motion().center = Eigen::Vector3d(0.1, 0.2, 0.3);
    bundle.poses[0] = pose;
    const Eigen::Vector3d X(1, 2, 3);
    bundle.landmarks[0].position = X;
    bundle.ground_control_points[0].position = X;
    bundle.ground_control_points_prior[0].position = X;

    const double s = 2.5;
    const Eigen::Matrix3d R = Eigen::AngleAxisd(-0.7, Eigen::Vector3d(0, 1, 1).normalized()).toRotationMatrix();
    const Eigen::Vector3d t(10, 20, 30);
    Eigen::Matrix<double, 3, 4> T;
    T << s * R, t;
    bundle.transform(T, 1 | 4 | 8 | 16);

    const Eigen::Vector3d moved = s * R * X + t;
    EXPECT_LT((bundle.landmarks[0].position - moved).norm(), 1e-9);
    EXPECT_LT((bundle.ground_control_points[0].position - moved).norm(), 1e-9);
    EXPECT_LT((bundle.ground_control_points_prior[0].position - moved).norm(), 1e-9);
    const Pose &after = bundle.poses[0];
    EXPECT_LT((after.rotation() - Rp * R.transpose()).norm(), 1e-12);
    EXPECT_LT((after.center() - (s * R * cp + t)).norm(), 1e-9);
    // The camera sees the moved point where it saw the old one.
    const Eigen::Vector3d seen = pose(X);
    const Eigen::Vector3d seenAfter = after(moved);
    EXPECT_LT((seenAfter / seenAfter.z() - seen / seen.z()).norm(), 1e-12);
    EXPECT_LT((after.motion().center - s * R * Eigen::Vector3d(0.1, 0.2, 0.3)).norm(), 1e-9);
}

TEST(BundleTest, OrientationCountsOnlyAdjustedPosesAndIntrinsics)
{
    Bundle bundle;
    bundle.views[0] = {"a.jpg", 0, 0, 0};
    bundle.views[1] = {"b.jpg", 1, 1, 1};
    bundle.views[2] = {"c.jpg", 2, 2, 0};
    bundle.poses_prior[0] = PosePrior(0);
    bundle.poses[1] = Pose();
    bundle.intrinsics_prior[1] = intrinsicWith(300);
    bundle.poses[2] = Pose();
    bundle.intrinsics[0] = intrinsicWith(310);
    bundle.intrinsics_prior[0] = intrinsicWith(320);

    EXPECT_FALSE(bundle.isViewOriented(0)); // pose only a prior
    EXPECT_FALSE(bundle.isViewOriented(1)); // intrinsic only a prior
    EXPECT_TRUE(bundle.isViewOriented(2));
    EXPECT_FALSE(bundle.isViewOriented(7));
    EXPECT_TRUE(bundle.hasOrientedView());
    EXPECT_EQ(bundle.countOrientedViews(), 1u);

    EXPECT_DOUBLE_EQ(dynamic_cast<Pinhole *>(bundle.findCameraModel(0, false))->focalLength(), 310);
    EXPECT_DOUBLE_EQ(dynamic_cast<Pinhole *>(bundle.findCameraModel(0, true))->focalLength(), 320);
    EXPECT_DOUBLE_EQ(dynamic_cast<Pinhole *>(bundle.findCameraModel(1, false))->focalLength(), 300);
    EXPECT_EQ(bundle.findCameraModel(5, false), nullptr);
}

TEST(BundleTest, CopiesShareNoCameraAndCloneDropsWhatIsNotAsked)
{
    Bundle bundle;
    bundle.local = true;
    bundle.intrinsics[0] = intrinsicWith(300);
    bundle.landmarks[3].position = Eigen::Vector3d(1, 1, 1);
    bundle.poses_prior[0] = PosePrior(0);
    bundle.ground_control_points[4].position = Eigen::Vector3d::Zero();
    bundle.ground_control_points_prior[4].parameters.reset(new CircleGCPParameters(0.5));

    std::unique_ptr<Bundle> bare(bundle.clone(false, false));
    EXPECT_TRUE(bare->local);
    EXPECT_TRUE(bare->landmarks.empty());
    EXPECT_TRUE(bare->poses_prior.empty());
    EXPECT_TRUE(bare->ground_control_points_prior.empty());
    EXPECT_EQ(bare->ground_control_points.size(), 1u);
    EXPECT_NE(bare->intrinsics[0].camera.get(), bundle.intrinsics[0].camera.get());

    Bundle copy;
    SignalCounter counter(copy);
    copy.copyFrom(bundle);
    EXPECT_EQ(counter.changed, 1);
    EXPECT_EQ(copy.landmarks.size(), 1u);
    EXPECT_NE(copy.intrinsics[0].camera.get(), bundle.intrinsics[0].camera.get());
    ASSERT_TRUE(copy.ground_control_points_prior[4].parameters);
    EXPECT_NE(copy.ground_control_points_prior[4].parameters.get(),
              bundle.ground_control_points_prior[4].parameters.get());
    static_cast<CircleGCPParameters &>(*copy.ground_control_points_prior[4].parameters).diameter = 1.0;
    EXPECT_DOUBLE_EQ(AbstractGCPParameters::sizeOf(bundle.ground_control_points_prior[4].parameters.get()), 0.5);
}

TEST(BundleTest, MergeKeepsTheFirstOfIdenticalIntrinsicsOnly)
{
    Bundle bundle;
    for (Bundle::Id id = 0; id < 4; ++id)
        bundle.views[id] = {QString::number(id), id, id, id};
    bundle.intrinsics_prior[0] = intrinsicWith(300);
    bundle.intrinsics_prior[1] = intrinsicWith(301);
    bundle.intrinsics_prior[2] = intrinsicWith(300);
    bundle.intrinsics_prior[3] = intrinsicWith(300);
    bundle.intrinsics[3] = intrinsicWith(305); // adjusted differently: not the same camera

    const std::map<Bundle::Id, Bundle::Id> merged = bundle.mergeDuplicateIntrinsics();
    EXPECT_EQ(merged, (std::map<Bundle::Id, Bundle::Id>{{2, 0}}));
    EXPECT_EQ(bundle.intrinsics_prior.size(), 3u);
    EXPECT_EQ(bundle.views[2].id_intrinsic, 0u);
    EXPECT_EQ(bundle.views[3].id_intrinsic, 3u);
}

TEST(BundleTest, AddViewsNumbersFromZeroAndMergesTheSameCamera)
{
    Bundle bundle;
    SignalCounter counter(bundle);
    BundleMetadataTags tags = tagsOfSize(6000, 4000);
    tags.focal_length_in_35mm = 24.0;
    std::set<Bundle::Id> guessed{99};
    const auto added = bundle.addViews({{"b.jpg", tags}, {"a.jpg", tags}}, &guessed);

    EXPECT_EQ(added.size(), 2u);
    EXPECT_TRUE(guessed.empty());
    EXPECT_EQ(bundle.views.at(0).image_path, "a.jpg");
    EXPECT_EQ(bundle.views.at(1).image_path, "b.jpg");
    EXPECT_EQ(bundle.views.at(1).id_pose, 1u);
    EXPECT_EQ(bundle.intrinsics_prior.size(), 1u);
    EXPECT_EQ(bundle.views.at(1).id_intrinsic, 0u);
    const PinholeBrownT2 &camera = brown(bundle, 0);
    EXPECT_NEAR(camera.focalLength(), 24.0 / 35.0 * 6000, 1e-9);
    EXPECT_NEAR(camera.focalLength(), 4114.29, 0.01);
    EXPECT_DOUBLE_EQ(camera.principalPointX(), 2999.5);
    EXPECT_DOUBLE_EQ(camera.principalPointY(), 1999.5);
    EXPECT_FALSE(camera.locked());
    EXPECT_TRUE(camera.intrinsic());
    EXPECT_EQ(counter.changed, 1);
    EXPECT_EQ(counter.priorsChanged, 1);

    // Later images continue the numbering.
    bundle.addViews({{"c.jpg", tagsOfSize(100, 50)}}, &guessed);
    EXPECT_EQ(bundle.views.at(2).id_intrinsic, 1u);
    EXPECT_EQ(guessed, (std::set<Bundle::Id>{1}));
    EXPECT_DOUBLE_EQ(brown(bundle, 1).focalLength(), 100.0);
}

TEST(BundleTest, AddViewsTakesTheCameraFromTheBestSource)
{
    setSensorWidthFor("TestModel", "TestMake", 6.4);
    setFocalLengthFor("DbModel", "TestMake", 4.0);
    setSensorWidthFor("DbModel", "TestMake", 8.0);

    BundleMetadataTags dewarp = tagsOfSize(4000, 3000);
    dewarp.camera = {"TestMake", "Dewarp"};
    dewarp.dewarp_parameters = std::vector<double>{3000, 3010, 5, -4, 0.1, 0.2, 0.003, 0.004, 0.3};
    BundleMetadataTags eightValues = dewarp;
    eightValues.camera.model = "Eight";
    eightValues.dewarp_parameters->pop_back();
    BundleMetadataTags calibrated = tagsOfSize(4000, 3000);
    calibrated.camera = {"TestMake", "Calibrated"};
    calibrated.calibrated = BundleMetadataTags::Calibrated{2900, 2010, 1490};
    BundleMetadataTags sensor = tagsOfSize(4000, 3000);
    sensor.camera = {"TestMake", "TestModel"};
    sensor.focal_length = 3.2;
    sensor.digital_zoom_ratio = 2.0;
    BundleMetadataTags database = tagsOfSize(4000, 3000);
    database.camera = {"TestMake", "DbModel"};
    BundleMetadataTags zeroFocal = sensor;
    zeroFocal.camera.model = "TestModel";
    zeroFocal.focal_length = 0.0;
    zeroFocal.digital_zoom_ratio.reset();
    zeroFocal.image_size = QSize(3000, 2000);
    BundleMetadataTags negative35 = tagsOfSize(800, 600);
    negative35.focal_length_in_35mm = -28.0;

    Bundle bundle;
    std::set<Bundle::Id> guessed;
    bundle.addViews({{"1", dewarp}, {"2", eightValues}, {"3", calibrated}, {"4", sensor}, {"5", database},
                     {"6", zeroFocal}, {"7", negative35}},
                    &guessed);
    ASSERT_EQ(bundle.intrinsics_prior.size(), 7u);

    const PinholeBrownT2 &d = brown(bundle, 0);
    EXPECT_TRUE(d.locked());
    EXPECT_DOUBLE_EQ(d.focalLength(), 3005);
    EXPECT_DOUBLE_EQ(d.principalPointX(), 1999.5 + 5);
    EXPECT_DOUBLE_EQ(d.principalPointY(), 1499.5 - 4);
    EXPECT_DOUBLE_EQ(d.k1(), 0.1);
    EXPECT_DOUBLE_EQ(d.k2(), 0.2);
    EXPECT_DOUBLE_EQ(d.t1(), 0.003);
    EXPECT_DOUBLE_EQ(d.t2(), 0.004);
    EXPECT_DOUBLE_EQ(d.k3(), 0.3);

    EXPECT_FALSE(brown(bundle, 1).locked()); // eight dewarp values are ignored
    EXPECT_DOUBLE_EQ(brown(bundle, 1).focalLength(), 4000);

    const PinholeBrownT2 &c = brown(bundle, 2);
    EXPECT_TRUE(c.locked());
    EXPECT_DOUBLE_EQ(c.focalLength(), 2900);
    EXPECT_DOUBLE_EQ(c.principalPointX(), 2009.5);
    EXPECT_DOUBLE_EQ(c.principalPointY(), 1489.5);

    EXPECT_DOUBLE_EQ(brown(bundle, 3).focalLength(), 3.2 * 4000 / 6.4 * 2.0);
    EXPECT_DOUBLE_EQ(brown(bundle, 4).focalLength(), 4.0 * 4000 / 8.0);
    // A focal length of 0 counts as missing: the size guess, never NaN.
    EXPECT_DOUBLE_EQ(brown(bundle, 5).focalLength(), 3000);
    EXPECT_DOUBLE_EQ(brown(bundle, 6).focalLength(), 800);
    EXPECT_EQ(guessed, (std::set<Bundle::Id>{1, 5, 6}));
}

TEST(BundleTest, AddViewsUsesAMatchingBuiltinCalibration)
{
    auto calibration = std::make_shared<CameraIntrinsicParameters>();
    calibration->camera_make = "DJI";
    calibration->camera_model = "FCTEST";
    calibration->focal_length = 8.8;
    calibration->image_size = QSize(5472, 3648);
    calibration->camera = std::make_shared<PinholeBrownT2>(5472, 3648, nullptr, 3660, 2730, 1830, 0.01, -0.02,
                                                           0.003, 0.0004, 0.0005);
    registerCameraCalibration(calibration);

    BundleMetadataTags tags = tagsOfSize(5472, 3648);
    tags.camera = {"DJI", "FCTEST"};
    tags.focal_length = 8.0;
    tags.digital_zoom_ratio = 1.0;
    tags.focal_length_in_35mm = 24.0;
    Bundle bundle;
    bundle.addViews({{"x.jpg", tags}});
    const PinholeBrownT2 &camera = brown(bundle, 0);
    EXPECT_TRUE(camera.locked());
    EXPECT_DOUBLE_EQ(camera.focalLength(), 3660);
    EXPECT_DOUBLE_EQ(camera.t2(), 0.0005);
    EXPECT_NE(&camera, calibration->camera.get());
    EXPECT_FALSE(calibration->camera->locked()) << "the registered calibration is not changed";
    clearCameraCalibrations();
}

TEST(BundleMetadataTagsTest, DewarpTextsGiveNumbersOnlyWhenEveryPieceIsOne)
{
    EXPECT_EQ(parseDewarpParameters(" 2021-01-01;3000.5, 3001,-2.5,1e-3,0,0,0,0,0.25 "),
              (std::vector<double>{3000.5, 3001, -2.5, 1e-3, 0, 0, 0, 0, 0.25}));
    EXPECT_EQ(parseDewarpParameters("date;1,2;3"), (std::vector<double>{1, 2})) << "later parts are ignored";
    EXPECT_FALSE(parseDewarpParameters("1,2,3"));
    EXPECT_FALSE(parseDewarpParameters("date;1,,3"));
    EXPECT_FALSE(parseDewarpParameters("date;1,x"));
    EXPECT_FALSE(parseDewarpParameters("   "));
}

TEST(BundleMetadataTagsTest, DronePhotoTagsAndMissingFiles)
{
    KORVENDA_SHARED_DATA_OR_SKIP(photo, "photos/brighton_beach/images/DJI_0018.JPG");
    const auto tags = readImageMetadataTags(photo);
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->image_size, QSize(4000, 2250));
    EXPECT_EQ(tags->camera.make, "DJI");
    EXPECT_TRUE(tags->original_datetime.isValid());
    EXPECT_TRUE(tags->geolocation.latitude && tags->geolocation.longitude);
    EXPECT_TRUE(tags->gimbal_orientation.has_value());
    EXPECT_EQ(tags->focal_length_in_35mm, 20.0);
    EXPECT_FALSE(readImageMetadataTags(photo + ".missing"));
}

std::map<QString, BundleMetadataTags> readFolder(const QString &folder, int count)
{
    std::map<QString, BundleMetadataTags> result;
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (int i = 0; i < files.size() && i < count; ++i)
        if (auto tags = readImageMetadataTags(QDir(folder).filePath(files[i])))
            result[files[i]] = *tags;
    return result;
}

TEST(BundleTest, AddViewsOnSamplePhotos)
{
    KORVENDA_SHARED_DATA_OR_SKIP(brighton, "photos/brighton_beach/images");
    KORVENDA_SHARED_DATA_OR_SKIP(lund, "photos/lund/images");

    // A drone camera the sensor database knows, with a 35 mm focal length.
    Bundle bundle;
    std::set<Bundle::Id> guessed;
    const auto drone = readFolder(brighton, 4);
    ASSERT_EQ(drone.size(), 4u);
    EXPECT_EQ(drone.begin()->second.camera.make, "DJI");
    EXPECT_EQ(drone.begin()->second.camera.model, "FC300S");
    EXPECT_FALSE(std::isnan(sensorWidthFor("FC300S", "DJI")));
    bundle.addViews(drone, &guessed);
    EXPECT_EQ(bundle.views.size(), 4u);
    ASSERT_EQ(bundle.intrinsics_prior.size(), 1u) << "one camera";
    const CameraIntrinsicParameters &drone0 = bundle.intrinsics_prior.begin()->second;
    EXPECT_EQ(drone0.image_size, QSize(4000, 2250));
    EXPECT_NEAR(drone0.focal_length, 3.61, 1e-12);
    EXPECT_NEAR(brown(bundle, 0).focalLength(), 20.0 / 35.0 * 4000, 1e-9);
    EXPECT_TRUE(guessed.empty());

    // The same camera without focal lengths: the database's focal length, else the guess.
    std::map<QString, BundleMetadataTags> stripped;
    for (auto [path, tags] : drone) {
        tags.focal_length.reset();
        tags.focal_length_in_35mm.reset();
        stripped["stripped/" + path] = tags;
    }
    bundle.addViews(stripped, &guessed);
    ASSERT_EQ(bundle.intrinsics_prior.size(), 2u);
    const double databaseFocal = focalLengthFor("FC300S", "DJI");
    const double sensorWidth = sensorWidthFor("FC300S", "DJI");
    if (std::isfinite(databaseFocal) && databaseFocal > 0) {
        EXPECT_NEAR(brown(bundle, 1).focalLength(), databaseFocal * 4000 / sensorWidth, 1e-9);
        EXPECT_TRUE(guessed.empty());
    } else {
        EXPECT_DOUBLE_EQ(brown(bundle, 1).focalLength(), 4000);
        EXPECT_EQ(guessed, (std::set<Bundle::Id>{1}));
    }

    // A phone without make and model: the camera comes from the image size.
    const auto phone = readFolder(lund, 3);
    ASSERT_EQ(phone.size(), 3u);
    EXPECT_TRUE(phone.begin()->second.camera.make.isEmpty());
    Bundle phoneBundle;
    phoneBundle.addViews(phone, &guessed);
    EXPECT_EQ(phoneBundle.intrinsics_prior.size(), 1u);
    const CameraIntrinsicParameters &phone0 = phoneBundle.intrinsics_prior.begin()->second;
    EXPECT_EQ(phone0.image_size, QSize(1024, 768));
    EXPECT_NEAR(brown(phoneBundle, 0).focalLength(), 35.0 / 35.0 * 1024, 1e-9);
    EXPECT_DOUBLE_EQ(brown(phoneBundle, 0).principalPointX(), 511.5);
}

} // namespace
