// Per-view colour correction: the colour model, the residuals' known answers,
// sampling, and a fit that recovers known exposure ratios.
#include "camera/Bundle.h"
#include "mesh/ColorCorrection.h"
#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using Image = mvg::image::Image<mvg::image::RGBColor>;

unsigned char appliedByte(const ColorParameters &parameters, unsigned char byte)
{
    ColorCorrection correction{Bundle(), QDir()};
    correction.parameters()[3] = parameters;
    Image image(1, 1, true, mvg::image::RGBColor(byte, byte, byte));
    correction.apply(3, image);
    return image(0, 0).r();
}

TEST(ColorCorrection, ModelKnownAnswers)
{
    ColorParameters start;
    ColorParameters doubled;
    doubled.exposure = 2.0;
    struct Case
    {
        const ColorParameters &parameters;
        int in, out;
    };
    const Case cases[] = {{start, 0, 0}, {start, 255, 255}, {start, 128, 128}, {doubled, 128, 175},
                          {doubled, 250, 255}, {doubled, 0, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(appliedByte(c.parameters, (unsigned char)c.in), c.out) << c.in << " exposure " << c.parameters.exposure;

    for (float v : {0.0f, 0.25f, 0.7f, 1.0f}) {
        const auto u = applyColorModel(start, v, 1.0f - v, 0.5f);
        EXPECT_FLOAT_EQ(u[0], v);
        EXPECT_FLOAT_EQ(u[1], 1.0f - v);
        EXPECT_FLOAT_EQ(u[2], 0.5f);
    }
    // A quarter turn about blue swaps red into green.
    ColorParameters turned;
    turned.colorMatrix[0] = turned.colorMatrix[3] = std::sqrt(0.5);
    const auto u = applyColorModel(turned, 0.5f, 0.0f, 0.25f);
    EXPECT_NEAR(u[0], 0.0f, 1e-6f);
    EXPECT_NEAR(u[1], 0.5f, 1e-6f);
    EXPECT_NEAR(u[2], 0.25f, 1e-6f);

    ColorCorrection correction{Bundle(), QDir()};
    Image image(2, 2);
    try {
        correction.apply(7, image);
        FAIL() << "no exception";
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "map::at");
    }
}

TEST(ColorCorrection, ResidualKnownAnswers)
{
    const std::array<float, 3> grey{{0.3f, 0.3f, 0.3f}};
    EXPECT_NEAR(ColorCorrectionCosts::colorDifference(1.0, 1.0, grey, grey), 0.001, 1e-12);
    EXPECT_GT(ColorCorrectionCosts::colorDifference(2.0, 1.0, grey, grey), 0.1);
    double residual = 0.0;
    const double exposures[] = {2.0, 1.0};
    ASSERT_TRUE(ColorCorrectionCosts::exposureBalance(exposures, 2, residual));
    EXPECT_DOUBLE_EQ(residual, -2.0);
    const double balanced[] = {2.0, 0.5, 1.0};
    ASSERT_TRUE(ColorCorrectionCosts::exposureBalance(balanced, 3, residual));
    EXPECT_DOUBLE_EQ(residual, 0.0);
    const double invalid[] = {1.0, 0.0};
    EXPECT_FALSE(ColorCorrectionCosts::exposureBalance(invalid, 2, residual));
}

// Two views of one smooth texture; each photograph scales the linear colour by its gain.
// The views name their photographs relative to the scene's folder, which is not the
// current directory.
struct TwoViewScene
{
    explicit TwoViewScene(const double (&gains)[2])
    {
        for (int v = 0; v < 2; ++v) {
            QImage image(96, 64, QImage::Format_RGB888);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const double base[3] = {40.0 + 1.5 * x, 60.0 + 2.0 * y, 150.0 - x * 0.5};
                    int bytes[3];
                    for (int c = 0; c < 3; ++c) {
                        const double linear = std::pow(base[c] / 255.0, 2.2) * gains[v];
                        bytes[c] = int(std::lround(255.0 * std::pow(std::min(linear, 1.0), 1 / 2.2)));
                    }
                    image.setPixel(x, y, qRgb(bytes[0], bytes[1], bytes[2]));
                }
            const QString path = dir.filePath(QStringLiteral("v%1.jpg").arg(v));
            EXPECT_TRUE(image.save(path, "JPG", 100));
            Bundle::View view;
            view.id_view = Bundle::Id(v + 1);
            view.image_path = QFileInfo(path).fileName();
            bundle.views[view.id_view] = view;
        }
        for (Bundle::Id id = 0; id < 60; ++id) {
            Bundle::Landmark landmark;
            const Eigen::Vector2d position(4.0 + double((id * 37) % 88), 4.0 + double((id * 11) % 56));
            for (Bundle::Id v : {1, 2})
                landmark.observations[v].position = position;
            bundle.landmarks[id] = landmark;
        }
    }

    QDir folder() const { return QDir(dir.path()); }

    korvenda::test::TempDir dir;
    Bundle bundle;
};

TEST(ColorCorrection, SamplesOutsideTheImageAreBlack)
{
    const double gains[2] = {1.0, 1.0};
    TwoViewScene scene(gains);
    scene.bundle.landmarks[100].observations[1].position = Eigen::Vector2d(-50.0, -50.0);
    scene.bundle.landmarks[100].observations[2].position = Eigen::Vector2d(10.0, 10.0);
    const ColorCorrection::ColorSamples samples = ColorCorrection(scene.bundle, scene.folder()).collectSamples(nullptr);
    EXPECT_EQ(samples.at(100).at(1), (std::array<float, 3>{{0.f, 0.f, 0.f}}));
    EXPECT_GT(samples.at(100).at(2)[0], 0.f);
    // Integer positions are pixel centres: the sample is that pixel's linear colour.
    const float expected = std::pow(float(int(40.0 + 1.5 * 10 + 0.5)) / 255.0f, 2.2f);
    EXPECT_NEAR(samples.at(100).at(2)[0], expected, 0.02f);

    scene.bundle.views[1].image_path = scene.dir.filePath(QStringLiteral("missing.jpg"));
    try {
        ColorCorrection(scene.bundle, scene.folder()).collectSamples(nullptr);
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Could not read image");
    }
}

TEST(ColorCorrection, FitRecoversExposureRatios)
{
    const double gains[2] = {0.8, 1.25};
    TwoViewScene scene(gains);
    ColorCorrection correction(scene.bundle, scene.folder());
    testing::internal::CaptureStdout();
    correction.calculate(nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(correction.parameters().size(), 2u);
    const double e1 = correction.parameters().at(1).exposure, e2 = correction.parameters().at(2).exposure;
    EXPECT_NEAR((e1 / e2) / (1.25 / 0.8), 1.0, 0.05) << log;
    EXPECT_NEAR(e1 * e2, 1.0, 0.05);
    EXPECT_NE(log.find("\texposure:"), std::string::npos);

    // Applying the fits makes the two photographs agree.
    Image a(1, 1, true, mvg::image::RGBColor(100, 120, 140)), b = a;
    correction.apply(1, a);
    correction.apply(2, b);
    EXPECT_GT(a(0, 0).r(), b(0, 0).r());
}

} // namespace
