#include "align/sequential/SequentialSfMBase.h"

#include "align/BundleAdjustmentCallbacks.h"
#include "align/Bundle_Adjustment_Ceres.h"
#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/multiview/Triangulation.h"
#include "camera/mvg/sfm/SfM_Data_Structure_Computation.h"
#include "camera/mvg/sfm/SfM_Filters.h"
#include "camera/mvg/sfm/SfM_Resection.h"
#include "camera/mvg/sfm/SfM_Robust_Model_Estimation.h"
#include "camera/mvg/system/HtmlDocument.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace mvg::sfm {

namespace {

constexpr int kMaxResectionAttempts = 3;
constexpr std::size_t kResectionIterations = 1024;
// Adjustment rounds stop once the filters remove no more than this many observations.
constexpr IndexT kSettledOutliers = 50;
constexpr int kMaxAdjustmentRounds = 4;
constexpr double kUnknownFocalFactor = 1.2;

std::shared_ptr<cameras::IntrinsicBase> makeIntrinsic(cameras::EINTRINSIC type, std::uint32_t width,
                                                      std::uint32_t height)
{
    const double focal = kUnknownFocalFactor * std::max(width, height);
    const double ppx = 0.5 * (width - 1.0), ppy = 0.5 * (height - 1.0);
    switch (type)
    {
    case cameras::PINHOLE_CAMERA:
        return std::make_shared<cameras::Pinhole_Intrinsic>(width, height, focal, ppx, ppy);
    case cameras::PINHOLE_CAMERA_RADIAL1:
        return std::make_shared<cameras::Pinhole_Intrinsic_Radial_K1>(width, height, focal, ppx, ppy);
    case cameras::PINHOLE_CAMERA_RADIAL3:
        return std::make_shared<cameras::Pinhole_Intrinsic_Radial_K3>(width, height, focal, ppx, ppy);
    case cameras::PINHOLE_CAMERA_BROWN:
        return std::make_shared<cameras::Pinhole_Intrinsic_Brown_T2>(width, height, focal, ppx, ppy);
    case cameras::PINHOLE_CAMERA_FISHEYE:
        return std::make_shared<cameras::Pinhole_Intrinsic_Fisheye>(width, height, focal, ppx, ppy);
    default:
        throw std::invalid_argument("sequential SfM: camera type " + std::to_string(int(type)) +
                                    " is not a pinhole model");
    }
}

// The largest angle, degrees, between two rays of a landmark's posed observations.
double largestRayAngleDeg(const SfM_Data &scene, const Landmark &landmark)
{
    std::vector<Eigen::Vector3d> rays;
    for (const auto &[viewId, observation] : landmark.obs)
    {
        const View &view = *scene.views.at(viewId);
        rays.push_back((landmark.X - scene.poses.at(view.id_pose).center()).normalized());
    }
    double smallestCos = 1.0;
    for (std::size_t a = 0; a < rays.size(); ++a)
        for (std::size_t b = a + 1; b < rays.size(); ++b)
            smallestCos = std::min(smallestCos, rays[a].dot(rays[b]));
    return std::acos(std::clamp(smallestCos, -1.0, 1.0)) * 180.0 / M_PI;
}

} // namespace

SequentialSfMBase::SequentialSfMBase(const SfM_Data &scene, const std::string &outputDirectory,
                                     const std::string &loggingFile, const std::string &title)
    : ReconstructionEngine(scene, outputDirectory), sLogging_file_(loggingFile), title_(title)
{}

