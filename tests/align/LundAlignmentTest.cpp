#include "align/BundleAdjustment.h"

#include "align/BundleStatistics.h"
#include "align/pairs/MixedPairSelector.h"
#include "camera/Bundle.h"
#include "core/Approximator.h"
#include "crs/HolmvarenCRS.h"
#include "crs/HolmvarenCRSOperation.h"
#include "io/import/ExifTelemetryImporter.h"
#include "model/HolmvarenImageSet.h"
#include "tests/common/SharedPhotos.h"
#include "tests/common/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// The lund photographs (a phone's walk, EXIF GPS without a stated accuracy),
// copied into a temporary folder and loaded with their EXIF telemetry in
// UTM zone 33N.
struct LundProject
{
    korvenda::test::TempDir photos;
    std::shared_ptr<HolmvarenImageSet> imageSet = std::make_shared<HolmvarenImageSet>();

    bool load(const QString &folder)
    {
        if (!korvenda::test::copySharedPhotos(folder, photos.path()))
            return false;
        Approximator::Run run;
        HolmvarenImageSet::loadImagesFromDirectory(*imageSet, QDir(photos.path()), run.root());
        const HolmvarenCRS wgs84 = HolmvarenCRS::fromAuthorityCode("EPSG", "4326");
        const HolmvarenCRS utm = HolmvarenCRS::fromAuthorityCode("EPSG", "32633");
        const auto operations = HolmvarenCRS::Operation::list(wgs84, utm, HolmvarenCRS::Operation::ListContext());
        if (operations.empty())
            return false;
        ExifTelemetryImporter importer(imageSet.get());
        importer.setFixedOperationSettings(operations.front(), utm);
        return importer.import(run.root(), nullptr) == DsvImporter::Success;
    }
};

// EXIF positions without an accuracy tag get the importer's 10 x 10 x 100 m:
// "auto" leaves the telemetry orientation out, "yes" and "no" are obeyed.
TEST(LundAlignment, AutomaticTelemetryDecisionFollowsTheExifPrecision)
{
    KORVENDA_SHARED_DATA_OR_SKIP(folder, "photos/lund/images");
    LundProject project;
    ASSERT_TRUE(project.load(folder));
    const Bundle &bundle = *project.imageSet->bundle();
    ASSERT_EQ(bundle.views.size(), 29u);
    ASSERT_EQ(bundle.poses_prior.size(), 29u);

    const struct
    {
        HolBundleAdjustmentOptions::OrientateWithTelemetryData choice;
        bool runs;
    } cases[] = {{HolBundleAdjustmentOptions::Auto, false},
                 {HolBundleAdjustmentOptions::Yes, true},
                 {HolBundleAdjustmentOptions::No, false}};
    for (const auto &c : cases)
        EXPECT_EQ(telemetryOrientationRuns(*project.imageSet, c.choice), c.runs) << "choice " << c.choice;
}

// "yes" runs the telemetry orientation of the real alignment.
// A whole alignment of the 29 photographs: runs with KORVENDA_TEST_LUND_ALIGNMENT=1.
TEST(LundAlignment, TelemetryYesRunsTheOrientation)
{
    if (qEnvironmentVariableIsEmpty("KORVENDA_TEST_LUND_ALIGNMENT"))
        GTEST_SKIP() << "a whole alignment of lund: set KORVENDA_TEST_LUND_ALIGNMENT=1 to run it";
    KORVENDA_SHARED_DATA_OR_SKIP(folder, "photos/lund/images");
    LundProject project;
    ASSERT_TRUE(project.load(folder));

    AlignmentStages stages = defaultAlignmentStages();
    int orientations = 0;
    bool applied = false;
    const auto orient = stages.orientWithTelemetry;
    stages.orientWithTelemetry = [&](const std::shared_ptr<HolmvarenImageSet> &imageSet, Approximator::Proxy &proxy) {
        ++orientations;
        applied = orient(imageSet, proxy);
        return applied;
    };
    HolBundleAdjustmentOptions options;
    options.cudaDevices.clear();
    options.telemetryOrientation = HolBundleAdjustmentOptions::Yes;
    options.pairSelector = std::make_shared<MixedPairSelector>();
    Approximator::Run run;
    QStringList statuses;
    QObject::connect(&run.root(), &Approximator::Base::statusChanged,
                     [&](bool, const QString &text) { statuses << text; });
    BundleAdjustment alignment(project.imageSet, stages);
    alignment.runAndReport(options, run.root());

    EXPECT_EQ(orientations, 1);
    EXPECT_TRUE(statuses.contains(QCoreApplication::translate("HolReconstruction", "performing_orientation")));
    const BundleStatistics statistics = computeBundleStatistics(*project.imageSet->bundle());
    // A walk along a nearly straight line: the triplets' baselines place 15 of
    // the 17 views of the largest bi-edge-connected component, 9 keep enough
    // tie points.
    EXPECT_GE(statistics.orientedViews, 9u);
    EXPECT_LT(statistics.meanReprojectionError, 1.0);
    // Global mode orients few of these photographs; when the similarity onto
    // the telemetry fails on them the orientation applies nothing and the
    // alignment still succeeds.
    std::printf("lund, telemetry yes: %zu / 29 oriented, orientation %s\n", statistics.orientedViews,
                applied ? "applied" : "not applied");
    if (applied)
        EXPECT_EQ(statistics.telemetryResiduals.count, statistics.orientedViews);
    EXPECT_TRUE(project.imageSet->bundleBackup());
}

} // namespace
