#include "products/terrain/PointCloudXray.h"

#include "camera/AbstractImageContainer.h"
#include "core/Approximator.h"
#include "model/BlankOrthophoto.h"
#include "camera/BlankImageContainer.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "products/terrain/XraySection.h"
#include "products/terrain/XrayTileEncoding.h"
#include "crs/CsHandler.h"
#include "io/registry/FormatRegistry.h"
#include "tests/common/TestHelpers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include <QBuffer>
#include <QColor>
#include <QImageWriter>

#include <gtest/gtest.h>

// Qt's emit keyword clashes with a oneTBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/global_control.h>
#pragma pop_macro("emit")

namespace {

struct Pt
{
    Eigen::Vector3f position;
    Eigen::Vector3i colour{100, 200, 50};
    Eigen::Vector3f normal = Eigen::Vector3f::Zero();
    int code = 0;
};

HolmvarenPointCloud::Ptr makeCloud(const std::vector<Pt> &points, bool normals = false, Origin origin = {})
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    for (const Pt &in : points)
    {
        PointXYZRGBL p;
        p.x = in.position.x();
        p.y = in.position.y();
        p.z = in.position.z();
        p.red = std::uint8_t(in.colour.x());
        p.green = std::uint8_t(in.colour.y());
        p.blue = std::uint8_t(in.colour.z());
        p.normalX = in.normal.x();
        p.normalY = in.normal.y();
        p.normalZ = in.normal.z();
        p.setCode(std::uint8_t(in.code));
        cloud->addPoint(p, false);
    }
    cloud->resetHistory();
    // The points are stored relative to (0, 0, 0); moving the origin moves them.
    cloud->translateOrigin(origin.x, origin.y, origin.z);
    cloud->setHasNormals(normals);
    return cloud;
}

// Top view of the box (0, 0, 0)-(2, 2, 2) at 0.25: 8 x 8 pixels, column =
// trunc(4 x), row = trunc(4 (2 - y)).
Eigen::Matrix4d topOfTwoMetreBox()
{
    return PointCloudXray::standardViewTransform(0, Eigen::Vector3d::Zero(), Eigen::Vector3d::Constant(2.0));
}

// Renders the single tile of a section directly, so that colours are exact.
QImage renderSingleTile(const HolmvarenPointCloud &cloud, const Eigen::Matrix4d &section, double resolution,
                        const XrayDrawing &drawing)
{
    const XraySectionGeometry geometry = XraySectionGeometry::fromTransform(section, resolution);
    HolmvarenDOF::Ptr dof = createBlankOrthophoto<BlankImageContainer>(geometry.imageSize, 16384, geometry.worldInfo,
                                                                       xrayImageFormat(drawing.transparent));
    EXPECT_EQ(dof->subimages().size(), 1u);
    return renderXrayTile(cloud, geometry, drawing, dof->subimages().front());
}

TEST(PointCloudXray, Defaults)
{
    PointCloudXray job;
    EXPECT_EQ(job.pointCloud(), nullptr);
    EXPECT_TRUE(job.transparentBackground());
    EXPECT_DOUBLE_EQ(job.targetResolution(), 0.02);
    EXPECT_DOUBLE_EQ(job.colorTransparency(), 0.3);
    EXPECT_TRUE(job.name().isEmpty());
    EXPECT_TRUE(job.classFilter().empty());
    EXPECT_EQ(job.transform(), nullptr);

    XrayCalculationParameters in{0.05, 0.7, false};
    job.setParameters(in);
    XrayCalculationParameters out;
    job.parameters(out);
    EXPECT_DOUBLE_EQ(out.targetResolution, 0.05);
    EXPECT_DOUBLE_EQ(out.opacity, 0.7);
    EXPECT_FALSE(out.transparent);

    job.setTransform({1, 2, 3}, {4, 0, 0}, {0, 5, 0}, {0, 0, 6});
    ASSERT_NE(job.transform(), nullptr);
    EXPECT_EQ(job.transform()->col(3), Eigen::Vector4d(1, 2, 3, 1));
    EXPECT_EQ(job.transform()->col(0), Eigen::Vector4d(4, 0, 0, 0));
    job.clearTransform();
    EXPECT_EQ(job.transform(), nullptr);
}

