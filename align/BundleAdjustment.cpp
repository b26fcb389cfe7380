#include "align/BundleAdjustment.h"

#include "align/FeatureExtractionEngine.h"
#include "align/FeatureMatchingEngine.h"
#include "align/LandmarkTriangulation.h"
#include "align/PosePriorAlignment.h"
#include "align/TelemetryOrientation.h"
#include "align/pairs/MixedPairSelector.h"
#include "align/pairs/PreemptivePairSelector.h"
#include "align/pairs/TelemetryPairSelector.h"
#include "camera/Bundle.h"
#include "camera/BundleLandmarkColorizer.h"
#include "camera/BundleToSfmData.h"
#include "camera/SfmDataToBundle.h"
#include "core/Approximator.h"
#include "core/PathHelpers.h"
#include "core/ProjectFolders.h"
#include "model/HolmvarenImageSet.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSize>

#include <cmath>
#include <stdexcept>

namespace {

QString tr(const char *key)
{
    return QCoreApplication::translate("HolReconstruction", key);
}

std::runtime_error translatedError(const char *key)
{
    return std::runtime_error(tr(key).toStdString());
}

std::uint64_t keyValue(const Approximator::Keys &keys, int key)
{
    return keys.value(key).toULongLong();
}

bool isPreemptive(const AbstractPairSelector *selector)
{
    return dynamic_cast<const PreemptivePairSelector *>(selector) ||
           dynamic_cast<const MixedPairSelector *>(selector);
}

// Replaces a failure of matching or structure from motion by its error; a stop stays a stop.
[[noreturn]] void rethrowAs(const char *key, const std::exception &error, const Approximator::Main &main)
{
    if (main.runControl().isHalted())
        main.checkPoint();
    qDebug() << key << error.what();
    throw translatedError(key);
}

bool isImageEnabled(const HolmvarenImageSet &imageSet, Bundle::Id viewId)
{
    const auto record = imageSet.metadata().find(viewId);
    return record != imageSet.metadata().end() && record->second && record->second->isEnabled();
}

} // namespace

AlignmentStages defaultAlignmentStages()
{
    AlignmentStages stages;
    stages.extractFeatures = [](HolmvarenImageSet &imageSet, const QDir &featuresFolder,
                                const HolBundleAdjustmentOptions &options, Approximator::Proxy &proxy) {
        FeatureExtractionEngine engine(&imageSet, featuresFolder);
        engine.setMaxFeatures(options.maxFeatures);
        engine.setCpuExtractorCount(static_cast<std::uint64_t>(options.maxThreads));
        engine.setFeaturesLevel(options.featuresLevel);
        engine.setCudaDevices(options.cudaDevices);
        engine.run(&proxy);
    };
    stages.matchFeatures = [](const Bundle &bundle, const QDir &featuresFolder, const std::vector<int> &cudaDevices,
                              const AbstractPairSelector::PairList &pairs, Approximator::Proxy &proxy) {
        FeatureMatchingEngine engine(&bundle);
        engine.setFeaturesDir(featuresFolder);
        engine.setCudaDevices(cudaDevices);
        return engine.run(pairs, &proxy);
    };
    stages.reconstruct = ReconEng;
    stages.colorize = [](Bundle &bundle, const QDir &imageFolder, Approximator::Proxy &proxy) {
        if (!BundleLandmarkColorizer(proxy, imageFolder).start(bundle))
            qWarning() << "tie-point colouring: some images could not be read";
    };
    stages.orientWithTelemetry = [](const std::shared_ptr<HolmvarenImageSet> &imageSet, Approximator::Proxy &proxy) {
        TelemetryOrientation orientation(imageSet);
        if (!orientation.orientateWithTelemetry(&proxy))
            return false;
        orientation.applyTelemetryOrientation();
        return true;
    };
    return stages;
}

