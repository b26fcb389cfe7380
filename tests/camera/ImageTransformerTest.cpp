#include "camera/ImageTransformer.h"

#include "camera/BundleDepth.h"
#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/Pose.h"
#include "camera/mvg/image/Image.h"
#include "camera/mvg/image/Pixel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace {

using mvg::image::RGBColor;
using RgbImage = mvg::image::Image<RGBColor>;

// Red holds the column and green the row, so a resampled image shows where
// each of its pixels came from.
RgbImage coordinateImage(int width, int height)
{
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image(y, x) = RGBColor(static_cast<unsigned char>(x), static_cast<unsigned char>(y), 128);
    return image;
}

template <typename Camera>
std::unique_ptr<Camera> ready(Camera *camera)
{
    camera->updateIntrinsic();
    return std::unique_ptr<Camera>(camera);
}

class ConstantDepth : public BundleDepth::DepthProvider
{
public:
    explicit ConstantDepth(double depth) : mDepth(depth) {}
    double depth(float x, float) const override
    {
        if (x > 200.0f)
            throw std::runtime_error("AverageDepthProvider: no valid depth available.");
        return mDepth;
    }

private:
    double mDepth;
};

TEST(ImageTransformerTest, SameUndistortedCameraCopiesTheImage)
{
    const auto camera = ready(new Pinhole(64, 48, nullptr, 60.0, 31.5, 23.5));
    RgbImage image(64, 48);
    std::mt19937 random(7);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            image(y, x) = RGBColor(random() & 255, random() & 255, random() & 255);
    const ImageTransformer transformer(*camera, *camera);
    const RgbImage result = transformer.transform(image, Pose(), Pose(), nullptr, false);
    ASSERT_EQ(result.Width(), 64);
    ASSERT_EQ(result.Height(), 48);
    EXPECT_TRUE(result == image);
}

TEST(ImageTransformerTest, DistortedToPinholeAndBackWithinAPixel)
{
    const int W = 256;
    const int H = 192;
    const auto distorted =
        ready(new PinholeBrownT2(W, H, nullptr, 200.0, 127.5, 95.5, -0.12, 0.03, -0.004, 0.001, -0.0015));
    const auto pinhole = ready(new Pinhole(W, H, nullptr, 200.0, 127.5, 95.5));
    const RgbImage source = coordinateImage(W, H);

    const ImageTransformer undistort(*distorted, *pinhole);
    const RgbImage straight = undistort.transform(source, Pose(), Pose(), nullptr, false);
    int checked = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Where the pinhole pixel's ray meets the distorted image.
            const Eigen::Vector2d expected = distorted->project(pinhole->bearingVector(Eigen::Vector2d(x, y)));
            if (expected.x() < 3 || expected.y() < 3 || expected.x() > W - 4 || expected.y() > H - 4)
                continue;
            ++checked;
            EXPECT_NEAR(undistort.mapping(y, x)[0], expected.x(), 1e-3);
            ASSERT_NEAR(straight(y, x).r(), expected.x(), 1.0) << x << ", " << y;
            ASSERT_NEAR(straight(y, x).g(), expected.y(), 1.0) << x << ", " << y;
        }
    EXPECT_GT(checked, W * H / 2);

    const ImageTransformer distort(*pinhole, *distorted);
    const RgbImage back = distort.transform(straight, Pose(), Pose(), nullptr, false);
    checked = 0;
    for (int y = 8; y < H - 8; ++y)
        for (int x = 8; x < W - 8; ++x) {
            const auto &m = distort.mapping(y, x);
            if (m[0] < 4 || m[1] < 4 || m[0] > W - 5 || m[1] > H - 5)
                continue;
            ++checked;
            ASSERT_NEAR(back(y, x).r(), x, 1.5) << x << ", " << y;
            ASSERT_NEAR(back(y, x).g(), y, 1.5) << x << ", " << y;
        }
    EXPECT_GT(checked, W * H / 2);
}

