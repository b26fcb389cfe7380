#include "align/FeatureExtractionEngine.h"
#include "align/pairs/MixedPairSelector.h"
#include "align/pairs/PartialRegions.h"
#include "align/pairs/TelemetryPairSelector.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "tests/align/DronePhotoSet.h"
#include "tests/align/PairSelectionTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using korvenda::test::TempDir;
using PairList = AbstractPairSelector::PairList;

// The 18 drone photos of the beach with pose priors from their tags and
// features of copies 1000 pixels wide: both the telemetry and the mixed
// selection connect every view.
TEST(BrightonBeachPairSelection, TelemetryAndMixedConnectAllViews)
{
    KORVENDA_SHARED_DATA_OR_SKIP(photos, "photos/brighton_beach/images");
    TempDir images;
    QString error;
    const auto set = pairtest::dronePhotoSet(photos, QDir(images.path()), &error);
    ASSERT_TRUE(set) << error.toStdString();
    std::vector<unsigned long> ids;
    for (const auto &entry : set->bundle()->views)
        ids.push_back(entry.first);
    ASSERT_EQ(ids.size(), 18u);

    const PairList telemetry = TelemetryPairSelector().getPairs(set.get(), nullptr);
    EXPECT_EQ(pairtest::components(ids, telemetry), 1u) << telemetry.size() << " telemetry pairs";

    const QDir features = pairs::featureFolder(*set);
    ASSERT_TRUE(QDir().mkpath(features.path()));
    FeatureExtractionEngine extraction(set.get(), features);
    extraction.setCpuExtractorCount(4);
    extraction.setMaxFeatures(8000);
    Approximator::Run extractionRun;
    ASSERT_TRUE(extraction.run(&extractionRun.root()).empty());

    Approximator::Run run;
    const PairList mixed = MixedPairSelector().getPairs(set.get(), &run.root());
    EXPECT_EQ(pairtest::components(ids, mixed), 1u) << mixed.size() << " mixed pairs";
    EXPECT_TRUE(std::includes(telemetry.begin(), telemetry.end(), mixed.begin(), mixed.end()));
    std::cout << "telemetry pairs: " << telemetry.size() << ", mixed pairs: " << mixed.size() << " of "
              << ids.size() * (ids.size() - 1) / 2 << std::endl;
}
