#include "camera/BlankImageContainer.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "camera/UncompressedImageContainer.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// A gradient with an alpha ramp, so both components carry information.
QImage gradient(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 255 / width, y * 255 / height, 128, alpha ? (x + 3 * y) % 256 : 255));
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(CompressedRgbaImageContainerTest, EmptyContainer)
{
    CompressedRgbaImageContainer container;
    EXPECT_FALSE(container.isValid());
    EXPECT_TRUE(container.isNull());
    EXPECT_EQ(container.size(), QSize(0, 0));
    EXPECT_FALSE(container.hasAlphaChannel());
    EXPECT_TRUE(container.image().isNull());
    EXPECT_STREQ(container.rgbFormat(), "JPG");
    EXPECT_STREQ(container.alphaFormat(), "PNG");
    EXPECT_FALSE(container.setImage(QImage()));
    EXPECT_TRUE(container.rgbData().isNull());
}

TEST(CompressedRgbaImageContainerTest, ColourIsLossyAlphaIsExact)
{
    const QImage source = gradient(67, 45, true);
    CompressedRgbaImageContainer container(source);
    ASSERT_TRUE(container.isValid());
    EXPECT_TRUE(container.hasAlphaChannel());
    const QImage decoded = container.image();
    ASSERT_EQ(decoded.format(), QImage::Format_RGBA8888);
    ASSERT_EQ(decoded.size(), source.size());
    int worst = 0;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb a = source.pixel(x, y);
            const QRgb b = decoded.pixel(x, y);
            ASSERT_EQ(qAlpha(a), qAlpha(b)) << x << "," << y;
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b))});
        }
    }
    EXPECT_LE(worst, 8);

    const QImage opaque = CompressedRgbaImageContainer(gradient(20, 10, false)).image();
    EXPECT_EQ(opaque.format(), QImage::Format_RGB888);
    EXPECT_EQ(opaque.size(), QSize(20, 10));
    QImage allOpaque(4, 4, QImage::Format_ARGB32);
    allOpaque.fill(Qt::white);
    EXPECT_TRUE(CompressedRgbaImageContainer(allOpaque).hasAlphaChannel());
}

TEST(CompressedRgbaImageContainerTest, CloneIsIndependentAndEqual)
{
    CompressedRgbaImageContainer container(gradient(16, 8, true));
    std::unique_ptr<AbstractImageContainer> copy(container.clone());
    container.setImage(gradient(4, 4, false));
    EXPECT_EQ(copy->size(), QSize(16, 8));
    EXPECT_TRUE(copy->hasAlphaChannel());
    EXPECT_EQ(copy->image(), CompressedRgbaImageContainer(gradient(16, 8, true)).image());
}

TEST(CompressedRgbaImageContainerTest, ComponentBytesAreCheckedWhenDecoding)
{
    CompressedRgbaImageContainer alphaOnly;
    const QByteArray grey = encoded(QImage(8, 8, QImage::Format_Grayscale8), "PNG");
    ASSERT_TRUE(alphaOnly.setAlphaData(grey.constData(), grey.size()));
    EXPECT_FALSE(alphaOnly.isValid());
    try {
        alphaOnly.image();
        FAIL();
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Image not initialized");
    }

    CompressedRgbaImageContainer mismatch(gradient(16, 16, true));
    ASSERT_TRUE(mismatch.setAlphaData(grey.constData(), grey.size()));
    EXPECT_THROW(mismatch.image(), std::runtime_error);

    CompressedRgbaImageContainer greyColour(gradient(8, 8, false));
    const QByteArray greyJpeg = encoded(QImage(8, 8, QImage::Format_Grayscale8), "JPG");
    ASSERT_TRUE(greyColour.setRgbData(greyJpeg.constData(), greyJpeg.size()));
    EXPECT_THROW(greyColour.image(), std::logic_error);

    CompressedRgbaImageContainer rgbaAlpha(gradient(8, 8, true));
    const QByteArray rgbaPng = encoded(gradient(8, 8, true), "PNG");
    ASSERT_TRUE(rgbaAlpha.setAlphaData(rgbaPng.constData(), rgbaPng.size()));
    EXPECT_THROW(rgbaAlpha.image(), std::logic_error);
}

TEST(CompressedRgbaImageContainerTest, ForeignColourBytesBecomeJpegGarbageIsRefused)
{
    CompressedRgbaImageContainer container;
    const QByteArray png = encoded(gradient(12, 6, false), "PNG");
    ASSERT_TRUE(container.setRgbData(png.constData(), png.size()));
    EXPECT_TRUE(container.rgbData().startsWith("\xFF\xD8"));
    EXPECT_EQ(container.size(), QSize(12, 6));

    const QByteArray garbage("not an image at all");
    EXPECT_FALSE(container.setRgbData(garbage.constData(), garbage.size()));
    EXPECT_EQ(container.size(), QSize(12, 6));
}

TEST(CompressedRgbaImageContainerTest, TruncatedColourFailsToDecode)
{
    CompressedRgbaImageContainer container(gradient(64, 64, false));
    const QByteArray whole = container.rgbData();
    ASSERT_TRUE(container.setRgbData(whole.constData(), whole.size() / 2));
    EXPECT_THROW(container.image(), std::exception);
}

TEST(ImageContainersTest, BlankAndUncompressed)
{
    const BlankImageContainer fromNull{QImage()};
    EXPECT_EQ(fromNull.size(), QSize(0, 0));
    EXPECT_FALSE(fromNull.isValid());
    const BlankImageContainer thin(QSize(0, 5), QImage::Format_RGB32);
    EXPECT_TRUE(thin.isValid());
    EXPECT_FALSE(thin.hasAlphaChannel());
    const BlankImageContainer blank(QSize(7, 3), QImage::Format_ARGB32);
    EXPECT_TRUE(blank.hasAlphaChannel());
    EXPECT_EQ(blank.image().size(), QSize(7, 3));
    EXPECT_EQ(blank.image().format(), QImage::Format_ARGB32);

    UncompressedImageContainer plain;
    EXPECT_FALSE(plain.setImage(QImage()));
    const QImage image = gradient(5, 5, true);
    EXPECT_TRUE(plain.setImage(image));
    std::unique_ptr<AbstractImageContainer> copy(plain.clone());
    EXPECT_EQ(copy->image(), image);
    EXPECT_TRUE(copy->hasAlphaChannel());
}

} // namespace
