// The stream (oneTBB) before Qt: TBB declares members named emit.
#include "mesh/TextureViewStream.h"

#include "mesh/ColorCorrection.h"
#include "mesh/ViewColorSampling.h"

#include "core/Approximator.h"
#include "core/FileBytes.h"
#include "model/HolmvarenImageSet.h"

#include <cmath>
#include <iostream>
#include <stdexcept>

namespace {

void checkPoint(const Approximator::Stepper *stepper)
{
    if (stepper)
        stepper->checkPoint();
}

ViewBytes fileBytes(const QString &path)
{
    ViewBytes bytes;
    // The result is not looked at: what could not be read does not decode.
    readFileBytes(path, bytes);
    return bytes;
}

std::uint64_t keyId(const CameraView &view)
{
    return view.viewId;
}

std::uint64_t keyId(std::uint16_t viewId)
{
    return viewId;
}

template <typename Key>
std::shared_ptr<std::tuple<Key, TextureRgbImage>>
decodeKeyed(const std::shared_ptr<std::tuple<Key, ViewBytes>> &message, const Approximator::Stepper *stepper,
            const ColorCorrection *colorCorrection)
{
    checkPoint(stepper);
    auto decoded = std::make_shared<std::tuple<Key, TextureRgbImage>>();
    if (!message || !decodeColorImage(std::get<1>(*message), std::get<1>(*decoded)))
        return nullptr;
    std::get<0>(*decoded) = std::get<0>(*message);
    if (colorCorrection)
        colorCorrection->apply(keyId(std::get<0>(*message)), std::get<1>(*decoded));
    return decoded;
}

} // namespace

CameraView cameraViewOf(const HolmvarenImageSet &imageSet, const Bundle &bundle, std::uint64_t viewId)
{
    const Bundle::View &record = bundle.views.at(viewId);
    CameraView view;
    view.imagePath = imageSet.imagePath(viewId);
    view.viewId = record.id_view;
    view.poseId = record.id_pose;
    view.intrinsicId = record.id_intrinsic;
    return view;
}

RecordBytesMessage readViewBytes(const CameraView &view, const Approximator::Stepper *stepper)
{
    checkPoint(stepper);
    return std::make_shared<std::tuple<CameraView, ViewBytes>>(view, fileBytes(view.imagePath));
}

RecordBytesMessage readViewBytesById(std::uint16_t viewId, const HolmvarenImageSet &imageSet, const Bundle &bundle,
                                     const Approximator::Stepper *stepper)
{
    checkPoint(stepper);
    if (!bundle.views.count(viewId)) {
        std::cout << "view " << viewId << " does not exists" << std::endl;
        std::cout << "max view id = " << (bundle.views.empty() ? 0 : bundle.views.rbegin()->first) << std::endl;
        throw std::out_of_range("map::at");
    }
    const CameraView view = cameraViewOf(imageSet, bundle, viewId);
    return std::make_shared<std::tuple<CameraView, ViewBytes>>(view, fileBytes(view.imagePath));
}

IdBytesMessage readViewIdBytes(std::uint16_t viewId, const HolmvarenImageSet &imageSet, const Bundle &bundle,
                               const Approximator::Stepper *stepper)
{
    checkPoint(stepper);
    bundle.views.at(viewId);
    return std::make_shared<std::tuple<std::uint16_t, ViewBytes>>(viewId, fileBytes(imageSet.imagePath(viewId)));
}

RecordImageMessage decodeViewImage(const RecordBytesMessage &message, const Approximator::Stepper *stepper,
                                   const ColorCorrection *colorCorrection)
{
    return decodeKeyed(message, stepper, colorCorrection);
}

IdImageMessage decodeViewImage(const IdBytesMessage &message, const Approximator::Stepper *stepper,
                               const ColorCorrection *colorCorrection)
{
    return decodeKeyed(message, stepper, colorCorrection);
}

TextureGreyImage sobelGradient(const TextureRgbImage &image)
{
    const int rows = image.Height(), columns = image.Width();
    TextureGreyImage grey;
    grey.resize(columns, rows, false);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const mvg::image::RGBColor &p = image(y, x);
            grey(y, x) = (unsigned char)(0.3 * p.r() + 0.59 * p.g() + 0.11 * p.b());
        }
    TextureGreyImage gradient;
    gradient.resize(columns, rows, true, 0);
    for (int y = 1; y + 1 < rows; ++y)
        for (int x = 1; x + 1 < columns; ++x) {
            const auto g = [&](int dy, int dx) { return int(grey(y + dy, x + dx)); };
            const int gx = (g(-1, 1) + 2 * g(0, 1) + g(1, 1)) - (g(-1, -1) + 2 * g(0, -1) + g(1, -1));
            const int gy = (g(-1, -1) + 2 * g(-1, 0) + g(-1, 1)) - (g(1, -1) + 2 * g(1, 0) + g(1, 1));
            const int magnitude = int(std::sqrt(double(gx * gx + gy * gy)));
            gradient(y, x) = (unsigned char)std::min(magnitude, 255);
        }
    return gradient;
}

RecordGradientMessage decodeViewImageWithGradient(const RecordBytesMessage &message,
                                                  const Approximator::Stepper *stepper,
                                                  const ColorCorrection *colorCorrection)
{
    RecordImageMessage decoded = decodeViewImage(message, stepper, colorCorrection);
    if (!decoded)
        return nullptr;
    TextureGreyImage gradient = sobelGradient(std::get<1>(*decoded));
    return std::make_shared<std::tuple<CameraView, TextureRgbImage, TextureGreyImage>>(
        std::get<0>(*decoded), std::move(std::get<1>(*decoded)), std::move(gradient));
}

void reportUndecodableView(std::uint64_t viewId, const QString &path)
{
    std::cout << "Skipping view " << viewId << ": cannot decode " << path.toStdString() << std::endl;
}