// The point rule, pixel by pixel, on hand-made clouds in the 8 x 8 top view.
TEST(PointCloudXray, PointRuleTable)
{
    const Eigen::Vector3i white{255, 255, 255};
    struct Case
    {
        const char *name;
        bool transparent;
        bool normals;
        std::vector<Pt> points;
        std::map<std::pair<int, int>, QRgb> expected; // (column, row) -> value; the rest is background
    };
    const std::vector<Case> cases = {
        {"one point adds trunc(0.3 x channel) and 76 alpha", true, false,
         {{{0.3f, 1.6f, 1.0f}}}, {{{1, 1}, qRgba(30, 60, 15, 76)}}},
        {"two points add up per channel", true, false,
         {{{0.3f, 1.6f, 1.0f}}, {{0.4f, 1.7f, 0.5f}, {3, 3, 3}}}, {{{1, 1}, qRgba(30, 60, 15, 152)}}},
        {"channels and alpha saturate", true, false,
         std::vector<Pt>(5, Pt{{1.1f, 0.1f, 1.0f}, white}), {{{4, 7}, qRgba(255, 255, 255, 255)}}},
        {"opaque background keeps alpha 255", false, false,
         {{{0.3f, 1.6f, 1.0f}}}, {{{1, 1}, qRgba(30, 60, 15, 255)}}},
        {"normal along the depth adds nothing", true, true,
         {{{0.3f, 1.6f, 1.0f}, white, {0.0f, 0.0f, 1.0f}}}, {}},
        {"normal across the depth adds the full weight", true, true,
         {{{0.3f, 1.6f, 1.0f}, white, {1.0f, 0.0f, 0.0f}}}, {{{1, 1}, qRgba(76, 76, 76, 76)}}},
        {"oblique normal: weight 0.3 (1 - 0.6)^2", true, true,
         {{{0.3f, 1.6f, 1.0f}, white, {0.8f, 0.0f, 0.6f}}}, {{{1, 1}, qRgba(12, 12, 12, 12)}}},
        {"faces are inside", true, false,
         {{{0.0f, 2.0f, 0.0f}}, {{0.0f, 2.0f, 2.0f}}, {{1.0f, 0.0f, 1.0f}}},
         {{{0, 0}, qRgba(60, 120, 30, 152)}}},
        {"right and bottom faces fall outside the grid; outside the box is skipped", true, false,
         {{{2.0f, 1.0f, 1.0f}}, {{1.0f, 0.0f, 1.0f}}, {{1.0f, 1.0f, 2.01f}}, {{-0.01f, 1.0f, 1.0f}}},
         {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto cloud = makeCloud(c.points, c.normals);
        XrayDrawing drawing;
        drawing.transparent = c.transparent;
        drawing.useNormals = c.normals;
        drawing.classes = PointClassPredicate::fromSelection({});
        const QImage image = renderSingleTile(*cloud, topOfTwoMetreBox(), 0.25, drawing);
        ASSERT_EQ(image.size(), QSize(8, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const auto it = c.expected.find({x, y});
                const QRgb want = it != c.expected.end() ? it->second : xrayBackground(c.transparent);
                EXPECT_EQ(image.pixel(x, y), want) << "pixel " << x << "," << y;
            }
    }
}

// The weight comes from stored settings: far above 1 every channel saturates,
// below 0 or not a number nothing is added.
TEST(PointCloudXray, OutOfRangeWeights)
{
    struct Case
    {
        const char *name;
        double weight;
        QRgb expected;
    };
    for (const Case &c : {Case{"huge", 1e12, qRgba(255, 255, 255, 255)}, Case{"negative", -1e12, 0u},
                          Case{"not a number", std::nan(""), 0u}})
    {
        SCOPED_TRACE(c.name);
        const auto cloud = makeCloud({{{0.3f, 1.6f, 1.0f}}});
        XrayDrawing drawing;
        drawing.weight = c.weight;
        drawing.classes = PointClassPredicate::fromSelection({});
        const QImage image = renderSingleTile(*cloud, topOfTwoMetreBox(), 0.25, drawing);
        ASSERT_EQ(image.size(), QSize(8, 8));
        EXPECT_EQ(image.pixel(1, 1), c.expected);
        EXPECT_EQ(image.pixel(2, 2), xrayBackground(true));
    }
}

// A seeded 20,000-point coloured cloud in (0, 0, 0)-(2, 2, 2) relative to the
// origin (1000, 2000, 10), and the drawing of its top view with a box
// transform moving it back to (0, 0, 0)-(2, 2, 2).
HolmvarenPointCloud::Ptr seededCloud()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(0.0f, 1.999f);
    std::uniform_int_distribution<int> channel(0, 255);
    std::vector<Pt> points;
    for (int i = 0; i < 20000; ++i)
        points.push_back({{coordinate(random), coordinate(random), coordinate(random)},
                          {channel(random), channel(random), channel(random)}});
    return makeCloud(points, false, Origin{1000.0, 2000.0, 10.0});
}

XrayDrawing seededDrawing()
{
    XrayDrawing drawing;
    drawing.boxTransform.block<3, 1>(0, 3) = Eigen::Vector3d(-1000.0, -2000.0, -10.0);
    drawing.classes = PointClassPredicate::fromSelection({});
    return drawing;
}

// A seeded coloured cloud against an independent per-pixel sum.
TEST(PointCloudXray, SeededCloudMatchesPerPixelSum)
{
    const auto cloud = seededCloud();
    const double r = 0.1;
    std::vector<Eigen::Vector4i> sum(20 * 20, Eigen::Vector4i::Zero());
    for (const PointXYZRGBL *p = cloud->pointsBegin(); p != cloud->pointsEnd(); ++p)
    {
        const double x = 1000.0 + p->x - 1000.0;
        const double y = 2000.0 + p->y - 2000.0;
        const int column = int(x / r);
        const int row = int((2.0 - y) / r);
        Eigen::Vector4i &s = sum[std::size_t(row * 20 + column)];
        s += Eigen::Vector4i(int(0.3 * p->red), int(0.3 * p->green), int(0.3 * p->blue), 76);
    }

    const XrayDrawing drawing = seededDrawing();
    const QImage image = renderSingleTile(*cloud, topOfTwoMetreBox(), r, drawing);
    ASSERT_EQ(image.size(), QSize(20, 20));
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 20; ++column)
        {
            const Eigen::Vector4i s = sum[std::size_t(row * 20 + column)].cwiseMin(255);
            ASSERT_EQ(image.pixel(column, row), qRgba(s[0], s[1], s[2], s[3])) << column << "," << row;
        }
    for (int repeat = 0; repeat < 3; ++repeat)
        EXPECT_EQ(renderSingleTile(*cloud, topOfTwoMetreBox(), r, drawing), image);
}

// The same seeded cloud against numpy's per-pixel min(255, sum trunc(0.3 c))
// and min(255, 76 n) under the same pixel rule.
TEST(PointCloudXray, SeededCloudMatchesNumpy)
{
    KORVENDA_PYTHON_OR_SKIP(python, "numpy");
    const auto cloud = seededCloud();
    korvenda::test::TempDir dir;
    QByteArray points;
    for (const PointXYZRGBL *p = cloud->pointsBegin(); p != cloud->pointsEnd(); ++p)
        points += QString::asprintf("%.9g %.9g %d %d %d\n", double(p->x), double(p->y), p->red, p->green, p->blue)
                      .toLatin1();
    korvenda::test::writeFile(dir.filePath("points.txt"), points);
    korvenda::test::writeFile(dir.filePath("sum.py"), R"(import sys
import numpy as np
a = np.loadtxt(sys.argv[1])
x = (1000.0 + a[:, 0]) - 1000.0
y = (2000.0 + a[:, 1]) - 2000.0
pixel = np.trunc((2.0 - y) / 0.1).astype(np.int64) * 20 + np.trunc(x / 0.1).astype(np.int64)
out = np.zeros((400, 4))
for k in range(3):
    out[:, k] = np.bincount(pixel, weights=np.trunc(0.3 * a[:, 2 + k]), minlength=400)
out[:, 3] = 76 * np.bincount(pixel, minlength=400)
np.minimum(out, 255).astype(np.uint8).tofile(sys.argv[2])
)");
    ASSERT_EQ(korvenda::test::runTool(python, {dir.filePath("sum.py"), dir.filePath("points.txt"),
                                               dir.filePath("sum.raw")}),
              0);
    const QByteArray expected = korvenda::test::readFile(dir.filePath("sum.raw"));
    ASSERT_EQ(expected.size(), 400 * 4);

    const QImage image = renderSingleTile(*cloud, topOfTwoMetreBox(), 0.1, seededDrawing());
    ASSERT_EQ(image.size(), QSize(20, 20));
    for (int i = 0; i < 400; ++i)
    {
        const auto *e = reinterpret_cast<const uchar *>(expected.constData()) + 4 * i;
        ASSERT_EQ(image.pixel(i % 20, i / 20), qRgba(e[0], e[1], e[2], e[3])) << "pixel " << i;
    }
}

// Limiting the scheduler to 1, 2 or 8 threads spreads the points differently
// and gives the same image.
TEST(PointCloudXray, SameImageForAnyThreadSplit)
{
    const auto cloud = seededCloud();
    const QImage reference = renderSingleTile(*cloud, topOfTwoMetreBox(), 0.1, seededDrawing());
    for (std::size_t threads : {1, 2, 8})
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        EXPECT_EQ(renderSingleTile(*cloud, topOfTwoMetreBox(), 0.1, seededDrawing()), reference)
            << threads << " threads";
    }
}

