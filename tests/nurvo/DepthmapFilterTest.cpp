#include "nurvo/DepthmapFilter.h"

#include "nurvo/AbstractProgress.h"
#include "nurvo/CompressedPoint.h"
#include "nurvo/FusedPointFile.h"
#include "nurvo/Fusion.h"
#include "nurvo/FusionMedian.h"
#include "nurvo/IOError.h"
#include "nurvo/MapFile.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/TruthMapScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using korvenda::test::TempDir;
using korvenda::test::TruthMapScene;

// The settings of the dense point cloud.
void denseSettings(DepthmapFilter &filter)
{
    filter.maxLiveTokens = 5;
    filter.maxNormalAngle = 0.34906584f;
    filter.maxReprojectionError = 1.5f;
    filter.maxColorDistance = 100.f;
}

Image<unsigned char> readMask(const Workspace &workspace, std::int32_t view)
{
    Image<unsigned char> mask;
    const Workspace::ViewInfo &info = workspace.views[std::size_t(view)];
    EXPECT_TRUE(readByteImage(workspace.maskPath(view, false), mask, info.width, info.height)) << view;
    return mask;
}

// The share of pixels with a depth that the mask keeps.
double keptShare(const Workspace &workspace, std::int32_t view)
{
    const Image<unsigned char> mask = readMask(workspace, view);
    auto source = makeWorldSrcView(workspace.views[std::size_t(view)]);
    const Workspace::ViewInfo &info = workspace.views[std::size_t(view)];
    readFloatImage(workspace.depthMapPath(view, false), source->depth, info.width, info.height);
    std::size_t withDepth = 0, kept = 0;
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x) {
            if (source->depth(y, x) == 0.f) {
                EXPECT_EQ(mask(y, x), 0);
                continue;
            }
            ++withDepth;
            kept += mask(y, x) == 255 ? 1 : 0;
        }
    return withDepth ? double(kept) / double(withDepth) : 0.0;
}

// A ring of six cameras around a nadir one over the ground and a sphere;
// view 3's depths are stored 5 % too far.
void buildRingScene(TruthMapScene &scene)
{
    scene.spheres.push_back({Eigen::Vector3f(0.3f, -0.2f, 1.f), 1.f});
    scene.addCamera(Eigen::Vector3f(0, 0, 10), Eigen::Vector3f(0, 0, 0), 100, 80, 90.f);
    for (int i = 0; i < 6; ++i) {
        const float angle = float(i) * 1.0471976f;
        scene.addCamera(Eigen::Vector3f(2.5f * std::cos(angle), 2.5f * std::sin(angle), 9.5f), Eigen::Vector3f(0, 0, 0),
                        100, 80, 90.f);
    }
    scene.write(3, 1.05f);
}

