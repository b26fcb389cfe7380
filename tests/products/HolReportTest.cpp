#include "products/report/HolReport.h"

#include "camera/Bundle.h"
#include "camera/CameraIntrinsicParameters.h"
#include "camera/Pinhole.h"
#include "camera/SensorDatabase.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "model/ImageMetadata.h"
#include "tests/products/RecordingReportEngine.h"

#include <cmath>
#include <limits>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using reporttest::RecordingEngineScope;

namespace {

const QString NoData = QStringLiteral("No data");

CameraIntrinsicParameters intrinsic(const QString &make, const QString &model, QSize size, double focal)
{
    CameraIntrinsicParameters p;
    p.camera_make = make;
    p.camera_model = model;
    p.image_size = size;
    p.focal_length = focal;
    return p;
}

// A view with a pinhole camera of focal 1000 px at the principal point (500, 500) and an identity pose at centre.
void addView(Bundle &bundle, Bundle::Id id, const Eigen::Vector3d &centre)
{
    Bundle::View view;
    view.id_view = view.id_pose = view.id_intrinsic = id;
    bundle.views[id] = view;
    CameraIntrinsicParameters p = intrinsic("Make", "Model", {1001, 1001}, 8.8);
    auto camera = std::make_shared<Pinhole>(1001, 1001, nullptr, 1000.0, 500.0, 500.0);
    camera->updateIntrinsic();
    p.camera = camera;
    bundle.intrinsics[id] = p;
    bundle.poses[id] = Pose(Eigen::Matrix3d::Identity(), centre);
}

} // namespace

TEST(HolReportTest, CameraLinesOfTheFrontPage)
{
    setSensorWidthFor("Cam13", "Korvtest", 13.2);
    struct Case
    {
        CameraIntrinsicParameters camera;
        HolReport::CameraLine expected;
    };
    const std::vector<Case> cases = {
        {intrinsic("Korvtest", "Cam13", {6000, 4000}, 8.8),
         {"Korvtest Cam13", "6000 × 4000", "8.8mm", "13.2 × 8.8 mm", "2.200µm"}},
        {intrinsic("Korvtest", "Unlisted", {6000, 4000}, 8.8), {"Korvtest Unlisted", "6000 × 4000", "8.8mm", NoData, NoData}},
        {intrinsic("Korvtest", "Cam13", {0, 4000}, 8.8), {"Korvtest Cam13", "0 × 4000", "8.8mm", "", ""}},
        {intrinsic("Korvtest", "Cam13", {6000, 0}, 8.8), {"Korvtest Cam13", "6000 × 0", "8.8mm", "", "2.200µm"}},
        {intrinsic("Alpha ", "", {10, 10}, std::numeric_limits<double>::quiet_NaN()), {"Alpha", "10 × 10", NoData, NoData, NoData}},
        {intrinsic("", "", {10, 10}, 0.0), {NoData, "10 × 10", NoData, NoData, NoData}},
    };
    Bundle bundle;
    for (std::size_t i = 0; i < cases.size(); ++i)
        bundle.intrinsics[i + 1] = cases[i].camera;
    const std::vector<HolReport::CameraLine> lines = HolReport::cameraLines(bundle, NoData);
    ASSERT_EQ(lines.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const HolReport::CameraLine &e = cases[i].expected;
        EXPECT_EQ(lines[i].cameraModel, e.cameraModel) << i;
        EXPECT_EQ(lines[i].resolution, e.resolution) << i;
        EXPECT_EQ(lines[i].focalLength, e.focalLength) << i;
        EXPECT_EQ(lines[i].sensorSize, e.sensorSize) << i;
        EXPECT_EQ(lines[i].pixelSize, e.pixelSize) << i;
    }
}

TEST(HolReportTest, CaptureDateOfTheFirstDatedViewSkippingViewsWithoutMetadata)
{
    HolmvarenImageSet set;
    Bundle bundle;
    for (Bundle::Id id : {2, 3, 4})
        addView(bundle, id, Eigen::Vector3d::Zero());
    set.setBundle(bundle);
    set.syncMetadata();
    EXPECT_EQ(HolReport::captureDate(set, NoData), NoData);

    set.imageMetadata(3)->info() = BundleMetadataTags();
    BundleMetadataTags dated;
    dated.original_datetime = QDateTime(QDate(2024, 5, 14), QTime(10, 30));
    set.imageMetadata(4)->info() = dated;
    // View 1 comes first but has no record at all.
    addView(*set.bundle(), 1, Eigen::Vector3d::Zero());
    EXPECT_EQ(HolReport::captureDate(set, NoData), QStringLiteral("2024-05-14"));
}

TEST(HolReportTest, CameraLocationsAgainstTheirPriors)
{
    Bundle bundle;
    addView(bundle, 1, {100, 200, 50});
    addView(bundle, 2, {110, 200, 50});
    addView(bundle, 3, {120, 200, 50});
    bundle.poses.erase(3);
    PosePrior prior(1);
    prior.setPosition(103, 204, 50);
    bundle.poses_prior[1] = prior;
    const std::vector<HolReport::CameraLocation> locations = HolReport::cameraLocations(bundle);
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_TRUE(locations[0].hasPrior);
    EXPECT_NEAR(locations[0].dx, 3.0, 1e-9);
    EXPECT_NEAR(locations[0].dy, 4.0, 1e-9);
    EXPECT_NEAR(locations[0].dz, 0.0, 1e-9);
    EXPECT_FALSE(locations[1].hasPrior);
    EXPECT_EQ(locations[1].dx, 0.0);
    EXPECT_EQ(locations[1].x, 110.0);
}

