#pragma once

#include "camera/mvg/image/Pixel.h"
#include "nurvo/Image.h"
#include "nurvo/Workspace.h"

#include <Eigen/Core>

#include <memory>

// A camera of the dense run at the working resolution, with its rasters. Points
// and directions are in the view's base frame; pixels are (x, y) = (column, row).
// Views are held through shared pointers; once loaded they are read by many
// threads at once.
class View
{
public:
    // Copies K and the size; Kinv is K's inverse (not tested for singularity).
    View(int width, int height, const Eigen::Matrix3f &K);
    virtual ~View() = default;

    // Returns the pixel of X; writes X's depth in this view when depth is set.
    virtual Eigen::Vector2f project(const Eigen::Vector3f &X, float *depth = nullptr) const = 0;
    // Returns a base-frame direction in the view's camera frame.
    virtual Eigen::Vector3f directionToView(const Eigen::Vector3f &v) const = 0;
    // Returns the point of pixel at depth d.
    virtual Eigen::Vector3f unproject(const Eigen::Vector2f &pixel, float d) const = 0;
    // Returns the point of the pixel at the depth stored in `depth` there; the
    // caller guarantees that the depth map holds the pixel.
    virtual Eigen::Vector3f unprojectPixel(const Eigen::Vector2i &pixel) const;
    // Returns a camera-frame direction in the base frame.
    virtual Eigen::Vector3f directionFromView(const Eigen::Vector3f &v) const = 0;
    // Returns the depth of X in this view.
    virtual float depthOf(const Eigen::Vector3f &X) const = 0;

    // Returns the size of the surface patch that pixel covers at depth d on a
    // surface of the camera-frame unit normal: |d r| / fx / -(u . normal) with
    // r = Kinv (x, y, 1) and u = r / |r|. Negative for a normal facing away.
    float pixelFootprint(const Eigen::Vector2f &pixel, const Eigen::Vector3f &normal, float d) const;

    Eigen::Matrix3f K;
    Eigen::Matrix3f Kinv;
    int width = 0;
    int height = 0;
    // Grey intensities from 0 to 1.
    Image<float> image;
    Image<mvg::image::RGBColor> color;
    // Third camera coordinate of the surface at each pixel; 0 means none.
    Image<float> depth;
    // Unit normals in the camera frame; (0, 0, 0) means none.
    Image<Eigen::Vector3f> normal;
};

// A reference view: its own camera frame is the base frame.
class RefView : public View
{
public:
    using View::View;

    Eigen::Vector2f project(const Eigen::Vector3f &X, float *depth = nullptr) const override;
    Eigen::Vector3f directionToView(const Eigen::Vector3f &v) const override;
    Eigen::Vector3f unproject(const Eigen::Vector2f &pixel, float d) const override;
    Eigen::Vector3f directionFromView(const Eigen::Vector3f &v) const override;
    float depthOf(const Eigen::Vector3f &X) const override;
};

// A view posed in a base frame: camera coordinates R X + t.
class SrcView : public View
{
public:
    using View::View;

    // Derives C, P = K [R | t] and Pinv = [R^T Kinv | C]; called after every
    // change of R or t.
    void updateProjection();

    Eigen::Vector2f project(const Eigen::Vector3f &X, float *depth = nullptr) const override;
    Eigen::Vector3f directionToView(const Eigen::Vector3f &v) const override;
    Eigen::Vector3f unproject(const Eigen::Vector2f &pixel, float d) const override;
    Eigen::Vector3f directionFromView(const Eigen::Vector3f &v) const override;
    float depthOf(const Eigen::Vector3f &X) const override;

    Eigen::Matrix3f R = Eigen::Matrix3f::Identity();
    Eigen::Vector3f t = Eigen::Vector3f::Zero();
    Eigen::Vector3f C = Eigen::Vector3f::Zero();
    Eigen::Matrix<float, 3, 4> P = Eigen::Matrix<float, 3, 4>::Zero();
    Eigen::Matrix<float, 3, 4> Pinv = Eigen::Matrix<float, 3, 4>::Zero();
};

std::shared_ptr<RefView> makeRefView(int width, int height, const Eigen::Matrix3f &K);
// Returns the source view s in the camera frame of the reference view r.
std::shared_ptr<SrcView> makeRelativeSrcView(const Workspace::ViewInfo &r, const Workspace::ViewInfo &s);
// Returns the view in the world frame.
std::shared_ptr<SrcView> makeWorldSrcView(const Workspace::ViewInfo &view);
