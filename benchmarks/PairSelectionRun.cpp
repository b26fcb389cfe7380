// Pair selection plus matching of the selected pairs, beside matching of
// every pair, on a synthetic nadir grid or on drone photos; prints one line
// of figures. pair_selection_vs_colmap.sh runs it beside colmap.

#include "align/FeatureExtractionEngine.h"
#include "align/FeatureMatchingEngine.h"
#include "align/pairs/MixedPairSelector.h"
#include "align/pairs/PairwisePairSelector.h"
#include "align/pairs/PartialRegions.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "tests/align/DronePhotoSet.h"
#include "tests/align/SyntheticFeatureViews.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtGlobal>

#include <tbb/global_control.h>

#include <cstdio>
#include <random>

namespace {

mvg::matching::PairWiseMatches matchPairs(const HolmvarenImageSet &set, const AbstractPairSelector::PairList &pairs)
{
    FeatureMatchingEngine matching(set.bundle().get());
    matching.setFeaturesDir(pairs::featureFolder(set));
    Approximator::Run run;
    return matching.run(pairs, &run.root());
}

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s grid STRIPS,SHOTS THREADS | %s photos IMAGE_FOLDER THREADS\n", argv[0], argv[0]);
        return 2;
    }
    const QString mode = argv[1];
    // KORVENDA_CUDA_DEVICES=0,1 extracts and selects on those devices (the CPU when they fail).
    std::vector<int> devices;
    for (const QString &device : qEnvironmentVariable("KORVENDA_CUDA_DEVICES").split(',', Qt::SkipEmptyParts))
        devices.push_back(device.toInt());
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(std::atoi(argv[3])));
    qInstallMessageHandler(quiet);
    QTemporaryDir work;

    std::shared_ptr<HolmvarenImageSet> set;
    double extractionSeconds = 0.0;
    if (mode == "grid") {
        const QStringList size = QString(argv[2]).split(',');
        const auto grid = pairtest::nadirGrid(size.value(0).toInt(), size.value(1).toInt());
        set = pairtest::imageSetOf(grid, QDir(work.path()));
        if (!pairtest::writeFeatures(*set, pairtest::groundUnder(grid, 11), 12))
            return 1;
        // Consumer-grade telemetry: 3 m and 3 degrees of noise.
        std::mt19937 random(5);
        std::normal_distribution<double> noise(0.0, 3.0);
        for (auto &entry : set->bundle()->poses_prior) {
            PosePrior &prior = entry.second;
            prior.position += Eigen::Vector3d(noise(random), noise(random), noise(random));
            prior.setRotation(prior.yaw + noise(random), prior.pitch + noise(random), prior.roll + noise(random), -1);
            prior.height_above_ground_level = 96.0;
        }
    } else {
        QString error;
        set = pairtest::dronePhotoSet(argv[2], QDir(work.path()), &error);
        if (!set) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        QDir().mkpath(pairs::featureFolder(*set).path());
        FeatureExtractionEngine extraction(set.get(), pairs::featureFolder(*set));
        extraction.setCpuExtractorCount(std::uint64_t(std::atoi(argv[3])));
        extraction.setMaxFeatures(8000);
        extraction.setCudaDevices(devices);
        Approximator::Run run;
        QElapsedTimer extractionTimer;
        extractionTimer.start();
        extraction.run(&run.root());
        extractionSeconds = extractionTimer.elapsed() / 1000.0;
    }

    QElapsedTimer timer;
    timer.start();
    MixedPairSelector selector;
    selector.setCudaDevices(devices);
    const auto selected = selector.getPairs(set.get(), nullptr);
    const double selectionSeconds = timer.elapsed() / 1000.0;
    timer.start();
    const auto verified = matchPairs(*set, selected);
    const double matchingSeconds = timer.elapsed() / 1000.0;

    const auto all = PairwisePairSelector().getPairs(set.get(), nullptr);
    timer.start();
    const auto exhaustive = matchPairs(*set, all);
    const double exhaustiveSeconds = timer.elapsed() / 1000.0;
    std::size_t kept = 0;
    for (const auto &entry : exhaustive)
        kept += verified.count(entry.first);

    std::printf("views %zu extraction_s %.2f selection_s %.2f matching_s %.2f selected_pairs %zu verified_pairs %zu exhaustive_s %.2f "
                "all_pairs %zu exhaustive_verified %zu recall %.3f\n",
                set->bundle()->views.size(), extractionSeconds, selectionSeconds, matchingSeconds, selected.size(), verified.size(),
                exhaustiveSeconds, all.size(), exhaustive.size(),
                exhaustive.empty() ? 1.0 : double(kept) / exhaustive.size());
    return 0;
}
