#include "nurvo/MapFile.h"

#include "camera/mvg/image/ImageIo.h"
#include "nurvo/IOError.h"
#include "tests/common/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using korvenda::test::TempDir;

std::string path(const TempDir &dir, const char *name)
{
    return dir.filePath(name).toStdString();
}

std::string fileBytes(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string &file, const std::string &bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(MapFile, HeaderTest)
{
    struct Case
    {
        const char *what;
        std::string content;
        int width, height, depth;
        bool ok;
        const char *message;
        int outWidth;
    };
    const Case cases[] = {
        {"exact", "4;3;4;" + std::string(48, 'x'), 4, 3, 4, true, "", 4},
        {"one byte too many", "4;3;4;" + std::string(49, 'x'), 4, 3, 4, false, "bytes: 49 != 48\n", 4},
        {"short body", "4;3;4;" + std::string(47, 'x'), 4, 3, 4, false, "bytes: 47 != 48\n", 4},
        {"wider than the view", "641;480;4;", 640, 480, 4, false, "width: 641 != 640\n", 641},
        {"taller than the view", "640;481;4;", 640, 480, 4, false, "height: 481 != 480\n", 640},
        {"other depth", "4;3;1;" + std::string(12, 'x'), 4, 3, 4, false, "depth: 1 != 4\n", 4},
        {"other separators", "4x3x4x" + std::string(48, 'x'), 4, 3, 4, true, "", 4},
        {"blanks before numbers", " 4; 3;\t4;" + std::string(48, 'x'), 4, 3, 4, true, "", 4},
        {"not a header", "BIN;3;4;", 4, 3, 4, false, "", -1},
        {"empty", "", 4, 3, 4, false, "", -1},
    };
    for (const Case &c : cases) {
        std::istringstream in(c.content);
        int outWidth = -1, outHeight = -1;
        testing::internal::CaptureStderr();
        const bool ok = checkMapHeader(in, c.width, c.height, c.depth, &outWidth, &outHeight);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(outWidth, c.outWidth) << c.what;
        if (ok)
            EXPECT_EQ(in.tellg(), std::streampos(c.content.size() - 48)) << c.what;
    }
    std::istringstream failed;
    failed.setstate(std::ios::failbit);
    EXPECT_FALSE(checkMapHeader(failed, 4, 3, 4));
}

TEST(MapFile, ReadersOfMapFiles)
{
    TempDir dir;
    Image<float> depth(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            depth(y, x) = float(x) + 0.001f * float(y);
    const std::string depthPath = path(dir, "depth.bin");
    writeMapFile(depthPath, 640, 480, 4, depth.data());
    const std::string bytes = fileBytes(depthPath);
    EXPECT_EQ(bytes.size(), 1228810u);
    EXPECT_EQ(bytes.substr(0, 10), "640;480;4;");

    Image<float> read;
    EXPECT_TRUE(readFloatImage(depthPath, read, 640, 480));
    EXPECT_EQ(0, std::memcmp(read.data(), depth.data(), depth.size() * sizeof(float)));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readFloatImage(depthPath, read, 641, 480));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "width: 640 != 641\n");
    EXPECT_FALSE(readFloatImage(path(dir, "missing.bin"), read, 640, 480));

    Image<unsigned char> mask(5, 2, true, 255);
    mask(1, 3) = 0;
    for (const char *name : {"mask.bin", "MASK.BIN"}) {
        writeImage(path(dir, name), mask);
        EXPECT_EQ(fileBytes(path(dir, name)).substr(0, 6), "5;2;1;") << name;
    }
    Image<unsigned char> maskRead;
    EXPECT_TRUE(readByteImage(path(dir, "mask.bin"), maskRead, 5, 2));
    EXPECT_EQ(maskRead, mask);
    // Readers take "bin" in lower case only: BIN is decoded as an image file.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readByteImage(path(dir, "MASK.BIN"), maskRead, 5, 2));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("failed to load image: "), std::string::npos);

    Image<HalfAngles> angles(3, 1);
    angles(0, 0) = HalfAngles(Imath::half(0.f), Imath::half(0.f));
    angles(0, 1) = HalfAngles(Imath::half(90.f), Imath::half(0.f));
    angles(0, 2) = HalfAngles(Imath::half(0.f), Imath::half(90.f));
    writeMapFile(path(dir, "normal.bin"), 3, 1, 4, angles.data());
    Image<HalfAngles> anglesRead;
    ASSERT_TRUE(readHalfAngleImage(path(dir, "normal.bin"), anglesRead, 3, 1));
    Image<Eigen::Vector3f> normals;
    normalsFromHalfAngles(anglesRead, normals);
    const Eigen::Vector3f expected[] = {{0.f, 0.f, 1.f}, {1.f, 0.f, 0.f}, {0.f, -1.f, 0.f}};
    for (int i = 0; i < 3; ++i)
        EXPECT_LT((normals(0, i) - expected[i]).norm(), 1e-6f) << i;
}

