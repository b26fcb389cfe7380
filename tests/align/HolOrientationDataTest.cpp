#include "align/HolOrientation.h"

#include "align/BundleAdjustment.h"
#include "align/GcpGeometry.h"
#include "align/pairs/PairwisePairSelector.h"
#include "camera/CameraModel.h"
#include "camera/ExifMetadata.h"
#include "camera/PosePrior.h"
#include "core/Approximator.h"
#include "crs/HolmvarenCRSOperation.h"
#include "crs/HolmvarenCRSTransformer.h"
#include "model/HolmvarenImageSet.h"
#include "tests/common/SharedPhotos.h"
#include "tests/common/TestHelpers.h"

#include <Eigen/Geometry>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The brighton_beach photographs aligned by the alignment road (telemetry
// frame, metres), or null when the photographs are missing.
using Transformer = HolmvarenCRS::Transformer;

// WGS 84 (longitude, latitude, height) to EPSG:32633.
Transformer toUtm33()
{
    const HolmvarenCRS source = HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"), QStringLiteral("4326"));
    const HolmvarenCRS target = HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"), QStringLiteral("32633"));
    const auto operations = HolmvarenCRS::Operation::list(source, target, HolmvarenCRS::Operation::ListContext());
    Transformer::OpNorm recipe(operations.empty() ? HolmvarenCRS::Operation() : operations.front());
    recipe.normalizeSourceAxes = recipe.normalizeSourceUnits = true;
    recipe.normalizeTargetAxes = recipe.normalizeTargetUnits = true;
    return Transformer(recipe);
}

// The photographs of folder aligned by the alignment road; with telemetry the
// pose priors are the EXIF positions in EPSG:32633 first.
std::shared_ptr<HolmvarenImageSet> aligned(const QString &folder, int maxFeatures, bool telemetry)
{
    auto set = std::make_shared<HolmvarenImageSet>();
    Approximator::Run load;
    HolmvarenImageSet::loadImagesFromDirectory(*set, QDir(folder), load.root());
    if (telemetry) {
        const Transformer utm = toUtm33();
        Bundle &bundle = *set->bundle();
        for (const auto &[id, view] : bundle.views) {
            const ExifMetadata exif = readExifMetadata(set->imagePath(id));
            if (!exif.hasLatLon())
                continue;
            const Transformer::Point p = utm.transform({exif.longitude, exif.latitude, 0.0, 0.0});
            PosePrior prior(view.id_pose);
            prior.position = Eigen::Vector3d(p[0], p[1], exif.altitude);
            prior.setPositionPrecision(5.0, 10.0);
            bundle.poses_prior[view.id_pose] = prior;
        }
    }
    HolBundleAdjustmentOptions options;
    options.cudaDevices.clear();
    options.maxFeatures = maxFeatures;
    options.maxThreads = 3;
    options.telemetryOrientation = HolBundleAdjustmentOptions::No;
    options.pairSelector = std::make_shared<PairwisePairSelector>();
    BundleAdjustment alignment(set);
    Approximator::Run run;
    alignment.runAndReport(options, run.root());
    return set;
}

} // namespace

TEST(HolOrientationData, BrightonBeachGcpsMovedByAKnownSimilarity)
{
    const QString folder = korvenda::test::sharedDataPath("photos/brighton_beach/images");
    if (folder.isEmpty())
        GTEST_SKIP() << "shared photos brighton_beach/images are missing";
    korvenda::test::TempDir photos;
    ASSERT_TRUE(korvenda::test::copySharedPhotos(folder, photos.path()));
    const std::shared_ptr<HolmvarenImageSet> set = aligned(photos.path(), 3000, false);
    const Bundle &bundle = *set->bundle();
    ASSERT_GE(bundle.poses.size(), 15u) << "the alignment oriented too few views";

    // Six well-seen tie points, apart by a tenth of the block's extent.
    Eigen::AlignedBox3d box;
    for (const auto &entry : bundle.poses)
        box.extend(entry.second.center());
    const double spacing = 0.1 * box.diagonal().norm();
    std::vector<std::pair<std::size_t, Bundle::Id>> seen;
    for (const auto &[id, landmark] : bundle.landmarks)
        seen.emplace_back(landmark.observations.size(), id);
    std::sort(seen.rbegin(), seen.rend());
    std::vector<Bundle::Id> chosen;
    for (const auto &entry : seen) {
        const Eigen::Vector3d p = bundle.landmarks.at(entry.second).position;
        if (std::all_of(chosen.begin(), chosen.end(),
                        [&](Bundle::Id c) { return (bundle.landmarks.at(c).position - p).norm() > spacing; }))
            chosen.push_back(entry.second);
        if (chosen.size() == 6)
            break;
    }
    ASSERT_EQ(chosen.size(), 6u);

    // The survey frame: a block about 100 m across, turned 2 degrees about a tilted axis and moved.
    const double scale = 100.0 / box.diagonal().norm();
    Eigen::Matrix4d known = Eigen::Matrix4d::Identity();
    known.topLeftCorner<3, 3>() = scale * Eigen::AngleAxisd(2.0 * M_PI / 180.0, Eigen::Vector3d(0.2, -0.3, 1).normalized())
                                      .toRotationMatrix();
    known.topRightCorner<3, 1>() = Eigen::Vector3d(1250.0, -830.0, 42.0);
    std::vector<Bundle::GroundControlPointPrior> priors(6);
    for (std::size_t g = 0; g < 6; ++g) {
        priors[g].position = transformPoint(known, bundle.landmarks.at(chosen[g]).position);
        priors[g].name = QStringLiteral("P%1").arg(g);
        priors[g].control = g >= 4;
    }
    // A nadir block trades focal length for height: the calibration stays as the alignment left it.
    for (auto &entry : set->bundle()->intrinsics)
        entry.second.camera->setLocked(true);
    const auto georeference = [&](const std::vector<Bundle::GroundControlPointPrior> &gcps) {
        auto orientation = std::make_unique<HolOrientation>(set);
        orientation->setGroundControlPoints(gcps, true);
        for (std::size_t g = 0; g < gcps.size(); ++g)
            for (const auto &[view, observation] : bundle.landmarks.at(chosen[g]).observations)
                orientation->setMark(g, view, observation.position);
        return orientation;
    };
    // The alignment stops short of the minimum of this adjustment: settle the block
    // once in its own frame, so that what follows measures the georeference alone.
    {
        std::vector<Bundle::GroundControlPointPrior> settle = priors;
        for (std::size_t g = 0; g < 6; ++g)
            settle[g].position = bundle.landmarks.at(chosen[g]).position;
        const auto orientation = georeference(settle);
        ASSERT_TRUE(orientation->adjustWithoutProgress());
        orientation->apply();
        for (std::size_t g = 0; g < 6; ++g)
            priors[g].position = transformPoint(known, bundle.landmarks.at(chosen[g]).position);
    }
    const auto orientation = georeference(priors);
    ASSERT_TRUE(orientation->adjustWithoutProgress());

    const Bundle &result = orientation->workingBundle();
    for (std::size_t g = 4; g < 6; ++g)
        EXPECT_LT((result.ground_control_points.at(g).position - priors[g].position).norm(), 0.05)
            << "validation point " << g;
    for (const auto &[id, pose] : bundle.poses) {
        ASSERT_TRUE(result.poses.count(id));
        EXPECT_LT((result.poses.at(id).center() - transformPoint(known, pose.center())).norm(), 0.05) << "pose " << id;
    }
}