SequentialSfMBase::~SequentialSfMBase()
{
    if (sLogging_file_.empty())
        return;
    htmlDocument::htmlDocumentStream report(title_ + " SFM report.");
    report.pushInfo(htmlDocument::htmlMarkup("h1", title_));
    report.pushInfo("<hr>");
    report.pushInfo(htmlDocument::htmlMarkup("h1", "Structure from Motion statistics."));
    std::size_t observations = 0;
    double squared = 0.0;
    for (const auto &[id, landmark] : sfm_data_.structure)
        for (const auto &[viewId, observation] : landmark.obs)
        {
            const View &view = *sfm_data_.views.at(viewId);
            const auto pose = sfm_data_.poses.find(view.id_pose);
            const auto intrinsic = sfm_data_.intrinsics.find(view.id_intrinsic);
            if (pose == sfm_data_.poses.end() || intrinsic == sfm_data_.intrinsics.end())
                continue;
            squared += intrinsic->second->residual(pose->second, landmark.X, observation.x).squaredNorm();
            ++observations;
        }
    std::ostringstream os;
    os << "-- View count: " << sfm_data_.views.size() << "<br>"
       << "-- Intrinsic count: " << sfm_data_.intrinsics.size() << "<br>"
       << "-- Pose count: " << sfm_data_.poses.size() << "<br>"
       << "-- Track count: " << sfm_data_.structure.size() << "<br>"
       << "-- Observation count: " << observations << "<br>"
       << "-- RMSE (pixels): " << (observations ? std::sqrt(squared / double(observations)) : 0.0) << "<br>";
    report.pushInfo(os.str());
    // The report is for reading only: a failed write changes nothing in the run.
    htmlDocument::writeHtmlDocument(sLogging_file_, report);
}

void SequentialSfMBase::prepare(system::C_Progress *progress)
{
    if (!progress)
        throw std::invalid_argument("sequential SfM: no progress object");
    if (!features_provider_ || !matches_provider_)
        throw std::invalid_argument("sequential SfM: the features and matches must be attached");

    IndexT nextIntrinsic = sfm_data_.intrinsics.empty() ? 0 : sfm_data_.intrinsics.rbegin()->first + 1;
    for (auto &[id, view] : sfm_data_.views)
    {
        if (view->id_intrinsic != UndefinedIndexT && sfm_data_.intrinsics.count(view->id_intrinsic))
            continue;
        if (view->ui_width == 0 || view->ui_height == 0)
            continue;
        sfm_data_.intrinsics[nextIntrinsic] = makeIntrinsic(cam_type_, view->ui_width, view->ui_height);
        view->id_intrinsic = nextIntrinsic++;
    }

    // Every view and feature index of the matches must exist (checked here, outside the
    // parallel verification).
    for (const auto &[pair, matches] : matches_provider_->pairWise_matches_)
        for (const IndexT viewId : {pair.first, pair.second})
            if (!sfm_data_.views.count(viewId))
                throw std::out_of_range("sequential SfM: the matches name view " + std::to_string(viewId) +
                                        ", which the scene lacks");
    for (const auto &[pair, matches] : matches_provider_->pairWise_matches_)
        for (const matching::IndMatch &match : matches)
        {
            features_provider_->getFeature(pair.first, match.i_);
            features_provider_->getFeature(pair.second, match.j_);
        }
    verifyMatches();
    tracks::TracksBuilder builder;
    builder.Build(verified_matches_);
    builder.Filter(2, true);
    tracks_.clear();
    builder.ExportToSTL(tracks_);
    view_tracks_.clear();
    for (const auto &[trackId, track] : tracks_)
        for (const auto &[viewId, featureId] : track)
            view_tracks_[viewId][trackId] = featureId;
    std::cout << "Sequential SfM: " << tracks_.size() << " tracks over " << view_tracks_.size() << " views"
              << std::endl;
}