// Stored tiles: alpha is kept exactly, colour within JPEG's loss; an opaque
// tile stores no alpha.
TEST(PointCloudXray, CompressedTiles)
{
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB32})
    {
        QImage image(37, 23, format);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgba(4 * x, 8 * y, 100, format == QImage::Format_RGB32 ? 255 : 7 * x + y));
        const auto container = compressXrayTile(image);
        const bool alpha = format == QImage::Format_ARGB32;
        EXPECT_EQ(container->hasAlphaChannel(), alpha);
        const QImage back = container->image();
        ASSERT_EQ(back.size(), image.size());
        int worst = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
            {
                const QRgb a = image.pixel(x, y);
                const QColor b = back.pixelColor(x, y);
                ASSERT_EQ(b.alpha(), qAlpha(a)) << x << "," << y;
                worst = std::max({worst, std::abs(b.red() - qRed(a)), std::abs(b.green() - qGreen(a)),
                                  std::abs(b.blue() - qBlue(a))});
            }
        EXPECT_LE(worst, 6) << (alpha ? "ARGB32" : "RGB32");
    }

    // A tall tile is encoded in strips joined into one stream, which decodes
    // (here and through Qt's reader) to the pixels of a single pass.
    std::mt19937 random(3);
    QImage tall(40, 2500, QImage::Format_RGB32);
    for (int y = 0; y < tall.height(); ++y)
        for (int x = 0; x < tall.width(); ++x)
            tall.setPixel(x, y, qRgb((x * 5 + y) % 256, (y / 7) % 256, int(random() % 64)));
    QByteArray single;
    QBuffer buffer(&single);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    writer.setQuality(98);
    ASSERT_TRUE(writer.write(tall.convertToFormat(QImage::Format_RGB888)));
    const QImage expected = QImage::fromData(single).convertToFormat(QImage::Format_RGB888);
    const auto container = compressXrayTile(tall);
    const QImage joined = container->image();
    ASSERT_EQ(joined.size(), tall.size());
    EXPECT_EQ(joined, expected);
    auto *compressed = dynamic_cast<CompressedRgbaImageContainer *>(container.get());
    ASSERT_NE(compressed, nullptr);
    EXPECT_EQ(QImage::fromData(compressed->rgbData()).convertToFormat(QImage::Format_RGB888), expected);
}