std::vector<AlignmentPhase> alignmentPhases(const AbstractPairSelector *selector, bool telemetryOrientation)
{
    using Approximator::Keys;
    std::vector<AlignmentPhase> phases;
    phases.push_back({"Matching:ComputeFeatures", 1.0, [](const Keys &keys) {
                          const std::uint64_t n = keyValue(keys, ViewCountKey);
                          return n == 0 ? 1.0 : n * 0.0732;
                      }});
    if (isPreemptive(selector)) {
        phases.push_back({"Matching:CalculatePairs", 1.0, [](const Keys &keys) {
                              const std::uint64_t n = keyValue(keys, ViewCountKey);
                              if (n <= 1)
                                  return 1.0;
                              std::uint64_t m = keyValue(keys, CandidatePairsKey);
                              if (m == 0)
                                  m = n * (n - 1) / 2;
                              return m * 0.00208;
                          }});
    } else {
        const bool telemetry = dynamic_cast<const TelemetryPairSelector *>(selector);
        phases.push_back({"Matching:CalculatePairs", telemetry ? 0.05 : 0.005, Approximator::Fn::Constant(1)});
    }
    phases.push_back({"Matching:ComputeMatches", 1.0, [](const Keys &keys) {
                          const std::uint64_t p = keyValue(keys, PairCountKey);
                          return p > 0 ? p * 0.0142 : keyValue(keys, ViewCountKey) * 0.744;
                      }});
    phases.push_back({"Matching:SfM", 1.0, [](const Keys &keys) {
                          const std::uint64_t p = keyValue(keys, PairCountKey);
                          const std::uint64_t n = keyValue(keys, ViewCountKey);
                          return (p > 0 ? p * 0.06203 : n * 50 * 0.06203) + n * 0.1086;
                      }});
    if (telemetryOrientation)
        phases.push_back({"Orientation:Telemetry", 1.0, [](const Keys &keys) {
                              const std::uint64_t p = keyValue(keys, PairCountKey);
                              return p == 0 ? 1.0 : p * 0.0184;
                          }});
    return phases;
}

bool telemetryOrientationRuns(const HolmvarenImageSet &imageSet,
                              HolBundleAdjustmentOptions::OrientateWithTelemetryData choice)
{
    if (choice != HolBundleAdjustmentOptions::Auto)
        return choice == HolBundleAdjustmentOptions::Yes;
    const Bundle &bundle = *imageSet.bundle();
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto &[id, view] : bundle.views) {
        if (!isImageEnabled(imageSet, id))
            continue;
        const auto prior = bundle.poses_prior.find(view.id_pose);
        if (prior == bundle.poses_prior.end() || !prior->second.hasPositionPrecision())
            continue;
        sum += prior->second.position_precision.norm();
        ++count;
    }
    const double mean = sum / static_cast<double>(count);
    return std::isfinite(mean) && mean < 10.0;
}

BundleAdjustment::BundleAdjustment(const std::shared_ptr<HolmvarenImageSet> &imageSet, AlignmentStages stages)
    : mImageSet(imageSet)
    , mStages(std::move(stages))
{
    if (!mImageSet || !mImageSet->bundle() || mImageSet->bundle()->views.empty())
        throw translatedError("need_more_images");
    mImageFolder = mImageSet->directory();
    mBase.emplace(mImageFolder);
    mWorkingFolder = QDir(mBase->tempFilePath(QStringLiteral("bundle")));
    mFeaturesFolder = QDir(mBase->tempFilePath(QStringLiteral("bundle/features")));
}

bool BundleAdjustment::cleanWorkingDirectory()
{
    if (!mWorkingFolder.removeRecursively())
        return false;
    return mWorkingFolder.mkpath(".") && mFeaturesFolder.mkpath(".");
}

void BundleAdjustment::runAndReport(const HolBundleAdjustmentOptions &options, Approximator::Proxy &proxy)
{
    options.check();
    if (!cleanWorkingDirectory())
        throw translatedError("failed_cleaning_working_folder");
    if (!options.pairSelector || !runBundleAdjustment(options, proxy))
        throw std::runtime_error("Unknown error at bundle adjustment");
    Q_EMIT proxy.statusChanged(false, tr("bundle_adjustment_finished_successfully"));
}

