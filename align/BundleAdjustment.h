#pragma once

#include "align/HolBundleAdjustmentOptions.h"
#include "align/ReconEng.h"
#include "align/pairs/AbstractPairSelector.h"
#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/SfM_Data.h"
#include "core/ProjectFolders.h"

#include <QDir>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class Bundle;
class HolmvarenImageSet;
namespace Approximator {
class Keys;
class Proxy;
} // namespace Approximator

// The stages of an alignment run that touch images, devices or engines. The
// defaults are the program's; tests replace them.
struct AlignmentStages
{
    // Writes the feature files of the enabled views into the features folder.
    std::function<void(HolmvarenImageSet &imageSet, const QDir &featuresFolder,
                       const HolBundleAdjustmentOptions &options, Approximator::Proxy &proxy)>
        extractFeatures;
    // Returns the verified matches of the pairs.
    std::function<mvg::matching::PairWiseMatches(const Bundle &bundle, const QDir &featuresFolder,
                                                 const std::vector<int> &cudaDevices,
                                                 const AbstractPairSelector::PairList &pairs,
                                                 Approximator::Proxy &proxy)>
        matchFeatures;
    // Structure from motion with bundle adjustment (ReconEng).
    std::function<void(const ReconEngParameters &parameters, mvg::sfm::SfM_Data &scene,
                       const std::set<mvg::IndexT> &lockedIntrinsics, const mvg::matching::PairWiseMatches &matches)>
        reconstruct;
    // Colours the tie points of bundle from the images of imageFolder.
    std::function<void(Bundle &bundle, const QDir &imageFolder, Approximator::Proxy &proxy)> colorize;
    // Runs the telemetry orientation on imageSet and applies it when it
    // succeeded; returns whether it was applied.
    std::function<bool(const std::shared_ptr<HolmvarenImageSet> &imageSet, Approximator::Proxy &proxy)>
        orientWithTelemetry;
};

// Returns the program's stages.
AlignmentStages defaultAlignmentStages();

// One phase of the alignment's progress.
struct AlignmentPhase
{
    QString name;
    double weight = 1.0;
    std::function<double(const Approximator::Keys &)> weightFunction;
};

// Keys of the alignment's progress (read as unsigned 64-bit integers, 0 when absent).
enum AlignmentKey
{
    ViewCountKey = 1,      // views of the bundle, enabled or not
    PairCountKey = 2,      // pairs selected
    MegapixelsKey = 3,     // mean image size in megapixels
    CandidatePairsKey = 6, // candidate pairs examined by the preemptive selector
};

// Returns the phases of a run: four, and "Orientation:Telemetry" as the fifth
// when the telemetry orientation runs. The pair phase weighs by the kind of
// selector (may be null).
std::vector<AlignmentPhase> alignmentPhases(const AbstractPairSelector *selector, bool telemetryOrientation);

// Returns whether the telemetry orientation runs: always for Yes, never for
// No; for Auto when the mean norm of the position precisions of the enabled
// views whose prior has one is finite and below 10.
bool telemetryOrientationRuns(const HolmvarenImageSet &imageSet,
                              HolBundleAdjustmentOptions::OrientateWithTelemetryData choice);

// One alignment run of an image set: photographs to an aligned bundle with
// coloured tie points, moved onto the telemetry. Built and run on one worker
// thread; no one else may change the image set meanwhile. Working files go to
// "Kvproject/temp/bundle" (features in ".../bundle/features") below the image
// folder (a private folder when that is not absolute: ProjectWorkingBase) and
// are removed after success.
class BundleAdjustment
{
public:
    // Throws std::runtime_error with the translated "need_more_images" when the
    // bundle has no view. Touches no folder but the private working folder an
    // image set without an absolute folder needs.
    explicit BundleAdjustment(const std::shared_ptr<HolmvarenImageSet> &imageSet,
                              AlignmentStages stages = defaultAlignmentStages());

    // Removes the working folder, then creates it and the features folder;
    // false as soon as one step fails.
    bool cleanWorkingDirectory();

    // Checks the options and refuses the modes not built yet (before any folder
    // is touched), prepares the folders and runs the alignment; reports
    // "bundle_adjustment_finished_successfully" on the proxy. Failures throw:
    // "failed_cleaning_working_folder", "Unknown error at bundle adjustment"
    // (no pair selector), the translated "stopped", "running_image_matching_error",
    // "adjusting_tie_points_error", or a stage's own exception.
    void runAndReport(const HolBundleAdjustmentOptions &options, Approximator::Proxy &proxy);

    // The alignment itself; the folders must exist and be empty and the options
    // must hold a pair selector. The image set's bundle and backup change only
    // after the last step: a failure or stop leaves both as they were.
    bool runBundleAdjustment(const HolBundleAdjustmentOptions &options, Approximator::Proxy &proxy);

    const QDir &workingFolder() const { return mWorkingFolder; }
    const QDir &featuresFolder() const { return mFeaturesFolder; }

private:
    std::shared_ptr<HolmvarenImageSet> mImageSet;
    QDir mImageFolder;
    std::optional<ProjectWorkingBase> mBase;
    QDir mFeaturesFolder;
    QDir mWorkingFolder;
    AlignmentStages mStages;
};