TEST(MapFile, HalfAngleCodec)
{
    // b = atan2(-0, 1) is -0 (half 0x8000) for a normal without y.
    EXPECT_EQ(normalToHalfAngles(Eigen::Vector3f(0.f, 0.f, 1.f)), 0x80000000u);
    // a = 90 degrees (half 0x55A0) in the low bits, b = -90 (0xD5A0) in the high bits.
    EXPECT_EQ(normalToHalfAngles(Eigen::Vector3f(1.f, 0.f, 0.f)), 0x800055A0u);
    EXPECT_EQ(normalToHalfAngles(Eigen::Vector3f(0.f, 1.f, 0.f)), 0xD5A00000u);
    std::mt19937 generator(3u);
    std::normal_distribution<float> gauss;
    for (int i = 0; i < 1000; ++i) {
        const Eigen::Vector3f n = Eigen::Vector3f(gauss(generator), gauss(generator), gauss(generator)).normalized();
        const HalfAngles pair = normalToHalfAnglePair(n);
        // Half precision keeps an angle within 0.0625 degrees.
        EXPECT_LT((normalFromHalfAngles(pair.x(), pair.y()) - n).norm(), 2e-3f);
    }
}

TEST(MapFile, ReadersOfImageFiles)
{
    TempDir dir;
    // One picture as grey, RGB and RGBA PNG.
    const int width = 6, height = 4;
    std::vector<unsigned char> grey(width * height), rgb, rgba;
    for (int i = 0; i < width * height; ++i) {
        grey[i] = static_cast<unsigned char>(i * 10);
        for (int c = 0; c < 3; ++c)
            rgb.push_back(grey[i]);
        for (int c = 0; c < 3; ++c)
            rgba.push_back(grey[i]);
        rgba.push_back(255);
    }
    ASSERT_TRUE(mvg::image::WriteImage(path(dir, "grey.png"), grey, width, height, 1));
    ASSERT_TRUE(mvg::image::WriteImage(path(dir, "rgb.png"), rgb, width, height, 3));
    rgba[0] = 200, rgba[1] = 100, rgba[2] = 50, rgba[3] = 128;
    ASSERT_TRUE(mvg::image::WriteImage(path(dir, "rgba.png"), rgba, width, height, 4));

    Image<float> fromGrey, fromColour;
    ASSERT_TRUE(readFloatImage(path(dir, "grey.png"), fromGrey, width, height));
    ASSERT_TRUE(readFloatImage(path(dir, "rgb.png"), fromColour, width, height));
    for (int i = 0; i < width * height; ++i) {
        EXPECT_NEAR(fromGrey.data()[i], fromColour.data()[i], 1e-6f) << i;
        EXPECT_NEAR(fromGrey.data()[i], grey[i] / 255.f, 1e-6f) << i;
    }

    Image<mvg::image::RGBColor> colour;
    ASSERT_TRUE(readColorImage(path(dir, "rgba.png"), colour, width, height));
    EXPECT_EQ(colour(0, 0), mvg::image::RGBColor(100, 50, 25));
    ASSERT_TRUE(readColorImage(path(dir, "grey.png"), colour, width, height));
    EXPECT_EQ(colour(0, 5), mvg::image::RGBColor(50, 50, 50));
    Image<unsigned char> bytes;
    ASSERT_TRUE(readByteImage(path(dir, "rgb.png"), bytes, width, height));
    EXPECT_EQ(int(bytes(1, 0)), 60);
    EXPECT_EQ(int(bytes(0, 0)), 0);

    // A picture of another size than the view, or an ordinary picture given as
    // a normal map, is a failed read.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readFloatImage(path(dir, "rgb.png"), fromColour, width + 1, height));
    EXPECT_FALSE(readByteImage(path(dir, "grey.png"), bytes, width, height - 1));
    Image<HalfAngles> angles;
    EXPECT_FALSE(readHalfAngleImage(path(dir, "rgb.png"), angles, width, height));
    EXPECT_FALSE(readFloatImage(path(dir, "missing.png"), fromColour, width, height));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("failed to load image: " + path(dir, "missing.png")), std::string::npos);
}

TEST(MapFile, WritersReplaceOnlyWithCompleteFiles)
{
    TempDir dir;
    const Image<unsigned char> mask(300, 200, true, 255);
    // A parent that is a file.
    const std::string blocker = path(dir, "file");
    writeBytes(blocker, "x");
    try {
        writeImage(blocker + "/mask.bin", mask);
        ADD_FAILURE() << "no exception";
    } catch (const nurvo::IOError &error) {
        EXPECT_NE(std::string(error.what()).find(blocker + "/mask.bin"), std::string::npos);
    }

    // A stream that fails part-way (file size limit): the old file stays.
    const std::string target = path(dir, "mask.bin");
    writeBytes(target, "old");
    struct rlimit previous;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &previous));
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    limited.rlim_cur = 1000;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    EXPECT_THROW(writeImage(target, mask), nurvo::IOError);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(fileBytes(target), "old");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target + ".part")));

    // A suffix no codec claims writes nothing.
    writeImage(path(dir, "mask.xyz"), mask);
    EXPECT_FALSE(QFile::exists(dir.filePath("mask.xyz")));
    // A known image suffix round-trips.
    writeImage(path(dir, "mask.png"), mask);
    Image<unsigned char> read;
    EXPECT_TRUE(readByteImage(path(dir, "mask.png"), read, 300, 200));
    EXPECT_EQ(read, mask);
}

} // namespace