TEST(HolOrientationData, BerlinGcpsOfAnotherProgramAsMarks)
{
    const QString folder = korvenda::test::sharedDataPath("photos/berlin/images");
    const QString gcpFile = korvenda::test::sharedDataPath("photos/berlin/ground_control_points.json");
    if (folder.isEmpty() || gcpFile.isEmpty())
        GTEST_SKIP() << "shared photos berlin/images or berlin/ground_control_points.json are missing";
    korvenda::test::TempDir photos;
    ASSERT_TRUE(korvenda::test::copySharedPhotos(folder, photos.path()));
    const std::shared_ptr<HolmvarenImageSet> set = aligned(photos.path(), 8000, true);
    const Bundle &bundle = *set->bundle();
    ASSERT_EQ(bundle.poses.size(), 3u) << "the alignment oriented too few views";

    QFile file(gcpFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray points = QJsonDocument::fromJson(file.readAll()).object().value("points").toArray();
    // Only GCPs with a surveyed position become priors; their marks keep their GCP.
    const Transformer utm = toUtm33();
    std::vector<Bundle::GroundControlPointPrior> priors;
    std::vector<QJsonArray> observations;
    for (const QJsonValue &value : points) {
        const QJsonObject point = value.toObject();
        if (!point.contains("position"))
            continue;
        const QJsonObject position = point.value("position").toObject();
        const Transformer::Point p =
            utm.transform({position.value("longitude").toDouble(), position.value("latitude").toDouble(), 0.0, 0.0});
        Bundle::GroundControlPointPrior prior;
        prior.position = Eigen::Vector3d(p[0], p[1], position.value("altitude").toDouble());
        prior.name = point.value("id").toString();
        priors.push_back(prior);
        observations.push_back(point.value("observations").toArray());
    }
    ASSERT_EQ(priors.size(), 2u) << "the GCP without a position is left out";

    HolOrientation orientation(set);
    orientation.setGroundControlPoints(priors, false);
    for (std::size_t g = 0; g < priors.size(); ++g)
        for (const QJsonValue &value : observations[g]) {
            const QJsonObject observation = value.toObject();
            const QString image = QFileInfo(observation.value("shot_id").toString()).completeBaseName();
            for (const auto &[id, view] : bundle.views) {
                if (QFileInfo(view.image_path).completeBaseName() != image)
                    continue;
                const CameraModel &camera = *bundle.intrinsics.at(view.id_intrinsic).camera;
                const double w = camera.width(), h = camera.height(), side = std::max(w, h);
                const QJsonArray xn = observation.value("projection").toArray();
                orientation.setMark(g, id, Eigen::Vector2d(xn[0].toDouble() * side + w / 2.0 - 0.5,
                                                           xn[1].toDouble() * side + h / 2.0 - 0.5));
            }
        }
    // GCP "0" seen twice is triangulated, GCP "3" seen once gets a single-view estimate.
    ASSERT_EQ(orientation.markedGcps().size(), 2u);
    EXPECT_EQ(orientation.markedGcps().at(1).observations.size(), 1u);
    EXPECT_TRUE(orientation.markedGcps().at(0).position.allFinite());
    EXPECT_TRUE(orientation.markedGcps().at(1).position.allFinite());
    // Two GCPs are too few; the three views' telemetry gives the similarity.
    bool ok = false;
    const Eigen::Matrix4d t = orientation.estimateTransformation(&ok, false, false);
    ASSERT_TRUE(ok);
    // Phone GPS, whole arc seconds: the GCPs land within some tens of metres of their survey.
    for (std::size_t g = 0; g < priors.size(); ++g)
        EXPECT_LT((transformPoint(t, orientation.markedGcps().at(g).position) - priors[g].position).head<2>().norm(),
                  30.0)
            << "GCP " << priors[g].name.toStdString();
}
