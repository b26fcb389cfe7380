// oneTBB first: Qt defines "emit" as a macro, which TBB uses as a name.
#include <tbb/task_arena.h>

#include "camera/BundleLandmarkColorizer.h"

#include "camera/Bundle.h"
#include "camera/JpegCodec.h"
#include "core/Approximator.h"

#include "tests/common/TestHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

using korvenda::test::TempDir;
using Color = BundleLandmarkColorizer::Color;

// The colour of quadrant (qx, qy) of every test image.
Color quadrantColor(int qx, int qy)
{
    static const Color colors[4] = {{{200, 40, 40}}, {{40, 200, 40}}, {{40, 40, 200}}, {{220, 220, 60}}};
    return colors[qy * 2 + qx];
}

// Writes a side x side JPEG (quality 100) of four uniform quadrants with
// 1 (grey of the red channel), 3 (RGB) or 4 components (RGB and a fourth
// sample of 128).
void writeJpeg(const QString &path, int components, int side = 64)
{
    std::FILE *file = std::fopen(path.toLocal8Bit().constData(), "wb");
    ASSERT_TRUE(file);
    {
        JpegCompressor compressor(file);
        jpeg_compress_struct *info = compressor.get();
        info->image_width = JDIMENSION(side);
        info->image_height = JDIMENSION(side);
        info->input_components = components;
        info->in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
        jpeg_set_defaults(info);
        jpeg_set_quality(info, 100, TRUE);
        jpeg_start_compress(info, TRUE);
        std::vector<unsigned char> row(std::size_t(side) * std::size_t(components));
        while (info->next_scanline < JDIMENSION(side)) {
            for (int x = 0; x < side; ++x) {
                const Color c = quadrantColor(2 * x / side, 2 * int(info->next_scanline) / side);
                unsigned char *p = row.data() + x * components;
                if (components == 1) {
                    p[0] = c[0];
                } else {
                    p[0] = c[0];
                    p[1] = c[1];
                    p[2] = c[2];
                    if (components == 4)
                        p[3] = 128;
                }
            }
            JSAMPROW rowPointer = row.data();
            jpeg_write_scanlines(info, &rowPointer, 1);
        }
        jpeg_finish_compress(info);
    }
    std::fclose(file);
}

void expectNear(const Color &actual, const Color &expected, int tolerance = 3)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(int(actual[i]), int(expected[i]), tolerance) << "channel " << i;
}

Bundle::Landmark landmarkSeenBy(std::initializer_list<std::pair<Bundle::Id, Eigen::Vector2d>> observations)
{
    Bundle::Landmark landmark;
    landmark.color = {{1, 2, 3}};
    for (const auto &[view, pixel] : observations)
        landmark.observations[view].position = pixel;
    return landmark;
}

std::string stoppedText()
{
    return QCoreApplication::translate("ApproximatorHalter", "stopped").toStdString();
}

} // namespace

// The Part's example: views 10, 20 and 30; landmarks 1 and 3 from view 10,
// 2 from view 20, 4 from view 30.
TEST(BundleLandmarkColorizer, GreedyCoverOfThePartsExample)
{
    Bundle bundle;
    const Eigen::Vector2d p(1, 1);
    bundle.landmarks[1] = landmarkSeenBy({{10, p}, {20, p}});
    bundle.landmarks[2] = landmarkSeenBy({{20, p}});
    bundle.landmarks[3] = landmarkSeenBy({{10, p}, {30, p}});
    bundle.landmarks[4] = landmarkSeenBy({{30, p}});
    bundle.landmarks[5] = landmarkSeenBy({}); // no observation: never assigned
    const auto assignment = BundleLandmarkColorizer::assignViews(bundle);
    const std::unordered_map<std::uint64_t, std::uint64_t> expected = {{1, 10}, {2, 20}, {3, 10}, {4, 30}};
    EXPECT_EQ(assignment, expected);
}

