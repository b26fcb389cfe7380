// The true orthophoto of the survey site's true surface, coloured from its
// true texture, against the traditional orthophoto of the rendered flight.
#include "products/orthophoto/HolDofCalculation.h"
#include "products/orthophoto/MeshTrueOrthophotoCalculation.h"

#include "core/Approximator.h"
#include "core/OpenGlSupport.h"
#include "model/HolmvarenMesh.h"
#include "tests/products/DofTestSupport.h"
#include "tests/products/TrueOrthophotoTestSupport.h"
#include "tests/common/TestHelpers.h"
#include "tools/synthetic/PresetFolder.h"
#include "tools/synthetic/Presets.h"
#include "tools/synthetic/SyntheticBundle.h"
#include "tools/synthetic/TruthJson.h"

#include <QDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr double Side = 16.0;
constexpr double Pixel = 0.04;

// A grid mesh over [-Side / 2, Side / 2]² with nodes every Pixel: each node
// at the first surface a vertical ray meets, coloured by what it sees there.
HolmvarenMesh::Ptr trueMesh(const synthetic::World &world)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    const int n = int(std::lround(Side / Pixel));
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const double x = -Side / 2 + i * Pixel, y = -Side / 2 + j * Pixel;
            double distance = 0.0;
            const synthetic::Colour colour =
                world.radiance(synthetic::Ray{Eigen::Vector3d(x, y, 100.0), Eigen::Vector3d(0.0, 0.0, -1.0)},
                               distance) *
                255.0;
            PointXYZRGBL p;
            p.x = float(x);
            p.y = float(y);
            p.z = std::isfinite(distance) ? float(100.0 - distance) : 0.0f;
            p.red = std::uint8_t(std::clamp(std::lround(colour.x()), 0L, 255L));
            p.green = std::uint8_t(std::clamp(std::lround(colour.y()), 0L, 255L));
            p.blue = std::uint8_t(std::clamp(std::lround(colour.z()), 0L, 255L));
            mesh->addPoint(p, false);
        }
    }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const auto a = std::uint32_t(j * (n + 1) + i);
            const auto b = a + std::uint32_t(n + 1);
            mesh->triangles().push_back({a, a + 1, b + 1});
            mesh->triangles().push_back({a, b + 1, b});
        }
    mesh->resetHistory();
    return mesh;
}

cv::Mat greyWindow(const QImage &image, QPoint topLeft, int side)
{
    cv::Mat grey(side, side, CV_32FC1);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            grey.at<float>(y, x) = float(qGray(image.pixel(topLeft.x() + x, topLeft.y() + y)));
    return grey;
}

TEST(TrueOrthophotoScene, AgreesWithTheTraditionalOrthophotoInPositionAndColour)
{
    if (!SysUtils::isOpenGlUsable())
        GTEST_SKIP() << "no OpenGL: run under xvfb-run";
    QString error;
    const QString folder = synthetic::presetFolder(QStringLiteral("site-nadir"), 1, &error);
    if (folder.isEmpty())
        GTEST_SKIP() << "the site-nadir scene could not be rendered: " << error.toStdString();
    const synthetic::SceneTruth truth = synthetic::readTruth(QDir(folder).filePath(QStringLiteral("truth.json")));
    synthetic::BundleOptions bundleOptions;
    bundleOptions.truePoses = true;
    bundleOptions.landmarks = true;
    bundleOptions.imageFolder = QDir(folder).filePath(QStringLiteral("images"));
    const korvenda::test::TempDir work;
    const auto images = doftest::imageSet(*synthetic::makeBundle(truth, bundleOptions), work.path());

    // The traditional orthophoto: 4 cm pixels over a surface of 0.2 m cells of the true heights.
    const synthetic::World world = synthetic::surveySite(1);
    const int cells = int(std::lround(Side / 0.2));
    Eigen::MatrixXd heights(cells + 1, cells + 1);
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j) {
            double distance = 0.0;
            const synthetic::Ray ray{Eigen::Vector3d(-Side / 2 + j * 0.2, -Side / 2 + i * 0.2, 100.0),
                                     Eigen::Vector3d(0.0, 0.0, -1.0)};
            heights(i, j) = world.intersect(ray, 1000.0, distance) ? 100.0 - distance : 0.0;
        }
    auto options = std::make_shared<HolDofCalculationOptions>();
    options->dsm = doftest::dsm(heights, 0.2f, Eigen::Vector3d(-Side / 2, -Side / 2, 0.0));
    options->imageSet = images;
    options->resolution = 5;
    Approximator::Run run;
    const HolmvarenDOF::Ptr traditional = HolDofCalculation::calculate(options, run.root());
    ASSERT_TRUE(traditional);

    const HolmvarenMesh::Ptr mesh = trueMesh(world);
    MeshTrueOrthophotoCalculation calculation(mesh.get());
    calculation.cellSize = Pixel;
    ASSERT_TRUE(calculation.createSurface());
    const HolmvarenDOF::Ptr trueOrtho = calculation.run(nullptr);
    ASSERT_TRUE(trueOrtho);

    // A window of 256 pixels around the site's centre, in both images.
    const int side = 256;
    const QPoint a = trueortho::pixelOf(*trueOrtho, -side * Pixel / 2 + Pixel / 2, side * Pixel / 2 - Pixel / 2);
    const QPoint b = trueortho::pixelOf(*traditional, -side * Pixel / 2 + Pixel / 2, side * Pixel / 2 - Pixel / 2);
    const QImage trueImage = trueortho::composed(*trueOrtho, 0);
    const QImage traditionalImage = trueortho::composed(*traditional, 0);
    ASSERT_TRUE(QRect(QPoint(0, 0), trueImage.size()).contains(QRect(a, QSize(side, side))));
    ASSERT_TRUE(QRect(QPoint(0, 0), traditionalImage.size()).contains(QRect(b, QSize(side, side))));

    const cv::Mat first = greyWindow(trueImage, a, side);
    const cv::Mat second = greyWindow(traditionalImage, b, side);
    cv::Mat window;
    cv::createHanningWindow(window, first.size(), CV_32F);
    const cv::Point2d shift = cv::phaseCorrelate(first, second, window);
    EXPECT_LT(std::hypot(shift.x, shift.y), 1.0) << shift.x << ", " << shift.y;

    std::vector<int> differences;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const QRgb p = trueImage.pixel(a.x() + x, a.y() + y);
            const QRgb q = traditionalImage.pixel(b.x() + x, b.y() + y);
            if (qAlpha(p) == 255 && qAlpha(q) == 255)
                differences.push_back(std::abs(qGray(p) - qGray(q)));
        }
    ASSERT_GT(differences.size(), std::size_t(side * side / 2));
    std::nth_element(differences.begin(), differences.begin() + differences.size() / 2, differences.end());
    EXPECT_LE(differences[differences.size() / 2], 12);
}

} // namespace