void SequentialSfMBase::verifyMatches()
{
    std::vector<Pair> pairs;
    for (const auto &[pair, matches] : matches_provider_->pairWise_matches_)
        pairs.push_back(pair);
    std::vector<matching::IndMatches> kept(pairs.size());
    std::vector<geometry::Pose3> poses(pairs.size());
#pragma omp parallel for schedule(dynamic)
    for (std::ptrdiff_t p = 0; p < std::ptrdiff_t(pairs.size()); ++p)
    {
        const Pair &pair = pairs[std::size_t(p)];
        const matching::IndMatches &matches = matches_provider_->pairWise_matches_.at(pair);
        const auto viewA = sfm_data_.views.find(pair.first);
        const auto viewB = sfm_data_.views.find(pair.second);
        if (viewA == sfm_data_.views.end() || viewB == sfm_data_.views.end())
            continue;
        const auto camA = sfm_data_.intrinsics.find(viewA->second->id_intrinsic);
        const auto camB = sfm_data_.intrinsics.find(viewB->second->id_intrinsic);
        if (camA == sfm_data_.intrinsics.end() || camB == sfm_data_.intrinsics.end())
            continue;
        const Eigen::Index n = Eigen::Index(matches.size());
        Eigen::Matrix<double, 2, Eigen::Dynamic> x1(2, n), x2(2, n);
        for (Eigen::Index i = 0; i < n; ++i)
        {
            const matching::IndMatch &match = matches[std::size_t(i)];
            x1.col(i) = camA->second->get_ud_pixel(observationOf(pair.first, match.i_).x);
            x2.col(i) = camB->second->get_ud_pixel(observationOf(pair.second, match.j_).x);
        }
        RelativePose_Info info;
        if (!robustRelativePose(camA->second.get(), camB->second.get(), x1, x2, info,
                                {camA->second->w(), camA->second->h()}, {camB->second->w(), camB->second->h()}, kPairIterations,
                                pairSeed(pair)))
            continue;
        for (const std::uint32_t i : info.vec_inliers)
            kept[std::size_t(p)].push_back(matches[i]);
        poses[std::size_t(p)] = info.relativePose;
    }
    verified_matches_.clear();
    pair_poses_.clear();
    for (std::size_t p = 0; p < pairs.size(); ++p)
        if (!kept[p].empty())
        {
            verified_matches_[pairs[p]] = std::move(kept[p]);
            pair_poses_[pairs[p]] = poses[p];
        }
}

bool SequentialSfMBase::pairPose(IndexT a, IndexT b, geometry::Pose3 &pose) const
{
    const auto forward = pair_poses_.find({a, b});
    if (forward != pair_poses_.end())
    {
        pose = forward->second;
        return true;
    }
    const auto backward = pair_poses_.find({b, a});
    if (backward == pair_poses_.end())
        return false;
    // The inverse, with its centre brought back to unit length.
    const geometry::Pose3 inverse = backward->second.inverse();
    pose = geometry::Pose3(inverse.rotation(), inverse.center().normalized());
    return true;
}

std::vector<IndexT> SequentialSfMBase::commonTracks(IndexT viewA, IndexT viewB) const
{
    std::vector<IndexT> common;
    const auto a = view_tracks_.find(viewA);
    const auto b = view_tracks_.find(viewB);
    if (a == view_tracks_.end() || b == view_tracks_.end())
        return common;
    for (const auto &[trackId, featureId] : a->second)
        if (b->second.count(trackId))
            common.push_back(trackId);
    return common;
}

Observation SequentialSfMBase::observationOf(IndexT viewId, IndexT featureId) const
{
    const features::SIOPointFeature &feature = features_provider_->getFeature(viewId, featureId);
    return Observation(feature.coords().cast<double>(), featureId, feature.scale());
}

bool SequentialSfMBase::isPosed(IndexT viewId) const
{
    return sfm_data_.IsPoseAndIntrinsicDefined(sfm_data_.views.at(viewId).get());
}

std::set<IndexT> SequentialSfMBase::posedViews() const
{
    std::set<IndexT> posed;
    for (const auto &[id, view] : sfm_data_.views)
        if (sfm_data_.IsPoseAndIntrinsicDefined(view.get()))
            posed.insert(id);
    return posed;
}

