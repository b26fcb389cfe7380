#include "camera/BlankImageContainer.h"
#include "camera/CompressedImageCodec.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "camera/UncompressedImageContainer.h"
#include "core/tr_exception.h"
#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "io/avro/Stream.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

QImage pattern(QImage::Format format, int width = 21, int height = 13, bool varyAlpha = true)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 12, y * 19, 128, varyAlpha ? (x * 37 + y * 11) % 256 : 255));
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

template <typename Exception>
void expectThrowWith(const AbstractImageContainer &container, const char *message)
{
    try {
        container.image();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), message);
    }
}

TEST(CompressedContainer, Empty)
{
    CompressedRgbaImageContainer empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(empty.size(), QSize(0, 0));
    EXPECT_FALSE(empty.hasAlphaChannel());
    EXPECT_TRUE(empty.image().isNull());
    EXPECT_STREQ(empty.rgbFormat(), "JPG");
    EXPECT_STREQ(empty.alphaFormat(), "PNG");
    EXPECT_FALSE(empty.setImage(QImage()));
    EXPECT_TRUE(empty.rgbData().isNull());
    EXPECT_TRUE(empty.alphaData().isNull());
}

TEST(CompressedContainer, RgbImageComesBackAsRgb888)
{
    const QImage source = pattern(QImage::Format_RGB32);
    CompressedRgbaImageContainer container(source);
    ASSERT_TRUE(container.isValid());
    EXPECT_FALSE(container.hasAlphaChannel());
    const QImage image = container.image();
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    EXPECT_EQ(image.size(), source.size());
    EXPECT_NEAR(qRed(image.pixel(10, 6)), qRed(source.pixel(10, 6)), 8);
    EXPECT_NEAR(qGreen(image.pixel(10, 6)), qGreen(source.pixel(10, 6)), 8);
}

TEST(CompressedContainer, AlphaIsStoredExactly)
{
    const QImage source = pattern(QImage::Format_ARGB32);
    CompressedRgbaImageContainer container;
    ASSERT_TRUE(container.setImage(source));
    EXPECT_TRUE(container.hasAlphaChannel());
    const QImage image = container.image();
    ASSERT_EQ(image.format(), QImage::Format_RGBA8888);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            ASSERT_EQ(image.constScanLine(y)[4 * x + 3], qAlpha(source.pixel(x, y))) << x << "," << y;

    // Opaque pixels in an alpha format still store the alpha component.
    CompressedRgbaImageContainer opaque(pattern(QImage::Format_ARGB32, 5, 5, false));
    EXPECT_TRUE(opaque.hasAlphaChannel());

    std::unique_ptr<AbstractImageContainer> copy(container.clone());
    EXPECT_EQ(copy->image(), image);
    container.setImage(pattern(QImage::Format_RGB32, 3, 3));
    EXPECT_EQ(copy->size(), source.size());
}

TEST(CompressedContainer, InconsistentComponentsThrow)
{
    CompressedRgbaImageContainer alphaOnly;
    const QByteArray greyPng = encoded(QImage(4, 4, QImage::Format_Grayscale8), "PNG");
    ASSERT_TRUE(alphaOnly.setAlphaData(greyPng.constData(), greyPng.size()));
    EXPECT_FALSE(alphaOnly.isValid());
    expectThrowWith<std::logic_error>(alphaOnly, "Image not initialized");

    CompressedRgbaImageContainer sizes(pattern(QImage::Format_ARGB32, 8, 8));
    ASSERT_TRUE(sizes.setAlphaData(greyPng.constData(), greyPng.size()));
    expectThrowWith<std::runtime_error>(sizes, "RGB and Alpha components differ in size");

    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(50);
    const QByteArray greyJpeg = encoded(grey, "JPG");
    CompressedRgbaImageContainer greyColour;
    ASSERT_TRUE(greyColour.setRgbData(greyJpeg.constData(), greyJpeg.size()));
    EXPECT_EQ(greyColour.rgbData(), greyJpeg); // same format: kept as is
    expectThrowWith<std::logic_error>(greyColour, "RGB component format invalid");

    CompressedRgbaImageContainer rgbaAlpha(pattern(QImage::Format_ARGB32, 8, 8));
    const QByteArray rgbaPng = encoded(pattern(QImage::Format_ARGB32, 8, 8), "PNG");
    ASSERT_TRUE(rgbaAlpha.setAlphaData(rgbaPng.constData(), rgbaPng.size()));
    expectThrowWith<std::logic_error>(rgbaAlpha, "Alpha component format invalid");
}

TEST(CompressedContainer, ColourGivenAsPngBecomesJpeg)
{
    const QByteArray png = encoded(pattern(QImage::Format_RGB32), "PNG");
    CompressedRgbaImageContainer container;
    ASSERT_TRUE(container.setRgbData(png.constData(), png.size()));
    EXPECT_STREQ(container.rgbFormat(), "JPG");
    EXPECT_TRUE(container.rgbData().startsWith("\xff\xd8"));
    EXPECT_EQ(container.size(), QSize(21, 13));
    EXPECT_FALSE(container.setRgbData("not an image", 12));
    EXPECT_EQ(container.size(), QSize(21, 13));
}

