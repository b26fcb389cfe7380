// S3TC compression of texture images, checked with a small block decoder.
// oneTBB before Qt: TBB declares members named emit.
#include "mesh/TextureCompression.h"

#include "tests/common/TestHelpers.h"

#include <QImage>
#include <QDir>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::array<int, 3> rgb565(unsigned value)
{
    const int r = int(value >> 11) & 31, g = int(value >> 5) & 63, b = int(value) & 31;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Decodes a colour block (8 bytes) into 16 RGBA texels; fourColours forces
// the four-colour mode (DXT5 colour blocks).
void decodeColourBlock(const unsigned char *block, bool fourColours, QRgb *texels)
{
    const unsigned c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
    const auto a = rgb565(c0), b = rgb565(c1);
    QRgb palette[4];
    palette[0] = qRgba(a[0], a[1], a[2], 255);
    palette[1] = qRgba(b[0], b[1], b[2], 255);
    if (fourColours || c0 > c1) {
        palette[2] = qRgba((2 * a[0] + b[0]) / 3, (2 * a[1] + b[1]) / 3, (2 * a[2] + b[2]) / 3, 255);
        palette[3] = qRgba((a[0] + 2 * b[0]) / 3, (a[1] + 2 * b[1]) / 3, (a[2] + 2 * b[2]) / 3, 255);
    } else {
        palette[2] = qRgba((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, 255);
        palette[3] = qRgba(0, 0, 0, 0);
    }
    const unsigned indices = block[4] | (block[5] << 8) | (block[6] << 16) | (unsigned(block[7]) << 24);
    for (int t = 0; t < 16; ++t)
        texels[t] = palette[(indices >> (2 * t)) & 3];
}

void decodeAlphaBlock(const unsigned char *block, int *alpha)
{
    const int a0 = block[0], a1 = block[1];
    int palette[8] = {a0, a1};
    if (a0 > a1) {
        for (int k = 1; k < 7; ++k)
            palette[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    } else {
        for (int k = 1; k < 5; ++k)
            palette[k + 1] = ((5 - k) * a0 + k * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    std::uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= std::uint64_t(block[2 + k]) << (8 * k);
    for (int t = 0; t < 16; ++t)
        alpha[t] = palette[(bits >> (3 * t)) & 7];
}

QImage decode(const std::vector<unsigned char> &blocks, int width, int height, bool alpha)
{
    QImage image(width, height, QImage::Format_ARGB32);
    const int bw = (width + 3) / 4;
    const std::size_t bytes = alpha ? 16 : 8;
    for (int i = 0; i < (height + 3) / 4; ++i)
        for (int j = 0; j < bw; ++j) {
            const unsigned char *block = blocks.data() + (std::size_t(i) * bw + j) * bytes;
            QRgb texels[16];
            int alphas[16];
            std::fill(alphas, alphas + 16, 255);
            if (alpha) {
                decodeAlphaBlock(block, alphas);
                block += 8;
            }
            decodeColourBlock(block, alpha, texels);
            for (int t = 0; t < 16; ++t) {
                const int x = 4 * j + t % 4, y = 4 * i + t / 4;
                if (x < width && y < height)
                    image.setPixel(x, y, qRgba(qRed(texels[t]), qGreen(texels[t]), qBlue(texels[t]), alphas[t]));
            }
        }
    return image;
}

double psnr(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += double(d) * d;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(CompressTextureImage, BlockCountAndRepeatedEdges)
{
    // 5 x 3: 2 x 1 blocks; the second block holds column 4 and row 2 repeated.
    QImage image(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, x == 4 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    const auto blocks = CompressTextureImage(image);
    ASSERT_EQ(blocks.size(), 2u * 8u);
    QRgb texels[16];
    decodeColourBlock(blocks.data() + 8, false, texels);
    // The second block is column 4 everywhere: a solid red block.
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ(texels[t], qRgba(255, 0, 0, 255)) << t;
    decodeColourBlock(blocks.data(), false, texels);
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ(texels[t], qRgba(0, 0, 255, 255)) << t;
}

TEST(CompressTextureImage, Dxt5KeepsAlpha)
{
    QImage image(8, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, x < 4 ? qRgba(10, 200, 30, 255) : qRgba(0, 0, 0, 0));
    const auto blocks = CompressTextureImage(image);
    ASSERT_EQ(blocks.size(), 2u * 16u);
    const QImage decoded = decode(blocks, 8, 4, true);
    EXPECT_EQ(qAlpha(decoded.pixel(1, 1)), 255);
    EXPECT_EQ(qAlpha(decoded.pixel(6, 2)), 0);
    EXPECT_NEAR(qGreen(decoded.pixel(1, 1)), 200, 4);
}

TEST(CompressTextureImage, PhotographCropKeepsItsDetail)
{
    KORVENDA_SHARED_DATA_OR_SKIP(folder, "photos/brighton_beach/images");
    const QStringList files = QDir(folder).entryList({"*.JPG", "*.jpg"}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no photograph in " << folder.toStdString();
    QImageReader reader(QDir(folder).filePath(files.front()));
    reader.setClipRect(QRect(1500, 900, 257, 131));
    const QImage crop = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(crop.isNull());
    const auto blocks = CompressTextureImage(crop);
    ASSERT_EQ(blocks.size(), std::size_t(65 * 33 * 8));
    const double value = psnr(crop, decode(blocks, crop.width(), crop.height(), false));
    EXPECT_GE(value, 30.0);
}

} // namespace
