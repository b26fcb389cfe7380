// The texturing view stream: gate, reader and decoder bodies, gradients,
// undecodable photographs and stops.
#include <tbb/task_arena.h>

#include "mesh/TextureViewStream.h"

#include "core/Approximator.h"
#include "mesh/ColorCorrection.h"
#include "tests/mesh/ColoringScene.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using korvenda::test::ColoringScene;
using korvenda::test::Rgb8;

std::vector<CameraView> viewsOf(ColoringScene &scene)
{
    std::vector<CameraView> views;
    for (const auto &[id, view] : scene.imageSet.bundle()->views)
        views.push_back(cameraViewOf(scene.imageSet, *scene.imageSet.bundle(), id));
    return views;
}

TEST(TextureViewStream, GateHoldsTwiceTheArenaConcurrency)
{
    std::vector<int> views(20);
    std::iota(views.begin(), views.end(), 0);
    std::atomic<int> inFlight{0}, most{0};
    std::vector<int> worked;
    tbb::task_arena(2).execute([&] {
        runViewStream(
            views, false,
            [&](int v) {
                most = std::max(most.load(), ++inFlight);
                return std::make_shared<int>(v);
            },
            [&](const std::shared_ptr<int> &v) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return v;
            },
            [&](const std::shared_ptr<int> &v) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                worked.push_back(*v);
                --inFlight;
            },
            [&](const std::shared_ptr<int> &) { FAIL() << "nothing fails to decode"; });
    });
    EXPECT_EQ(worked.size(), 20u);
    EXPECT_LE(most.load(), 4);
    EXPECT_GE(most.load(), 2);

    bool called = false;
    runViewStream(
        std::vector<int>(), false, [&](int v) { return std::make_shared<int>(v); },
        [&](const std::shared_ptr<int> &v) { return v; }, [&](const std::shared_ptr<int> &) { called = true; },
        [&](const std::shared_ptr<int> &) { called = true; });
    EXPECT_FALSE(called);
}

TEST(TextureViewStream, MissingViewIds)
{
    ColoringScene scene;
    scene.addView(1, 0.0, 0.0, "a.jpg");
    scene.addView(3, 0.0, 0.0, "b.jpg");
    const Bundle &bundle = *scene.imageSet.bundle();
    testing::internal::CaptureStdout();
    try {
        readViewBytesById(7, scene.imageSet, bundle, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "map::at");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "view 7 does not exists\nmax view id = 3\n");
    testing::internal::CaptureStdout();
    EXPECT_THROW(readViewIdBytes(7, scene.imageSet, bundle, nullptr), std::out_of_range);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // A present id reads the file at the image set's path.
    scene.renderPixels(3, [](int, int) { return Rgb8{1, 2, 3}; });
    const RecordBytesMessage record = readViewBytesById(3, scene.imageSet, bundle, nullptr);
    EXPECT_EQ(std::get<0>(*record).imagePath, scene.imageSet.imagePath(3));
    EXPECT_EQ(std::get<0>(*record).poseId, 3u);
    EXPECT_EQ(std::get<1>(*record).size(), std::size_t(QFileInfo(scene.imageSet.imagePath(3)).size()));
    const IdBytesMessage byId = readViewIdBytes(3, scene.imageSet, bundle, nullptr);
    EXPECT_EQ(std::get<1>(*byId), std::get<1>(*record));
}

TEST(TextureViewStream, DecodesGreyColourAndFourComponentJpegs)
{
    ColoringScene scene(16, 12);
    scene.addView(0, 0.0, 0.0, "colour.jpg");
    scene.addView(1, 0.0, 0.0, "grey.jpg");
    scene.addView(2, 0.0, 0.0, "cmyk.jpg");
    scene.renderPixels(0, [](int, int) { return Rgb8{200, 100, 50}; });
    scene.renderPixels(1, [](int, int) { return Rgb8{90, 90, 90}; }, QImage::Format_Grayscale8);
    ASSERT_TRUE(korvenda::test::writeCmykJpeg(scene.imageSet.imagePath(2), 16, 12, {200, 100, 50, 128}));
    const std::vector<CameraView> views = viewsOf(scene);

    const auto colour = decodeViewImage(readViewBytes(views[0], nullptr), nullptr);
    ASSERT_TRUE(colour);
    EXPECT_EQ(std::get<1>(*colour).Width(), 16);
    EXPECT_EQ(std::get<1>(*colour).Height(), 12);
    EXPECT_NEAR(std::get<1>(*colour)(5, 5).r(), 200, 3);

    const auto grey = decodeViewImageWithGradient(readViewBytes(views[1], nullptr), nullptr);
    ASSERT_TRUE(grey);
    const mvg::image::RGBColor g = std::get<1>(*grey)(4, 7);
    EXPECT_EQ(g.r(), g.g());
    EXPECT_EQ(g.g(), g.b());
    EXPECT_NEAR(g.r(), 90, 2);
    EXPECT_EQ(std::get<2>(*grey).Width(), 16);

    // Each colour component times the fourth / 255, truncated.
    const auto cmyk = decodeViewImage(readViewIdBytes(2, scene.imageSet, *scene.imageSet.bundle(), nullptr), nullptr);
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(std::get<0>(*cmyk), 2);
    const mvg::image::RGBColor c = std::get<1>(*cmyk)(6, 8);
    EXPECT_NEAR(c.r(), 200 * 128 / 255, 2);
    EXPECT_NEAR(c.g(), 100 * 128 / 255, 2);
    EXPECT_NEAR(c.b(), 50 * 128 / 255, 2);
}

