#include "camera/mvg/sfm/SfM_Data_Structure_Computation.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <iostream>
#include <limits>
#include <random>
#include <vector>

namespace mvg::sfm {
namespace {

// One usable observation: the view's pose, camera and the observation's bearing.
struct Ray
{
    IndexT viewId;
    const geometry::Pose3 *pose;
    const cameras::IntrinsicBase *camera;
    Eigen::Vector2d pixel;
    Eigen::Vector3d bearing;
};

constexpr std::size_t kMaxHypotheses = 64;

} // namespace

SfM_Data_Structure_Computation_Robust::SfM_Data_Structure_Computation_Robust(double maxReprojectionError,
                                                                             IndexT minInliers, IndexT minSampleIndex,
                                                                             multiview::ETriangulationMethod method,
                                                                             bool verbose)
    : mMaxReprojectionError(maxReprojectionError), mMinInliers(minInliers), mMinSampleIndex(minSampleIndex),
      mMethod(method), mVerbose(verbose)
{
}

bool SfM_Data_Structure_Computation_Robust::robust_triangulation(const SfM_Data &scene, IndexT index,
                                                                 Landmark &landmark) const
{
    std::vector<Ray> rays;
    for (const auto &[viewId, observation] : landmark.obs)
    {
        const auto view = scene.views.find(viewId);
        if (view == scene.views.end() || !scene.IsPoseAndIntrinsicDefined(view->second.get()))
            continue;
        const cameras::IntrinsicBase *camera = scene.intrinsics.at(view->second->id_intrinsic).get();
        rays.push_back({viewId, &scene.poses.at(view->second->id_pose), camera, observation.x,
                        (*camera)(camera->get_ud_pixel(observation.x))});
    }
    const std::size_t n = rays.size();
    if (n < std::max<std::size_t>(mMinInliers, 2))
        return false;

    // Inliers of a point: in front of the camera and within the reprojection error.
    const auto inliersOf = [&](const Eigen::Vector3d &X, std::vector<std::size_t> *inliers, double *error) {
        inliers->clear();
        *error = 0.0;
        if (!X.allFinite())
            return;
        for (std::size_t i = 0; i < n; ++i)
        {
            const Eigen::Vector3d local = (*rays[i].pose)(X);
            if (!(local.dot(rays[i].bearing) > 0.0))
                continue;
            const double e = rays[i].camera->residual(*rays[i].pose, X, rays[i].pixel).norm();
            if (e <= mMaxReprojectionError)
            {
                inliers->push_back(i);
                *error += e;
            }
        }
    };
    const auto linear = [&](const std::vector<std::size_t> &subset) {
        std::vector<Eigen::Matrix<double, 3, 4>> projections;
        std::vector<Eigen::Vector3d> bearings;
        for (const std::size_t i : subset)
        {
            projections.push_back(rays[i].pose->asMatrix());
            bearings.push_back(rays[i].bearing);
        }
        Eigen::Vector4d H;
        multiview::TriangulateNView(projections, bearings, &H);
        return Eigen::Vector3d(H.head<3>() / H.w());
    };

    Eigen::Vector3d best = Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN());
    std::vector<std::size_t> bestInliers;
    double bestError = std::numeric_limits<double>::infinity();
    const auto consider = [&](const Eigen::Vector3d &X) {
        std::vector<std::size_t> inliers;
        double error = 0.0;
        inliersOf(X, &inliers, &error);
        if (inliers.size() > bestInliers.size() || (inliers.size() == bestInliers.size() && error < bestError))
        {
            best = X;
            bestInliers = std::move(inliers);
            bestError = error;
        }
    };

    if (n <= mMinSampleIndex)
    {
        std::vector<std::size_t> all(n);
        for (std::size_t i = 0; i < n; ++i)
            all[i] = i;
        consider(linear(all));
        if (bestInliers.size() != n)
            return false;
    }
    else
    {
        // Two-view hypotheses: every pair when few, else pairs drawn from the landmark's index.
        std::vector<std::pair<std::size_t, std::size_t>> samples;
        if (n * (n - 1) / 2 <= kMaxHypotheses)
        {
            for (std::size_t a = 0; a < n; ++a)
                for (std::size_t b = a + 1; b < n; ++b)
                    samples.emplace_back(a, b);
        }
        else
        {
            std::mt19937 random(index);
            std::uniform_int_distribution<std::size_t> pick(0, n - 1);
            while (samples.size() < kMaxHypotheses)
            {
                const std::size_t a = pick(random), b = pick(random);
                if (a != b)
                    samples.emplace_back(a, b);
            }
        }
        for (const auto &[a, b] : samples)
        {
            Eigen::Vector3d X;
            if (multiview::Triangulate2View(rays[a].pose->rotation(), rays[a].pose->translation(),
                                            rays[b].pose->rotation(), rays[b].pose->translation(), rays[a].bearing,
                                            rays[b].bearing, X, mMethod))
                consider(X);
        }
        if (bestInliers.size() >= 2)
            consider(linear(bestInliers));
    }
    if (bestInliers.size() < mMinInliers)
        return false;

    Observations kept;
    for (const std::size_t i : bestInliers)
        kept[rays[i].viewId] = landmark.obs.at(rays[i].viewId);
    landmark.obs = std::move(kept);
    landmark.X = best;
    return true;
}

void SfM_Data_Structure_Computation_Robust::triangulate(SfM_Data &scene, system::C_Progress *progress) const
{
    std::vector<std::pair<const IndexT, Landmark> *> landmarks;
    landmarks.reserve(scene.structure.size());
    for (auto &entry : scene.structure)
        landmarks.push_back(&entry);
    std::vector<char> ok(landmarks.size(), 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, landmarks.size()),
                      [&](const tbb::blocked_range<std::size_t> &range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                          {
                              ok[i] = robust_triangulation(scene, landmarks[i]->first, landmarks[i]->second) ? 1 : 0;
                              if (progress)
                                  ++*progress;
                          }
                      });
    std::size_t removed = 0;
    for (std::size_t i = 0; i < landmarks.size(); ++i)
        if (!ok[i])
        {
            scene.structure.erase(landmarks[i]->first);
            ++removed;
        }
    if (mVerbose)
        std::cout << "Robust triangulation: " << landmarks.size() - removed << " of " << landmarks.size()
                  << " landmarks triangulated." << std::endl;
}

} // namespace mvg::sfm