TEST(BundleLandmarkColorizer, SamplingRules)
{
    // A 2 x 1 image per component count.
    struct Case
    {
        const char *name;
        int components;
        std::vector<unsigned char> samples;
        double x, y;
        bool sampled;
        Color color;
    };
    const std::vector<Case> cases = {
        {"grey", 1, {10, 77}, 1.0, 0.0, true, {{77, 77, 77}}},
        {"rgb", 3, {1, 2, 3, 4, 5, 6}, 1.2, 0.3, true, {{4, 5, 6}}},
        {"four components scale by the fourth", 4, {0, 0, 0, 0, 200, 100, 51, 128}, 1.0, 0.0, true,
         {{100, 50, 25}}},
        {"two components give black", 2, {9, 9, 9, 9}, 0.0, 0.0, true, {{0, 0, 0}}},
        {"x = -0.4 samples column 0", 3, {1, 2, 3, 4, 5, 6}, -0.4, 0.0, true, {{1, 2, 3}}},
        {"x = -0.5 is outside", 3, {1, 2, 3, 4, 5, 6}, -0.5, 0.0, false, {}},
        {"x = W - 0.5 is outside", 3, {1, 2, 3, 4, 5, 6}, 1.5, 0.0, false, {}},
        {"y = H - 0.5 is outside", 3, {1, 2, 3, 4, 5, 6}, 0.0, 0.5, false, {}},
        {"NaN", 3, {1, 2, 3, 4, 5, 6}, std::nan(""), 0.0, false, {}},
        {"infinite", 3, {1, 2, 3, 4, 5, 6}, 0.0, HUGE_VAL, false, {}},
        {"nothing decoded", 3, {}, 0.0, 0.0, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Color color{{7, 7, 7}};
        const int width = c.samples.empty() ? 0 : 2;
        const int height = c.samples.empty() ? 0 : 1;
        EXPECT_EQ(BundleLandmarkColorizer::samplePixel(c.samples, width, height, c.components, c.x, c.y, color),
                  c.sampled);
        if (c.sampled) {
            EXPECT_EQ(color, c.color);
        }
    }
}

// Images of every kind: RGB, grey and four-component JPEGs, a truncated JPEG,
// a PNG, a zero-byte file and a missing one; relative paths resolve against
// the image folder, not the current directory.
class ColorizerImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeJpeg(dir.filePath("rgb.jpg"), 3);
        writeJpeg(dir.filePath("grey.jpg"), 1);
        writeJpeg(dir.filePath("cmyk.jpg"), 4);
        // Cut inside the third of four MCU rows of the scan: the top half decodes.
        const QByteArray whole = korvenda::test::readFile(dir.filePath("rgb.jpg"));
        const int scan = whole.indexOf("\xff\xda");
        ASSERT_GT(scan, 0);
        korvenda::test::writeFile(dir.filePath("cut.jpg"), whole.left(scan + (whole.size() - scan) * 3 / 5));
        QImage png(64, 64, QImage::Format_RGB888);
        png.fill(QColor(10, 20, 30));
        ASSERT_TRUE(png.save(dir.filePath("image.png")));
        korvenda::test::writeFile(dir.filePath("empty.jpg"), QByteArray());
        const char *names[] = {"rgb.jpg", "grey.jpg", "cmyk.jpg", "cut.jpg", "image.png", "empty.jpg", "missing.jpg"};
        for (Bundle::Id v = 0; v < 7; ++v)
            bundle.views[v] = {names[v], v, v, 0}; // relative, as stored
        // Four tie points per view, one in each quadrant; the missing view's
        // points are seen by it alone.
        for (Bundle::Id v = 0; v < 7; ++v)
            for (int q = 0; q < 4; ++q)
                bundle.landmarks[v * 10 + q] =
                    landmarkSeenBy({{v, Eigen::Vector2d(16 + 32 * (q % 2), 16 + 32 * (q / 2))}});
    }

    Color colorOf(Bundle::Id landmark) const { return bundle.landmarks.at(landmark).color; }

    TempDir dir;
    Bundle bundle;
};

