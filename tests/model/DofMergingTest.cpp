#include "model/DofManipulation.h"

#include "camera/ImageUtils.h"
#include "camera/UncompressedImageContainer.h"
#include "core/Approximator.h"
#include "model/HolmvarenProject.h"

#include <QSignalSpy>

#include <opencv2/core.hpp>

#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

using Subimage = HolmvarenDOF::Subimage;

const QRgb BaseColour = qRgba(30, 20, 10, 255);
const QRgb FirstColour = qRgba(200, 100, 50, 255);
const QRgb SecondColour = qRgba(0, 250, 120, 255);

// One world unit per pixel, pixel (c, r) centred on world (c, -r).
OrthophotoWorldInfo unitGrid()
{
    OrthophotoWorldInfo info;
    info.scale = {1.0, -1.0};
    info.position = {0.0, 0.0};
    return info;
}

// An orthophoto of size in uncompressed tiles of side tile, every pixel colour.
HolmvarenDOF::Ptr filled(QSize size, int tile, QRgb colour)
{
    std::vector<Subimage> tiles;
    for (const QRect &r : DofManipulation::tileGrid(size, tile)) {
        QImage image(r.size(), QImage::Format_ARGB32);
        image.fill(colour);
        tiles.emplace_back(UncompressedImageContainer(image), r.topLeft(), nullptr, nullptr);
    }
    return std::make_shared<HolmvarenDOF>(std::move(tiles), unitGrid(), QStringLiteral("site"));
}

QRgb pixelAt(const HolmvarenDOF &dof, int column, int row)
{
    for (const Subimage &tile : dof.subimages()) {
        const QRect rect(tile.offset, QSize(int(tile.width()), int(tile.height())));
        if (rect.contains(column, row))
            return tile.container->image().convertToFormat(QImage::Format_ARGB32).pixel(column - tile.offset.x(),
                                                                                        row - tile.offset.y());
    }
    ADD_FAILURE() << "no tile holds " << column << ", " << row;
    return 0;
}

// The world polygon of the pixel square [c0, c1] x [r0, r1] (centres).
QPolygonF pixelSquare(int c0, int r0, int c1, int r1)
{
    return QPolygonF({QPointF(c0, -r0), QPointF(c1, -r0), QPointF(c1, -r1), QPointF(c0, -r1)});
}

struct Probe
{
    int column;
    int row;
    QRgb expected;
};

struct MergeCase
{
    const char *name;
    int tile;
    std::vector<QRgb> layerColours;
    QVector<QPolygonF> polygons;
    int blendWidth;
    std::vector<Probe> probes;
};

// channel = trunc(layer * m + base * (1 - m))
QRgb mixed(QRgb layer, QRgb base, float m)
{
    auto mix = [m](int a, int b) { return int(float(a) * m + float(b) * (1.0f - m)); };
    return qRgba(mix(qRed(layer), qRed(base)), mix(qGreen(layer), qGreen(base)), mix(qBlue(layer), qBlue(base)),
                 mix(qAlpha(layer), qAlpha(base)));
}

TEST(DofMergingTest, MergePaintsLayersInsideTheirPolygonsWithALinearFeather)
{
    const std::vector<MergeCase> cases = {
        {"square, feather 4", 64, {FirstColour}, {pixelSquare(10, 10, 19, 19)}, 4,
         {{15, 15, FirstColour},
          {10, 19, FirstColour},
          {21, 15, mixed(FirstColour, BaseColour, 0.5f)},
          {20, 15, mixed(FirstColour, BaseColour, 0.75f)},
          {22, 21, BaseColour},
          {40, 40, BaseColour}}},
        {"empty polygon", 64, {FirstColour}, {QPolygonF()}, 4, {{15, 15, BaseColour}, {0, 0, BaseColour}}},
        {"later layer wins", 64, {FirstColour, SecondColour},
         {pixelSquare(10, 10, 29, 29), pixelSquare(20, 20, 39, 39)}, 2,
         {{15, 15, FirstColour}, {25, 25, SecondColour}, {35, 35, SecondColour}, {29, 15, FirstColour}}},
        // Columns 10..19 lie in the first tile; the second tile's mask has no
        // zero pixel, so nothing feathers across the border at column 20.
        {"feather stops at a tile border", 20, {FirstColour}, {pixelSquare(10, 2, 19, 12)}, 10,
         {{19, 5, FirstColour}, {20, 5, BaseColour}, {22, 5, BaseColour}, {5, 5, mixed(FirstColour, BaseColour, 0.5f)}}},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QSize size(64, 64);
        auto options = std::make_shared<DofManipulation::MergeOptions>();
        options->base = filled(size, c.tile, BaseColour);
        for (QRgb colour : c.layerColours)
            options->layers.push_back(filled(size, c.tile, colour));
        options->polygons = c.polygons;
        options->blendWidth = c.blendWidth;

        Approximator::RunControl control;
        Approximator::Keys keys(control);
        Approximator::Proxy proxy(&keys);
        QSignalSpy changed(options->base.get(), &HolmvarenDOF::dofModelChanged);
        const HolmvarenDOF::Ptr result = DofManipulation::merge(options, proxy);
        EXPECT_EQ(result, options->base);
        EXPECT_EQ(changed.count(), 1);
        for (const Probe &p : c.probes)
            EXPECT_EQ(pixelAt(*result, p.column, p.row), p.expected) << p.column << ", " << p.row;
    }
}