QImage tileImage(const HolmvarenDOF &dof, std::size_t i)
{
    return dof.subimages().at(i).container->image();
}

TEST(PointCloudXray, RunTilesAndBackgrounds)
{
    const auto cloud = makeCloud({{{0.3f, 1.6f, 1.0f}, {0, 0, 0}}, {{1.1f, 0.1f, 1.0f}, {0, 0, 0}, {}, 2}});
    PointCloudXray job;
    job.setPointCloud(cloud.get());
    job.setTargetResolution(0.25);
    job.setName("section");
    job.setTransform(topOfTwoMetreBox());

    const HolmvarenDOF::Ptr dof = job.run(Eigen::Matrix4d::Identity());
    EXPECT_EQ(dof->name, QString("section"));
    ASSERT_EQ(dof->subimages().size(), 1u);
    const QImage first = tileImage(*dof, 0);
    ASSERT_EQ(first.size(), QSize(8, 8));
    EXPECT_EQ(qAlpha(first.pixel(1, 1)), 76);
    EXPECT_EQ(qAlpha(first.pixel(4, 7)), 76);
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
    // The world info maps the viewed corners to (0, 0) and (w, h).
    EXPECT_TRUE(dof->worldToPixel(Eigen::Vector3d(0, 2, 0)).isApprox(Eigen::Vector2d(0, 0), 1e-12));
    EXPECT_TRUE(dof->worldToPixel(Eigen::Vector3d(2, 0, 2)).isApprox(Eigen::Vector2d(8, 8), 1e-12));

    // The same job again gives the same image.
    EXPECT_EQ(tileImage(*job.run(Eigen::Matrix4d::Identity()), 0), first);

    // Only class 2 passes.
    job.setClassFilter({2});
    const QImage filtered = tileImage(*job.run(Eigen::Matrix4d::Identity()), 0);
    EXPECT_EQ(qAlpha(filtered.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(filtered.pixel(4, 7)), 76);

    // A present but empty filter leaves the background.
    job.setClassFilter({});
    const QImage none = tileImage(*job.run(Eigen::Matrix4d::Identity()), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(qAlpha(none.pixel(x, y)), 0);
}

TEST(PointCloudXray, RunShapes)
{
    const auto cloud = makeCloud({{{0.5f, 0.5f, 0.5f}}});
    const auto empty = makeCloud({});
    struct Case
    {
        const char *name;
        const HolmvarenPointCloud *cloud;
        double resolution;
        Eigen::Vector3d halfWidth;
        Eigen::Vector3d halfHeight;
        std::size_t tiles;
        QSize size;
    };
    const std::vector<Case> cases = {
        {"under half a pixel high", cloud.get(), 1.0, {5, 0, 0}, {0, 0.2, 0}, 0, QSize(10, 0)},
        // The point falls on column 8193: the first column of the second tile.
        {"16385 pixels wide", cloud.get(), 1.0, {8192.5, 0, 0}, {0, 0.5, 0}, 2, QSize(16385, 1)},
        {"empty cloud holds the background", empty.get(), 0.5, {1, 0, 0}, {0, 1, 0}, 1, QSize(4, 4)},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        PointCloudXray job;
        job.setPointCloud(const_cast<HolmvarenPointCloud *>(c.cloud));
        job.setTargetResolution(c.resolution);
        job.setTransform(Eigen::Vector3d(0, 0, 0), c.halfWidth, c.halfHeight, Eigen::Vector3d(0, 0, 1));
        Approximator::Run run;
        const HolmvarenDOF::Ptr dof = job.run(Eigen::Matrix4d::Identity(), &run.root());
        EXPECT_EQ(dof->subimages().size(), c.tiles);
        EXPECT_EQ(dof->imageSize(), c.tiles ? c.size : QSize(0, 0));
        // One stepper unit per tile, all done.
        const auto stepper = run.root().asStepper(99);
        EXPECT_EQ(stepper->total(), c.tiles);
        EXPECT_EQ(stepper->done(), c.tiles);
        for (const auto &tile : dof->subimages())
        {
            const QImage image = tile.container->image();
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), tile.container->size());
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), tile.offset.x() == 8193 ? 76 : 0);
        }
    }
}

