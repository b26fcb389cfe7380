// The texturing job on a rendered ground seen by four views, and the seam
// colours and adjustments that level the views against each other.
// oneTBB before Qt: TBB declares members named emit.
#include <tbb/task_arena.h>

#include "mesh/GlobalColorAdjustment.h"
#include "mesh/MeshTexturizerPrivate.h"

#include "camera/AbstractImageContainer.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "core/Approximator.h"
#include "model/HolmvarenMesh.h"
#include "tests/mesh/ColoringScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using korvenda::test::ColoringScene;
using korvenda::test::Rgb8;

Rgb8 ground(double x, double y)
{
    return {int(128 + 90 * std::sin(0.7 * x)), int(128 + 90 * std::cos(0.5 * y)),
            int(128 + 60 * std::sin(0.3 * (x + y)))};
}

Patch borderPatch(std::uint16_t label, const std::vector<std::pair<unsigned, unsigned>> &edges)
{
    Patch p;
    p.label = label;
    for (const auto &[a, b] : edges)
        p.borderEdges.emplace_back(a, b);
    return p;
}

TEST(SeamColors, RecordsAlongAChainAndAtAJunction)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<unsigned, unsigned>> p, q;
        std::vector<std::array<unsigned, 3>> records;
    };
    const Case cases[] = {
        // The chain 1-2-3-4 is shared: its inner vertices get one record, its ends none.
        {"chain", {{1, 2}, {2, 3}, {3, 4}, {4, 9}, {9, 1}}, {{1, 2}, {2, 3}, {3, 4}, {4, 7}, {7, 1}},
         {{2, 1, 3}, {3, 2, 4}}},
        // Vertex 5 meets three shared edges: one record per pair of neighbours.
        {"junction", {{5, 1}, {5, 2}, {5, 3}}, {{5, 1}, {5, 2}, {5, 3}}, {{5, 1, 2}, {5, 1, 3}, {5, 2, 3}}},
        {"no shared edge", {{1, 2}, {2, 3}}, {{1, 4}, {4, 3}}, {}},
    };
    for (const Case &c : cases) {
        std::vector<std::array<unsigned, 3>> records;
        for (const SeamVertexRecord &r : seamVertexRecords(borderPatch(1, c.p), borderPatch(2, c.q)))
            records.push_back({r.v, r.u, r.w});
        EXPECT_EQ(records, c.records) << c.name;
    }
}

