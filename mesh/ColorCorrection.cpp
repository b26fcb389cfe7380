// oneTBB before Qt: TBB declares members named emit.
#include <tbb/task_arena.h>

#include "mesh/ColorCorrection.h"

#include "camera/Bundle.h"
#include "camera/mvg/ImageFile.h"
#include "core/Approximator.h"

#include <ceres/ceres.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace {

constexpr float ByteScale = 1.0f / 255.0f;
constexpr float Gamma = 2.2f;
constexpr float InverseGamma = 1.0f / 2.2f;

float toLinear(float fraction)
{
    return std::pow(fraction, Gamma);
}

float toByteFraction(float linear)
{
    return std::pow(linear, InverseGamma);
}

// The cubic convolution kernel with a = -0.5.
float cubicWeight(float s)
{
    s = std::fabs(s);
    if (s <= 1.0f)
        return 1.5f * s * s * s - 2.5f * s * s + 1.0f;
    if (s <= 2.0f)
        return -0.5f * s * s * s + 2.5f * s * s - 4.0f * s + 2.0f;
    return 0.0f;
}

// The linear colour at (x, y) (integers at pixel centres); black when the
// taps inside the image weigh 0.2 or less.
std::array<float, 3> sampleCubic(const mvg::image::Image<mvg::image::RGBColor> &image, float x, float y)
{
    const float gx = std::floor(x), gy = std::floor(y);
    const float fx = x - gx, fy = y - gy;
    const float wx[4] = {cubicWeight(1 + fx), cubicWeight(fx), cubicWeight(1 - fx), cubicWeight(2 - fx)};
    const float wy[4] = {cubicWeight(1 + fy), cubicWeight(fy), cubicWeight(1 - fy), cubicWeight(2 - fy)};
    float sum[3] = {0, 0, 0};
    float total = 0.0f;
    for (int j = 0; j < 4; ++j) {
        const long row = long(gy) - 1 + j;
        if (row < 0 || row >= image.Height())
            continue;
        for (int i = 0; i < 4; ++i) {
            const long column = long(gx) - 1 + i;
            if (column < 0 || column >= image.Width())
                continue;
            const float w = wx[i] * wy[j];
            const mvg::image::RGBColor &p = image(int(row), int(column));
            for (int c = 0; c < 3; ++c)
                sum[c] += w * float(p(c));
            total += w;
        }
    }
    std::array<float, 3> linear{{0, 0, 0}};
    if (total <= 0.2f)
        return linear;
    for (int c = 0; c < 3; ++c) {
        const float value = total == 1.0f ? sum[c] : sum[c] / total;
        if (value < 0.0f)
            linear[c] = 0.0f;
        else if (value > 255.0f)
            linear[c] = 1.0f;
        else
            linear[c] = toLinear(float(int(value + 0.5f)) * ByteScale);
    }
    return linear;
}

template <typename T>
T colorDifferenceOf(const T &exposureA, const T &exposureB, const float *colorA, const float *colorB)
{
    const double p = 0.45454545454545453;
    T a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = pow(exposureA * double(colorA[c]) + 1e-6, p);
        b[c] = pow(exposureB * double(colorB[c]) + 1e-6, p);
    }
    const T m = (a[0] + b[0]) / 2.0;
    const T dR = a[0] - b[0], dG = a[1] - b[1], dB = a[2] - b[2];
    return sqrt((2.0 + m) * dR * dR + 1e-6 + 4.0 * dG * dG + (3.0 - m) * dB * dB);
}

struct ColorDiffCost
{
    const float *colorA;
    const float *colorB;

    template <typename T>
    bool operator()(const T *a, const T *b, T *residual) const
    {
        using std::pow;
        using std::sqrt;
        residual[0] = colorDifferenceOf(a[1], b[1], colorA, colorB);
        return true;
    }
};

struct OverallIdendityChagneCost
{
    std::uint64_t count;

    template <typename T>
    bool operator()(T const *const *blocks, T *residual) const
    {
        using std::log2;
        T sum(0.0);
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!(blocks[i][1] > 0.0))
                return false;
            sum += -log2(blocks[i][1]);
        }
        residual[0] = double(count) * sum;
        return true;
    }
};