TEST(HolReportTest, GroundControlPointErrors)
{
    Bundle bundle;
    auto surveyed = [&](Bundle::Id id, const QString &name, Eigen::Vector3d at) {
        Bundle::GcpPrior prior;
        prior.name = name;
        prior.position = at;
        bundle.ground_control_points_prior[id] = prior;
    };
    surveyed(1, "GCP1", {10, 20, 30});
    surveyed(2, "GCP2", {0, 0, 0});
    surveyed(3, "GCP3", {5, 5, 5});
    Bundle::GroundControlPoint adjusted;
    adjusted.position = {9, 18, 32};
    adjusted.observations[1].enabled = true;
    adjusted.observations[2].enabled = false;
    adjusted.observations[3].enabled = true;
    bundle.ground_control_points[1] = adjusted;
    adjusted.position.x() = std::numeric_limits<double>::quiet_NaN();
    bundle.ground_control_points[3] = adjusted;

    const std::vector<HolReport::GcpError> errors = HolReport::gcpErrors(bundle);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_TRUE(errors[0].hasEstimate);
    EXPECT_DOUBLE_EQ(errors[0].dx, 1.0);
    EXPECT_DOUBLE_EQ(errors[0].dy, 2.0);
    EXPECT_DOUBLE_EQ(errors[0].dz, -2.0);
    EXPECT_DOUBLE_EQ(errors[0].error3d, 3.0);
    EXPECT_EQ(errors[0].projections, 2);
    // Surveyed without an adjusted counterpart.
    EXPECT_FALSE(errors[1].hasEstimate);
    EXPECT_EQ(errors[1].projections, 0);
    EXPECT_EQ(errors[1].error3d, 0.0);
    // An adjusted point with a non-finite coordinate keeps zero errors but counts its projections.
    EXPECT_FALSE(errors[2].hasEstimate);
    EXPECT_EQ(errors[2].dx, 0.0);
    EXPECT_EQ(errors[2].projections, 2);
}

TEST(HolReportTest, ReprojectionErrorsSkipObservationsWithoutViewIntrinsicOrPose)
{
    Bundle bundle;
    addView(bundle, 1, Eigen::Vector3d::Zero());
    addView(bundle, 2, Eigen::Vector3d::Zero());
    bundle.poses.erase(2);
    Bundle::Landmark a;
    a.position = {0, 0, 10};
    a.observations[1].position = {503, 500};
    a.observations[2].position = {900, 900};  // view without pose
    a.observations[7].position = {900, 900};  // no such view
    Bundle::Landmark b;
    b.position = {0, 0, 20};
    b.observations[1].position = {500, 504};
    bundle.landmarks[1] = a;
    bundle.landmarks[2] = b;
    const HolReport::ReprojectionErrors errors = HolReport::reprojectionErrors(bundle);
    EXPECT_EQ(errors.count, 2u);
    EXPECT_NEAR(errors.rms, std::sqrt(12.5), 1e-9);
    EXPECT_NEAR(errors.max, 4.0, 1e-9);

    bundle.landmarks[1].observations.clear();
    bundle.landmarks[2].observations.clear();
    EXPECT_EQ(HolReport::reprojectionErrors(bundle).count, 0u);
}

TEST(HolReportTest, PagesFillTheirFieldsWithTheRecordingEngine)
{
    RecordingEngineScope engines;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    HolmvarenProject project;
    Bundle bundle;
    addView(bundle, 1, {0, 0, 0});
    Bundle::Landmark landmark;
    landmark.position = {0, 0, 10};
    bundle.landmarks[1] = landmark;
    project.imageSet()->setBundle(bundle);
    HolReport::Options options;
    options.name = QStringLiteral("Quarry");
    HolReport report(&project, &options);

    // No surveyed point: no page at all.
    report.pageGcPoints(QDir(folder.path()));
    EXPECT_TRUE(engines.log->empty());

    // Landmarks without observations: the RMS is "N/A", never NaN.
    report.pageProcParam();
    EXPECT_EQ(engines.log->front().field, QStringLiteral("trTitle"));
    EXPECT_EQ(engines.value("PageProcParam", "vaBasRmsError"), QStringLiteral("N/A"));
    EXPECT_EQ(engines.value("PageProcParam", "vaBasPoints"), QStringLiteral("1"));
    EXPECT_EQ(engines.emitted("TableCamParams"), 1);
    EXPECT_EQ(engines.value("TableCamParams", "vaCamFoc"), QStringLiteral("1000.000 px"));

    engines.log->clear();
    report.pageFront(QDir(folder.path()));
    EXPECT_EQ(engines.log->front().field, QStringLiteral("imgPageFrontLogo"));
    EXPECT_EQ(engines.value("PageFront", "vaProjName"), QStringLiteral("Quarry"));
    EXPECT_EQ(engines.value("PageFront", "vaDateCapt"), NoData);
    EXPECT_EQ(engines.emitted("LineCamInfo"), 1);
    EXPECT_EQ(engines.value("PageFront", "vaOrtophotoSize"), NoData);
}
