#include "align/TelemetryOrientation.h"

#include "align/BundleAdjustmentCallbacks.h"
#include "align/BundleAdjustmentCeresOptions.h"
#include "align/Bundle_Adjustment_Ceres.h"
#include "align/LandmarkTriangulation.h"
#include "align/OrientationAdjustment.h"
#include "align/PosePriorAlignment.h"
#include "camera/Bundle.h"
#include "camera/BundleToSfmData.h"
#include "camera/CameraModel.h"
#include "camera/SfmDataToBundle.h"
#include "camera/mvg/sfm/SfM_Data.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"

#include <QDebug>
#include <QVector>

#include <set>
#include <stdexcept>

namespace {

constexpr std::size_t kStepperUnits = 50;

// The poses none of whose views has a usable velocity prior.
std::set<mvg::IndexT> posesWithoutMotionPrior(const mvg::sfm::SfM_Data &scene)
{
    std::set<mvg::IndexT> withPrior, without;
    for (const auto &[id, view] : scene.views) {
        const auto *priors = dynamic_cast<const mvg::sfm::ViewPriors *>(view.get());
        if (priors && priors->use_motion_prior)
            withPrior.insert(view->id_pose);
    }
    for (const auto &[id, pose] : scene.poses)
        if (!withPrior.count(id))
            without.insert(id);
    return without;
}

} // namespace

TelemetryOrientation::TelemetryOrientation(const std::shared_ptr<HolmvarenImageSet> &imageSet)
    : mImageSet(imageSet)
{
}

bool TelemetryOrientation::orientateWithTelemetry(Approximator::Proxy *proxy)
{
    return orientateImpl(proxy);
}

bool TelemetryOrientation::orientateImpl(Approximator::Proxy *proxy)
{
    std::shared_ptr<Approximator::Stepper> stepper;
    if (proxy)
        stepper = proxy->asStepper(kStepperUnits);

    mSucceeded = false;
    mBundle.reset(mImageSet->bundle()->clone(true, true));
    if (!alignToPosePriors(*mBundle, true))
        return false;

    mvg::sfm::SfM_Data scene;
    std::set<mvg::IndexT> lockedIntrinsics;
    bundleToSfmData(mImageSet->directory(), *mBundle, nullptr, scene, lockedIntrinsics, false, true, true);
    // An alignment hands back its adjusted cameras unlocked; the lock a user set
    // lives on the prior calibration, and that camera stays constant too.
    for (const auto &[id, prior] : mBundle->intrinsics_prior)
        if (prior.camera && prior.camera->locked() && scene.intrinsics.count(static_cast<mvg::IndexT>(id)))
            lockedIntrinsics.insert(static_cast<mvg::IndexT>(id));
    qDebug() << "orientateImpl" << "sfm_data.intrinsics.size() =" << scene.intrinsics.size();
    for (const auto &[id, intrinsic] : scene.intrinsics)
        qDebug() << "orientateImpl" << "iter.second->getType() =" << static_cast<int>(intrinsic->getType());

    // A centre velocity without a telemetry velocity to hold it is degenerate
    // in a block whose readout directions are parallel (a nadir grid): it
    // trades against a tilt of the whole block. Those velocities stay as they are.
    mvg::sfm::BundleAdjustmentOptimizeOptions optimizeOptions =
        orientationOptimizeOptions(lockedIntrinsics, false, 0.0, true);
    optimizeOptions.constantMotionCentres = posesWithoutMotionPrior(scene);

    mvg::sfm::BundleAdjustmentCeresOptions ceresOptions(true, true);
    ceresOptions.printSolverSummary = true;
    ceresOptions.parameterTolerance = 0.1 * 1e-8;
    ceresOptions.useLossFunction = true;
    ceresOptions.tiePointSigma = 2.0;
    ceresOptions.priorLossScale = 2.0;
    mvg::sfm::Bundle_Adjustment_Ceres adjuster(ceresOptions);
    std::unique_ptr<HolmvarenIfacesBACallbacks::IterationStepperCallback> callback;
    if (stepper) {
        callback = std::make_unique<HolmvarenIfacesBACallbacks::IterationStepperCallback>(stepper.get());
        adjuster.iterationCallback = callback->iterationCallback();
    }

    qDebug() << "Adjusting intrinsics, extrinsics and structure with telemetry";
    const bool adjusted = adjuster.Adjust(scene, optimizeOptions);
    if (!adjusted || (stepper && stepper->runControl().isHalted()))
        return false;

    qDebug() << "Filtering ureliable points";
    const std::size_t before = scene.structure.size();
    removeUnstableContent(scene);
    qDebug() << "filtered:" << before << scene.structure.size();

    SfmDataToBundle(scene, *mBundle);
    for (auto &[id, record] : mBundle->ground_control_points)
        triangulateLandmarks(*mBundle, record);
    if (stepper)
        stepper->step(kStepperUnits);
    mSucceeded = true;
    return true;
}

void TelemetryOrientation::applyTelemetryOrientation()
{
    if (!mSucceeded || !mBundle)
        throw std::logic_error("TelemetryOrientation: no successful orientation to apply");
    mImageSet->setBundle(*mBundle);
}

QMap<std::uint64_t, Eigen::Vector3d> TelemetryOrientation::cameraPositionErrors() const
{
    QMap<std::uint64_t, Eigen::Vector3d> errors;
    if (!mBundle)
        return errors;
    for (const auto &[id, view] : mBundle->views) {
        if (!mBundle->isPoseAndIntrinsicDefined(view) || !mBundle->poses_prior.count(view.id_pose))
            continue;
        errors.insert(id, mBundle->poses_prior.at(view.id_pose).cameraCenter() - mBundle->poses.at(view.id_pose).center());
    }
    return errors;
}
