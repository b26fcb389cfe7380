#pragma once

#include "camera/Bundle.h"
#include "camera/BundleDepth.h"
#include "camera/mvg/robust/LeastMedianPlane.h"

#include <memory>
#include <vector>

class CameraModel;

namespace BundleDepth {

// One depth for the whole view: the mean camera-frame depth of the tie points
// it observes. depth throws when that mean is not positive.
class AverageDepthProvider : public DepthProvider
{
public:
    // Throws std::out_of_range for an unknown view; an unoriented view gets no depth.
    AverageDepthProvider(const Bundle &bundle, Bundle::Id viewId);
    double depth(float x, float y) const override;

private:
    double mDepth = 0.0;
};

// One plane through the tie points of the view (least median of squares,
// refit by least squares); the depth of a pixel is where its ray meets the
// plane. The view's camera model is borrowed and must outlive the provider.
class SinglePlaneDepthProvider : public DepthProvider
{
public:
    // Throws std::out_of_range for an unknown view and std::runtime_error for
    // an unoriented view or one with fewer than three tie points.
    SinglePlaneDepthProvider(const Bundle &bundle, Bundle::Id viewId);
    // Returns NaN when the ray is parallel to the plane or meets it behind the camera.
    double depth(float x, float y) const override;
    const mvg::robust::Plane &plane() const { return mPlane; }

private:
    const CameraModel *mCamera = nullptr;
    mvg::robust::Plane mPlane;
};

// A local plane through the five tie-point observations nearest to the pixel
// (nanoflann KD-tree over the observed pixels). The view's camera model is
// borrowed and must outlive the provider.
class StructureBasedDepthProvider : public DepthProvider
{
public:
    // Throws std::out_of_range for an unknown view; an unoriented view makes every depth call throw.
    StructureBasedDepthProvider(const Bundle &bundle, Bundle::Id viewId);
    ~StructureBasedDepthProvider() override;
    // Throws std::runtime_error with fewer than three samples; NaN as for the single plane.
    double depth(float x, float y) const override;

    struct Sample
    {
        Eigen::Vector2d pixel;
        Eigen::Vector3d point; // camera frame
    };

private:
    struct Index;
    const CameraModel *mCamera = nullptr;
    std::vector<Sample> mSamples;
    std::unique_ptr<Index> mIndex;
};

// Returns the depth (camera-frame z) where the unit ray meets the plane; NaN
// when the ray is (nearly) parallel to it or the plane lies behind the camera.
double depthOnPlane(const mvg::robust::Plane &plane, const Eigen::Vector3d &ray);

} // namespace BundleDepth