std::size_t SequentialSfMBase::growStructure()
{
    const std::set<IndexT> posed = posedViews();

    // New views of existing landmarks.
    for (auto &[trackId, landmark] : sfm_data_.structure)
    {
        const auto track = tracks_.find(trackId);
        if (track == tracks_.end())
            continue;
        for (const auto &[viewId, featureId] : track->second)
        {
            if (!posed.count(viewId) || landmark.obs.count(viewId))
                continue;
            const View &view = *sfm_data_.views.at(viewId);
            const geometry::Pose3 &pose = sfm_data_.poses.at(view.id_pose);
            const Observation observation = observationOf(viewId, featureId);
            if (!(pose(landmark.X).z() > 0.0))
                continue;
            const auto &intrinsic = *sfm_data_.intrinsics.at(view.id_intrinsic);
            if (intrinsic.residual(pose, landmark.X, observation.x).norm() <= dPixelResidualThreshold_)
                landmark.obs[viewId] = observation;
        }
    }

    // Tracks that two posed views see and that have no landmark yet.
    std::vector<IndexT> candidates;
    for (const auto &[trackId, track] : tracks_)
    {
        if (sfm_data_.structure.count(trackId))
            continue;
        int seen = 0;
        for (const auto &[viewId, featureId] : track)
            seen += posed.count(viewId) ? 1 : 0;
        if (seen >= 2)
            candidates.push_back(trackId);
    }
    std::vector<Landmark> landmarks(candidates.size());
    std::vector<char> kept(candidates.size(), 0);
    const SfM_Data_Structure_Computation_Robust triangulator(dPixelResidualThreshold_, 2, 3);
#pragma omp parallel for schedule(dynamic, 64)
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(candidates.size()); ++i)
    {
        Landmark &landmark = landmarks[std::size_t(i)];
        for (const auto &[viewId, featureId] : tracks_.at(candidates[std::size_t(i)]))
            if (posed.count(viewId))
                landmark.obs[viewId] = observationOf(viewId, featureId);
        kept[std::size_t(i)] =
            triangulator.robust_triangulation(sfm_data_, candidates[std::size_t(i)], landmark) &&
            landmark.obs.size() >= 2 && largestRayAngleDeg(sfm_data_, landmark) >= dMinTriangulationAngleDeg_;
    }
    std::size_t added = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (kept[i])
        {
            sfm_data_.structure[candidates[i]] = std::move(landmarks[i]);
            ++added;
        }
    return added;
}

bool SequentialSfMBase::adjust(cameras::IntrinsicParameterType refinement, system::C_Progress *progress)
{
    Bundle_Adjustment_Ceres adjuster(BundleAdjustmentCeresOptions(false, true));
    const HolmvarenIfacesBACallbacks::CancelOnlyCallback cancel(progress);
    adjuster.iterationCallback = cancel.iterationCallback();
    BundleAdjustmentOptimizeOptions options;
    options.adjustIntrinsics = refinement;
    options.adjustExtrinsics = ExtrinsicParameterType::ADJUST_ROTATION | ExtrinsicParameterType::ADJUST_CENTER;
    options.adjustStructure = true;
    options.usePosePriors = b_use_motion_prior_;
    options.constantIntrinsics = locked_intrinsics_;

    for (int round = 0; round < kMaxAdjustmentRounds; ++round)
    {
        adjuster.Adjust(sfm_data_, options);
        if (progress->isCanceled())
            return false;
        const IndexT removed = RemoveOutliers_PixelResidualError(sfm_data_, dPixelResidualThreshold_, 2) +
                               RemoveOutliers_AngleError(sfm_data_, dMinTriangulationAngleDeg_);
        if (removed <= kSettledOutliers)
            break;
    }
    eraseUnstablePosesAndObservations(sfm_data_, 6, 2);
    return !progress->isCanceled();
}

void SequentialSfMBase::seenLandmarks(IndexT viewId, std::vector<IndexT> &trackIds,
                                      std::vector<IndexT> &featureIds) const
{
    trackIds.clear();
    featureIds.clear();
    const auto tracks = view_tracks_.find(viewId);
    if (tracks == view_tracks_.end())
        return;
    for (const auto &[trackId, featureId] : tracks->second)
        if (sfm_data_.structure.count(trackId))
        {
            trackIds.push_back(trackId);
            featureIds.push_back(featureId);
        }
}