bool BundleAdjustment::runBundleAdjustment(const HolBundleAdjustmentOptions &options, Approximator::Proxy &proxy)
{
    if (!options.pairSelector)
        throw std::invalid_argument("runBundleAdjustment: the options hold no pair selector");
    const Bundle &bundle = *mImageSet->bundle();

    // 1. Telemetry decision, phases and keys.
    const bool telemetry = telemetryOrientationRuns(*mImageSet, options.telemetryOrientation);
    const std::vector<AlignmentPhase> phases = alignmentPhases(options.pairSelector.get(), telemetry);
    const auto main = proxy.cast<Approximator::Main>(phases.size());
    for (std::size_t i = 0; i < phases.size(); ++i)
        main->setPhase(i, phases[i].weightFunction, phases[i].name, phases[i].weight);
    const QSize imageSize = mImageSet->averageImageSize();
    main->keys().set(MegapixelsKey, static_cast<std::int32_t>(imageSize.width() * imageSize.height()) / 1e6);
    main->keys().set(ViewCountKey, qulonglong(bundle.views.size()));
    const auto status = [&main](const char *key) { Q_EMIT main->statusChanged(false, tr(key)); };

    // 2. The enabled views.
    std::set<Bundle::Id> enabled;
    for (const auto &[id, view] : bundle.views)
        if (isImageEnabled(*mImageSet, id))
            enabled.insert(id);

    // 3-4. Features.
    main->checkPoint();
    status("running_feature_extraction");
    try {
        mStages.extractFeatures(*mImageSet, mFeaturesFolder, options, main->proxy(0));
    } catch (const std::exception &error) {
        qDebug() << error.what();
        throw;
    }

    // 5. Pairs.
    status("selecting_pairs");
    if (auto *preemptive = dynamic_cast<PreemptivePairSelector *>(options.pairSelector.get())) {
        preemptive->setCudaDevices(options.cudaDevices);
        preemptive->setFeaturesFolder(mFeaturesFolder);
    }
    if (auto *mixed = dynamic_cast<MixedPairSelector *>(options.pairSelector.get())) {
        mixed->setCudaDevices(options.cudaDevices);
        mixed->setFeaturesFolder(mFeaturesFolder);
    }
    const AbstractPairSelector::PairList pairs = options.pairSelector->getPairs(mImageSet.get(), &main->proxy(1));
    qDebug() << "runBundleAdjustment" << "pairs.size() =" << pairs.size();
    main->keys().set(PairCountKey, qulonglong(pairs.size()));

    // 6. The scene of the enabled views, from the prior cameras, without poses.
    mvg::sfm::SfM_Data scene;
    std::set<mvg::IndexT> lockedIntrinsics;
    bundleToSfmData(mImageFolder, bundle, &enabled, scene, lockedIntrinsics, true, false, false);
    scene.poses.clear();

    // 7. Matching.
    main->checkPoint();
    status("running_image_matching");
    mvg::matching::PairWiseMatches matches;
    try {
        matches = mStages.matchFeatures(bundle, mFeaturesFolder, options.cudaDevices, pairs, main->proxy(2));
    } catch (const std::exception &error) {
        rethrowAs("running_image_matching_error", error, *main);
    }

    // 8. Structure from motion.
    main->checkPoint();
    status("running_bundle_adjustment");
    const auto sfm = main->proxy(3).cast<Approximator::Main>(2);
    sfm->setPhase(0, [](const Approximator::Keys &keys) {
        const std::uint64_t p = keyValue(keys, PairCountKey);
        return p > 0 ? p * 0.06203 : keyValue(keys, ViewCountKey) * 50 * 0.06203;
    }, "Matching:SfM:(ba-main)", 1);
    sfm->setPhase(1, [](const Approximator::Keys &keys) { return keyValue(keys, ViewCountKey) * 0.1086; },
                  "Matching:SfM:(ba-colorizing)", 1);
    ReconEngParameters parameters;
    parameters.progress = &sfm->proxy(0);
    parameters.workingFolder = toRelativeStdPath(mWorkingFolder.absolutePath());
    parameters.featuresFolder = toRelativeStdPath(mFeaturesFolder.absolutePath());
    parameters.options = options;
    parameters.bundle = &bundle;
    try {
        mStages.reconstruct(parameters, scene, lockedIntrinsics, matches);
    } catch (const std::exception &error) {
        qDebug() << "bundle adjustment error:" << error.what();
        rethrowAs("adjusting_tie_points_error", error, *main);
    }

    // 9-13 on a private copy: the project sees the result only after the last step.
    const std::shared_ptr<HolmvarenImageSet> work = HolmvarenImageSet::clone(*mImageSet, true, true);
    Bundle &result = *work->bundle();
    SfmDataToBundle(scene, result);
    mStages.colorize(result, mImageFolder, sfm->proxy(1));
    alignToPosePriors(result, true);
    if (telemetry) {
        status("performing_orientation");
        mStages.orientWithTelemetry(work, main->proxy(4));
        main->checkPoint();
    }
    for (auto &[id, record] : work->bundle()->ground_control_points)
        triangulateLandmarks(*work->bundle(), record);

    // 14-15. Hand over: the bundle (one bundleChanged), then the backup.
    mImageSet->setBundle(*work->bundle());
    mImageSet->bundleBackup().reset(mImageSet->bundle()->clone(true, true));

    // 16.
    mWorkingFolder.removeRecursively();
    return true;
}
