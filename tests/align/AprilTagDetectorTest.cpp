#include "align/targets/TargetDetectors.h"
#include "camera/GCPParameters.h"
#include "tools/synthetic/PresetFolder.h"
#include "tools/synthetic/SyntheticBundle.h"
#include "tools/synthetic/TruthJson.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

using namespace TargetDetectors;

namespace {

Bundle::GcpPrior gcp(const QString &name, AbstractGCPParameters *parameters)
{
    Bundle::GcpPrior prior;
    prior.name = name;
    prior.parameters.reset(parameters);
    return prior;
}

} // namespace

TEST(AprilTagFilter, MarginHammingBestOfDuplicatesAndHalfPixelShift)
{
    const std::vector<RawTagDetection> raw{
        {1, 1, 40.0, 100.5, 200.5},  // accepted at the limits
        {2, 0, 39.9, 10.0, 10.0},    // margin too low
        {4, 2, 90.0, 10.0, 10.0},    // too many corrected bits
        {3, 0, 55.0, 1.5, 1.5},      // replaced by the better one below
        {3, 0, 80.0, 7.5, 8.5},
        {5, 0, 60.0, 20.5, 20.5},    // equal margins: the first stays
        {5, 0, 60.0, 30.5, 30.5},
    };
    const auto kept = filterTagDetections(raw);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.at(1), ImagePosition(100.0, 200.0));
    EXPECT_EQ(kept.at(3), ImagePosition(7.0, 8.0));
    EXPECT_EQ(kept.at(5), ImagePosition(20.0, 20.0));
}

TEST(AprilTagNames, GcpNamesToTagIds)
{
    std::map<std::uint64_t, Bundle::GcpPrior> priors;
    priors[10] = gcp("1", new AprilTagGCPParameters);
    priors[11] = gcp("30", new AprilTagGCPParameters);
    priors[12] = gcp("0", new AprilTagGCPParameters);
    priors[13] = gcp("-3", new AprilTagGCPParameters);
    priors[14] = gcp("1a", new AprilTagGCPParameters);
    priors[15] = gcp("", new AprilTagGCPParameters);
    priors[16] = gcp("7", new AprilTagGCPParameters);
    priors[17] = gcp("07", new AprilTagGCPParameters);
    priors[18] = gcp("9", new CircleGCPParameters);
    priors[19] = gcp("10", new ManualTagGCPParameters);
    priors[20] = gcp("11", nullptr);
    const std::map<std::uint64_t, std::uint64_t> expected{{0, 10}, {29, 11}, {6, 17}};
    EXPECT_EQ(AprilTagDetector::tagTable(priors), expected);
}

TEST(AprilTagSearch, NullBundleIsAnError)
{
    AprilTagDetector detector;
    try {
        detector.detect(nullptr, QDir(), {}, nullptr);
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "ApriltagTargetDetector - bundle not assigned");
    }
}

// Rendered survey site: four tag16h5 tags ("1".."4" are ids 0..3).
class AprilTagScene : public testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        const QString source = synthetic::presetFolder(QStringLiteral("site-nadir"), 1, &error);
        if (source.isEmpty())
            GTEST_SKIP() << "the site-nadir scene could not be rendered: " << error.toStdString();
        truth = synthetic::readTruth(QDir(source).filePath(QStringLiteral("truth.json")));
        ASSERT_TRUE(copy.isValid());
        // A private copy of the images: the test replaces some of them.
        const QDir images(QDir(source).filePath(QStringLiteral("images")));
        for (const QString &name : images.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(images.filePath(name), copy.filePath(name)));
        synthetic::BundleOptions options;
        options.imageFolder = copy.path();
        bundle = synthetic::makeBundle(truth, options);
        for (const auto &target : truth.targets) {
            if (target.kind != "apriltag")
                continue;
            const auto id = static_cast<std::uint64_t>(100 + target.tagId);
            priors[id] = gcp(QString::fromStdString(target.name), new AprilTagGCPParameters);
        }
    }

    // Replaces an image by bytes that do not decode, keeping its size and time.
    void spoil(std::uint64_t view)
    {
        const QString path = bundle->views.at(view).image_path;
        const QDateTime modified = QFileInfo(path).lastModified();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray junk(static_cast<int>(file.size()), 'x');
        file.write(junk);
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
    }

    synthetic::SceneTruth truth;
    QTemporaryDir copy;
    std::unique_ptr<Bundle> bundle;
    std::map<std::uint64_t, Bundle::GcpPrior> priors;
};

