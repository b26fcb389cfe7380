// Runs the global engine and prints one line of figures: on a photo folder after feature
// extraction and matching of every pair (the alignment's engines), or on a views-only synthetic
// scene. global_sfm_vs_colmap.sh runs it beside colmap's mapper.

#include "align/FeatureExtractionEngine.h"
#include "align/FeatureMatchingEngine.h"
#include "align/global/GlobalSfMReconstructionEngine_RelativeMotions.h"
#include "camera/BundleToSfmData.h"
#include "camera/FeatureFileNames.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "tests/align/CycleSyncSolverScene.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <tbb/global_control.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

std::size_t registeredViews(const mvg::sfm::SfM_Data &scene)
{
    std::size_t n = 0;
    for (const auto &entry : scene.views)
        n += scene.poses.count(entry.second->id_pose);
    return n;
}

struct Input
{
    mvg::sfm::SfM_Data scene;
    mvg::sfm::Features_Provider features;
    mvg::sfm::Matches_Provider matches;
    double extractionSeconds = 0.0;
    double matchingSeconds = 0.0;
};

// Features and verified matches of every pair of a photo folder.
bool photoInput(const char *imageFolder, const char *featuresFolder, int threads, Input &input)
{
    HolmvarenImageSet set;
    {
        Approximator::RunControl control;
        Approximator::Keys keys(control);
        Approximator::Proxy proxy(&keys);
        HolmvarenImageSet::loadImagesFromDirectory(set, QDir(imageFolder), proxy);
    }
    const Bundle &bundle = *set.bundle();
    QElapsedTimer timer;
    timer.start();
    {
        FeatureExtractionEngine extraction(&set, QDir(featuresFolder));
        extraction.setMaxFeatures(20000);
        extraction.setCpuExtractorCount(std::uint64_t(threads));
        Approximator::RunControl control;
        Approximator::Keys keys(control);
        Approximator::Proxy proxy(&keys);
        extraction.run(&proxy);
    }
    input.extractionSeconds = timer.elapsed() / 1000.0;

    const RegionsLoadContext context{&bundle, QDir(featuresFolder), nullptr};
    for (const auto &entry : bundle.views)
        if (const auto regions = loadViewRegions(context, entry.first))
            input.features.feats_per_view[mvg::IndexT(entry.first)] = regions->Features();
    std::vector<std::pair<unsigned long, unsigned long>> pairs;
    for (const auto &a : bundle.views)
        for (const auto &b : bundle.views)
            if (a.first < b.first)
                pairs.emplace_back(a.first, b.first);
    timer.start();
    {
        FeatureMatchingEngine matching(&bundle);
        matching.setFeaturesDir(QDir(featuresFolder));
        Approximator::RunControl control;
        Approximator::Keys keys(control);
        Approximator::Proxy proxy(&keys);
        input.matches.pairWise_matches_ = matching.run(pairs, &proxy);
    }
    input.matchingSeconds = timer.elapsed() / 1000.0;
    std::set<mvg::IndexT> locked;
    bundleToSfmData(QDir(imageFolder), bundle, nullptr, input.scene, locked, true, false, false);
    return !input.scene.views.empty();
}

void syntheticInput(int views, Input &input)
{
    korvenda::test::SolverSceneOptions options;
    options.views = views;
    options.strips = std::max(2, int(std::lround(std::sqrt(views / 2.5))));
    options.pointsPerView = 100;
    options.wrongMatchShare = 0.2;
    options.wrongPairs = 2;
    korvenda::test::SolverScene scene = korvenda::test::makeSolverScene(options);
    input.scene = scene.scene;
    input.features = scene.features;
    input.matches = scene.matches;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool synthetic = argc == 4 && std::string(argv[1]) == "--synthetic";
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s IMAGE_FOLDER FEATURES_FOLDER THREADS\n       %s --synthetic VIEWS THREADS\n",
                     argv[0], argv[0]);
        return 2;
    }
    const int threads = std::atoi(argv[3]);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));

    Input input;
    if (synthetic)
        syntheticInput(std::atoi(argv[2]), input);
    else if (!photoInput(argv[1], argv[2], threads, input))
    {
        std::fprintf(stderr, "no views in %s\n", argv[1]);
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    mvg::sfm::GlobalSfMReconstructionEngine_RelativeMotions engine(input.scene, std::string());
    engine.AttachFeatureSource(&input.features);
    engine.AttachMatchSource(&input.matches);
    engine.ChooseRotationMethod(3);
    engine.ChooseTranslationMethod(4);
    mvg::system::C_Progress progress;
    bool ok = false;
    {
        // The engine's console log would drown the figures: it goes to KORVENDA_ENGINE_LOG when set.
        std::ostringstream log;
        std::streambuf *const saved = std::cout.rdbuf(log.rdbuf());
        ok = engine.Process(&progress);
        std::cout.rdbuf(saved);
        if (const char *path = std::getenv("KORVENDA_ENGINE_LOG"))
            std::ofstream(path) << log.str();
    }
    const double engineSeconds = timer.elapsed() / 1000.0;
    const mvg::sfm::SfM_Data &scene = engine.Get_SfM_Data();
    std::size_t matches = 0;
    for (const auto &entry : input.matches.pairWise_matches_)
        matches += entry.second.size();
    std::printf("views %zu pairs %zu matches %zu registered %zu rms_px %.3f points %zu extraction_s %.1f "
                "matching_s %.1f engine_s %.1f ok %d\n",
                input.scene.views.size(), input.matches.pairWise_matches_.size(), matches,
                ok ? registeredViews(scene) : 0, ok ? korvenda::test::reprojectionRms(scene) : 0.0, ok ? scene.structure.size() : 0,
                input.extractionSeconds, input.matchingSeconds, engineSeconds, int(ok));
    return ok ? 0 : 1;
}