ceres::Manifold *colorManifold()
{
    return new ceres::ProductManifold<ceres::EuclideanManifold<2>, ceres::QuaternionManifold>(
        ceres::EuclideanManifold<2>(), ceres::QuaternionManifold());
}

} // namespace

std::array<float, 3> applyColorModel(const ColorParameters &parameters, float red, float green, float blue)
{
    const float w = float(parameters.colorMatrix[0]);
    const Eigen::Vector3f q(float(parameters.colorMatrix[1]), float(parameters.colorMatrix[2]),
                            float(parameters.colorMatrix[3]));
    const Eigen::Vector3f v(red, green, blue);
    const Eigen::Vector3f t = 2.0f * q.cross(v);
    const Eigen::Vector3f rotated = v + w * t + q.cross(t);
    std::array<float, 3> u;
    for (int c = 0; c < 3; ++c)
        u[std::size_t(c)] = std::clamp(float(parameters.exposure) * rotated[c] + float(parameters.brightness), 0.0f, 1.0f);
    return u;
}

namespace ColorCorrectionCosts {

double colorDifference(double exposureA, double exposureB, const std::array<float, 3> &colorA,
                       const std::array<float, 3> &colorB)
{
    using std::pow;
    using std::sqrt;
    return colorDifferenceOf(exposureA, exposureB, colorA.data(), colorB.data());
}

bool exposureBalance(const double *exposures, std::size_t count, double &residual)
{
    std::vector<std::array<double, 6>> blocks(count);
    std::vector<const double *> pointers(count);
    for (std::size_t i = 0; i < count; ++i) {
        blocks[i] = {{0.0, exposures[i], 1.0, 0.0, 0.0, 0.0}};
        pointers[i] = blocks[i].data();
    }
    return OverallIdendityChagneCost{count}(pointers.data(), &residual);
}

} // namespace ColorCorrectionCosts

ColorCorrection::ColorCorrection(const Bundle &bundle, const QDir &imageFolder)
    : mBundle(&bundle), mImageFolder(imageFolder)
{
}

ColorCorrection::~ColorCorrection() = default;

ColorCorrection::ColorSamples ColorCorrection::collectSamples(Approximator::Proxy *proxy) const
{
    std::map<std::uint64_t, std::vector<std::uint64_t>> landmarksOfView;
    for (const auto &entry : mBundle->views)
        landmarksOfView[entry.first];
    for (const auto &[landmarkId, landmark] : mBundle->landmarks)
        for (const auto &observation : landmark.observations) {
            mBundle->views.at(observation.first);
            landmarksOfView[observation.first].push_back(landmarkId);
        }
    const std::shared_ptr<Approximator::Stepper> stepper =
        proxy ? proxy->asStepper(mBundle->views.size()) : nullptr;

    ColorSamples samples;
    for (const auto &[viewId, view] : mBundle->views) {
        if (stepper)
            stepper->checkPoint();
        mvg::image::Image<mvg::image::RGBColor> image;
        if (!readImageRgb(mImageFolder.absoluteFilePath(view.image_path), image))
            throw std::runtime_error("Could not read image");
        for (const std::uint64_t landmarkId : landmarksOfView.at(viewId)) {
            const auto &observation = mBundle->landmarks.at(landmarkId).observations.at(view.id_view);
            samples[landmarkId][viewId] =
                sampleCubic(image, float(observation.position.x()), float(observation.position.y()));
        }
        if (stepper)
            stepper->step(1);
    }
    return samples;
}

