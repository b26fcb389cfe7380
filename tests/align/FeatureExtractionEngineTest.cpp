#include "align/FeatureExtractionEngine.h"
#include "align/FeatureMatchingEngine.h"

#include "camera/FeatureFileNames.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "model/ImageMetadata.h"

#include "tests/common/TestHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <numeric>

using korvenda::test::TempDir;
using mvg::features::SIFT_Regions;

namespace {

cv::Mat texture(int seed)
{
    cv::Mat noise(240, 320, CV_8UC3);
    cv::setRNGSeed(seed);
    cv::randu(noise, 0, 255);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.5);
    cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
    return noise;
}

// An image set whose views are the given files of folder (relative paths).
std::shared_ptr<HolmvarenImageSet> imageSetOf(const QString &folder, const QStringList &files)
{
    auto set = std::make_shared<HolmvarenImageSet>();
    set->setDirectory(QDir(folder));
    for (int i = 0; i < files.size(); ++i) {
        Bundle::View view;
        view.image_path = files[i];
        view.id_view = Bundle::Id(i);
        view.id_pose = Bundle::Id(i);
        view.id_intrinsic = 0;
        set->bundle()->views[Bundle::Id(i)] = view;
    }
    set->syncMetadata();
    return set;
}

struct RunHandles
{
    Approximator::RunControl control;
    Approximator::Keys keys{control};
    Approximator::Proxy proxy{&keys};
};

std::size_t largestComponent(const mvg::matching::PairWiseMatches &matches)
{
    std::map<mvg::IndexT, mvg::IndexT> parent;
    std::function<mvg::IndexT(mvg::IndexT)> find = [&](mvg::IndexT v) {
        if (!parent.count(v))
            parent[v] = v;
        return parent[v] == v ? v : parent[v] = find(parent[v]);
    };
    for (const auto &entry : matches)
        parent[find(entry.first.first)] = find(entry.first.second);
    std::map<mvg::IndexT, std::size_t> sizes;
    for (const auto &entry : parent)
        ++sizes[find(entry.first)];
    std::size_t best = 0;
    for (const auto &entry : sizes)
        best = std::max(best, entry.second);
    return best;
}

} // namespace

TEST(FeatureExtractionEngine, WritesEveryDecodableEnabledViewAndReturnsTheOthers)
{
    TempDir images, features;
    ASSERT_TRUE(cv::imwrite(images.filePath("a.jpg").toStdString(), texture(1)));
    ASSERT_TRUE(cv::imwrite(images.filePath("a.png").toStdString(), texture(2)));
    ASSERT_TRUE(cv::imwrite(images.filePath("c.tif").toStdString(), texture(3)));
    ASSERT_TRUE(cv::imwrite(images.filePath("d.jpg").toStdString(), texture(4)));
    korvenda::test::writeFile(images.filePath("broken.jpg"), QByteArray("\xFF\xD8\xFF not a jpeg", 14));
    auto set = imageSetOf(images.path(), {"a.jpg", "a.png", "c.tif", "d.jpg", "broken.jpg", "missing.jpg"});
    set->setImagesEnabled({3}, false);

    FeatureExtractionEngine engine(set.get(), QDir(features.path()));
    engine.setMaxFeatures(50);
    engine.setCpuExtractorCount(2);
    engine.setFeaturesLevel(2);
    engine.setCudaDevices({0}); // no GPU port here: the device is dropped
    RunHandles run;
    EXPECT_EQ(engine.run(&run.proxy), (std::vector<std::uint64_t>{4, 5}));

    const Bundle &bundle = *set->bundle();
    // a.jpg and a.png share their complete base name and get their own files.
    EXPECT_EQ(featureFileStem(bundle, 0), "a_0");
    EXPECT_EQ(featureFileStem(bundle, 1), "a_1");
    EXPECT_EQ(featureFileStem(bundle, 2), "c");
    RegionsLoadStatistics statistics;
    const RegionsLoadContext context{&bundle, QDir(features.path()), &statistics};
    for (Bundle::Id id : {0, 1, 2}) {
        const auto regions = loadViewRegions(context, id);
        ASSERT_TRUE(regions) << id;
        EXPECT_GT(regions->RegionCount(), 0u);
        EXPECT_LE(regions->RegionCount(), 50u);
    }
    for (Bundle::Id id : {3, 4, 5})
        EXPECT_FALSE(loadViewRegions(context, id)) << id;
    EXPECT_EQ(statistics.attempts, 6u);
    EXPECT_EQ(statistics.loaded, 3u);
    EXPECT_EQ(statistics.loadedViews, (std::unordered_set<std::uint64_t>{0, 1, 2}));
    EXPECT_THROW(loadViewRegions(context, 99), std::out_of_range);
}