TEST_F(AprilTagScene, FindsEveryVisibleTagAtItsCentreWithoutWrongIds)
{
    AprilTagDetector detector;
    const ViewPositions found = detector.detect(bundle.get(), QDir(copy.path()), priors, nullptr);
    int expected = 0;
    for (const auto &target : truth.targets) {
        if (target.kind != "apriltag")
            continue;
        const std::uint64_t id = 100 + target.tagId;
        for (const auto &view : target.views) {
            const auto v = static_cast<std::uint64_t>(view.view);
            const bool reported = found.count(v) && found.at(v).count(id);
            if (!view.visible) {
                EXPECT_FALSE(reported) << target.name << " in hidden view " << v;
                continue;
            }
            // Tags touching the border are not whole in the image.
            const double margin = 40.0;
            const auto &size = truth.cameras[0];
            if (view.pixel.x() < margin || view.pixel.y() < margin || view.pixel.x() > size.width - margin ||
                view.pixel.y() > size.height - margin)
                continue;
            ++expected;
            ASSERT_TRUE(reported) << target.name << " in view " << v;
            const ImagePosition p = found.at(v).at(id);
            EXPECT_LT(std::hypot(p.first - view.pixel.x(), p.second - view.pixel.y()), 0.3)
                << target.name << " in view " << v;
        }
    }
    EXPECT_GT(expected, 4);
    for (const auto &[view, gcps] : found)
        for (const auto &[id, position] : gcps)
            EXPECT_TRUE(priors.count(id)) << "unknown GCP " << id << " in view " << view;
}

TEST_F(AprilTagScene, RelativeImagePathsAreTakenAgainstTheImageFolder)
{
    AprilTagDetector byAbsolutePath;
    const ViewPositions expected = byAbsolutePath.detect(bundle.get(), QDir(), priors, nullptr);
    ASSERT_FALSE(expected.empty());
    // The image set's form: names relative to its folder, which is not the current directory.
    for (auto &entry : bundle->views)
        entry.second.image_path = QFileInfo(entry.second.image_path).fileName();
    ASSERT_NE(QDir::current().canonicalPath(), QDir(copy.path()).canonicalPath());
    AprilTagDetector detector;
    EXPECT_EQ(detector.detect(bundle.get(), QDir(copy.path()), priors, nullptr), expected);
    // The same names in another folder are other images: the cache does not answer for them.
    QTemporaryDir empty;
    EXPECT_TRUE(detector.detect(bundle.get(), QDir(empty.path()), priors, nullptr).empty());
}

TEST_F(AprilTagScene, CacheFollowsTheImageContent)
{
    AprilTagDetector detector;
    const ViewPositions first = detector.detect(bundle.get(), QDir(copy.path()), priors, nullptr);
    ASSERT_FALSE(first.empty());
    const std::uint64_t view = first.begin()->first;

    // Same files, same sizes and times: the images are not read again.
    spoil(view);
    EXPECT_EQ(detector.detect(bundle.get(), QDir(copy.path()), priors, nullptr), first);

    // Names are applied at every call: without the GCP of tag 0 its detections go.
    auto fewer = priors;
    fewer.erase(100);
    const ViewPositions renamed = detector.detect(bundle.get(), QDir(copy.path()), fewer, nullptr);
    for (const auto &[v, gcps] : renamed)
        EXPECT_EQ(gcps.count(100), 0u);

    // bundleChanged drops the cache: searched again, the spoiled view has nothing.
    emit bundle->bundleChanged();
    EXPECT_EQ(detector.detect(bundle.get(), QDir(copy.path()), priors, nullptr).count(view), 0u);

    // The good image back under the same name (a new file time): searched again.
    const QString path = bundle->views.at(view).image_path;
    const QString source = synthetic::presetFolder(QStringLiteral("site-nadir"), 1);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(QDir(source).filePath(QStringLiteral("images/") + QFileInfo(path).fileName()), path));
    QFile restored(path);
    ASSERT_TRUE(restored.open(QIODevice::ReadWrite));
    ASSERT_TRUE(restored.setFileTime(QDateTime::currentDateTime().addSecs(7), QFileDevice::FileModificationTime));
    restored.close();
    EXPECT_EQ(detector.detect(bundle.get(), QDir(copy.path()), priors, nullptr), first);

    // A new view is a new content as well.
    bundle->views[999] = bundle->views.at(view);
    bundle->views[999].id_view = 999;
    const ViewPositions grown = detector.detect(bundle.get(), QDir(copy.path()), priors, nullptr);
    ASSERT_TRUE(grown.count(999));
    EXPECT_EQ(grown.at(999), first.at(view));
}
