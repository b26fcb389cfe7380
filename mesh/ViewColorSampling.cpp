// The stream (oneTBB) before Qt: TBB declares members named emit.
#include "mesh/ViewImageStream.h"

#include "mesh/ViewColorSampling.h"

#include "camera/Bundle.h"
#include "camera/CameraModel.h"
#include "camera/JpegCodec.h"
#include "camera/Pinhole.h"
#include "core/FileBytes.h"
#include "model/HolmvarenImageSet.h"
#include "model/ImageMetadata.h"

#include <algorithm>
#include <cmath>

std::vector<std::uint64_t> colorizableViewIds(const HolmvarenImageSet &imageSet, const Bundle &bundle)
{
    std::vector<std::uint64_t> ids;
    for (const auto &[id, view] : bundle.views)
        if (imageSet.imageMetadata(id)->isEnabled() && bundle.isPoseAndIntrinsicDefined(view))
            ids.push_back(id);
    return ids;
}

bool decodeColorImage(const std::vector<unsigned char> &bytes, ColorImage &image)
{
    JpegPixels pixels;
    if (!decodeJpegMemory(bytes.data(), bytes.size(), pixels))
        return false;
    const int components = pixels.components;
    if (components != 1 && components != 3 && components != 4)
        return false;
    image.resize(pixels.width, pixels.height, false);
    const unsigned char *s = pixels.samples.data();
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x, s += components) {
            mvg::image::RGBColor &p = image(y, x);
            if (components == 1) {
                p = mvg::image::RGBColor(s[0], s[0], s[0]);
            } else if (components == 3) {
                p = mvg::image::RGBColor(s[0], s[1], s[2]);
            } else {
                const float scale = float(s[3]) / 255.0f;
                p = mvg::image::RGBColor((unsigned char)(float(s[0]) * scale), (unsigned char)(float(s[1]) * scale),
                                         (unsigned char)(float(s[2]) * scale));
            }
        }
    return true;
}

ViewColorSampler::ViewColorSampler(const CameraModel &camera, const Pose &pose, const ColorImage &image)
    : mCamera(camera), mPose(pose), mImage(image), mCx(float(image.Width()) * 0.5f),
      mCy(float(image.Height()) * 0.5f)
{
    if (const auto *pinhole = dynamic_cast<const Pinhole *>(&camera)) {
        mCx = float(pinhole->principalPointX());
        mCy = float(pinhole->principalPointY());
    }
}

namespace {

// Nearest pixel index along one axis: a fraction of one half or more goes up.
long nearestIndex(float c)
{
    const float f = std::floor(c);
    return long(f) + (c - f < 0.5f ? 0 : 1);
}

} // namespace

bool ViewColorSampler::contribute(const Eigen::Vector3d &world, float (&sums)[4]) const
{
    const Eigen::Vector3d local = mPose(world);
    if (!mCamera.projectIfVisible(local, false, nullptr))
        return false;
    const Eigen::Vector2d projected = mCamera.project(local, false);
    const float u = float(projected.x()), v = float(projected.y());
    const float du = u - mCx, dv = v - mCy;
    const float w = 1.0f / std::max(std::sqrt(du * du + dv * dv), 1.0f);
    const long column = nearestIndex(u), row = nearestIndex(v);
    float r = 0.0f, g = 0.0f, b = 0.0f;
    if (column >= 0 && row >= 0 && column < long(mImage.Width()) && row < long(mImage.Height())) {
        const mvg::image::RGBColor &p = mImage(int(row), int(column));
        r = p.r();
        g = p.g();
        b = p.b();
    }
    sums[0] += r * w;
    sums[1] += g * w;
    sums[2] += b * w;
    sums[3] += w;
    return true;
}

namespace {

// A view's decoded photograph with its camera (null when nothing decoded) and pose.
struct DecodedView
{
    ColorImage image;
    const CameraModel *camera = nullptr;
    Pose pose;
};

struct ViewFile
{
    std::uint64_t viewId = 0;
    std::vector<unsigned char> bytes;
};

} // namespace

void streamViewSamplers(const HolmvarenImageSet &imageSet, const Bundle &bundle,
                        const std::vector<std::uint64_t> &viewIds, const Approximator::Base *checkPoint,
                        const std::function<void(const ViewColorSampler &)> &visit)
{
    constexpr std::size_t ImagesInFlight = 10;
    const auto read = [&](std::uint64_t viewId) {
        ViewFile file;
        file.viewId = viewId;
        bundle.views.at(viewId);
        // A file that cannot be read leaves the bytes empty: the view decodes to nothing.
        readFileBytes(imageSet.imagePath(viewId), file.bytes);
        return file;
    };
    const auto decode = [&](ViewFile &file) {
        DecodedView decoded;
        const Bundle::View &view = bundle.views.at(file.viewId);
        const CameraModel *camera = bundle.intrinsics.at(view.id_intrinsic).camera.get();
        decoded.pose = bundle.poses.at(view.id_pose);
        if (camera && decodeColorImage(file.bytes, decoded.image))
            decoded.camera = camera;
        file.bytes = std::vector<unsigned char>();
        return decoded;
    };
    const auto work = [&](DecodedView &decoded) {
        if (!decoded.camera)
            return;
        visit(ViewColorSampler(*decoded.camera, decoded.pose, decoded.image));
        decoded.image = ColorImage();
    };
    streamViewImages<ViewFile, DecodedView>(viewIds, checkPoint, ImagesInFlight, read, decode, work);
}