TEST(TextureViewStream, DecodersApplyAGivenColourCorrection)
{
    ColoringScene scene(16, 12);
    scene.addView(0, 0.0, 0.0, "a.jpg");
    scene.addView(1, 0.0, 0.0, "a.jpg");
    scene.renderPixels(0, [](int, int) { return Rgb8{128, 128, 128}; });
    const Bundle &bundle = *scene.imageSet.bundle();
    ColorCorrection correction(bundle, scene.imageSet.directory());
    correction.parameters()[0].exposure = 2.0;
    const RecordBytesMessage bytes = readViewBytesById(0, scene.imageSet, bundle, nullptr);
    const auto uncorrected = decodeViewImageWithGradient(bytes, nullptr);
    const auto corrected = decodeViewImageWithGradient(bytes, nullptr, &correction);
    ASSERT_TRUE(uncorrected && corrected);
    const int before = std::get<1>(*uncorrected)(5, 5).r();
    const int after = std::get<1>(*corrected)(5, 5).r();
    EXPECT_NEAR(before, 128, 1);
    EXPECT_NEAR(after, 175, 2); // exposure 2 in linear space
    // A view without a model.
    try {
        decodeViewImage(readViewIdBytes(1, scene.imageSet, bundle, nullptr), nullptr, &correction);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "map::at");
    }
}

TEST(TextureViewStream, SobelGradient)
{
    struct Case
    {
        unsigned char left, right;
        int expected;
    };
    // A step of 10 between two columns: gx = 4 x 10 on both sides; a step of 75 gives 300, stored as 255.
    for (const Case c : {Case{0, 10, 40}, Case{0, 75, 255}, Case{50, 50, 0}}) {
        TextureRgbImage image(8, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const unsigned char v = x < 4 ? c.left : c.right;
                // Grey 0.3 r + 0.59 g + 0.11 b, truncated: a blue one above keeps it safely at v.
                image(y, x) = mvg::image::RGBColor(v, v, v == 0 ? 0 : v + 1);
            }
        const TextureGreyImage gradient = sobelGradient(image);
        EXPECT_EQ(int(gradient(2, 3)), c.expected) << int(c.right);
        EXPECT_EQ(int(gradient(2, 4)), c.expected) << int(c.right);
        EXPECT_EQ(int(gradient(2, 2)), 0);
        EXPECT_EQ(int(gradient(0, 3)), 0); // border row
        EXPECT_EQ(int(gradient(2, 7)), 0); // border column
    }
    EXPECT_EQ(sobelGradient(TextureRgbImage(2, 2, true, mvg::image::RGBColor(0, 0, 0))).Width(), 2);
}

TEST(TextureViewStream, UndecodablePhotographsAreSkippedWithALine)
{
    ColoringScene scene(16, 12);
    scene.addView(0, 0.0, 0.0, "fine.jpg");
    scene.addView(1, 0.0, 0.0, "picture.png");
    scene.addView(2, 0.0, 0.0, "empty.jpg");
    scene.addView(3, 0.0, 0.0, "missing.jpg");
    scene.renderPixels(0, [](int, int) { return Rgb8{10, 20, 30}; });
    scene.renderPixels(1, [](int, int) { return Rgb8{10, 20, 30}; });
    QFile empty(scene.imageSet.imagePath(2));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    std::vector<std::uint64_t> worked, skipped;
    testing::internal::CaptureStdout();
    runViewStream(
        viewsOf(scene), false, [](const CameraView &v) { return readViewBytes(v, nullptr); },
        [](const RecordBytesMessage &m) { return decodeViewImageWithGradient(m, nullptr); },
        [&](const RecordGradientMessage &m) { worked.push_back(std::get<0>(*m).viewId); },
        [&](const RecordBytesMessage &m) {
            skipped.push_back(std::get<0>(*m).viewId);
            reportUndecodableView(std::get<0>(*m).viewId, std::get<0>(*m).imagePath);
        });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(worked, (std::vector<std::uint64_t>{0}));
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_NE(out.find("Skipping view 1: cannot decode " + scene.imageSet.imagePath(1).toStdString() + "\n"),
              std::string::npos);
    EXPECT_NE(out.find("Skipping view 3: cannot decode"), std::string::npos);
}

TEST(TextureViewStream, StopEndsTheStream)
{
    ColoringScene scene(16, 12);
    for (Bundle::Id id = 0; id < 12; ++id) {
        scene.addView(id, 0.0, 0.0, QString("v%1.jpg").arg(id));
        scene.renderPixels(id, [](int, int) { return Rgb8{10, 20, 30}; });
    }
    Approximator::Run run;
    auto stepper = run.root().cast<Approximator::Stepper>(12);
    std::atomic<int> worked{0};
    EXPECT_THROW(runViewStream(
                     viewsOf(scene), false, [&](const CameraView &v) { return readViewBytes(v, stepper.get()); },
                     [&](const RecordBytesMessage &m) { return decodeViewImage(m, stepper.get()); },
                     [&](const RecordImageMessage &) {
                         if (++worked == 2)
                             run.control().stop();
                     },
                     [](const RecordBytesMessage &) {}),
                 std::runtime_error);
    EXPECT_LT(worked.load(), 12);
}

} // namespace
