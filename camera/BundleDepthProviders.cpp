#include "camera/BundleDepthProviders.h"

#include "camera/CameraModel.h"

#include <nanoflann.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace BundleDepth {

namespace {

const Pose &poseOf(const Bundle &bundle, const Bundle::View &view) { return bundle.poses.at(view.id_pose); }

// Camera-frame positions of the tie points the view observes, ascending id.
std::vector<Eigen::Vector3d> observedPoints(const Bundle &bundle, Bundle::Id viewId, const Pose &pose,
                                            std::vector<Eigen::Vector2d> *pixels = nullptr)
{
    std::vector<Eigen::Vector3d> points;
    for (const auto &[id, landmark] : bundle.landmarks) {
        const auto observation = landmark.observations.find(viewId);
        if (observation == landmark.observations.end())
            continue;
        points.push_back(pose.transformAt(landmark.position, 0.0));
        if (pixels)
            pixels->push_back(observation->second.position);
    }
    return points;
}

} // namespace

double depthOnPlane(const mvg::robust::Plane &plane, const Eigen::Vector3d &ray)
{
    const double along = plane.normal.dot(ray);
    if (!(std::abs(along) > 1e-12))
        return std::numeric_limits<double>::quiet_NaN();
    const double t = -plane.offset / along;
    const double depth = t * ray.z();
    return t > 0.0 && depth > 0.0 && std::isfinite(depth) ? depth : std::numeric_limits<double>::quiet_NaN();
}

AverageDepthProvider::AverageDepthProvider(const Bundle &bundle, Bundle::Id viewId)
{
    const Bundle::View &view = bundle.views.at(viewId);
    if (!bundle.isPoseAndIntrinsicDefined(view))
        return;
    const std::vector<Eigen::Vector3d> points = observedPoints(bundle, viewId, poseOf(bundle, view));
    double sum = 0.0;
    for (const auto &p : points)
        sum += p.z();
    if (!points.empty())
        mDepth = sum / double(points.size());
}

double AverageDepthProvider::depth(float, float) const
{
    if (!(mDepth > 0.0))
        throw std::runtime_error("AverageDepthProvider: no valid depth available.");
    return mDepth;
}

SinglePlaneDepthProvider::SinglePlaneDepthProvider(const Bundle &bundle, Bundle::Id viewId)
{
    const Bundle::View &view = bundle.views.at(viewId);
    if (!bundle.isPoseAndIntrinsicDefined(view))
        throw std::runtime_error("Cannot create depth provider: view is not defined.");
    const CameraModel *camera = bundle.intrinsics.at(view.id_intrinsic).camera.get();
    const std::vector<Eigen::Vector3d> points = observedPoints(bundle, viewId, poseOf(bundle, view));
    if (points.size() < 3)
        throw std::runtime_error("Cannot create depth provider: not enough landmarks for plane estimation.");
    mvg::robust::leastMedianPlane(points, 0.05, 0.99, &mPlane);
    mCamera = camera;
}

double SinglePlaneDepthProvider::depth(float x, float y) const
{
    if (!mCamera)
        throw std::runtime_error("Cannot get depth from provider: invalid camera.");
    return depthOnPlane(mPlane, mCamera->bearingVector(Eigen::Vector2d(x, y)));
}

namespace {

// The sample pixels as nanoflann's dataset.
struct SamplePixels
{
    const std::vector<StructureBasedDepthProvider::Sample> *samples;
    std::size_t kdtree_get_point_count() const { return samples->size(); }
    float kdtree_get_pt(std::size_t i, std::size_t dim) const { return float((*samples)[i].pixel[Eigen::Index(dim)]); }
    template <class Box>
    bool kdtree_get_bbox(Box &) const
    {
        return false;
    }
};

using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, SamplePixels>, SamplePixels, 2>;

} // namespace

struct StructureBasedDepthProvider::Index
{
    SamplePixels dataset;
    Tree tree;
    explicit Index(const std::vector<Sample> *samples)
        : dataset{samples}, tree(2, dataset, nanoflann::KDTreeSingleIndexAdaptorParams(10))
    {
        tree.buildIndex();
    }
};

StructureBasedDepthProvider::StructureBasedDepthProvider(const Bundle &bundle, Bundle::Id viewId)
{
    const Bundle::View &view = bundle.views.at(viewId);
    if (!bundle.isPoseAndIntrinsicDefined(view))
        return;
    mCamera = bundle.intrinsics.at(view.id_intrinsic).camera.get();
    std::vector<Eigen::Vector2d> pixels;
    const std::vector<Eigen::Vector3d> points = observedPoints(bundle, viewId, poseOf(bundle, view), &pixels);
    for (std::size_t i = 0; i < points.size(); ++i)
        mSamples.push_back({pixels[i], points[i]});
    mIndex = std::make_unique<Index>(&mSamples);
}

StructureBasedDepthProvider::~StructureBasedDepthProvider() = default;

double StructureBasedDepthProvider::depth(float x, float y) const
{
    if (!mCamera || !mIndex)
        throw std::runtime_error("StructureBasedDepthProvider: provider is not initialized.");
    const float query[2] = {x, y};
    unsigned int indices[5];
    float distances[5];
    const std::size_t found = mSamples.empty() ? 0 : mIndex->tree.knnSearch(query, 5, indices, distances);
    if (found < 3)
        throw std::runtime_error("StructureBasedDepthProvider: not enough neighbors to estimate depth.");
    std::vector<Eigen::Vector3d> points;
    for (std::size_t k = 0; k < found; ++k)
        points.push_back(mSamples[indices[k]].point);
    mvg::robust::Plane plane;
    mvg::robust::leastMedianPlane(points, 0.5, 0.99, &plane);
    return depthOnPlane(plane, mCamera->bearingVector(Eigen::Vector2d(x, y)));
}

} // namespace BundleDepth