TEST(SeamColors, SamplesAlongTheSeamEdges)
{
    TextureRgbImage image(20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            image(y, x) = mvg::image::RGBColor((unsigned char)(10 * x), 50, 200);
    const std::array<double, 2> p{5.0, 5.0}, near{5.4, 5.0}, right{9.0, 5.0}, left{1.0, 5.0};
    // A neighbour 0.4 pixels away adds nothing: the vertex's own sample.
    EXPECT_EQ(seamColor(image, p, &near, &near), (SeamColor{50, 50, 200}));
    // Symmetric neighbours on a linear ramp: the mean stays the vertex's colour.
    EXPECT_EQ(seamColor(image, p, &left, &right), (SeamColor{50, 50, 200}));
    // One side only: the samples at x = 5 + k / 2 weigh k / 8 (k = 1 ... 7),
    // mean (50 + sum (50 + 5k) k / 8) / (1 + 3.5) = 69.44, rounded to 69.
    EXPECT_EQ(seamColor(image, p, &right, nullptr), (SeamColor{69, 50, 200}));
    // Off the photograph by more than a pixel: black, still averaged in.
    const std::array<double, 2> outside{-3.0, 5.0}, inside{1.0, 5.0};
    const SeamColor c = seamColor(image, outside, &inside, nullptr);
    EXPECT_LT(c[2], 200);
    EXPECT_GT(c[2], 0);
}

TEST(ColorAdjustments, OneLabelStaysZero)
{
    auto mesh = korvenda::test::groundGridMesh(4);
    Patch p;
    p.label = 3;
    for (std::uint32_t f = 0; f < mesh->triangles().size(); ++f)
        p.faces.push_back(f);
    testing::internal::CaptureStdout();
    const ColorAdjustments adjustments = solveColorAdjustments({p}, *mesh, {}, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(adjustments.size(), 1u);
    EXPECT_EQ(adjustments.at(3).size(), 16u);
    for (const auto &[v, a] : adjustments.at(3))
        EXPECT_EQ(a, (std::array<double, 3>{0, 0, 0})) << v;
}

TEST(ColorAdjustments, MissingOtherSideIsMapAt)
{
    auto mesh = korvenda::test::groundGridMesh(3);
    Patch a, b;
    a.label = 1;
    a.faces = {0, 1};
    b.label = 2;
    b.faces = {2, 3};
    SeamColors seams;
    seams[1][2][1] = SeamColor{1, 2, 3};
    testing::internal::CaptureStdout();
    EXPECT_THROW(solveColorAdjustments({a, b}, *mesh, seams, nullptr), std::out_of_range);
    testing::internal::GetCapturedStdout();
}

// The ground of the view-selection tests, textured end to end.
struct TexturedGround
{
    ColoringScene scene;
    HolmvarenMesh::Ptr mesh = korvenda::test::groundGridMesh(21, 1.f, -10.f, -8.f);
    int brightened = 0;

    explicit TexturedGround(int brighten = 0, Bundle::Id brightView = 3)
    {
        const double centres[4][2] = {{-4, -3}, {4, -3}, {-4, 3}, {4, 4}};
        for (Bundle::Id id = 0; id < 4; ++id) {
            scene.addView(id + 2, centres[id][0], centres[id][1], QString("v%1.jpg").arg(id));
            const int add = id + 2 == brightView ? brighten : 0;
            scene.renderView(id + 2, [&](double x, double y) {
                const Rgb8 c = ground(x, y);
                return Rgb8{std::min(255, c[0] + add), std::min(255, c[1] + add), std::min(255, c[2] + add)};
            });
        }
    }

    void configure(MeshTexturizer &job) const
    {
        job.setImageSet(&scene.imageSet);
        job.setMesh(mesh.get());
    }

    // Runs the job with standard output and error captured.
    void texture(MeshTexturizer &job, Approximator::Proxy *proxy = nullptr)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        try {
            job.run(proxy);
        } catch (...) {
            output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
            throw;
        }
        output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    }

    std::string output;
};

// The atlas colour at ground point (x, y): the UVs interpolated in the
// triangle that holds the point, read from its texture. False off the mesh
// or on an untextured triangle.
bool atlasColour(const HolmvarenMesh &mesh, const std::vector<QImage> &images,
                 const std::vector<int> &textureOfTriangle, double x, double y, Rgb8 &out)
{
    const double gx = x + 10.0, gy = y + 8.0;
    const int i = int(std::floor(gx)), j = int(std::floor(gy));
    if (i < 0 || j < 0 || i >= 20 || j >= 20)
        return false;
    const double fx = gx - i, fy = gy - j;
    const std::size_t cell = std::size_t(j * 20 + i);
    const bool lower = fx + fy <= 1.0;
    const std::size_t t = 2 * cell + (lower ? 0 : 1);
    // Barycentric weights of the corners in the triangle's order.
    std::array<double, 3> w;
    if (lower)
        w = {1.0 - fx - fy, fx, fy}; // a, a + 1, a + side
    else
        w = {1.0 - fy, fx + fy - 1.0, 1.0 - fx}; // a + 1, a + side + 1, a + side
    const int texture = textureOfTriangle[t];
    if (texture < 0 || texture + 1 == int(images.size()))
        return false;
    double u = 0, v = 0;
    for (int k = 0; k < 3; ++k) {
        const auto &uv = mesh.uvPosition(mesh.triangleUvId(t)[std::size_t(k)]);
        u += w[std::size_t(k)] * uv.u;
        v += w[std::size_t(k)] * uv.v;
    }
    const QImage &image = images[std::size_t(texture)];
    const int px = std::clamp(int(u * image.width()), 0, image.width() - 1);
    const int py = std::clamp(int((1.0 - v) * image.height()), 0, image.height() - 1);
    const QRgb c = image.pixel(px, py);
    out = {qRed(c), qGreen(c), qBlue(c)};
    return true;
}

TEST(MeshTexturizer, AtlasColoursMatchTheGround)
{
    TexturedGround g;
    MeshTexturizer job;
    g.configure(job);
    g.texture(job);
    const HolmvarenMesh &mesh = *g.mesh;
    ASSERT_GE(mesh.textures().size(), 2u);
    ASSERT_EQ(mesh.triangleUvIds().size(), mesh.triangles().size());
    std::vector<int> textureOfTriangle(mesh.triangles().size(), -1);
    std::vector<QImage> images;
    for (std::size_t k = 0; k < mesh.textures().size(); ++k) {
        images.push_back(mesh.texture(k).image->image());
        for (const std::uint64_t t : mesh.texture(k).triangles) {
            EXPECT_EQ(textureOfTriangle[t], -1) << "triangle " << t << " in two textures";
            textureOfTriangle[t] = int(k);
        }
    }
    // Every triangle belongs to one texture; the last is the transparent one.
    EXPECT_EQ(std::count(textureOfTriangle.begin(), textureOfTriangle.end(), -1), 0);
    EXPECT_EQ(images.back().size(), QSize(1, 1));
    // Faces whose three corners one view sees whole are textured.
    const double centres[4][2] = {{-4, -3}, {4, -3}, {-4, 3}, {4, 4}};
    const auto seenBy = [&](std::uint32_t vertex, int view) {
        const auto &p = mesh.point(vertex);
        return std::abs(p.x - centres[view][0]) * 8.0 <= 80.0 && std::abs(p.y - centres[view][1]) * 8.0 <= 60.0;
    };
    std::size_t visible = 0, textured = 0;
    for (std::size_t t = 0; t < mesh.triangles().size(); ++t) {
        const auto &corners = mesh.triangle(t);
        bool seen = false;
        for (int view = 0; view < 4; ++view)
            seen = seen || (seenBy(corners[0], view) && seenBy(corners[1], view) && seenBy(corners[2], view));
        if (!seen)
            continue;
        ++visible;
        textured += textureOfTriangle[t] + 1 != int(images.size());
    }
    EXPECT_GE(textured * 100, visible * 99) << textured << " of " << visible;

    std::vector<int> errors;
    for (double y = -7.9; y < 10.5; y += 0.23)
        for (double x = -9.9; x < 9.9; x += 0.19) {
            Rgb8 c;
            if (!atlasColour(mesh, images, textureOfTriangle, x, y, c))
                continue;
            const Rgb8 truth = ground(x, y);
            errors.push_back(std::max({std::abs(c[0] - truth[0]), std::abs(c[1] - truth[1]),
                                       std::abs(c[2] - truth[2])}));
        }
    ASSERT_GT(errors.size(), 4000u);
    std::sort(errors.begin(), errors.end());
    EXPECT_LE(errors[errors.size() / 2], 6);
    EXPECT_LE(errors[errors.size() * 95 / 100], 20);
}

TEST(MeshTexturizer, BrightenedViewIsLeveledAcrossTheSeams)
{
    TexturedGround g(20, 3);
    MeshTexturizer::Private steps;
    steps.imageSet = &g.scene.imageSet;
    steps.mesh = g.mesh.get();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto adjacency = steps.calculateAdjecentFaces(nullptr);
    const auto patches = steps.getPatches(adjacency, steps.calculateFaceLabels(adjacency, true, nullptr), nullptr);
    const ColorAdjustments adjustments = steps.calculateGlobalColorAdjustments(patches, nullptr);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(adjustments.count(3));
    // The seam colours again, to measure the jump before and after.
    const auto bundle = g.scene.imageSet.sharedBundle();
    SeamColors seams;
    for (const auto &[label, unused] : adjustments) {
        (void)unused;
        const auto decoded =
            decodeViewImage(readViewBytes(cameraViewOf(g.scene.imageSet, *bundle, label), nullptr), nullptr);
        ASSERT_TRUE(decoded);
        std::vector<std::uint64_t> positions;
        for (std::size_t i = 0; i < patches.size(); ++i)
            if (patches[i].label == label)
                positions.push_back(i);
        const Bundle::View &view = bundle->views.at(label);
        samplePatchSeamColors(positions, patches, *g.mesh, *bundle->intrinsics.at(view.id_intrinsic).camera,
                              bundle->poses.at(view.id_pose), std::get<1>(*decoded), seams[label]);
    }
    double before = 0, after = 0;
    std::size_t count = 0;
    for (const auto &[a, byNeighbour] : seams)
        for (const auto &[b, colours] : byNeighbour)
            for (const auto &[v, ca] : colours) {
                const SeamColor cb = seams.at(b).at(a).at(v);
                const auto &ga = adjustments.at(a).at(v), &gb = adjustments.at(b).at(v);
                for (int k = 0; k < 3; ++k) {
                    before += std::abs(double(ca[std::size_t(k)]) - cb[std::size_t(k)]);
                    after += std::abs(ca[std::size_t(k)] + ga[std::size_t(k)] - cb[std::size_t(k)] - gb[std::size_t(k)]);
                }
                ++count;
            }
    ASSERT_GT(count, 10u);
    EXPECT_LE(after, 0.2 * before) << "mean jump " << before / count / 3 << " -> " << after / count / 3;
}

TEST(MeshTexturizer, ProxyAndThreadCountGiveEqualResults)
{
    TexturedGround g;
    const auto run = [&](Approximator::Proxy *proxy, int threads, bool correction) {
        MeshTexturizer job;
        g.configure(job);
        job.setColorCorrection(correction);
        tbb::task_arena(threads).execute([&] { g.texture(job, proxy); });
        std::vector<QByteArray> bytes;
        for (const auto &t : g.mesh->textures())
            bytes.push_back(static_cast<const CompressedRgbaImageContainer &>(*t.image).rgbData());
        return std::make_tuple(bytes, g.mesh->uvPositions().size(), g.mesh->triangleUvIds());
    };
    Approximator::Run progress;
    EXPECT_EQ(run(nullptr, 2, true), run(&progress.root(), 2, true));
    EXPECT_EQ(run(nullptr, 1, false), run(nullptr, 8, false));
}

TEST(MeshTexturizer, HalfLevelHalvesTheAtlases)
{
    TexturedGround g;
    std::vector<QSize> sizes[2];
    for (int level = 0; level < 2; ++level) {
        MeshTexturizer job;
        g.configure(job);
        job.setColorCorrection(false);
        job.setTextureResolutionLevel(TextureResolutionLevel(level));
        g.texture(job);
        for (std::size_t k = 0; k + 1 < g.mesh->textures().size(); ++k)
            sizes[level].push_back(g.mesh->texture(k).image->size());
    }
    ASSERT_FALSE(sizes[1].empty());
    ASSERT_EQ(sizes[0].size(), sizes[1].size());
    for (std::size_t k = 0; k < sizes[0].size(); ++k) {
        EXPECT_EQ(sizes[0][k].width() % 2, 0);
        EXPECT_EQ(sizes[0][k].height() % 2, 0);
        EXPECT_EQ(sizes[1][k], sizes[0][k] / 2);
    }
}

TEST(MeshTexturizer, StopInAnyPhaseKeepsThePreviousTexture)
{
    TexturedGround g;
    // The stop comes after the given number of progress reports (0: before the run).
    std::size_t stopped = 0;
    for (const int reports : {0, 1, 2, 4, 8, 16, 32}) {
        // Earlier texture data that a stopped run must leave alone.
        g.mesh->uvPositions() = {{0.25f, 0.75f}};
        g.mesh->triangleUvIds().assign(g.mesh->triangles().size(), {0, 0, 0});
        g.mesh->textures().clear();
        g.mesh->textures().resize(1);
        g.mesh->texture(0).triangles = {0, 1, 2};
        Approximator::Run run;
        int seen = 0;
        QObject::connect(&run.root(), &Approximator::Base::progressChanged, [&] {
            if (++seen == reports)
                run.control().stop();
        });
        if (reports == 0)
            run.control().stop();
        MeshTexturizer job;
        g.configure(job);
        try {
            g.texture(job, &run.root());
            continue;
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "Process stopped by user");
        }
        ++stopped;
        EXPECT_EQ(g.mesh->uvPositions().size(), 1u) << reports;
        EXPECT_EQ(g.mesh->textures().size(), 1u) << reports;
        EXPECT_EQ(g.mesh->texture(0).triangles, (std::vector<std::uint64_t>{0, 1, 2})) << reports;
        EXPECT_EQ(g.mesh->triangleUvIds().size(), g.mesh->triangles().size()) << reports;
    }
    EXPECT_GE(stopped, 3u);
}

