// The GCP and telemetry bundle adjustment of HolOrientation.
#include "align/HolOrientation.h"

#include "align/BundleAdjustmentCallbacks.h"
#include "align/BundleAdjustmentCeresOptions.h"
#include "align/Bundle_Adjustment_Ceres.h"
#include "align/MvgProgressAdapters.h"
#include "align/OrientationAdjustment.h"
#include "align/SimilarityEstimation.h"
#include "camera/BundleToSfmData.h"
#include "camera/SfmDataToBundle.h"
#include "camera/mvg/sfm/ApplySimilarity.h"
#include "camera/mvg/system/C_Progress.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"

#include <Eigen/SVD>
#include <QDebug>

#include <iostream>

namespace {

// The similarity of T = [s R | t] through the polar decomposition of its linear part.
mvg::geometry::Similarity3 similarityOf(const Eigen::Matrix4d &transform)
{
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(transform.topLeftCorner<3, 3>(),
                                                Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Matrix3d rotation = svd.matrixU() * svd.matrixV().transpose();
    const Eigen::Matrix3d scaling =
        svd.matrixV() * svd.singularValues().asDiagonal() * svd.matrixV().transpose();
    return mvg::geometry::similarityFromFit(scaling(0, 0), transform.topRightCorner<3, 1>(), rotation);
}

// A progress object that never cancels.
class SilentProgress : public mvg::system::C_Progress
{
public:
    SilentProgress() { restart(1, std::string()); }
};

} // namespace

bool HolOrientation::adjustWithGcpAndTelemetry(mvg::system::C_Progress *progress)
{
    std::cout << "telemetry to GCP offset:" << telemetryToGcpOffset() << std::endl;
    bool ok = false;
    const Eigen::Matrix4d transform = estimateTransformation(&ok, false, true);
    if (!ok)
        return false;
    const mvg::geometry::Similarity3 similarity = similarityOf(transform);

    // Start again from the project's bundle, keeping the orientation's GCP data.
    {
        const auto priors = m_bundle->ground_control_points_prior;
        const auto records = m_bundle->ground_control_points;
        const bool local = m_bundle->local;
        m_bundle->copyFrom(projectBundle());
        m_bundle->ground_control_points_prior = priors;
        m_bundle->ground_control_points = records;
        m_bundle->local = local;
    }

    mvg::sfm::SfM_Data scene;
    std::set<mvg::IndexT> lockedIntrinsics;
    bundleToSfmData(m_imageSet->directory(), *m_bundle, nullptr, scene, lockedIntrinsics, false, true, true);
    // Poses and tie points move into the survey frame; control points are there already.
    const mvg::sfm::Landmarks controlPoints = scene.control_points;
    mvg::sfm::ApplySimilarity(similarity, scene, false);
    scene.control_points = controlPoints;

    for (auto &entry : scene.control_points)
        entry.second.obs.clear();
    for (const auto &[id, record] : m_combinedGcps) {
        if (gcpPriors().at(id).control)
            continue;
        for (const auto &[viewId, observation] : record.observations)
            if (observation.enabled && m_bundle->isViewOriented(viewId))
                scene.control_points.at(static_cast<mvg::IndexT>(id)).obs[static_cast<mvg::IndexT>(viewId)] =
                    mvg::sfm::Observation(observation.position, mvg::UndefinedIndexT, 1.0f);
    }

    mvg::sfm::BundleAdjustmentCeresOptions ceresOptions(true, true);
    ceresOptions.verbose = false;
    ceresOptions.printSolverSummary = true;
    ceresOptions.priorLossScale = 2.0;
    mvg::sfm::Bundle_Adjustment_Ceres adjuster(ceresOptions);
    const HolmvarenIfacesBACallbacks::CancelOnlyCallback callback(progress);
    adjuster.iterationCallback = callback.iterationCallback();

    qDebug() << "Adjusting intrinsics, extrinsics and structure with GCP and telemetry";
    if (!adjuster.Adjust(scene, orientationOptimizeOptions(lockedIntrinsics, true, 0.2, !m_bundle->local)) || progress->isCanceled())
        return false;

    qDebug() << "Filtering ureliable points";
    const std::size_t before = scene.structure.size();
    removeUnstableContent(scene, 30);
    qDebug() << "filtered:" << before << scene.structure.size();

    SfmDataToBundle(scene, *m_bundle);
    m_bundle->ground_control_points = m_combinedGcps;
    triangulateGcps(m_bundle.get(), m_bundle->ground_control_points);
    m_bundle->bundleChanged();
    return true;
}

bool HolOrientation::adjustWithoutProgress()
{
    SilentProgress progress;
    return adjustWithGcpAndTelemetry(&progress);
}

bool HolOrientation::orientate(Approximator::Proxy &proxy)
{
    const std::shared_ptr<Approximator::Stepper> stepper = proxy.asStepper(1);
    HolmvarenIfaceMvgCommon::ProgressResetter resetter(*stepper, {});
    return adjustWithGcpAndTelemetry(&resetter);
}
