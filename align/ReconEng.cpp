#include "align/ReconEng.h"

#include "align/MatchesProvider.h"
#include "align/MvgProgressAdapters.h"
#include "camera/Bundle.h"
#include "camera/FeatureFileNames.h"
#include "camera/mvg/features/FeatureFiles.h"
#include "camera/mvg/sfm/SfM_Filters.h"
#include "core/Approximator.h"

#include <QDebug>
#include <QVector>

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace {

using mvg::cameras::IntrinsicParameterType;

void logIntrinsics(const mvg::sfm::SfM_Data &scene, const std::set<mvg::IndexT> &lockedIntrinsics)
{
    for (const auto &[id, intrinsic] : scene.intrinsics) {
        const std::vector<double> params = intrinsic->getParams();
        qDebug() << "params:" << QVector<double>(params.begin(), params.end()) << "locked:"
                 << (lockedIntrinsics.count(id) ? "true" : "false");
    }
}

void logMovingPoses(const mvg::sfm::SfM_Data &scene)
{
    int number = 0;
    for (const auto &[id, pose] : scene.poses) {
        if (!pose.hasMotion())
            continue;
        const auto &motion = pose.motion();
        std::cout << "pose:" << number << " motion:" << motion.center.transpose() << std::endl;
        std::cout << "pose:" << number << " rotation:" << motion.rotation.angle() * 180.0 / M_PI << std::endl;
        ++number;
    }
}

// Runs an engine on a phase's proxy cast into a Stepper of 100 steps with a ProgressResetter of
// the weights; the resetter is gone (its phase completed) before the result is judged. A failed
// engine meets a check point, so that a halted run reports "stopped".
bool runWithResetter(Approximator::Main &main, std::size_t phase, const std::vector<double> &weights,
                     const std::function<bool(mvg::system::C_Progress *)> &engine)
{
    const auto stepper = main.proxy(phase).cast<Approximator::Stepper>(100);
    bool processed = false;
    {
        HolmvarenIfaceMvgCommon::ProgressResetter resetter(*stepper, weights);
        processed = engine(&resetter);
    }
    if (!processed)
        main.checkPoint();
    return processed;
}

} // namespace

std::vector<std::string> loadSceneFeatures(const mvg::sfm::SfM_Data &scene, const Bundle &bundle,
                                           const std::string &featuresFolder, Approximator::Proxy *progress,
                                           mvg::sfm::Features_Provider &features)
{
    const QDir folder(QString::fromStdString(featuresFolder));
    std::vector<std::shared_ptr<mvg::sfm::View>> views;
    for (const auto &[id, view] : scene.views)
        views.push_back(view);

    std::unique_ptr<HolmvarenIfaceMvgCommon::ProgressStepperR> stepper;
    if (progress) {
        stepper = std::make_unique<HolmvarenIfaceMvgCommon::ProgressStepperR>(progress);
        stepper->restart(views.size());
    }
    std::vector<mvg::sfm::PointFeatures> loaded(views.size());
    std::vector<char> failed(views.size(), 0);
#pragma omp parallel for schedule(dynamic)
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(views.size()); ++i) {
        bool ok = false;
        try { // nothing may leave the parallel region
            const QString path = featureFilePaths(bundle, folder, views[i]->id_view).features;
            ok = mvg::features::readFeatureFile(path.toStdString(), loaded[i]);
        } catch (const std::exception &) {
        }
        if (!ok) {
            failed[i] = 1;
#pragma omp critical(ReconEngLog)
            std::cerr << "Invalid feature files for the view: " << views[i]->s_Img_path << std::endl;
        }
        if (stepper)
            ++*stepper;
    }

    std::vector<std::string> failures;
    for (std::size_t i = 0; i < views.size(); ++i) {
        features.feats_per_view[views[i]->id_view] = std::move(loaded[i]);
        if (failed[i])
            failures.push_back(views[i]->s_Img_path);
    }
    if (!failures.empty())
        std::cout << "failed loading features!" << std::endl;
    return failures;
}

std::vector<double> globalEnginePhaseWeights(IntrinsicParameterType refinement)
{
    if (refinement == IntrinsicParameterType::NONE)
        return {37, 0.3, 7.4, 13.1, 10.9, 18.6, 12.8};
    return {19.8, 0.2, 3.9, 7.0, 5.8, 9.9, 46.6, 6.8};
}