TEST(MeshTexturizer, PatchesWithoutAViewAreNotExtracted)
{
    TexturedGround g;
    MeshTexturizer::Private steps;
    steps.imageSet = &g.scene.imageSet;
    steps.mesh = g.mesh.get();
    Patch unseen;
    unseen.faces = {0, 1};
    Patch seen;
    seen.label = 2;
    seen.faces = {300};
    testing::internal::CaptureStdout();
    const auto result = steps.extractTexturePatches({unseen, seen}, nullptr, 10, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(result.size(), 2u);
    EXPECT_TRUE(result[0].image.isNull());
    EXPECT_TRUE(result[0].textureCoordinates.empty());
    EXPECT_FALSE(result[1].image.isNull());
    EXPECT_EQ(result[1].textureCoordinates.size(), 3u);
}

TEST(MeshTexturizer, ColourCorrectionOffStillAnnouncesTheStep)
{
    TexturedGround g;
    MeshTexturizer job;
    g.configure(job);
    job.setColorCorrection(false);
    g.texture(job);
    EXPECT_NE(g.output.find("run \"calculateGlobalColorAdjustments\" = calculateGlobalColorAdjustments"),
              std::string::npos)
        << g.output;
    EXPECT_EQ(g.output.find("Preparing data for global color adjustment"), std::string::npos);
}

} // namespace
