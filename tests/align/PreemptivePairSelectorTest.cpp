#include "align/pairs/MixedPairSelector.h"
#include "align/pairs/PartialRegions.h"
#include "align/pairs/PreemptivePairSelector.h"
#include "align/pairs/TelemetryPairSelector.h"
#include "camera/FeatureFileNames.h"
#include "camera/mvg/features/ScalarRegions.h"
#include "core/Approximator.h"
#include "tests/align/PairSelectionTestSupport.h"
#include "tests/align/SyntheticFeatureViews.h"
#include "tests/common/TestHelpers.h"
#include "tests/core/MessageCapture.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <QFile>

#include <algorithm>
#include <numeric>
#include <random>

using korvenda::test::MessageCapture;
using korvenda::test::TempDir;
using pairs::ViewPair;
using pairtest::imageSetOf;
using pairtest::ViewSpec;
using PairList = AbstractPairSelector::PairList;

TEST(PreemptivePairSelector, Thresholds)
{
    // 40 putative matches are verified, 39 are not; 40 inliers select, 39 do not.
    mvg::matching::PairWiseMatches putative;
    putative[{1, 2}] = mvg::matching::IndMatches(40);
    putative[{1, 3}] = mvg::matching::IndMatches(39);
    putative[{4, 2}] = mvg::matching::IndMatches(1000);
    std::map<ViewPair, std::size_t> counts;
    const auto toVerify = pairs::pairsToVerify(putative, 40, counts);
    EXPECT_EQ(mvg::matching::getPairs(toVerify), (mvg::Pair_Set{{1, 2}, {4, 2}}));
    EXPECT_EQ(counts, (std::map<ViewPair, std::size_t>{{{1, 2}, 40}, {{1, 3}, 39}, {{4, 2}, 1000}}));

    const std::map<ViewPair, std::size_t> inliers{{{1, 2}, 40}, {{1, 3}, 39}, {{7, 3}, 500}, {{5, 6}, 0}};
    std::set<ViewPair> selection{{1, 2}};
    EXPECT_EQ(pairs::addPairsAboveThreshold(inliers, 40, selection), 1u); // (1, 2) was there already
    EXPECT_EQ(selection, (std::set<ViewPair>{{1, 2}, {7, 3}}));             // (7, 3) keeps its orientation
}

TEST(PreemptivePairSelector, MatchesContainerKeepsTheFirstList)
{
    mvg::matching::PairWiseMatches target;
    MatchesContainer sink(&target);
    sink.insert({{3, 4}, {{1, 2}}});
    sink.insert({{3, 4}, {{5, 6}, {7, 8}}});
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(target.at({3, 4}), (mvg::matching::IndMatches{{1, 2}}));
}

TEST(PartialRegions, DamagedFilesFailOnlyTheirView)
{
    TempDir images;
    const auto set = imageSetOf({{1}, {2}, {3}, {4}, {5}, {6}}, QDir(images.path()));
    const Bundle &bundle = *set->bundle();
    const QDir folder = pairs::featureFolder(*set);
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    EXPECT_EQ(folder.path(), QDir(images.path()).filePath("Kvproject/temp/bundle/features"));

    auto write = [&](unsigned long id, std::size_t count) -> FeatureFilePaths {
        std::vector<mvg::features::SIOPointFeature> features;
        std::vector<mvg::features::SiftDescriptor> descriptors(count);
        for (std::size_t k = 0; k < count; ++k)
            features.emplace_back(float(k % 40), float(k / 40), float(k % 7 + 1), 0.0f);
        const auto paths = featureFilePaths(bundle, folder, id);
        EXPECT_TRUE(mvg::features::writeFeatureFile(paths.features.toStdString(), features));
        EXPECT_TRUE(mvg::features::writeDescriptorFile(paths.descriptors.toStdString(), descriptors));
        return paths;
    };
    write(1, 300);                                           // thinned to 100
    write(2, 100);                                           // exactly the limit: kept whole
    QFile::remove(write(3, 50).descriptors);                 // descriptors missing
    const auto truncated = write(4, 50).features;            // feature file shorter than its count
    QFile file(truncated);
    ASSERT_TRUE(file.resize(file.size() - 16));
    write(5, 0);                                             // no features: no entry, no failure
    const auto shortDescriptors = write(6, 50).descriptors;  // descriptor file shorter than its count
    QFile descriptorFile(shortDescriptors);
    ASSERT_TRUE(descriptorFile.resize(descriptorFile.size() - 128));

    MessageCapture capture;
    Approximator::Run run;
    const auto loaded = pairs::loadPartialRegions(set.get(), folder, {1, 2, 3, 4, 5, 6}, 100, &run.root());
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.at(1)->RegionCount(), 100u);
    EXPECT_EQ(loaded.at(2)->RegionCount(), 100u);
    QStringList failures;
    for (const QString &line : capture.lines())
        if (line.startsWith("Failed to load features for view"))
            failures << line;
    const QString prefix = QStringLiteral("Failed to load features for view %1 at %2");
    EXPECT_EQ(failures, (QStringList{prefix.arg(3).arg(featureFilePaths(bundle, folder, 3).features),
                                     prefix.arg(4).arg(truncated), prefix.arg(6).arg(featureFilePaths(bundle, folder, 6).features)}));

    const auto provider = pairs::makeRegionsProvider(loaded);
    EXPECT_TRUE(provider->get(1) && provider->get(2));
    EXPECT_FALSE(provider->get(3));
    EXPECT_TRUE(provider->IsScalar());

    // An empty set loads nothing; a view outside the bundle throws; a stop ends the run.
    EXPECT_TRUE(pairs::loadPartialRegions(set.get(), folder, {}, 100, nullptr).empty());
    EXPECT_THROW(pairs::loadPartialRegions(set.get(), folder, {1, 99}, 100, nullptr), std::out_of_range);
    Approximator::Run stopped;
    stopped.control().stop();
    EXPECT_THROW(pairs::loadPartialRegions(set.get(), folder, {1, 2}, 100, &stopped.root()), std::runtime_error);
    EXPECT_FALSE(pairs::makeRegionsProvider({})->getRegionsType());
}

