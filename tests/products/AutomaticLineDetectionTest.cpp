#include "products/terrain/AutomaticLineDetection.h"

#include "camera/AbstractImageContainer.h"
#include "camera/UncompressedImageContainer.h"
#include "core/Approximator.h"
#include "model/BlankOrthophoto.h"
#include "products/terrain/LineSegments.h"

#include <cmath>
#include <random>
#include <vector>

#include <QPainter>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

namespace {

// A transparent section image cut into tiles of at most tileSide pixels, with
// the given opaque lines drawn across the tiles (width in pixels).
struct Line
{
    QPoint a;
    QPoint b;
    int width = 3;
};

HolmvarenDOF::Ptr sectionImage(QSize size, std::size_t tileSide, const std::vector<Line> &lines)
{
    QImage whole(size, QImage::Format_ARGB32);
    whole.fill(0);
    QPainter painter(&whole);
    for (const Line &line : lines)
    {
        painter.setPen(QPen(QColor(255, 255, 255, 255), line.width, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(line.a, line.b);
    }
    painter.end();
    HolmvarenDOF::Ptr dof =
        createBlankOrthophoto<UncompressedImageContainer>(size, tileSide, OrthophotoWorldInfo(), QImage::Format_ARGB32);
    for (HolmvarenDOF::Subimage &tile : dof->subimages())
        tile.container->setImage(whole.copy(QRect(tile.offset, tile.container->size())));
    return dof;
}

double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Ends of a polyline sorted so that the left (then upper) one comes first.
std::pair<QPointF, QPointF> ordered(const AutomaticLineDetection::Polyline &line)
{
    QPointF a = line.at(0), b = line.at(1);
    if (std::make_pair(b.x(), b.y()) < std::make_pair(a.x(), a.y()))
        std::swap(a, b);
    return {a, b};
}

TEST(AutomaticLineDetection, Defaults)
{
    AutomaticLineDetection d;
    EXPECT_EQ(d.blurKernelSize(), 3);
    EXPECT_EQ(d.binaryThreshold(), 150.0);
    EXPECT_EQ(d.mergeAngle(), 3.0);
    EXPECT_EQ(d.mergeDistance(), 2.0);
    EXPECT_EQ(d.joinDistance(), 8.0);
    EXPECT_EQ(d.joinAngle(), 45.0);
    EXPECT_EQ(d.houghRho(), 1.0);
    EXPECT_EQ(d.houghTheta(), 1.0);
    EXPECT_EQ(d.houghThreshold(), 30);
    EXPECT_EQ(d.minLineLength(), 40.0);
    EXPECT_EQ(d.maxLineGap(), 15.0);
}

TEST(AutomaticLineDetection, PointToSegmentDistance)
{
    struct Case
    {
        QPointF p;
        double expected;
    };
    const QPointF a(0, 0), b(10, 0);
    for (const Case &c : std::vector<Case>{{{5, 3}, 3.0}, {{-3, 4}, 5.0}, {{13, -4}, 5.0}, {{10, 0}, 0.0}})
        EXPECT_DOUBLE_EQ(AutomaticLineDetection::pointToSegmentDistance(c.p, a, b), c.expected)
            << c.p.x() << "," << c.p.y();
}

TEST(AutomaticLineDetection, GrayscaleAndThinning)
{
    QImage opaque(4, 3, QImage::Format_RGB32);
    opaque.fill(qRgb(10, 20, 30));
    const cv::Mat alpha = AutomaticLineDetection::toGrayscale(opaque);
    ASSERT_EQ(alpha.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(alpha != 255), 0) << "an opaque image reads as uniform 255";

    // A 5-pixel-thick bar thins to one row; the border is never touched.
    cv::Mat bar = cv::Mat::zeros(11, 30, CV_8UC1);
    bar.rowRange(3, 8).colRange(5, 25).setTo(255);
    bar.col(0).setTo(255);
    AutomaticLineDetection::thinning(bar);
    EXPECT_EQ(cv::countNonZero(bar.col(0)), 11);
    for (int x = 8; x < 22; ++x)
        EXPECT_EQ(cv::countNonZero(bar.col(x)), 1) << "column " << x;
    EXPECT_EQ(cv::countNonZero((bar != 0) & (bar != 255)), 0);
}

TEST(AutomaticLineDetection, PointsLieOnPixelCentres)
{
    // Pixels (10, 20) to (50, 20), both included.
    const auto dof = sectionImage(QSize(80, 40), 16384, {});
    QImage image = dof->subimages().front().container->image();
    for (int x = 10; x <= 50; ++x)
        image.setPixel(x, 20, qRgba(255, 255, 255, 255));
    dof->subimages().front().container->setImage(image);
    AutomaticLineDetection d;
    d.setImage(dof.get());
    d.setBlurKernelSize(1);
    d.setMinLineLength(30);
    const auto lines = d.detectLines();
    ASSERT_EQ(lines.size(), 1u);
    const auto ends = ordered(lines[0]);
    EXPECT_EQ(ends.first, QPointF(10.5, 20.5));
    EXPECT_EQ(ends.second, QPointF(50.5, 20.5));
}

TEST(AutomaticLineDetection, MergingTable)
{
    const double degree = M_PI / 180.0;
    struct Case
    {
        const char *name;
        std::vector<LineSegment> segments;
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {"collinear neighbours", {{0, 0, 50, 0}, {51, 0, 100, 0}}, 1},
        {"opposite directions count as parallel", {{0, 0, 50, 0}, {100, 0.5, 51, 0.5}}, 1},
        {"gap wider than the distance", {{0, 0, 50, 0}, {53, 0, 100, 0}}, 2},
        {"turned by more than the angle", {{0, 0, 50, 0}, {50, 0, 100, 5}}, 2},
        {"a chain merges over passes", {{0, 0, 40, 0}, {80, 0, 120, 0}, {41, 0, 79, 0}}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mergeLineSegments(c.segments, 3 * degree, 2.0).size(), c.expected) << c.name;

    // Joining: an end within reach is moved onto the exact intersection;
    // nearly parallel segments are left alone.
    std::vector<LineSegment> corner{{10, 100, 200, 100}, {5, 95, 5, 10}};
    joinLineCorners(corner, 45 * degree, 8.0);
    EXPECT_NEAR(corner[0][0], 5.0, 1e-9);
    EXPECT_NEAR(corner[0][1], 100.0, 1e-9);
    EXPECT_NEAR(corner[1][0], 5.0, 1e-9);
    EXPECT_NEAR(corner[1][1], 100.0, 1e-9);
    EXPECT_EQ(corner[0][2], 200.0);
    EXPECT_EQ(corner[1][3], 10.0);
    std::vector<LineSegment> parallel{{0, 0, 100, 0}, {104, 3, 200, 20}};
    const auto before = parallel;
    joinLineCorners(parallel, 45 * degree, 8.0);
    EXPECT_EQ(parallel, before);
}

TEST(AutomaticLineDetection, WallAcrossTwoTilesMergesIntoOne)
{
    const auto dof = sectionImage(QSize(200, 100), 100, {{{20, 50}, {180, 50}}});
    ASSERT_EQ(dof->subimages().size(), 2u);
    AutomaticLineDetection d;
    d.setImage(dof.get());
    const auto lines = d.detectLines();
    ASSERT_EQ(lines.size(), 1u);
    const auto ends = ordered(lines[0]);
    EXPECT_LT(ends.first.x(), 30.0);
    EXPECT_GT(ends.second.x(), 170.0);
    EXPECT_NEAR(ends.first.y(), 50.5, 1.0);
    EXPECT_NEAR(ends.second.y(), 50.5, 1.0);
}

TEST(AutomaticLineDetection, WallsMeetingAtACornerAreJoined)
{
    const auto dof = sectionImage(QSize(200, 200), 16384, {{{30, 150}, {170, 150}}, {{30, 30}, {30, 150}}});
    AutomaticLineDetection d;
    d.setImage(dof.get());
    const auto lines = d.detectLines();
    ASSERT_EQ(lines.size(), 2u);
    // The corner: the end of each segment nearest to (30.5, 150.5).
    auto nearestEnd = [](const AutomaticLineDetection::Polyline &line) {
        const QPointF corner(30.5, 150.5);
        return distance(line[0], corner) < distance(line[1], corner) ? line[0] : line[1];
    };
    const QPointF a = nearestEnd(lines[0]);
    const QPointF b = nearestEnd(lines[1]);
    EXPECT_LT(distance(a, b), 1.0);
    EXPECT_LT(distance(a, QPointF(30.5, 150.5)), 2.0);
}

TEST(AutomaticLineDetection, EmptyImageCompletesItsProgress)
{
    const auto dof = sectionImage(QSize(300, 100), 100, {});
    AutomaticLineDetection d;
    d.setImage(dof.get());
    Approximator::Run run;
    double last = 0.0;
    QObject::connect(&run.root(), &Approximator::Base::progressChanged,
                     [&](double fraction, std::chrono::milliseconds, std::chrono::milliseconds) { last = fraction; });
    EXPECT_TRUE(d.detectLines(&run.root()).empty());
    EXPECT_DOUBLE_EQ(last, 1.0);

    Approximator::Run stopped;
    stopped.control().stop();
    EXPECT_THROW(d.detectLines(&stopped.root()), std::runtime_error);
}

TEST(AutomaticLineDetection, OptimalThreshold)
{
    // Dark noisy background with bright section pixels.
    std::mt19937 random(3);
    std::normal_distribution<double> dark(30.0, 5.0);
    std::normal_distribution<double> bright(200.0, 12.0);
    std::bernoulli_distribution isBright(0.2);
    QImage image(120, 80, QImage::Format_ARGB32);
    std::vector<double> brightValues;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            const bool b = isBright(random);
            const int value = std::clamp(int(std::lround(b ? bright(random) : dark(random))), 0, 255);
            if (b)
                brightValues.push_back(value);
            image.setPixel(x, y, qRgba(0, 0, 0, value));
        }
    double mean = 0.0;
    for (double v : brightValues)
        mean += v;
    mean /= double(brightValues.size());
    double variance = 0.0;
    for (double v : brightValues)
        variance += (v - mean) * (v - mean);
    const double sigma = std::sqrt(variance / double(brightValues.size()));

    HolmvarenDOF::Ptr dof = createBlankOrthophoto<UncompressedImageContainer>(image.size(), 16384, OrthophotoWorldInfo(),
                                                                              QImage::Format_ARGB32);
    dof->subimages().front().container->setImage(image);
    AutomaticLineDetection d;
    d.setImage(dof.get());
    const double threshold = d.calculateOptimalThreshold();
    EXPECT_NEAR(threshold, std::round(mean - sigma / 2.0), 1.0);
    EXPECT_EQ(threshold, std::round(threshold));
    EXPECT_EQ(d.calculateOptimalThreshold(), threshold);

    HolmvarenDOF::Ptr single = createBlankOrthophoto<UncompressedImageContainer>(QSize(1, 1), 16384,
                                                                                 OrthophotoWorldInfo(), QImage::Format_ARGB32);
    d.setImage(single.get());
    EXPECT_EQ(d.calculateOptimalThreshold(), 0.0);
}

} // namespace
