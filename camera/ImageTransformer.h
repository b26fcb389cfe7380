#pragma once

#include <array>
#include <cstddef>
#include <vector>

class CameraModel;
class Pose;

namespace BundleDepth {
class DepthProvider;
}

// Resamples images taken through the source camera model into the geometry
// of the target camera model. The pixel mapping depends only on the two
// models and is computed once; without a depth provider both cameras share
// centre and orientation. The camera models are not owned and must outlive
// the transformer; transform is const and may run for several images at once.
class ImageTransformer
{
public:
    // One element of the mapping: source pixel x, y, then the target pixel's
    // undistorted point on the normalised plane x, y.
    using MappingElement = std::array<float, 4>;

    ImageTransformer(const CameraModel &source, const CameraModel &target);

    // Recomputes the mapping for the current camera models (parallel).
    void precalculatePixelMapping();
    // Returns a new image of the target camera's size: each pixel the cubic
    // sample of the source image at its mapped position, black outside. With
    // a depth provider the target pixel's ray is cut at the scene depth and
    // projected through the source pose. antiAliasing blurs the source first
    // when the target camera is smaller. Exceptions of the depth provider or
    // the cameras leave transform. Instantiated for mvg::image::Image<RGBColor>.
    template <typename Image>
    Image transform(const Image &source, const Pose &sourcePose, const Pose &targetPose,
                    const BundleDepth::DepthProvider *depthProvider, bool antiAliasing) const;

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // The mapping element of target pixel (row, column).
    const MappingElement &mapping(int row, int column) const
    {
        return mMapping[static_cast<std::size_t>(column) * static_cast<std::size_t>(mHeight) +
                        static_cast<std::size_t>(row)];
    }

private:
    const CameraModel *mSource;
    const CameraModel *mTarget;
    int mWidth = 0;
    int mHeight = 0;
    std::vector<MappingElement> mMapping; // column after column
};
