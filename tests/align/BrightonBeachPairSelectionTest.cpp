#include "align/FeatureExtractionEngine.h"
#include "align/pairs/MixedPairSelector.h"
#include "align/pairs/PartialRegions.h"
#include "align/pairs/TelemetryPairSelector.h"
#include "camera/BundleMetadataTags.h"
#include "camera/CameraIntrinsicParameters.h"
#include "camera/Pinhole.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

using korvenda::test::TempDir;
using PairList = AbstractPairSelector::PairList;

namespace {

// Number of groups of views joined by pairs.
std::size_t components(const std::vector<unsigned long> &ids, const PairList &pairs)
{
    std::map<unsigned long, unsigned long> parent;
    for (unsigned long id : ids)
        parent[id] = id;
    const auto find = [&](unsigned long v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    std::size_t groups = ids.size();
    for (const auto &[a, b] : pairs)
        if (find(a) != find(b)) {
            parent[find(a)] = find(b);
            --groups;
        }
    return groups;
}

} // namespace

// The 18 drone photos of the beach: pose priors from their GPS position
// (in a local east-north frame around the first photo), relative altitude
// and gimbal angles; features of copies 1000 pixels wide. Both the
// telemetry and the mixed selection connect every view.
TEST(BrightonBeachPairSelection, TelemetryAndMixedConnectAllViews)
{
    KORVENDA_SHARED_DATA_OR_SKIP(photos, "photos/brighton_beach/images");
    const QStringList names = QDir(photos).entryList({"*.JPG", "*.jpg"}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 18);

    TempDir images;
    auto set = std::make_shared<HolmvarenImageSet>();
    set->setDirectory(QDir(images.path()));
    Bundle &bundle = *set->bundle();
    constexpr double kEarthRadius = 6378137.0, kDegree = M_PI / 180.0;
    double lat0 = 0.0, lon0 = 0.0;
    for (int k = 0; k < names.size(); ++k) {
        const auto tags = readImageMetadataTags(QDir(photos).filePath(names[k]));
        ASSERT_TRUE(tags && tags->geolocation.latitude && tags->geolocation.longitude) << names[k].toStdString();
        ASSERT_TRUE(tags->geolocation.relative_altitude && tags->gimbal_orientation && tags->focal_length_in_35mm);
        const cv::Mat copy = cv::imread(QDir(photos).filePath(names[k]).toStdString(), cv::IMREAD_REDUCED_COLOR_4);
        ASSERT_EQ(copy.cols, 1000);
        const QString name = QFileInfo(names[k]).completeBaseName() + ".jpg";
        ASSERT_TRUE(cv::imwrite(images.filePath(name).toStdString(), copy, {cv::IMWRITE_JPEG_QUALITY, 95}));

        const unsigned long id = k;
        bundle.views[id] = Bundle::View{name, id, id, 0};
        if (k == 0) {
            lat0 = *tags->geolocation.latitude;
            lon0 = *tags->geolocation.longitude;
            CameraIntrinsicParameters parameters;
            parameters.image_size = QSize(copy.cols, copy.rows);
            // The 35 mm equivalent focal length spans 36 mm across the width.
            const double focal = *tags->focal_length_in_35mm / 36.0 * copy.cols;
            parameters.camera = std::make_shared<Pinhole>(copy.cols, copy.rows, nullptr, focal, copy.cols / 2.0,
                                                          copy.rows / 2.0);
            parameters.camera->updateIntrinsic();
            bundle.intrinsics_prior[0] = parameters;
        }
        PosePrior prior(id);
        prior.setPosition((*tags->geolocation.longitude - lon0) * kDegree * kEarthRadius * std::cos(lat0 * kDegree),
                          (*tags->geolocation.latitude - lat0) * kDegree * kEarthRadius,
                          *tags->geolocation.relative_altitude);
        const auto &gimbal = *tags->gimbal_orientation;
        prior.setRotation(gimbal.yaw, gimbal.pitch, gimbal.roll, 1.0);
        prior.height_above_ground_level = *tags->geolocation.relative_altitude;
        bundle.poses_prior[id] = prior;
    }
    set->syncMetadata();
    std::vector<unsigned long> ids;
    for (const auto &entry : bundle.views)
        ids.push_back(entry.first);

    const PairList telemetry = TelemetryPairSelector().getPairs(set.get(), nullptr);
    EXPECT_EQ(components(ids, telemetry), 1u) << telemetry.size() << " telemetry pairs";

    const QDir features = pairs::featureFolder(*set);
    ASSERT_TRUE(QDir().mkpath(features.path()));
    FeatureExtractionEngine extraction(set.get(), features);
    extraction.setCpuExtractorCount(4);
    extraction.setMaxFeatures(8000);
    Approximator::Run extractionRun;
    ASSERT_TRUE(extraction.run(&extractionRun.root()).empty());

    Approximator::Run run;
    const PairList mixed = MixedPairSelector().getPairs(set.get(), &run.root());
    EXPECT_EQ(components(ids, mixed), 1u) << mixed.size() << " mixed pairs";
    EXPECT_TRUE(std::includes(telemetry.begin(), telemetry.end(), mixed.begin(), mixed.end()));
    std::cout << "telemetry pairs: " << telemetry.size() << ", mixed pairs: " << mixed.size() << " of "
              << ids.size() * (ids.size() - 1) / 2 << std::endl;
}
