#include "camera/mvg/image/ImageConvert.h"
#include "camera/mvg/image/ImageIo.h"
#include "camera/mvg/image/Sampler.h"

#include "tests/common/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>

using namespace mvg::image;
using korvenda::test::readFile;
using korvenda::test::TempDir;
using korvenda::test::writeFile;

namespace {

std::vector<unsigned char> noisePixels(int width, int height, int depth, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, 255);
    std::vector<unsigned char> pixels(std::size_t(width) * height * depth);
    for (auto &p : pixels)
        p = static_cast<unsigned char>(value(random));
    return pixels;
}

// A smooth image that JPEG keeps close to the original.
std::vector<unsigned char> gradientPixels(int width, int height, int depth)
{
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < depth; ++c)
                pixels.push_back(static_cast<unsigned char>((x * 3 + y * 2 + c * 40) % 256));
    return pixels;
}

TEST(ImageFormat, DecidedBySuffixIgnoringCase)
{
    EXPECT_EQ(GetFormat("IMG.JPG"), Jpg);
    EXPECT_EQ(GetFormat("a.jpeg"), Jpg);
    EXPECT_EQ(GetFormat("a.Png"), Png);
    EXPECT_EQ(GetFormat("x.tiff"), Tiff);
    EXPECT_EQ(GetFormat("x.TIF"), Tiff);
    EXPECT_EQ(GetFormat("p.pgm"), Pnm);
    EXPECT_EQ(GetFormat("a.jp2"), Unknown);
    EXPECT_EQ(GetFormat("png"), Unknown);
}

struct RoundTripCase
{
    const char *suffix;
    int depth;
    bool lossless;
};

class ImageRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(ImageRoundTrip, WriteThenRead)
{
    const auto c = GetParam();
    TempDir dir;
    const std::string path = dir.filePath(QStringLiteral("image") + c.suffix).toStdString();
    const int width = 37, height = 23;
    const auto pixels = c.lossless ? noisePixels(width, height, c.depth, 5) : gradientPixels(width, height, c.depth);
    ASSERT_TRUE(WriteImage(path, pixels, width, height, c.depth, 100));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".part")));
    std::vector<unsigned char> read;
    int w = 0, h = 0, d = 0;
    ASSERT_TRUE(ReadImage(path, &read, &w, &h, &d));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(d, c.depth);
    ASSERT_EQ(read.size(), pixels.size());
    if (c.lossless) {
        EXPECT_EQ(read, pixels);
    } else {
        double error = 0;
        for (std::size_t i = 0; i < read.size(); ++i)
            error += std::abs(int(read[i]) - int(pixels[i]));
        EXPECT_LT(error / read.size(), 4.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageRoundTrip,
                         ::testing::Values(RoundTripCase{".png", 1, true}, RoundTripCase{".png", 3, true},
                                           RoundTripCase{".PNG", 4, true}, RoundTripCase{".pgm", 1, true},
                                           RoundTripCase{".ppm", 3, true}, RoundTripCase{".tif", 1, true},
                                           RoundTripCase{".tif", 3, true}, RoundTripCase{".tiff", 4, true},
                                           RoundTripCase{".jpg", 1, false}, RoundTripCase{".jpeg", 3, false}));

TEST(ImageIo, TypedImagesConvertOnRead)
{
    TempDir dir;
    const std::string path = dir.filePath("rgba.png").toStdString();
    Image<RGBAColor> rgba(2, 1);
    rgba(0, 0) = RGBAColor(200, 100, 50, 128);
    rgba(0, 1) = RGBAColor(10, 20, 30, 255);
    ASSERT_TRUE(WriteImage(path, rgba));
    Image<RGBColor> rgb;
    ASSERT_TRUE(ReadImage(path, &rgb));
    EXPECT_EQ(rgb(0, 0), RGBColor(100, 50, 25));
    EXPECT_EQ(rgb(0, 1), RGBColor(10, 20, 30));
    Image<unsigned char> grey;
    ASSERT_TRUE(ReadImage(path, &grey));
    EXPECT_EQ(grey(0, 1), rgbToGrey(RGBColor(10, 20, 30)));
}

TEST(ImageIo, UnsupportedAndMissingFilesFail)
{
    TempDir dir;
    std::vector<unsigned char> pixels(12, 7), read;
    int w, h, d;
    EXPECT_FALSE(WriteImage(dir.filePath("a.jp2").toStdString(), pixels, 2, 2, 3));
    EXPECT_FALSE(QFile::exists(dir.filePath("a.jp2")));
    EXPECT_FALSE(WriteImage(dir.filePath("a.png").toStdString(), pixels, 3, 3, 3)); // buffer too short
    EXPECT_FALSE(ReadImage(dir.filePath("missing.png").toStdString(), &read, &w, &h, &d));
    writeFile(dir.filePath("empty.jpg"), QByteArray());
    EXPECT_FALSE(ReadImage(dir.filePath("empty.jpg").toStdString(), &read, &w, &h, &d));
}

// Corrupt files must fail through the result, never end the process.
class CorruptImages : public ::testing::Test
{
protected:
    std::string makeFile(const char *name, int depth)
    {
        const std::string path = mDir.filePath(name).toStdString();
        EXPECT_TRUE(WriteImage(path, noisePixels(64, 48, depth, 3), 64, 48, depth, 90));
        return path;
    }
    bool readFails(const std::string &path)
    {
        std::vector<unsigned char> pixels;
        int w = 0, h = 0, d = 0;
        return !ReadImage(path, &pixels, &w, &h, &d);
    }
    TempDir mDir;
};

TEST_F(CorruptImages, TruncatedJpeg)
{
    const std::string path = makeFile("cut.jpg", 3);
    const QString qpath = QString::fromStdString(path);
    writeFile(qpath, readFile(qpath).left(readFile(qpath).size() / 2));
    EXPECT_TRUE(readFails(path));
    writeFile(qpath, readFile(qpath).left(200)); // inside the headers
    EXPECT_TRUE(readFails(path));
}

TEST_F(CorruptImages, PngWithBrokenChunk)
{
    const std::string path = makeFile("broken.png", 3);
    const QString qpath = QString::fromStdString(path);
    QByteArray bytes = readFile(qpath);
    const int idat = bytes.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    bytes[idat + 20] = static_cast<char>(bytes[idat + 20] ^ 0x5a);
    writeFile(qpath, bytes);
    EXPECT_TRUE(readFails(path));
    writeFile(qpath, bytes.left(idat + 100)); // cut inside the data
    EXPECT_TRUE(readFails(path));
}

TEST_F(CorruptImages, TiffWithBadOffsets)
{
    const std::string path = makeFile("bad.tif", 3);
    const QString qpath = QString::fromStdString(path);
    const QByteArray good = readFile(qpath);
    ASSERT_EQ(good.left(2), QByteArray("II"));
    QByteArray bytes = good;
    // First IFD offset far past the end of the file.
    bytes[4] = '\x00';
    bytes[5] = '\xff';
    bytes[6] = '\xff';
    bytes[7] = '\x7f';
    writeFile(qpath, bytes);
    EXPECT_TRUE(readFails(path));
    // Truncated strip data.
    writeFile(qpath, good.left(good.size() / 3));
    EXPECT_TRUE(readFails(path));
}

TEST_F(CorruptImages, PnmShorterThanItsHeader)
{
    const std::string path = makeFile("short.ppm", 3);
    const QString qpath = QString::fromStdString(path);
    writeFile(qpath, readFile(qpath).left(100));
    EXPECT_TRUE(readFails(path));
    writeFile(qpath, QByteArray("P6\n99999999 99999999\n255\n"));
    EXPECT_TRUE(readFails(path));
}

TEST(Sampler, BilinearBetweenPixelCentres)
{
    Image<unsigned char> image(2, 2);
    image(0, 0) = 0;
    image(0, 1) = 100;
    image(1, 0) = 100;
    image(1, 1) = 200;
    const Sampler2d<SamplerLinear> linear;
    EXPECT_EQ(linear(image, 0.0, 0.0), 0);
    EXPECT_EQ(linear(image, 0.5, 0.5), 100);
    EXPECT_EQ(linear(image, 0.0, 0.25), 25);
    const Sampler2d<SamplerNearest> nearest;
    EXPECT_EQ(nearest(image, 0.2, 0.7), 100);
    Image<RGBColor> colour(2, 1);
    colour(0, 0) = RGBColor(0, 10, 20);
    colour(0, 1) = RGBColor(100, 110, 120);
    EXPECT_EQ(linear(colour, 0.0, 0.5), RGBColor(50, 60, 70));
}

} // namespace