TEST(ImageTransformerTest, DepthMovesPixelsByTheParallax)
{
    const auto camera = ready(new Pinhole(256, 192, nullptr, 200.0, 127.5, 95.5));
    const ImageTransformer transformer(*camera, *camera);
    const RgbImage source = coordinateImage(256, 192);
    const Pose sourcePose;
    const Pose targetPose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.5, 0, 0));
    const ConstantDepth depth(10.0);
    // A depth provider that fails for some pixel fails the whole transform.
    EXPECT_THROW(transformer.transform(source, sourcePose, targetPose, &depth, false), std::runtime_error);

    const auto narrow = ready(new Pinhole(180, 192, nullptr, 200.0, 127.5, 95.5));
    const ImageTransformer cropped(*camera, *narrow);
    const RgbImage moved = cropped.transform(source, sourcePose, targetPose, &depth, false);
    // The target camera sits 0.5 m to the right: f * 0.5 / 10 = 10 pixels.
    for (int x = 10; x < 170; x += 20)
        EXPECT_NEAR(moved(100, x).r(), x + 10, 1.0) << x;
}

TEST(ImageTransformerTest, EmptyTargetsAndAntiAliasing)
{
    const auto big = ready(new Pinhole(128, 96, nullptr, 100.0, 63.5, 47.5));
    const auto empty = ready(new Pinhole(0, 96, nullptr, 100.0, 0, 47.5));
    RgbImage checkerboard(128, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            checkerboard(y, x) = RGBColor(((x / 2) & 1) ? 255 : 0); // stripes two pixels wide
    const ImageTransformer none(*big, *empty);
    EXPECT_EQ(none.transform(checkerboard, Pose(), Pose(), nullptr, true).size(), 0);

    const auto small = ready(new Pinhole(64, 48, nullptr, 50.0, 31.5, 23.5));
    const ImageTransformer shrink(*big, *small);
    const RgbImage sharp = shrink.transform(checkerboard, Pose(), Pose(), nullptr, false);
    const RgbImage smooth = shrink.transform(checkerboard, Pose(), Pose(), nullptr, true);
    const auto spread = [](const RgbImage &image) {
        int low = 255;
        int high = 0;
        for (int y = 10; y < 38; ++y)
            for (int x = 10; x < 54; ++x) {
                low = std::min<int>(low, image(y, x).r());
                high = std::max<int>(high, image(y, x).r());
            }
        return high - low;
    };
    EXPECT_GT(spread(sharp), 200);
    EXPECT_LT(spread(smooth), spread(sharp) / 2) << "the blur damps the pattern the smaller image cannot hold";

    // A target at least as large as the source is never blurred.
    const ImageTransformer same(*big, *big);
    EXPECT_TRUE(same.transform(checkerboard, Pose(), Pose(), nullptr, true) == checkerboard);
}

TEST(ImageTransformerTest, AntiAliasingWhenOnlyOneSideShrinks)
{
    // Horizontal stripes one pixel high: only a blur along y damps them.
    RgbImage stripes(128, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            stripes(y, x) = RGBColor((y & 1) ? 255 : 0);
    const auto source = ready(new Pinhole(128, 96, nullptr, 100.0, 63.5, 47.5));
    const auto lower = ready(new Pinhole(128, 48, nullptr, 100.0, 63.5, 23.5));
    const auto narrower = ready(new Pinhole(64, 96, nullptr, 100.0, 31.5, 47.5));
    for (const Pinhole *target : {lower.get(), narrower.get()}) {
        const ImageTransformer transformer(*source, *target);
        RgbImage smooth;
        ASSERT_NO_THROW(smooth = transformer.transform(stripes, Pose(), Pose(), nullptr, true)) << target->width();
        // The zero sigma of the side that keeps its size takes the other one's value.
        EXPECT_NEAR(smooth(target->height() / 2, target->width() / 2).r(), 128, 40) << target->width();
    }
}

} // namespace