void SequentialSfMBase::setRefinedPose(IndexT viewId, geometry::Pose3 pose, const std::vector<IndexT> &trackIds,
                                       const std::vector<IndexT> &featureIds,
                                       const std::vector<std::uint32_t> &inliers)
{
    const View &view = *sfm_data_.views.at(viewId);
    SfM_Data local;
    local.views[viewId] = std::make_shared<View>(view);
    local.intrinsics[view.id_intrinsic] =
        std::shared_ptr<cameras::IntrinsicBase>(sfm_data_.intrinsics.at(view.id_intrinsic)->clone());
    local.poses[view.id_pose] = pose;
    for (const std::uint32_t k : inliers)
    {
        Landmark &landmark = local.structure[trackIds[k]];
        landmark.X = sfm_data_.structure.at(trackIds[k]).X;
        landmark.obs[viewId] = observationOf(viewId, featureIds[k]);
    }
    BundleAdjustmentOptimizeOptions options;
    options.adjustIntrinsics = cameras::IntrinsicParameterType::NONE;
    options.adjustStructure = false;
    Bundle_Adjustment_Ceres adjuster;
    if (!local.structure.empty() && adjuster.Adjust(local, options))
        pose = local.poses.at(view.id_pose);
    sfm_data_.poses[view.id_pose] = pose;
}

bool SequentialSfMBase::resect(IndexT viewId)
{
    const View &view = *sfm_data_.views.at(viewId);
    const auto intrinsic = sfm_data_.intrinsics.find(view.id_intrinsic);
    if (intrinsic == sfm_data_.intrinsics.end() || view.id_pose == UndefinedIndexT)
        return false;
    std::vector<IndexT> trackIds, featureIds;
    seenLandmarks(viewId, trackIds, featureIds);
    const Eigen::Index n = Eigen::Index(trackIds.size());
    Eigen::Matrix<double, 2, Eigen::Dynamic> pixels(2, n);
    Eigen::Matrix<double, 3, Eigen::Dynamic> points(3, n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        pixels.col(i) = observationOf(viewId, featureIds[std::size_t(i)]).x;
        points.col(i) = sfm_data_.structure.at(trackIds[std::size_t(i)]).X;
    }
    Resection_Info info;
    if (!robustResection(*intrinsic->second, pixels, points, info, kResectionIterations, viewId,
                         iMinResectionInliers_))
    {
        std::cout << "Resection of view " << viewId << " failed (" << n << " 2-D / 3-D correspondences)"
                  << std::endl;
        return false;
    }
    setRefinedPose(viewId, info.pose, trackIds, featureIds, info.vec_inliers);
    std::cout << "Resection of view " << viewId << ": " << info.vec_inliers.size() << " of " << n
              << " inliers, precision " << info.found_residual_precision << " px" << std::endl;
    return true;
}

namespace {

// The median of values (reordered); NaN when empty.
double medianOf(std::vector<double> &values)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace

bool SequentialSfMBase::resectFromNeighbour(IndexT viewId)
{
    constexpr std::size_t kMinimumAgreeing = 3;
    constexpr std::size_t kMinimumDepths = 5;
    constexpr std::size_t kTooFewToJudge = 6;
    const View &view = *sfm_data_.views.at(viewId);
    const auto intrinsic = sfm_data_.intrinsics.find(view.id_intrinsic);
    if (intrinsic == sfm_data_.intrinsics.end() || view.id_pose == UndefinedIndexT)
        return false;
    const cameras::IntrinsicBase &camera = *intrinsic->second;
    std::vector<IndexT> trackIds, featureIds;
    seenLandmarks(viewId, trackIds, featureIds);

    // The posed neighbours, the best matched first.
    std::vector<std::pair<std::size_t, Pair>> neighbours; // (matches, pair as stored)
    for (const auto &[pair, matches] : verified_matches_)
    {
        const IndexT other = pair.first == viewId ? pair.second : pair.second == viewId ? pair.first : viewId;
        if (other != viewId && sfm_data_.views.count(other) && isPosed(other))
            neighbours.emplace_back(matches.size(), pair);
    }
    std::sort(neighbours.begin(), neighbours.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });

    bool registered = false;
    for (const auto &[count, pair] : neighbours)
    {
        const bool viewFirst = pair.first == viewId;
        const IndexT other = viewFirst ? pair.second : pair.first;
        const View &otherView = *sfm_data_.views.at(other);
        const cameras::IntrinsicBase &otherCamera = *sfm_data_.intrinsics.at(otherView.id_intrinsic);
        const geometry::Pose3 &otherPose = sfm_data_.poses.at(otherView.id_pose);
        const matching::IndMatches &matches = verified_matches_.at(pair);
        const Eigen::Index n = Eigen::Index(matches.size());
        Eigen::Matrix<double, 2, Eigen::Dynamic> xOther(2, n), xView(2, n);
        for (Eigen::Index i = 0; i < n; ++i)
        {
            const matching::IndMatch &match = matches[std::size_t(i)];
            xOther.col(i) = otherCamera.get_ud_pixel(observationOf(other, viewFirst ? match.j_ : match.i_).x);
            xView.col(i) = camera.get_ud_pixel(observationOf(viewId, viewFirst ? match.i_ : match.j_).x);
        }
        geometry::Pose3 pairPoseFound;
        if (!pairPose(other, viewId, pairPoseFound))
            continue;

        // The view's rotation is fixed by the pair; its centre lies on centre + s * direction.
        const geometry::Pose3 &relative = pairPoseFound;
        const Eigen::Matrix3d rotation = relative.rotation() * otherPose.rotation();
        const Eigen::Vector3d direction = otherPose.rotation().transpose() * relative.center();
        const auto agreeing = [&](double scale) {
            std::vector<std::uint32_t> inliers;
            const geometry::Pose3 pose(rotation, otherPose.center() + scale * direction);
            for (std::size_t k = 0; k < trackIds.size(); ++k)
            {
                const Eigen::Vector3d &X = sfm_data_.structure.at(trackIds[k]).X;
                if (pose(X).z() > 0.0 && camera.residual(pose, X, observationOf(viewId, featureIds[k]).x).norm() <=
                                             dPixelResidualThreshold_)
                    inliers.push_back(std::uint32_t(k));
            }
            return inliers;
        };

        // The distance from the landmarks the view sees: each gives the s that puts it on its ray.
        std::vector<double> scales;
        for (std::size_t k = 0; k < trackIds.size(); ++k)
        {
            const Eigen::Vector3d bearing = camera(camera.get_ud_pixel(observationOf(viewId, featureIds[k]).x));
            const Eigen::Vector3d a =
                bearing.cross(rotation * (sfm_data_.structure.at(trackIds[k]).X - otherPose.center()));
            const Eigen::Vector3d e = bearing.cross(rotation * direction);
            if (e.squaredNorm() > 1e-12)
                scales.push_back(a.dot(e) / e.squaredNorm());
        }
        // The pair's own points, triangulated at unit baseline, against the neighbour's landmarks:
        // the ratio of their median depths in the neighbour.
        std::vector<double> pairDepths, sceneDepths;
        for (Eigen::Index k = 0; k < n; ++k)
        {
            Eigen::Vector3d X;
            if (multiview::Triangulate2View(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), relative.rotation(),
                                            relative.translation(), otherCamera(xOther.col(k)), camera(xView.col(k)),
                                            X) &&
                X.z() > 0.0 && relative(X).z() > 0.0)
                pairDepths.push_back(X.z());
        }
        for (const auto &[trackId, landmark] : sfm_data_.structure)
            if (landmark.obs.count(other))
            {
                const double depth = otherPose(landmark.X).z();
                if (depth > 0.0)
                    sceneDepths.push_back(depth);
            }
        const bool depthsKnown = pairDepths.size() >= kMinimumDepths && sceneDepths.size() >= kMinimumDepths;
        const double depthScale = depthsKnown ? medianOf(sceneDepths) / medianOf(pairDepths) : 0.0;

