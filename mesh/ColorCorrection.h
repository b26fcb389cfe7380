#pragma once

#include "camera/mvg/image/Image.h"
#include "camera/mvg/image/Pixel.h"

#include <QDir>

#include <array>
#include <cstdint>
#include <map>

class Bundle;
class QImage;

namespace Approximator {
class Proxy;
}

// One view's colour model on linear colours: rotate by a unit quaternion,
// scale by the exposure, add the brightness.
struct ColorParameters
{
    double brightness = 0.0;
    double exposure = 1.0;
    // w, x, y, z.
    double colorMatrix[4] = {1.0, 0.0, 0.0, 0.0};
};

// The model on one linear colour (single precision), clamped to [0, 1].
std::array<float, 3> applyColorModel(const ColorParameters &parameters, float red, float green, float blue);

// Per-view colour models fitted so that every tie point of a bundle shows
// the same linear colour in each view that observes it (the fit moves the
// exposures; their product is held near 1). The bundle is not owned.
class ColorCorrection
{
public:
    // Linear colours (0..1) by tie-point id, then view id.
    using ColorSamples = std::map<std::uint64_t, std::map<std::uint64_t, std::array<float, 3>>>;

    // Relative image paths of the bundle are taken against imageFolder (the
    // image set's folder), never the process's current directory.
    ColorCorrection(const Bundle &bundle, const QDir &imageFolder);
    virtual ~ColorCorrection();

    // Samples every view's photograph (its image path in the image folder) at
    // its tie-point observations by cubic convolution. Throws "Could not read
    // image" for an unreadable photograph. With a proxy: a stepper of one unit
    // per view and its check points.
    virtual ColorSamples collectSamples(Approximator::Proxy *proxy) const;
    // Fits the models of every sampled view, starting from earlier results.
    void calculate(Approximator::Proxy *proxy);

    // Corrects a decoded photograph of viewId in place; std::out_of_range
    // "map::at" for a view without a model.
    void apply(std::uint64_t viewId, mvg::image::Image<mvg::image::RGBColor> &image) const;
    void apply(std::uint64_t viewId, QImage &image) const;

    const std::map<std::uint64_t, ColorParameters> &parameters() const { return mParameters; }
    std::map<std::uint64_t, ColorParameters> &parameters() { return mParameters; }

private:
    const Bundle *mBundle;
    QDir mImageFolder;
    std::map<std::uint64_t, ColorParameters> mParameters;
};

// The residuals of the fit, exposed for their known answers.
namespace ColorCorrectionCosts {
// The colour difference of one tie point in two views under exposures a and b.
double colorDifference(double exposureA, double exposureB, const std::array<float, 3> &colorA,
                       const std::array<float, 3> &colorB);
// The exposure regulariser: count x sum(-log2 exposure); false for an exposure <= 0.
bool exposureBalance(const double *exposures, std::size_t count, double &residual);
} // namespace ColorCorrectionCosts
