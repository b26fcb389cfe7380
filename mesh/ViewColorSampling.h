#pragma once

#include "camera/Pose.h"
#include "camera/mvg/image/Image.h"
#include "camera/mvg/image/Pixel.h"

#include <Eigen/Core>

#include <cstdint>
#include <functional>
#include <vector>

class Bundle;
class CameraModel;
class HolmvarenImageSet;

namespace Approximator {
class Base;
}

using ColorImage = mvg::image::Image<mvg::image::RGBColor>;

// The views worth colouring from, ascending: enabled in the image set (a view
// without metadata throws std::out_of_range) with pose and camera defined.
std::vector<std::uint64_t> colorizableViewIds(const HolmvarenImageSet &imageSet, const Bundle &bundle);

// Decodes JPEG file bytes into 8-bit RGB: grey is copied into the three
// channels, a fourth component scales the first three. Anything else (not a
// JPEG, a failed decode, another component count) gives false.
bool decodeColorImage(const std::vector<unsigned char> &bytes, ColorImage &image);

// Projects world points into one view and samples its decoded photograph.
// Shared read-only by the point tasks of one view.
class ViewColorSampler
{
public:
    // The centre is the principal point of a pinhole camera, else the middle
    // of the decoded image. camera and image must outlive the sampler.
    ViewColorSampler(const CameraModel &camera, const Pose &pose, const ColorImage &image);

    // Adds the view's colour at the world point's pixel to red, green, blue
    // (weight x channel) and weight. Nothing when the camera does not see the
    // point (behind, beyond the valid radius, off the camera's image). The
    // weight falls with the pixel's distance d from the centre: 1 / max(d, 1).
    // A pixel off the decoded image adds black.
    bool contribute(const Eigen::Vector3d &world, float (&sums)[4]) const;

    const Pose &pose() const { return mPose; }

private:
    const CameraModel &mCamera;
    const Pose &mPose;
    const ColorImage &mImage;
    float mCx;
    float mCy;
};

// Streams the photographs of viewIds (read from the image set's paths, at
// most 10 in memory) and calls visit with each view's sampler, one view at a
// time in the order of viewIds. Views whose file is missing or does not
// decode are passed over. checkPoint (may be null) is passed by every read,
// decode and visit; exceptions leave this function.
void streamViewSamplers(const HolmvarenImageSet &imageSet, const Bundle &bundle,
                        const std::vector<std::uint64_t> &viewIds, const Approximator::Base *checkPoint,
                        const std::function<void(const ViewColorSampler &)> &visit);