TEST(DepthmapFilterTest, TruthMapsAreConfirmedAndTheShiftedViewIsDropped)
{
    TempDir dir;
    TruthMapScene scene(dir.path().toStdString());
    buildRingScene(scene);
    DepthmapFilter filter(scene.workspace);
    denseSettings(filter);
    AbstractProgress progress;
    filter.run(false, &progress, false);
    EXPECT_EQ(progress.current(), 7);
    for (const auto &view : filter.cache->views)
        EXPECT_FALSE(view) << "the cache is empty after a run";

    EXPECT_LT(keptShare(*scene.workspace, 3), 0.01);
    for (std::int32_t v : {0, 1, 2, 4, 5, 6})
        EXPECT_GT(keptShare(*scene.workspace, v), 0.6) << v;

    // The point fusion keeps only masked pixels, each on the surface within a
    // fraction of its footprint; the median fusion stays within one footprint.
    const std::string cells = dir.filePath("pc").toStdString();
    Fusion fusion(scene.workspace, cells);
    testing::internal::CaptureStdout();
    const std::vector<std::string> files =
        fusion.run(false, Eigen::Vector3f(-4, -4, -1), Eigen::Vector3f(4, 4, 2.5f), nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(files.empty());
    std::size_t candidates = 0, onSurface = 0;
    for (const std::string &file : files)
        for (const Point &p : readCellPoints(file)) {
            ++candidates;
            const Eigen::Vector3f x(p.position[0], p.position[1], p.position[2]);
            // Exact maps give exact points; the few confirmed pixels of the
            // shifted view (grazing rays) do not.
            onSurface += scene.distanceToSurface(x) < 0.05f * p.scale ? 1 : 0;
            ASSERT_EQ(p.viewIndex, -1);
        }
    EXPECT_GT(double(onSurface), 0.998 * double(candidates));
    EXPECT_EQ(log, "run 111 tree.totalPoints() = " + std::to_string(candidates) + "\n");
    EXPECT_GT(candidates, 20000u);

    const std::string fused = dir.filePath("pc/fused.bin").toStdString();
    nurvo::fusion::FusionMedian().run(files, fused, nullptr);
    const std::vector<Point> points = readFusedPoints(fused);
    EXPECT_GT(points.size(), candidates / 20);
    std::size_t near = 0;
    for (const Point &p : points)
        near += scene.distanceToSurface(Eigen::Vector3f(p.position[0], p.position[1], p.position[2])) < p.scale ? 1 : 0;
    EXPECT_GT(double(near), 0.99 * double(points.size()));
}

// A nadir reference over the ground with sources shifted by whole pixels, so
// that every chain of projections meets the same pixels again: a pixel gets
// exactly one confirmation per source that sees it.
TEST(DepthmapFilterTest, FiveConfirmationsKeepAndFourReject)
{
    TempDir dir;
    TruthMapScene scene(dir.path().toStdString());
    const Eigen::Vector3f shifts[] = {{0, 0, 0}, {0.3f, 0, 0}, {-0.3f, 0, 0}, {0, 0.3f, 0}, {0, -0.3f, 0},
                                      {0.3f, 0.3f, 0}};
    for (const Eigen::Vector3f &s : shifts)
        scene.addCamera(Eigen::Vector3f(0, 0, 10) + s, s, 40, 30, 100.f);
    scene.write();
    for (const int sources : {5, 4}) {
        DepthmapFilter filter(scene.workspace);
        filter.maxSourceViews = sources;
        filter.run(false, nullptr, false);
        const Image<unsigned char> mask = readMask(*scene.workspace, 0);
        // An interior pixel seen by every source.
        EXPECT_EQ(mask(15, 20), sources == 5 ? 255 : 0) << sources;
        EXPECT_EQ(mask(0, 0), 0) << "not seen by the shifted sources";
    }
}

TEST(DepthmapFilterTest, PixelTestsAndProjectionBounds)
{
    // Colour: 4 x 50^2 = 10000 is not below 100^2.
    const DepthmapFilter filter(std::make_shared<Workspace>());
    DepthmapFilter tuned(filter.workspace);
    tuned.maxColorDistanceSquared = 10000.f;
    EXPECT_EQ(colorDistanceSquared({100, 100, 100}, {100, 150, 100}), 10000.f);
    EXPECT_FALSE(tuned.colorConsistent({100, 100, 100}, {100, 150, 100}));
    EXPECT_TRUE(tuned.colorConsistent({100, 100, 100}, {100, 149, 100}));
    EXPECT_NEAR(colorDistanceSquared({200, 0, 0}, {0, 0, 10}), (100.f / 256.f + 2.f) * 40000.f +
                                                                  ((255.f - 100.f) / 256.f + 2.f) * 100.f,
                1e-2f);

    TempDir dir;
    TruthMapScene scene(dir.path().toStdString());
    scene.addCamera(Eigen::Vector3f(0, 0, 10), Eigen::Vector3f(0, 0, 0), 40, 30, 100.f);
    scene.addCamera(Eigen::Vector3f(1, 0, 10), Eigen::Vector3f(1, 0, 0), 40, 30, 100.f);
    DepthmapFilter probe(scene.workspace);
    probe.cache = std::make_shared<DepthmapFilter::SmartCache>(&probe, 2, false, 20);
    probe.cache->views[1] = makeWorldSrcView(scene.workspace->views[1]);
    probe.cache->sourcesInUse[0] = {1};
    const SrcView &source = *probe.cache->views[1];
    struct Case
    {
        float u, v;
        bool queued;
        int column;
    };
    const Case cases[] = {{40 - 0.7f, 10, false, 0}, {40 - 1.2f, 10, true, 39}, {2.5f, 10, true, 3},
                          {-0.2f, 10, false, 0},     {5, 30 - 0.9f, false, 0},  {5, 0, true, 5}};
    for (const Case &c : cases) {
        std::deque<DepthmapFilter::ViewPixel> queue;
        probe.enqueueProjections(queue, 0, source.unproject(Eigen::Vector2f(c.u, c.v), 10.f));
        ASSERT_EQ(queue.size(), c.queued ? 1u : 0u) << c.u << ", " << c.v;
        if (c.queued)
            EXPECT_EQ(std::get<1>(queue.front()), c.column) << "rounded half away from zero";
    }
    // Behind the camera: not queued.
    std::deque<DepthmapFilter::ViewPixel> queue;
    probe.enqueueProjections(queue, 0, source.unproject(Eigen::Vector2f(5, 5), -10.f));
    EXPECT_TRUE(queue.empty());
}

class StoppingProgress : public AbstractProgress
{
public:
    void checkCancel() override
    {
        if (++checks > 2)
            throw std::runtime_error("stopped");
    }
    int checks = 0;
};

TEST(DepthmapFilterTest, ExistingMasksFailuresAndStops)
{
    TempDir dir;
    TruthMapScene scene(dir.path().toStdString());
    for (int i = 0; i < 4; ++i)
        scene.addCamera(Eigen::Vector3f(0.3f * float(i), 0, 10), Eigen::Vector3f(0.3f * float(i), 0, 0), 40, 30,
                        100.f);
    scene.write();
    const Workspace &workspace = *scene.workspace;
    {
        DepthmapFilter filter(scene.workspace);
        filter.minConsistentMatches = 1;
        filter.run(false, nullptr, false);
    }
    // skipExisting trusts a mask only when its header fits the view and the
    // file holds exactly its pixels: a valid mask is kept as it is; a short
    // one, one of another size and a bare header are filtered again.
    const std::string shortMask = workspace.maskPath(0, false);
    fs::resize_file(shortMask, fs::file_size(shortMask) - 5);
    writeImage(workspace.maskPath(1, false), Image<unsigned char>(40, 30, true, 7));
    writeImage(workspace.maskPath(2, false), Image<unsigned char>(41, 30, true, 7));
    korvenda::test::writeFile(QString::fromStdString(workspace.maskPath(3, false)), "40;");
    testing::internal::CaptureStderr();
    {
        DepthmapFilter filter(scene.workspace);
        filter.minConsistentMatches = 1;
        AbstractProgress progress;
        filter.run(false, &progress, true);
        EXPECT_EQ(progress.current(), 4);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(readMask(workspace, 1)(10, 10), 7) << "kept";
    for (std::int32_t v : {0, 2, 3})
        EXPECT_GT(keptShare(workspace, v), 0.5) << v;

    // A reference view whose normal map is missing gets no mask; a missing
    // source is left out of the others' sources.
    fs::remove(workspace.maskPath(3, false));
    fs::remove(workspace.normalMapPath(3, false));
    testing::internal::CaptureStderr();
    {
        DepthmapFilter filter(scene.workspace);
        filter.minConsistentMatches = 1;
        filter.run(false, nullptr, false);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(workspace.maskPath(3, false)));

    // A mask that cannot be written stops the run.
    fs::remove(workspace.maskPath(0, false));
    fs::create_directory(workspace.maskPath(0, false));
    testing::internal::CaptureStderr();
    EXPECT_THROW(DepthmapFilter(scene.workspace).run(false, nullptr, false), nurvo::IOError);
    // A stop leaves the run.
    fs::remove(workspace.maskPath(0, false));
    StoppingProgress stopping;
    EXPECT_THROW(DepthmapFilter(scene.workspace).run(false, &stopping, false), std::runtime_error);
    testing::internal::GetCapturedStderr();
}

// One 4 x 3 view over the ground: every pixel with depth, mask and a positive
// footprint is one point.
TEST(FusionTest, PointsOfOneView)
{
    TempDir dir;
    TruthMapScene scene(dir.path().toStdString());
    scene.addCamera(Eigen::Vector3f(0, 0, 2), Eigen::Vector3f(0, 0, 0), 4, 3, 1000.f);
    scene.write();
    Workspace &workspace = *scene.workspace;
    workspace.views[0].K(0, 2) = 1.f;
    workspace.views[0].K(1, 2) = 1.f;
    Image<unsigned char> mask(4, 3, true, 1);
    writeImage(workspace.maskPath(0, false), mask);

    const auto fuse = [&](const char *folder) {
        Fusion fusion(scene.workspace, dir.filePath(folder).toStdString());
        testing::internal::CaptureStdout();
        const auto files = fusion.run(false, Eigen::Vector3f(-1, -1, -1), Eigen::Vector3f(1, 1, 1), nullptr);
        testing::internal::GetCapturedStdout();
        std::vector<Point> points;
        for (const std::string &file : files)
            for (const Point &p : readCellPoints(file))
                points.push_back(p);
        return points;
    };
    std::vector<Point> points = fuse("a");
    ASSERT_EQ(points.size(), 12u);
    // Pixel (1, 1) lies on the optical axis at depth 2: footprint 2 / 1000.
    bool sawAxis = false;
    for (const Point &p : points)
        if (std::abs(p.position[0]) < 1e-6f && std::abs(p.position[1]) < 1e-6f) {
            sawAxis = true;
            EXPECT_NEAR(p.scale, 0.002f, 1e-6f);
            EXPECT_NEAR(p.normal[2], 1.f, 1e-3f);
        }
    EXPECT_TRUE(sawAxis);

    // Three masked pixels, one NaN depth and one normal facing away yield
    // nothing; the other seven remain.
    mask(0, 0) = 0;
    mask(1, 2) = 0;
    mask(2, 3) = 0;
    writeImage(workspace.maskPath(0, false), mask);
    auto view = makeWorldSrcView(workspace.views[0]);
    readFloatImage(workspace.depthMapPath(0, false), view->depth, 4, 3);
    Image<HalfAngles> angles;
    readHalfAngleImage(workspace.normalMapPath(0, false), angles, 4, 3);
    normalsFromHalfAngles(angles, view->normal);
    view->depth(0, 1) = std::nanf("");
    view->normal(0, 2) = Eigen::Vector3f(0, 0, 1);
    writeViewMaps(workspace, 0, false, *view);
    EXPECT_EQ(fuse("b").size(), 7u);

    // A colour image of another size or a missing mask fails the view.
    mvg::image::WriteImage(workspace.imagePath(0), Image<mvg::image::RGBColor>(3, 3, true));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(fuse("c").empty());
    fs::remove(workspace.maskPath(0, false));
    scene.write();
    EXPECT_TRUE(fuse("d").empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to load view (" + workspace.depthMapPath(0, false) + ")\n"),
              std::string::npos);

    // No reference view: nothing written.
    workspace.refViews.clear();
    Fusion empty(scene.workspace, dir.filePath("e").toStdString());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(empty.run(false, Eigen::Vector3f(-1, -1, -1), Eigen::Vector3f(1, 1, 1), nullptr).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "run 111 tree.totalPoints() = 0\n");
}

} // namespace
