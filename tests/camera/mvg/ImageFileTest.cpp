#include "camera/mvg/ImageFile.h"
#include "camera/mvg/SimilarityFromCorrespondences.h"

#include "core/Approximator.h"
#include "tests/common/TestHelpers.h"

#include <QFile>
#include <QImage>

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <random>

using korvenda::test::TempDir;
using mvg::image::Image;
using mvg::image::RGBAColor;
using mvg::image::RGBColor;

namespace {

TEST(ImageFileType, BySuffix)
{
    EXPECT_EQ(imageFileTypeOf("IMG.JPG"), ImageFileType::Jpeg);
    EXPECT_EQ(imageFileTypeOf("a.Png"), ImageFileType::Png);
    EXPECT_EQ(imageFileTypeOf("a.jp2"), ImageFileType::Other);
    EXPECT_EQ(imageFileTypeOf("x.tiff"), ImageFileType::Tiff);
    EXPECT_EQ(imageFileTypeOf("x.PBM"), ImageFileType::Pnm);
}

TEST(ImageFile, RgbRoundTripAndUnsupportedTypes)
{
    TempDir dir;
    Image<RGBColor> image(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image(y, x) = RGBColor(x * 40, y * 80, 7);
    for (const char *name : {"a.png", "a.ppm"}) {
        ASSERT_TRUE(writeRgbImage(dir.filePath(name), image)) << name;
        Image<RGBColor> read;
        ASSERT_TRUE(readImageRgb(dir.filePath(name), read));
        ASSERT_EQ(read.Width(), image.Width());
        ASSERT_EQ(read.Height(), image.Height());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(read(y, x), image(y, x));
    }
    ASSERT_TRUE(writeRgbImage(dir.filePath("a.jpg"), image));
    EXPECT_FALSE(writeRgbImage(dir.filePath("out.tif"), image));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.tif")));
    std::vector<unsigned char> pixels;
    int w, h, c;
    EXPECT_FALSE(readImageFile(dir.filePath("out.tif"), pixels, w, h, c));
}

TEST(ImageFile, GreyIsRefusedAndAlphaIsWeighted)
{
    TempDir dir;
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(90);
    ASSERT_TRUE(grey.save(dir.filePath("grey.png")));
    std::vector<unsigned char> pixels;
    int w = 0, h = 0, c = 0;
    ASSERT_TRUE(readImageFile(dir.filePath("grey.png"), pixels, w, h, c));
    EXPECT_EQ(c, 1);
    Image<RGBColor> untouched(1, 1, true, RGBColor(1, 2, 3));
    EXPECT_FALSE(readImageRgb(dir.filePath("grey.png"), untouched));
    EXPECT_EQ(untouched(0, 0), RGBColor(1, 2, 3));

    QImage rgba(1, 1, QImage::Format_RGBA8888);
    rgba.setPixelColor(0, 0, QColor(200, 100, 50, 128));
    ASSERT_TRUE(rgba.save(dir.filePath("rgba.png")));
    Image<RGBColor> rgb;
    ASSERT_TRUE(readImageRgb(dir.filePath("rgba.png"), rgb));
    EXPECT_EQ(rgb(0, 0), RGBColor(100, 50, 25));
}

TEST(ImageFile, QImageThroughWriteFileBytes)
{
    TempDir dir;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    Approximator::Run run;
    ASSERT_TRUE(writeQImageFile(dir.filePath("t.png"), image, run.root()));
    const QImage read(dir.filePath("t.png"));
    EXPECT_EQ(read.size(), image.size());
    EXPECT_EQ(read.pixelColor(3, 3), QColor(Qt::blue));
}

Eigen::Matrix3Xd randomPoints(int n)
{
    std::mt19937 random(21);
    std::uniform_real_distribution<double> u(-50, 50);
    Eigen::Matrix3Xd points(3, n);
    for (int i = 0; i < points.size(); ++i)
        points.data()[i] = u(random);
    return points;
}

TEST(SimilarityFromCorrespondences, TwoPointsFail)
{
    bool ok = true;
    const Eigen::Matrix3Xd two = randomPoints(2);
    EXPECT_EQ(similarityFromCorrespondences(two, two, true, &ok), Eigen::Matrix4d::Identity());
    EXPECT_FALSE(ok);
}

TEST(SimilarityFromCorrespondences, RecoversScaleTwo)
{
    const Eigen::Matrix3d r = Eigen::AngleAxisd(1.2, Eigen::Vector3d(0.2, -1, 0.5).normalized()).toRotationMatrix();
    const Eigen::Vector3d t(1000, -20, 3);
    const Eigen::Matrix3Xd source = randomPoints(6);
    const Eigen::Matrix3Xd target = ((2.0 * r) * source).colwise() + t;
    for (bool refine : {false, true}) {
        bool ok = true;
        const Eigen::Matrix4d m = similarityFromCorrespondences(source, target, refine, &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE((m.topLeftCorner<3, 3>().isApprox(2.0 * r, 1e-9)));
        EXPECT_TRUE((m.topRightCorner<3, 1>().isApprox(t, 1e-9)));
        EXPECT_EQ(m.row(3), Eigen::RowVector4d(0, 0, 0, 1));
    }
}

} // namespace