TEST(DofMergingTest, SaturatedDistancesTakeNoWeightWhateverTheFeather)
{
    // A 300-pixel row whose first pixel is the polygon: from column 255 on the
    // distance is saturated and the destination stays.
    cv::Mat mask(1, 300, CV_8UC1, cv::Scalar(1));
    mask.at<uchar>(0, 0) = 0;
    cv::Mat distance;
    DofManipulation::distanceMap(mask, distance);
    EXPECT_EQ(distance.at<uchar>(0, 0), 0);
    EXPECT_EQ(distance.at<uchar>(0, 100), 100);
    EXPECT_EQ(distance.at<uchar>(0, 299), 255);

    cv::Mat dst(1, 300, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    const cv::Mat src(1, 300, CV_8UC4, cv::Scalar(200, 200, 200, 255));
    DofManipulation::mergeImages(dst, src, mask, 300, cv::Point(0, 0));
    EXPECT_EQ(dst.at<cv::Vec4b>(0, 0), cv::Vec4b(200, 200, 200, 255));
    EXPECT_EQ(dst.at<cv::Vec4b>(0, 150)[0], uchar(200.0f * 0.5f + 10.0f * 0.5f));
    EXPECT_EQ(dst.at<cv::Vec4b>(0, 255), cv::Vec4b(10, 20, 30, 255));
    EXPECT_EQ(dst.at<cv::Vec4b>(0, 299), cv::Vec4b(10, 20, 30, 255));

    // No zero pixel at all: every distance is 255 and nothing changes.
    cv::Mat untouched(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    DofManipulation::mergeImages(untouched, cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(99)),
                                 cv::Mat(8, 8, CV_8UC1, cv::Scalar(1)), 300, cv::Point(0, 0));
    EXPECT_EQ(cv::countNonZero(untouched.reshape(1) != cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 4)).reshape(1)), 0);
}

TEST(DofMergingTest, DistanceMapIsTheCityBlockDistance)
{
    cv::Mat mask(9, 7, CV_8UC1, cv::Scalar(1));
    mask.at<uchar>(2, 1) = 0;
    mask.at<uchar>(7, 6) = 0;
    cv::Mat distance;
    DofManipulation::distanceMap(mask, distance);
    for (int r = 0; r < mask.rows; ++r)
        for (int c = 0; c < mask.cols; ++c)
            EXPECT_EQ(int(distance.at<uchar>(r, c)), std::min(std::abs(r - 2) + std::abs(c - 1),
                                                              std::abs(r - 7) + std::abs(c - 6)))
                << r << ", " << c;
}