TEST(PointCloudXray, RunFailures)
{
    const auto cloud = makeCloud({{{0.5f, 0.5f, 0.5f}}});
    PointCloudXray job;
    EXPECT_THROW(job.run(Eigen::Matrix4d::Identity()), std::logic_error);
    job.setPointCloud(cloud.get());
    EXPECT_THROW(job.run(Eigen::Matrix4d::Identity()), std::logic_error);
    job.setTransform(topOfTwoMetreBox());

    Approximator::Run stopped;
    stopped.control().stop();
    EXPECT_THROW(job.run(Eigen::Matrix4d::Identity(), &stopped.root()), std::runtime_error);

    Approximator::Run used;
    used.root().cast<Approximator::Stepper>(1);
    EXPECT_THROW(job.run(Eigen::Matrix4d::Identity(), &used.root()), std::runtime_error);
}

TEST(PointCloudXray, StandardViewFrames)
{
    const Eigen::Vector3d min(1, 2, 3);
    const Eigen::Vector3d max(11, 22, 33);
    auto frame = [](Eigen::Vector3d a0, Eigen::Vector3d a1, Eigen::Vector3d a2, Eigen::Vector3d o) {
        Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
        m.block<3, 1>(0, 0) = a0;
        m.block<3, 1>(0, 1) = a1;
        m.block<3, 1>(0, 2) = a2;
        m.block<3, 1>(0, 3) = o;
        return m;
    };
    const std::vector<std::pair<int, Eigen::Matrix4d>> cases = {
        {0, frame({5, 0, 0}, {0, 10, 0}, {0, 0, -30}, {6, 12, 33})},
        {1, frame({5, 0, 0}, {0, 0, 15}, {0, 20, 0}, {6, 2, 18})},
        {2, frame({0, 10, 0}, {0, 0, 15}, {-10, 0, 0}, {11, 12, 18})},
        {3, Eigen::Matrix4d::Identity()},
        {-1, Eigen::Matrix4d::Identity()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PointCloudXray::standardViewTransform(c.first, min, max), c.second) << "view " << c.first;
}

TEST(PointCloudXray, BoundsAndFlatCloud)
{
    const auto cloud = makeCloud({{{0, 0, 5}}, {{4, 2, 5}}, {{1, 3, 5}}, {{2, 1, 5}}}, false, Origin{100, 200, 0});
    Eigen::Vector3d min;
    Eigen::Vector3d max;
    const Eigen::Vector3d centre = PointCloudXray::transformedBounds(cloud.get(), Eigen::Matrix4d::Identity(), min, max);
    EXPECT_EQ(min, Eigen::Vector3d(100, 200, 5));
    EXPECT_EQ(max, Eigen::Vector3d(104, 203, 5));
    EXPECT_EQ(centre, Eigen::Vector3d(102, 201.5, 5));

    PointCloudXray job;
    job.setPointCloud(cloud.get());
    job.setTargetResolution(0.5);
    job.setTransform(PointCloudXray::standardViewTransform(cloud.get(), 0));
    const HolmvarenDOF::Ptr top = job.run(Eigen::Matrix4d::Identity());
    ASSERT_EQ(top->imageSize(), QSize(8, 6));
    // The frame has no depth, yet its points are inside: (1, 3) -> pixel (2, 0),
    // (2, 1) -> (4, 4); the others lie on the right and bottom faces.
    const QImage image = tileImage(*top, 0);
    EXPECT_EQ(qAlpha(image.pixel(2, 0)), 76);
    EXPECT_EQ(qAlpha(image.pixel(4, 4)), 76);

    for (int view : {1, 2})
    {
        job.setTransform(PointCloudXray::standardViewTransform(cloud.get(), view));
        EXPECT_TRUE(job.run(Eigen::Matrix4d::Identity())->subimages().empty()) << "view " << view;
    }
}


// The top view of the beach model against a per-pixel point count made here
// from the cloud's world positions: alpha is min(255, 76 n). The model's
// coordinates are stored on a millimetre grid, so the pixel size is kept off
// that grid; points within rounding of a pixel border may still land on
// either side.
TEST(PointCloudXray, BeachModelTopView)
{
    KORVENDA_SHARED_DATA_OR_SKIP(path, "photos/brighton_beach/model.laz");
    HolmvarenPointCloud::Ptr cloud;
    HolmvarenPointCloud::load(pointCloudFormatForFile(path), cloud, path, nullptr, CsHandler::defaultHandler());
    ASSERT_TRUE(cloud);
    ASSERT_GT(cloud->size(), 0u);

    const double r = 0.0973;
    PointCloudXray job;
    job.setPointCloud(cloud.get());
    job.setTargetResolution(r);
    job.setTransform(PointCloudXray::standardViewTransform(cloud.get(), 0));
    const HolmvarenDOF::Ptr dof = job.run(Eigen::Matrix4d::Identity());

    Eigen::Vector3d min;
    Eigen::Vector3d max;
    PointCloudXray::transformedBounds(cloud.get(), Eigen::Matrix4d::Identity(), min, max);
    const int w = int(std::llround((max.x() - min.x()) / r));
    const int h = int(std::llround((max.y() - min.y()) / r));
    ASSERT_EQ(dof->imageSize(), QSize(w, h));
    ASSERT_EQ(dof->subimages().size(), 1u);

    std::vector<int> count(std::size_t(w) * std::size_t(h), 0);
    const Origin origin = cloud->origin();
    for (const PointXYZRGBL *p = cloud->pointsBegin(); p != cloud->pointsEnd(); ++p)
    {
        const int column = int((origin.x + p->x - min.x()) / r);
        const int row = int((max.y() - (origin.y + p->y)) / r);
        if (column < w && row < h)
            ++count[std::size_t(row) * std::size_t(w) + std::size_t(column)];
    }
    const QImage image = tileImage(*dof, 0);
    long long lit = 0;
    long long differing = 0;
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
        {
            const int n = count[std::size_t(row) * std::size_t(w) + std::size_t(column)];
            lit += n != 0;
            differing += qAlpha(image.pixel(column, row)) != std::min(255, 76 * n);
        }
    EXPECT_GT(lit, 10000);
    EXPECT_LE(differing, lit / 10000) << differing << " of " << lit << " lit pixels differ";
}

} // namespace