// Device 0 listed on this machine without a GPU: the GPU extractor drops out
// and the files are those of a run without devices, byte for byte.
TEST(FeatureExtractionEngine, ListedDeviceWritesTheSameFiles)
{
    TempDir images, withoutDevices, withDevice;
    ASSERT_TRUE(cv::imwrite(images.filePath("a.jpg").toStdString(), texture(1)));
    ASSERT_TRUE(cv::imwrite(images.filePath("b.png").toStdString(), texture(2)));
    auto set = imageSetOf(images.path(), {"a.jpg", "b.png"});
    for (const QString &folder : {withoutDevices.path(), withDevice.path()}) {
        FeatureExtractionEngine engine(set.get(), QDir(folder));
        engine.setMaxFeatures(200);
        engine.setCpuExtractorCount(2);
        if (folder == withDevice.path())
            engine.setCudaDevices({0});
        RunHandles run;
        EXPECT_TRUE(engine.run(&run.proxy).empty());
    }
    const QStringList files = QDir(withoutDevices.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{"a.desc", "a.feat", "b.desc", "b.feat"}));
    EXPECT_EQ(QDir(withDevice.path()).entryList(QDir::Files, QDir::Name), files);
    for (const QString &name : files) {
        QFile left(QDir(withoutDevices.path()).filePath(name)), right(QDir(withDevice.path()).filePath(name));
        ASSERT_TRUE(left.open(QIODevice::ReadOnly) && right.open(QIODevice::ReadOnly)) << qPrintable(name);
        EXPECT_EQ(left.readAll(), right.readAll()) << qPrintable(name);
    }
}

TEST(FeatureExtractionEngine, UnwritableFolderFailsAndStopIsReported)
{
    TempDir images;
    ASSERT_TRUE(cv::imwrite(images.filePath("a.jpg").toStdString(), texture(1)));
    auto set = imageSetOf(images.path(), {"a.jpg"});
    {
        FeatureExtractionEngine engine(set.get(), QDir(images.filePath("no/such/folder")));
        RunHandles run;
        EXPECT_THROW(engine.run(&run.proxy), std::runtime_error);
    }
    {
        FeatureExtractionEngine engine(set.get(), QDir(images.path()));
        RunHandles run;
        run.control.stop();
        try {
            engine.run(&run.proxy);
            FAIL() << "a stopped run returned";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "Process stopped by user");
        }
    }
}

namespace {

// Extracts and matches all pairs of a photo folder; returns the verified pairs.
// Pairs each view with the next window views in id order (0: all pairs).
mvg::matching::PairWiseMatches extractAndMatch(HolmvarenImageSet &set, const QString &featuresFolder, int level,
                                               std::int64_t maxFeatures, unsigned long window)
{
    FeatureExtractionEngine extraction(&set, QDir(featuresFolder));
    extraction.setMaxFeatures(maxFeatures);
    extraction.setCpuExtractorCount(std::uint64_t(std::max(1, QThread::idealThreadCount())));
    extraction.setFeaturesLevel(level);
    RunHandles run;
    EXPECT_TRUE(extraction.run(&run.proxy).empty());
    std::vector<std::pair<unsigned long, unsigned long>> pairs;
    for (const auto &a : set.bundle()->views)
        for (const auto &b : set.bundle()->views)
            if (a.first < b.first && (window == 0 || b.first - a.first <= window))
                pairs.emplace_back(a.first, b.first);
    FeatureMatchingEngine matching(set.bundle().get());
    matching.setFeaturesDir(QDir(featuresFolder));
    RunHandles run2;
    return matching.run(pairs, &run2.proxy);
}

// Writes the JPEGs of folder into target, reduced while decoding (mode is
// one of OpenCV's IMREAD_REDUCED_COLOR_*).
void reducedCopies(const QString &folder, const QString &target, int mode)
{
    for (const QFileInfo &file : QDir(folder).entryInfoList({"*.JPG", "*.jpg"}, QDir::Files)) {
        const cv::Mat reduced = cv::imread(file.absoluteFilePath().toStdString(), mode);
        ASSERT_FALSE(reduced.empty()) << file.fileName().toStdString();
        ASSERT_TRUE(cv::imwrite(QDir(target).filePath(file.fileName()).toStdString(), reduced));
    }
}

void loadFolder(HolmvarenImageSet &set, const QString &folder)
{
    RunHandles run;
    HolmvarenImageSet::loadImagesFromDirectory(set, QDir(folder), run.proxy);
}

} // namespace

TEST(FeatureExtractionEngine, LundPhotosAlignInOneComponent)
{
    const QString folder = korvenda::test::sharedDataPath("photos/lund/images");
    if (folder.isEmpty())
        GTEST_SKIP() << "shared photos lund are missing";
    TempDir features;
    HolmvarenImageSet set;
    loadFolder(set, folder);
    ASSERT_EQ(set.bundle()->views.size(), 29u);
    // The photos were taken in order around the site: each is matched with the
    // next six, which keeps the test short (the benchmark matches all pairs).
    const auto matches = extractAndMatch(set, features.path(), 1, 8000, 6);
    EXPECT_GE(largestComponent(matches), 24u);
}

TEST(FeatureExtractionEngine, BrightonBeachCopiesAlignInOneComponent)
{
    const QString folder = korvenda::test::sharedDataPath("photos/brighton_beach/images");
    if (folder.isEmpty())
        GTEST_SKIP() << "shared photos brighton_beach are missing";
    // Copies 1000 px wide keep the test fast; all pairs are matched.
    TempDir copies, features;
    reducedCopies(folder, copies.path(), cv::IMREAD_REDUCED_COLOR_4);
    HolmvarenImageSet set;
    loadFolder(set, copies.path());
    ASSERT_EQ(set.bundle()->views.size(), 18u);
    const auto matches = extractAndMatch(set, features.path(), 1, 8000, 0);
    EXPECT_EQ(largestComponent(matches), 18u);
}