TEST(DofMergingTest, MergeImagesRefusesMismatchedImages)
{
    const cv::Mat mask(4, 4, CV_8UC1, cv::Scalar(0));
    const std::vector<std::tuple<int, int, std::string>> cases = {
        {CV_8UC3, CV_8UC4, "Can't merge different types of images"},
        {CV_16UC4, CV_16UC4, "Can't merge unsupported image depth"},
    };
    for (const auto &[dstType, srcType, message] : cases) {
        cv::Mat dst(4, 4, dstType, cv::Scalar::all(0));
        try {
            DofManipulation::mergeImages(dst, cv::Mat(4, 4, srcType, cv::Scalar::all(1)), mask, 4, cv::Point(0, 0));
            ADD_FAILURE() << "merged " << message;
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(DofMergingTest, PasteDrawsEveryLayerPixelWithAlphaOverTheBaseWhole)
{
    HolmvarenDOF::Ptr base = filled(QSize(4, 2), 64, BaseColour);
    QImage layerImage(4, 2, QImage::Format_ARGB32);
    layerImage.fill(0);
    layerImage.setPixel(1, 0, qRgba(200, 0, 0, 255));
    layerImage.setPixel(2, 1, qRgba(0, 0, 0, 255));
    std::vector<Subimage> tiles;
    tiles.emplace_back(UncompressedImageContainer(layerImage), QPoint(0, 0), nullptr, nullptr);
    const auto layer = std::make_shared<HolmvarenDOF>(std::move(tiles), unitGrid(), QStringLiteral("layer"));

    QSignalSpy changed(base.get(), &HolmvarenDOF::dofModelChanged);
    DofManipulation::paste(base, layer);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(pixelAt(*base, 1, 0), qRgba(200, 0, 0, 255));
    EXPECT_EQ(pixelAt(*base, 2, 1), qRgba(0, 0, 0, 255));
    EXPECT_EQ(pixelAt(*base, 0, 0), BaseColour);
    EXPECT_EQ(pixelAt(*base, 3, 1), BaseColour);
    EXPECT_EQ(pixelAt(*layer, 1, 0), qRgba(200, 0, 0, 255));
}

TEST(DofMergingTest, ResampleToSizeKeepsTheAspectRatioAndScalesThePixels)
{
    const HolmvarenDOF::Ptr dof = filled(QSize(4000, 1000), 16384, FirstColour);
    const HolmvarenDOF::Ptr resampled = DofManipulation::resampleToSize(dof, QSize(1000, 1000), true);
    ASSERT_TRUE(resampled);
    EXPECT_EQ(resampled->imageSize(), QSize(1000, 250));
    ASSERT_EQ(resampled->subimages().size(), 1u);
    EXPECT_DOUBLE_EQ(resampled->worldInfo().scale.x(), 4.0);
    EXPECT_DOUBLE_EQ(resampled->worldInfo().scale.y(), -4.0);
    EXPECT_EQ(resampled->worldInfo().position, dof->worldInfo().position);
    EXPECT_EQ(pixelAt(*resampled, 500, 125), FirstColour);

    EXPECT_EQ(DofManipulation::resampleToSize(dof, QSize(300, 200), false)->imageSize(), QSize(300, 200));
    EXPECT_FALSE(DofManipulation::resampleToSize(dof, QSize(0, 10), false));
}

TEST(DofMergingTest, MeasureSelectionGivesAreaAndClosedPerimeter)
{
    struct Case
    {
        const char *name;
        QPolygonF polygon;
        std::optional<double> area;
        double perimeter;
    };
    const std::vector<Case> cases = {
        {"square", QPolygonF({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 100.0, 40.0},
        {"L hexagon", QPolygonF({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), 3.0, 8.0},
        {"empty", QPolygonF(), std::nullopt, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto options = std::make_shared<DofManipulation::SelectionOptions>();
        options->polygon = c.polygon;
        DofManipulation::measureSelection(options);
        ASSERT_EQ(options->area.has_value(), c.area.has_value());
        if (c.area) {
            EXPECT_NEAR(*options->area, *c.area, 1e-9);
        }
        EXPECT_NEAR(options->perimeter, c.perimeter, 1e-9);
    }
}

TEST(DofMergingTest, CutDofsAddsACutOfEveryInputAndKeepsTheInputs)
{
    HolmvarenProject project;
    const HolmvarenDOF::Ptr first = filled(QSize(40, 30), 64, FirstColour);
    const HolmvarenDOF::Ptr second = filled(QSize(20, 20), 64, SecondColour);
    project.addDofs({first, second});

    auto options = std::make_shared<DofManipulation::MergeOptions>();
    options->inputs = {first, second};
    options->area = QRectF(4.5, -4.5, 10.0, -8.0);
    QSignalSpy added(&project, &HolmvarenProject::dofAdded);
    QSignalSpy model(&project, &HolmvarenProject::dofModelChanged);
    project.cutDofs(options);

    ASSERT_EQ(project.dofs().size(), 4u);
    EXPECT_EQ(project.dofs()[0], first);
    EXPECT_EQ(project.dofs()[1], second);
    EXPECT_EQ(added.count(), 2);
    EXPECT_EQ(model.count(), 1);
    for (std::size_t i : {2u, 3u}) {
        const HolmvarenDOF &cut = *project.dofs()[i];
        EXPECT_EQ(cut.imageSize(), QSize(10, 8));
        EXPECT_TRUE(cut.name.contains(QStringLiteral("_cut_")));
    }
    // Cut tiles are stored compressed: colours stay within a step or two.
    const QRgb cutPixel = pixelAt(*project.dofs()[3], 3, 3);
    EXPECT_NEAR(qRed(cutPixel), qRed(SecondColour), 2);
    EXPECT_NEAR(qGreen(cutPixel), qGreen(SecondColour), 2);
    EXPECT_NEAR(qBlue(cutPixel), qBlue(SecondColour), 2);
}

} // namespace