void ColorCorrection::calculate(Approximator::Proxy *proxy)
{
    std::shared_ptr<Approximator::Main> main;
    if (proxy) {
        proxy->checkPoint();
        main = proxy->asMain(3);
        const double weights[3] = {0.5, 0.05, 0.45};
        for (std::size_t i = 0; i < 3; ++i)
            main->setPhase(i, Approximator::Fn::Constant(1.0), QString(), weights[i]);
    }
    ColorSamples samples = collectSamples(main ? &main->proxy(0) : nullptr);

    ceres::Problem problem;
    for (const auto &[landmarkId, views] : samples)
        for (const auto &entry : views) {
            double *block = &mParameters[entry.first].brightness;
            problem.AddParameterBlock(block, 6, colorManifold());
            problem.SetParameterLowerBound(block, 1, 0.0);
        }
    for (auto &[landmarkId, views] : samples)
        for (auto a = views.begin(); a != views.end(); ++a)
            for (auto b = std::next(a); b != views.end(); ++b)
                problem.AddResidualBlock(
                    new ceres::AutoDiffCostFunction<ColorDiffCost, 1, 6, 6>(
                        new ColorDiffCost{a->second.data(), b->second.data()}),
                    nullptr, &mParameters.at(a->first).brightness, &mParameters.at(b->first).brightness);
    if (!mParameters.empty()) {
        auto *balance = new ceres::DynamicAutoDiffCostFunction<OverallIdendityChagneCost, 32>(
            new OverallIdendityChagneCost{mParameters.size()});
        std::vector<double *> blocks;
        for (auto &entry : mParameters) {
            balance->AddParameterBlock(6);
            blocks.push_back(&entry.second.brightness);
            if (!problem.HasParameterBlock(blocks.back()))
                problem.AddParameterBlock(blocks.back(), 6, colorManifold());
        }
        balance->SetNumResiduals(1);
        problem.AddResidualBlock(balance, nullptr, blocks);
    }
    const auto finishPhase = [&](std::size_t index) {
        if (!main)
            return;
        main->proxy(index).asStepper(1)->step(1);
        main->checkPoint();
    };
    finishPhase(1);

    ceres::Solver::Options options;
    options.minimizer_type = ceres::TRUST_REGION;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.linear_solver_type = ceres::SPARSE_NORMAL_CHOLESKY;
    options.max_num_iterations = 50;
    options.num_threads = std::max(1, tbb::this_task_arena::max_concurrency());
    options.minimizer_progress_to_stdout = true;
    ceres::Solver::Summary summary;
    if (problem.NumResidualBlocks() > 0)
        ceres::Solve(options, &problem, &summary);
    finishPhase(2);

    std::cout << summary.BriefReport() << "\n";
    if (summary.termination_type == ceres::FAILURE)
        return;
    for (const auto &[viewId, p] : mParameters)
        std::cout << viewId << ' ' << mBundle->views.at(viewId).image_path.toStdString() << "\n\tbrightness:"
                  << p.brightness << "\n\texposure:" << p.exposure << "\n\tcolor_matrix:" << p.colorMatrix[0] << ' '
                  << p.colorMatrix[1] << ' ' << p.colorMatrix[2] << ' ' << p.colorMatrix[3] << "\n\n";
    std::cout << std::endl;
}

void ColorCorrection::apply(std::uint64_t viewId, mvg::image::Image<mvg::image::RGBColor> &image) const
{
    const ColorParameters &p = mParameters.at(viewId);
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            mvg::image::RGBColor &pixel = image(y, x);
            const std::array<float, 3> u = applyColorModel(p, toLinear(float(pixel(0)) * ByteScale),
                                                           toLinear(float(pixel(1)) * ByteScale),
                                                           toLinear(float(pixel(2)) * ByteScale));
            for (int c = 0; c < 3; ++c)
                pixel(c) = (unsigned char)(toByteFraction(u[std::size_t(c)]) * 255.0f);
        }
}

void ColorCorrection::apply(std::uint64_t viewId, QImage &image) const
{
    const ColorParameters &p = mParameters.at(viewId);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor color = image.pixelColor(x, y);
            const std::array<float, 3> u =
                applyColorModel(p, toLinear(float(color.redF())), toLinear(float(color.greenF())),
                                toLinear(float(color.blueF())));
            color.setRgbF(toByteFraction(u[0]), toByteFraction(u[1]), toByteFraction(u[2]), 1.0);
            image.setPixelColor(x, y, color);
        }
}