TEST(PreemptivePairSelector, FewerThanTwoImagesNeedNoFeatures)
{
    TempDir images;
    MessageCapture capture;
    EXPECT_TRUE(PreemptivePairSelector().getPairs(imageSetOf({{1}}, QDir(images.path())).get(), nullptr).empty());
    EXPECT_TRUE(PreemptivePairSelector().getPairsFromExisting(imageSetOf({{1}, {2}}).get(), {}, nullptr).empty());
    EXPECT_FALSE(capture.lines().contains("No GPU devices, using CPU CascadeHashingMatcher"));
}

TEST(PreemptivePairSelector, ExistingPairsKeepOrAdoptOrientation)
{
    // 3 and 7 see the same ground; 9 sees other ground.
    TempDir images;
    std::vector<ViewSpec> specs{{3, {0, 0, 100}}, {7, {10, 0, 100}}, {9, {5000, 0, 100}}};
    for (auto &spec : specs) {
        spec.width = 400;
        spec.height = 300;
        spec.focal = 400;
    }
    const auto set = imageSetOf(specs, QDir(images.path()));
    ASSERT_TRUE(pairtest::writeFeatures(*set, pairtest::makeGround(-100, 5100, -100, 100, 60000, 3), 4));

    MessageCapture capture;
    const PreemptivePairSelector selector;
    // (7, 3) passes the threshold and stays as given; (9, 3) has no evidence
    // and comes back from the redundancy pass as (3, 9); a pair given again, in
    // either orientation, counts once, and (9, 9) not at all.
    const PairList result = selector.getPairsFromExisting(set.get(), {{7, 3}, {9, 3}, {7, 3}, {3, 7}, {9, 9}}, nullptr);
    EXPECT_EQ(result, (PairList{{3, 9}, {7, 3}}));
    EXPECT_TRUE(capture.lines().contains("No GPU devices, using CPU CascadeHashingMatcher"));
    EXPECT_TRUE(capture.lines().contains("Pairs added through threshold: 1"));

    // Device 0 listed on this machine without a GPU: its matcher throws the
    // CUDA exception and the candidates take the CPU road, with the same pairs.
    MessageCapture gpuCapture;
    PreemptivePairSelector withDevices;
    withDevices.setCudaDevices({0});
    EXPECT_EQ(withDevices.getPairsFromExisting(set.get(), {{7, 3}, {9, 3}}, nullptr), result);
    bool fellBack = false;
    for (const QString &line : gpuCapture.lines())
        fellBack = fellBack || line.startsWith("GPU pair matching failed, using the CPU:");
    EXPECT_TRUE(fellBack);
}

