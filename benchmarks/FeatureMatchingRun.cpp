// Extracts and matches every pair of a photo folder with the alignment's
// engines and prints one line of figures; feature_matching_vs_colmap.sh runs
// it beside colmap on the same images and cores. With KORVENDA_PRINT_PAIRS set
// in the environment it also writes "pair I J INLIERS" for every verified
// pair to standard error, which shows how the view graph is connected.

#include "align/FeatureExtractionEngine.h"
#include "align/FeatureMatchingEngine.h"
#include "camera/FeatureFileNames.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <tbb/global_control.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s IMAGE_FOLDER FEATURES_FOLDER THREADS [MAX_FEATURES [LEVEL]]\n", argv[0]);
        return 2;
    }
    const int threads = std::atoi(argv[3]);
    const std::int64_t maxFeatures = argc > 4 ? std::atoll(argv[4]) : 20000;
    const int level = argc > 5 ? std::atoi(argv[5]) : 1;
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));

    HolmvarenImageSet set;
    {
        Approximator::RunControl control;
        Approximator::Keys keys(control);
        Approximator::Proxy proxy(&keys);
        HolmvarenImageSet::loadImagesFromDirectory(set, QDir(argv[1]), proxy);
    }
    const Bundle &bundle = *set.bundle();
    QElapsedTimer timer;
    timer.start();
    {
        FeatureExtractionEngine extraction(&set, QDir(argv[2]));
        extraction.setMaxFeatures(maxFeatures);
        extraction.setCpuExtractorCount(std::uint64_t(threads));
        extraction.setFeaturesLevel(level);
        Approximator::RunControl control;
        Approximator::Keys keys(control);
        Approximator::Proxy proxy(&keys);
        extraction.run(&proxy);
    }
    const double extractionSeconds = timer.elapsed() / 1000.0;

    std::size_t features = 0;
    const RegionsLoadContext context{&bundle, QDir(argv[2]), nullptr};
    for (const auto &entry : bundle.views)
        if (const auto regions = loadViewRegions(context, entry.first))
            features += regions->RegionCount();

    std::vector<std::pair<unsigned long, unsigned long>> pairs;
    for (const auto &a : bundle.views)
        for (const auto &b : bundle.views)
            if (a.first < b.first)
                pairs.emplace_back(a.first, b.first);
    timer.start();
    mvg::matching::PairWiseMatches matches;
    {
        FeatureMatchingEngine matching(&bundle);
        matching.setFeaturesDir(QDir(argv[2]));
        Approximator::RunControl control;
        Approximator::Keys keys(control);
        Approximator::Proxy proxy(&keys);
        matches = matching.run(pairs, &proxy);
    }
    const double matchingSeconds = timer.elapsed() / 1000.0;
    std::size_t inliers = 0;
    for (const auto &entry : matches)
        inliers += entry.second.size();
    if (std::getenv("KORVENDA_PRINT_PAIRS"))
        for (const auto &entry : matches)
            std::fprintf(stderr, "pair %u %u %zu\n", entry.first.first, entry.first.second, entry.second.size());
    std::printf("images %zu features/image %.0f extraction_s %.1f matching_s %.1f verified_pairs %zu inliers %zu\n",
                bundle.views.size(), bundle.views.empty() ? 0.0 : double(features) / bundle.views.size(),
                extractionSeconds, matchingSeconds, matches.size(), inliers);
    return 0;
}