        // Enough agreeing landmarks fix the scale; one or two only when they all agree and stay
        // within a factor of three of the depth ratio; with fewer than three landmarks the depth
        // ratio serves otherwise.
        const double landmarkScale = medianOf(scales);
        std::vector<std::uint32_t> inliers = landmarkScale > 0.0 ? agreeing(landmarkScale) : std::vector<std::uint32_t>();
        const bool manyAgree = inliers.size() >= kMinimumAgreeing && 2 * inliers.size() >= trackIds.size();
        const bool fewAgree = !inliers.empty() && inliers.size() == trackIds.size() && depthScale > 0.0 &&
                              landmarkScale < 3.0 * depthScale && depthScale < 3.0 * landmarkScale;
        double scale = landmarkScale;
        const char *source = "landmarks";
        if (!manyAgree && !fewAgree)
        {
            if (!(depthScale > 0.0))
                continue;
            // The depth ratio where the landmarks are too few to judge it, or where half of them
            // agree with it.
            std::vector<std::uint32_t> depthInliers = agreeing(depthScale);
            if (trackIds.size() >= kTooFewToJudge && 2 * depthInliers.size() < trackIds.size())
                continue;
            scale = depthScale;
            inliers = std::move(depthInliers);
            source = "depths";
        }
        registered = true;
        setRefinedPose(viewId, geometry::Pose3(rotation, otherPose.center() + scale * direction), trackIds,
                       featureIds, inliers);
        std::cout << "Registration of view " << viewId << " beside view " << other << " (scale from " << source
                  << "): " << inliers.size() << " of " << trackIds.size() << " landmarks agree" << std::endl;
        break;
    }
    // Only a view that had a posed neighbour to try spends an attempt.
    if (!registered && !neighbours.empty())
        ++resection_attempts_[viewId];
    return registered;
}

bool SequentialSfMBase::resectionLoop(system::C_Progress *progress, std::uint64_t expected)
{
    std::uint64_t ticks = 0;
    for (;;)
    {
        if (progress->isCanceled())
            return false;
        std::vector<std::pair<std::size_t, IndexT>> ranked; // (landmarks seen, view), best first
        for (const auto &[viewId, view] : sfm_data_.views)
        {
            if (isPosed(viewId) || !sfm_data_.intrinsics.count(view->id_intrinsic) ||
                resection_attempts_[viewId] >= kMaxResectionAttempts)
                continue;
            const auto tracks = view_tracks_.find(viewId);
            if (tracks == view_tracks_.end())
                continue;
            std::size_t seen = 0;
            for (const auto &[trackId, featureId] : tracks->second)
                seen += sfm_data_.structure.count(trackId);
            if (seen >= iMinResectionInliers_)
                ranked.emplace_back(seen, viewId);
        }
        std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });

        // The batch: every view that sees three quarters of the best one's landmarks; when all of
        // them fail, the weaker views are tried until one is registered.
        const std::size_t best = ranked.empty() ? 0 : ranked.front().first;
        std::vector<IndexT> added;
        for (const auto &[seen, viewId] : ranked)
        {
            if (!added.empty() && seen * 4 < best * 3)
                break;
            if (resect(viewId))
                added.push_back(viewId);
            else
                ++resection_attempts_[viewId];
            if (progress->isCanceled())
                return false;
        }
        // A chain of views with few common tracks: a view that no resection registers may still
        // be placed beside a posed neighbour it matches.
        if (added.empty())
            for (const auto &[viewId, view] : sfm_data_.views)
            {
                if (isPosed(viewId) || resection_attempts_[viewId] >= kMaxResectionAttempts)
                    continue;
                if (resectFromNeighbour(viewId))
                {
                    added.push_back(viewId);
                    break;
                }
                if (progress->isCanceled())
                    return false;
            }
        if (added.empty())
            break;
        for (std::size_t i = 0; i < added.size() && ticks < expected; ++i, ++ticks)
            ++*progress;
        growStructure();
        if (!adjust(intrinsic_refinement_options_, progress))
            return false;
        // A view that the adjustment dropped again counts as a failed attempt.
        for (const IndexT viewId : added)
            if (!isPosed(viewId))
                ++resection_attempts_[viewId];
    }
    return true;
}

} // namespace mvg::sfm