std::vector<double> sequentialEnginePhaseWeights(bool fromScene)
{
    if (fromScene)
        return {15, 75, 10};
    return {12, 2, 86};
}

void ReconEng(const ReconEngParameters &parameters, mvg::sfm::SfM_Data &scene,
              const std::set<mvg::IndexT> &lockedIntrinsics, const mvg::matching::PairWiseMatches &matches)
{
    const HolBundleAdjustmentOptions &options = parameters.options;
    if (!parameters.progress || !parameters.bundle)
        throw std::invalid_argument("ReconEng: the progress proxy and the bundle are required");

    const std::size_t phaseCount = 1 + (options.globalSfm ? 1 : 0) + (options.incrementalSfm ? 1 : 0);
    const auto main = parameters.progress->cast<Approximator::Main>(phaseCount);
    main->setPhase(0, Approximator::Fn::Constant(1), "Matching:SfM:LoadFeatures", 1);
    if (options.globalSfm)
        main->setPhase(1, Approximator::Fn::Constant(1), "Matching:SfM:ProcessGlobal", 45);
    const std::size_t sequentialPhase = options.globalSfm ? 2 : 1;
    if (options.incrementalSfm)
        main->setPhase(sequentialPhase, Approximator::Fn::Constant(1), "Matching:SfM:ProcessIncrementalV2", 9);

    logIntrinsics(scene, lockedIntrinsics);

    mvg::sfm::Features_Provider features;
    main->checkPoint();
    loadSceneFeatures(scene, *parameters.bundle, parameters.featuresFolder, &main->proxy(0), features);
    MatchesProvider matchesProvider(matches);

    // Exactly the locked intrinsics stay constant; the others are refined.
    std::set<mvg::IndexT> sceneLocked;
    for (const auto &[id, intrinsic] : scene.intrinsics)
        if (lockedIntrinsics.count(id))
            sceneLocked.insert(id);
    const IntrinsicParameterType refinement = sceneLocked.size() == scene.intrinsics.size()
                                                  ? IntrinsicParameterType::NONE
                                                  : IntrinsicParameterType::ADJUST_ALL;

    const std::string reportFile =
        QDir(QString::fromStdString(parameters.workingFolder)).filePath("Reconstruction_Report.html").toStdString();
    // The global engine unsets the pose ids of the views it cannot place; the hybrid pass may
    // still place them, under their own ids.
    std::map<mvg::IndexT, mvg::IndexT> poseIds;
    for (const auto &[id, view] : scene.views)
        poseIds[id] = view->id_pose;

    GlobalEngineRun setup;
    setup.outputFolder = parameters.workingFolder;
    setup.reportFile = reportFile;
    setup.features = &features;
    setup.matches = &matchesProvider;
    setup.intrinsicRefinement = refinement;
    setup.lockedIntrinsics = sceneLocked;

    if (options.globalSfm &&
        !runWithResetter(*main, 1, globalEnginePhaseWeights(refinement), [&](mvg::system::C_Progress *progress) {
            return parameters.globalEngine(setup, scene, progress);
        }))
        throw std::runtime_error("ReconEng:ProcessGlobal");
    if (options.incrementalSfm) {
        // Hybrid: the sequential pass grows the global result; incremental: it starts alone.
        SequentialEngineRun run;
        static_cast<GlobalEngineRun &>(run) = setup;
        run.fromScene = options.globalSfm;
        if (run.fromScene)
            for (const auto &[id, view] : scene.views)
                if (view->id_pose == mvg::UndefinedIndexT && poseIds.count(id))
                    view->id_pose = poseIds.at(id);
        if (!runWithResetter(*main, sequentialPhase, sequentialEnginePhaseWeights(run.fromScene),
                             [&](mvg::system::C_Progress *progress) {
                                 return parameters.sequentialEngine(run, scene, progress);
                             }))
            throw std::runtime_error(run.fromScene ? "ReconEng:ProcessIncrementalV2" : "ReconEng:ProcessIncremental");
        if (run.fromScene)
            mvg::sfm::eraseUnstablePosesAndObservations(scene, 6, 3);
    }
    logMovingPoses(scene);
}