// Corrupt bytes fail through exceptions of image(), never ending the process.
TEST(CompressedContainer, CorruptBytesFailCleanly)
{
    CompressedRgbaImageContainer source(pattern(QImage::Format_ARGB32, 64, 48));
    const QByteArray colour = source.rgbData();
    const QByteArray alpha = source.alphaData();

    const QByteArray half = colour.left(colour.size() / 2);
    CompressedRgbaImageContainer cut;
    ASSERT_TRUE(cut.setRgbData(half.constData(), half.size()));
    EXPECT_ANY_THROW(cut.image());

    CompressedRgbaImageContainer brokenAlpha;
    ASSERT_TRUE(brokenAlpha.setRgbData(colour.constData(), colour.size()));
    QByteArray damaged = alpha;
    const int idat = damaged.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    damaged[idat + 12] = char(damaged[idat + 12] ^ 0x55);
    ASSERT_TRUE(brokenAlpha.setAlphaData(damaged.constData(), damaged.size()));
    EXPECT_ANY_THROW(brokenAlpha.image());
    const QByteArray shortAlpha = alpha.left(alpha.size() - 20);
    CompressedRgbaImageContainer shortened;
    ASSERT_TRUE(shortened.setRgbData(colour.constData(), colour.size()));
    ASSERT_TRUE(shortened.setAlphaData(shortAlpha.constData(), shortAlpha.size()));
    EXPECT_ANY_THROW(shortened.image());
}

TEST(BlankContainer, SizeAndFormatOnly)
{
    BlankImageContainer fromNull{QImage()};
    EXPECT_EQ(fromNull.size(), QSize(0, 0));
    EXPECT_FALSE(fromNull.isValid());
    BlankImageContainer thin(QSize(0, 5), QImage::Format_RGB32);
    EXPECT_TRUE(thin.isValid());
    BlankImageContainer alpha(QSize(7, 3), QImage::Format_ARGB32);
    EXPECT_TRUE(alpha.hasAlphaChannel());
    EXPECT_FALSE(thin.hasAlphaChannel());
    const QImage image = alpha.image();
    EXPECT_EQ(image.size(), QSize(7, 3));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    std::unique_ptr<AbstractImageContainer> copy(alpha.clone());
    EXPECT_EQ(copy->size(), QSize(7, 3));
}

TEST(UncompressedContainer, HoldsASharedImage)
{
    UncompressedImageContainer container;
    EXPECT_FALSE(container.setImage(QImage()));
    const QImage source = pattern(QImage::Format_ARGB32);
    EXPECT_TRUE(container.setImage(source));
    EXPECT_TRUE(container.hasAlphaChannel());
    EXPECT_EQ(container.image(), source);
    container.imageRef().fill(Qt::black);
    EXPECT_NE(container.image(), source);
}

} // namespace

namespace {

std::vector<uint8_t> encode(const CompressedRgbaImageContainer &image)
{
    avro::MemoryOutputStream out;
    const avro::EncoderPtr binary = avro::binaryEncoder();
    binary->init(out);
    const auto encoder = HolmvarenAvro::makeCachingEncoder(binary);
    HolmvarenAvro::encodeCompressedImage(*encoder, image);
    encoder->flush();
    return out.bytes();
}

void decode(const std::vector<uint8_t> &bytes, CompressedRgbaImageContainer &image)
{
    avro::MemoryInputStream in(bytes.data(), bytes.size());
    const auto decoder = HolmvarenAvro::makeCachingDecoder(avro::binaryDecoder());
    decoder->init(in);
    HolmvarenAvro::decodeCompressedImage(*decoder, image);
}

std::vector<uint8_t> record(const std::string &rgbFormat, const QByteArray &rgb, const std::string &alphaFormat,
                            const QByteArray &alpha)
{
    avro::MemoryOutputStream out;
    const avro::EncoderPtr e = avro::binaryEncoder();
    e->init(out);
    e->encodeString(rgbFormat);
    e->encodeBytes(reinterpret_cast<const uint8_t *>(rgb.constData()), std::size_t(rgb.size()));
    e->encodeString(alphaFormat);
    e->encodeBytes(reinterpret_cast<const uint8_t *>(alpha.constData()), std::size_t(alpha.size()));
    e->flush();
    return out.bytes();
}

TEST(ImageTwoComponent, EmptyContainerRecord)
{
    EXPECT_EQ(encode(CompressedRgbaImageContainer()), record("JPG", QByteArray(), "", QByteArray()));
}

TEST(ImageTwoComponent, RoundTripKeepsTheBytes)
{
    const CompressedRgbaImageContainer source(pattern(QImage::Format_ARGB32));
    CompressedRgbaImageContainer read;
    decode(encode(source), read);
    EXPECT_EQ(read.rgbData(), source.rgbData());
    EXPECT_EQ(read.alphaData(), source.alphaData());
    EXPECT_EQ(read.image(), source.image());

    const CompressedRgbaImageContainer opaque(pattern(QImage::Format_RGB32));
    CompressedRgbaImageContainer readOpaque;
    decode(encode(opaque), readOpaque);
    EXPECT_FALSE(readOpaque.hasAlphaChannel());
    EXPECT_EQ(readOpaque.size(), opaque.size());
}

TEST(ImageTwoComponent, FormatNamesIgnoreCaseButMustMatch)
{
    const CompressedRgbaImageContainer source(pattern(QImage::Format_ARGB32));
    CompressedRgbaImageContainer lower;
    decode(record("jpg", source.rgbData(), "png", source.alphaData()), lower);
    EXPECT_TRUE(lower.isValid());
    EXPECT_TRUE(lower.hasAlphaChannel());
    CompressedRgbaImageContainer wrong;
    try {
        decode(record("PNG", source.rgbData(), "", QByteArray()), wrong);
        FAIL() << "no exception";
    } catch (const tr_exception &e) {
        EXPECT_STREQ(e.context(), "AvroTrException");
        EXPECT_STREQ(e.what(), "data_incompatible_image_formats");
        EXPECT_EQ(e.translated(), QStringLiteral("Image formats are incompatible"));
    }
}

} // namespace