// An 80-view nadir grid (10 images along 8 strips) over ground points with
// known positions: the content check keeps every pair whose footprints
// overlap by 30 % or more, the pair graph is connected; the mixed selector
// with noisy telemetry keeps a subset of the telemetry pairs with the same
// recall, and without telemetry still pairs every view.
TEST(PreemptivePairSelector, NadirGridOfEightyViews)
{
    TempDir images;
    const std::vector<ViewSpec> specs = pairtest::nadirGrid(8, 10);
    const auto set = imageSetOf(specs, QDir(images.path()));
    ASSERT_TRUE(pairtest::writeFeatures(*set, pairtest::groundUnder(specs, 11), 12));
    const auto strong = pairtest::overlappingPairs(*set, specs, 0.3);
    std::vector<unsigned long> ids;
    for (const auto &spec : specs)
        ids.push_back(spec.id);
    ASSERT_GT(strong.size(), 100u);

    MessageCapture capture;
    const PairList generic = PreemptivePairSelector().getPairs(set.get(), nullptr);
    const std::set<std::pair<unsigned long, unsigned long>> genericSet(generic.begin(), generic.end());
    for (const auto &pair : strong)
        EXPECT_TRUE(genericSet.count(pair)) << pair.first << "-" << pair.second << " lost";
    EXPECT_EQ(pairtest::components(ids, generic), 1u);
    EXPECT_TRUE(std::is_sorted(generic.begin(), generic.end()));
    // The threshold step itself adds few pairs beyond the truly overlapping ones.
    std::size_t thresholdPairs = 0;
    for (const QString &line : capture.lines())
        if (line.startsWith("Pairs added through threshold: "))
            thresholdPairs = line.mid(31).toULong();
    // A pair sharing under 5 % of a footprint (about 20 points) cannot reach 40 inliers.
    EXPECT_GE(thresholdPairs, strong.size());
    EXPECT_LE(thresholdPairs, pairtest::overlappingPairs(*set, specs, 0.05).size());
    // Above 61 views the redundancy pass does not need every candidate.
    EXPECT_LT(generic.size(), ids.size() * (ids.size() - 1) / 2);
    for (unsigned long id : ids)
        EXPECT_GE(std::count_if(generic.begin(), generic.end(),
                                [&](const auto &p) { return p.first == id || p.second == id; }),
                  60)
            << "view " << id;

    // Noisy telemetry: 3 m and 3 degrees.
    std::mt19937 random(5);
    std::normal_distribution<double> metres(0.0, 3.0), degrees(0.0, 3.0);
    for (auto &[id, prior] : set->bundle()->poses_prior) {
        prior.position += Eigen::Vector3d(metres(random), metres(random), metres(random));
        prior.setRotation(prior.yaw + degrees(random), prior.pitch + degrees(random), prior.roll + degrees(random), -1);
        prior.height_above_ground_level = 96.0;
    }
    const PairList telemetry = TelemetryPairSelector().getPairs(set.get(), nullptr);
    const PairList mixed = MixedPairSelector().getPairs(set.get(), nullptr);
    EXPECT_TRUE(std::includes(telemetry.begin(), telemetry.end(), mixed.begin(), mixed.end()));
    const std::set<std::pair<unsigned long, unsigned long>> mixedSet(mixed.begin(), mixed.end());
    for (const auto &pair : strong)
        EXPECT_TRUE(mixedSet.count(pair)) << pair.first << "-" << pair.second << " lost by the mixed selector";
    EXPECT_EQ(pairtest::components(ids, mixed), 1u);

    // Without telemetry the mixed selector still pairs the views.
    set->bundle()->poses_prior.clear();
    const PairList blind = MixedPairSelector().getPairs(set.get(), nullptr);
    EXPECT_EQ(pairtest::components(ids, blind), 1u);
    for (const auto &pair : strong)
        EXPECT_TRUE(std::binary_search(blind.begin(), blind.end(), pair)) << pair.first << "-" << pair.second;
}

TEST(PreemptivePairSelector, SameResultForAnyThreadCountAndStops)
{
    TempDir images;
    const std::vector<ViewSpec> specs = pairtest::nadirGrid(3, 5);
    const auto set = imageSetOf(specs, QDir(images.path()));
    ASSERT_TRUE(pairtest::writeFeatures(*set, pairtest::groundUnder(specs, 21), 22));
    const PreemptivePairSelector selector;
    // With at most 61 views every candidate ends up selected, so the log of
    // the content check (putative, geometric and threshold counts) is compared too.
    auto run = [&](int threads) {
        MessageCapture capture;
        PairList pairs;
        tbb::task_arena(threads).execute([&] { pairs = selector.getPairs(set.get(), nullptr); });
        return std::make_pair(pairs, capture.lines());
    };
    const auto [one, oneLog] = run(1);
    const auto [eight, eightLog] = run(8);
    EXPECT_EQ(eight, one);
    EXPECT_EQ(eightLog, oneLog);
    EXPECT_FALSE(oneLog.contains("Pairs added through threshold: 0"));

    Approximator::Run progress;
    EXPECT_EQ(selector.getPairs(set.get(), &progress.root()), one);
    Approximator::Run stopped;
    stopped.control().stop();
    EXPECT_THROW(selector.getPairs(set.get(), &stopped.root()), std::runtime_error);
}