TEST_F(ColorizerImages, ColoursFromEveryReadableJpegAndReportsTheMissingFile)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        for (auto &[id, landmark] : bundle.landmarks)
            landmark.color = {{1, 2, 3}};
        Approximator::Run run;
        BundleLandmarkColorizer colorizer(run.root(), QDir(dir.path()));
        tbb::task_arena arena(threads);
        bool result = true;
        arena.execute([&] { result = colorizer.start(bundle); });
        EXPECT_FALSE(result); // the missing file
        for (int q = 0; q < 4; ++q) {
            const Color c = quadrantColor(q % 2, q / 2);
            expectNear(colorOf(q), c);
            expectNear(colorOf(10 + q), {{c[0], c[0], c[0]}});
            // 128 / 255 of each sample, truncated.
            const float a = 128.0f / 255.0f;
            expectNear(colorOf(20 + q),
                       {{std::uint8_t(c[0] * a), std::uint8_t(c[1] * a), std::uint8_t(c[2] * a)}});
            EXPECT_EQ(colorOf(40 + q), (Color{{1, 2, 3}})) << "PNG";
            EXPECT_EQ(colorOf(50 + q), (Color{{1, 2, 3}})) << "zero bytes";
            EXPECT_EQ(colorOf(60 + q), (Color{{1, 2, 3}})) << "missing";
        }
        // The truncated JPEG: rows decoded before the error give colours, the rest black.
        expectNear(colorOf(30), quadrantColor(0, 0));
        expectNear(colorOf(31), quadrantColor(1, 0));
        EXPECT_EQ(colorOf(32), (Color{{0, 0, 0}}));
        EXPECT_EQ(colorOf(33), (Color{{0, 0, 0}}));
        auto stepper = run.root().asStepper(1);
        EXPECT_EQ(stepper->total(), 28u);
        EXPECT_EQ(stepper->done(), 16u);
    }
}

TEST_F(ColorizerImages, NothingToColourReadsNoImage)
{
    {
        Bundle empty;
        Approximator::Run run;
        BundleLandmarkColorizer colorizer(run.root(), QDir(dir.path()));
        EXPECT_TRUE(colorizer.start(empty));
        EXPECT_EQ(run.root().asStepper(1)->total(), 0u);
    }
    {
        // Only the missing view's tie points, stripped of observations: no read, no failure.
        Bundle unseen;
        unseen.views = bundle.views;
        unseen.landmarks[1] = landmarkSeenBy({});
        Approximator::Run run;
        BundleLandmarkColorizer colorizer(run.root(), QDir(dir.path()));
        EXPECT_TRUE(colorizer.start(unseen));
        EXPECT_EQ(unseen.landmarks.at(1).color, (Color{{1, 2, 3}}));
        EXPECT_EQ(run.root().asStepper(1)->done(), 0u);
    }
    {
        // One view: both gates 1; success.
        Bundle single;
        single.views[0] = bundle.views.at(0);
        single.landmarks[0] = bundle.landmarks.at(0);
        Approximator::Run run;
        BundleLandmarkColorizer colorizer(run.root(), QDir(dir.path()));
        EXPECT_TRUE(colorizer.start(single));
        expectNear(single.landmarks.at(0).color, quadrantColor(0, 0));
    }
}

TEST_F(ColorizerImages, StopMidRunThrowsAndKeepsTheColoursWritten)
{
    // Twelve views of one large image on one thread; the stop comes once the
    // first view's colour is written.
    writeJpeg(dir.filePath("large.jpg"), 3, 2048);
    Bundle many;
    for (Bundle::Id v = 0; v < 12; ++v) {
        many.views[v] = {"large.jpg", v, v, 0};
        many.landmarks[v] = landmarkSeenBy({{v, Eigen::Vector2d(16, 16)}});
    }
    Approximator::Run run;
    auto stepper = run.root().asStepper(many.landmarks.size());
    std::atomic<bool> finished{false};
    std::thread controller([&] {
        while (stepper->done() == 0 && !finished.load())
            std::this_thread::yield();
        run.control().stop();
    });
    BundleLandmarkColorizer colorizer(run.root(), QDir(dir.path()));
    tbb::task_arena arena(1);
    std::string error;
    arena.execute([&] {
        try {
            colorizer.start(many);
        } catch (const std::runtime_error &e) {
            error = e.what();
        }
    });
    finished = true;
    controller.join();
    EXPECT_EQ(error, stoppedText());
    std::size_t coloured = 0;
    for (const auto &[id, landmark] : many.landmarks)
        if (landmark.color != Color{{1, 2, 3}})
            ++coloured;
    EXPECT_GE(coloured, 1u);
    EXPECT_LT(coloured, many.landmarks.size());
}
