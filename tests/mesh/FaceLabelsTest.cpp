// View selection: the random field over the faces' observations, its
// read-back, and a rendered ground seen by four views.
#include <tbb/task_arena.h>

#include "mesh/MeshTexturizerPrivate.h"

#include "core/Approximator.h"
#include "mesh/FacePatches.h"
#include "mesh/RayIntersectionWithOrigin.h"
#include "model/HolmvarenMesh.h"
#include "tests/mesh/ColoringScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using korvenda::test::ColoringScene;
using korvenda::test::Rgb8;


Rgb8 texture(double x, double y)
{
    const double v = 0.5 + 0.25 * std::sin(3.1 * x) + 0.25 * std::cos(2.3 * y + 0.7 * x);
    return {int(40 + 180 * v), int(200 - 150 * v), int(90 + 60 * std::sin(5.0 * x * y))};
}

FaceProjectionInfo seen(std::uint16_t view, float quality)
{
    FaceProjectionInfo info;
    info.viewId = view;
    info.quality = quality;
    info.area = 1.f;
    return info;
}

std::unique_ptr<Bundle> bundleWithViews(std::initializer_list<Bundle::Id> ids)
{
    auto bundle = std::make_unique<Bundle>();
    for (const Bundle::Id id : ids) {
        Bundle::View view;
        view.id_view = id;
        bundle->views[id] = view;
    }
    return bundle;
}

std::vector<std::uint16_t> optimize(FaceProjectionInfos infos, const std::vector<UndirectedEdge<unsigned int>> &edges,
                                    const Bundle &bundle)
{
    return optimizeFaceLabels(infos, edges, bundle, nullptr, nullptr);
}

TEST(FaceLabels, FieldKnownAnswers)
{
    const auto bundle = bundleWithViews({1, 2});
    using E = UndirectedEdge<unsigned int>;
    constexpr std::uint16_t None = NoViewLabel;
    struct Case
    {
        const char *name;
        FaceProjectionInfos infos;
        std::vector<E> edges;
        std::vector<std::uint16_t> labels;
    };
    const Case cases[] = {
        // Best quality costs 0, quality 0 costs 1; an unseen face keeps no view.
        {"data alone", {{seen(1, 10), seen(2, 5)}, {seen(1, 0), seen(2, 10)}, {}}, {}, {1, 2, None}},
        // Costs (0, 0.5) and (1, 0): one view for both (0.5) beats the seam (1).
        {"smoothness", {{seen(1, 10), seen(2, 5)}, {seen(1, 0), seen(2, 10)}, {}}, {E(0, 1)}, {2, 2, None}},
        // An edge to an unseen face adds nothing.
        {"seen-unseen edge", {{seen(1, 10), seen(2, 5)}, {}}, {E(0, 1)}, {1, None}},
        // All qualities 0: every cost 1, the first view.
        {"all zero", {{seen(1, 0), seen(2, 0)}, {seen(2, 0)}}, {E(0, 1)}, {2, 2}},
        {"negative quality costs 1", {{seen(1, -5), seen(2, 3)}}, {}, {2}},
        {"no faces", {}, {}, {}},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(optimize(c.infos, c.edges, *bundle), c.labels) << c.name;
        testing::internal::GetCapturedStdout();
    }
}

TEST(FaceLabels, LabelOfAViewThatLeftTheBundle)
{
    const auto bundle = bundleWithViews({1});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        optimize({{seen(5, 1)}}, {}, *bundle);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Incorrect labeling");
    }
    testing::internal::GetCapturedStdout();
    // Standard error also carries the debug lines.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\nIncorrect labeling:5\n"), std::string::npos);
}

TEST(FaceLabels, AdjacencyNamingAMissingFace)
{
    const auto bundle = bundleWithViews({1});
    testing::internal::CaptureStdout();
    EXPECT_THROW(optimize({{seen(1, 1)}}, {UndirectedEdge<unsigned int>(0, 3)}, *bundle), std::runtime_error);
    testing::internal::GetCapturedStdout();
}

struct GroundScene
{
    ColoringScene scene;
    HolmvarenMesh::Ptr mesh = korvenda::test::groundGridMesh(21, 1.f, -10.f, -8.f);
    MeshTexturizer::Private texturizer;

    GroundScene()
    {
        texturizer.imageSet = &scene.imageSet;
        texturizer.mesh = mesh.get();
    }

    void addViews()
    {
        const double centres[4][2] = {{-4, -3}, {4, -3}, {-4, 3}, {4, 4}};
        for (Bundle::Id id = 0; id < 4; ++id) {
            scene.addView(id + 2, centres[id][0], centres[id][1], QString("v%1.jpg").arg(id));
            scene.renderView(id + 2, texture);
        }
    }

    std::vector<std::uint16_t> labels(Approximator::Proxy *proxy = nullptr)
    {
        testing::internal::CaptureStdout();
        try {
            const auto result = texturizer.calculateFaceLabels(texturizer.calculateAdjecentFaces(nullptr), true, proxy);
            output = testing::internal::GetCapturedStdout();
            return result;
        } catch (...) {
            output = testing::internal::GetCapturedStdout();
            throw;
        }
    }

    std::string output;
};

TEST(FaceLabels, NoViewLeavesEveryFaceUnseen)
{
    GroundScene g;
    const std::size_t n = g.mesh->triangles().size();
    EXPECT_EQ(g.labels(), std::vector<std::uint16_t>(n, NoViewLabel));
    const std::string count = std::to_string(n);
    EXPECT_NE(g.output.find("obervations per face histogram\n0 -> " + count + "\n"), std::string::npos) << g.output;
    EXPECT_NE(g.output.find("\t" + count + " faces have not been seen\n"), std::string::npos) << g.output;
}

TEST(FaceLabels, RefusesViewIdsOf65535AndAbove)
{
    GroundScene g;
    g.scene.addView(70000, 0.0, 0.0, "far.jpg");
    try {
        g.labels();
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("70000"), std::string::npos) << e.what();
    }
}

TEST(FaceLabels, GroundSeenByFourViews)
{
    GroundScene g;
    g.addViews();
    const auto adjacency = g.texturizer.calculateAdjecentFaces(nullptr);
    std::vector<std::uint16_t> one, eight;
    tbb::task_arena(1).execute([&] { one = g.labels(); });
    tbb::task_arena(8).execute([&] { eight = g.labels(); });
    EXPECT_EQ(one, eight);

    // The observations themselves, for the best view of each face alone.
    FaceProjectionInfos infos(g.mesh->triangles().size());
    {
        const Bundle &bundle = *g.scene.imageSet.bundle();
        RayIntersectionWithOrigin occlusion(*g.mesh);
        FaceObservationLists lists;
        FaceObservationContext context{bundle, *g.mesh, Eigen::Vector3d::Zero(), occlusion, 0.01, lists, infos,
                                       nullptr};
        testing::internal::CaptureStdout();
        for (const auto &[id, view] : bundle.views) {
            const auto decoded =
                decodeViewImageWithGradient(readViewBytes(cameraViewOf(g.scene.imageSet, bundle, id), nullptr), nullptr);
            ASSERT_TRUE(decoded);
            projectView(context, std::get<0>(*decoded), std::get<1>(*decoded), std::get<2>(*decoded));
        }
        testing::internal::GetCapturedStdout();
        cleanFaceProjectionInfos(0, infos.size(), infos, true);
    }
    std::vector<std::uint16_t> best(infos.size(), NoViewLabel);
    std::size_t observed = 0;
    for (std::size_t f = 0; f < infos.size(); ++f) {
        if (infos[f].empty()) {
            EXPECT_EQ(one[f], NoViewLabel) << f;
            continue;
        }
        ++observed;
        best[f] = std::max_element(infos[f].begin(), infos[f].end(), [](const auto &a, const auto &b) {
                      return a.quality < b.quality;
                  })->viewId;
        const bool observing = std::any_of(infos[f].begin(), infos[f].end(),
                                           [&](const FaceProjectionInfo &i) { return i.viewId == one[f]; });
        EXPECT_TRUE(observing) << "face " << f << " label " << one[f];
    }
    EXPECT_GT(observed, infos.size() * 3 / 4);
    const auto seams = [&](const std::vector<std::uint16_t> &labels) {
        std::size_t count = 0;
        for (const auto &pair : adjacency)
            count += labels[pair.first] != labels[pair.second];
        return count;
    };
    EXPECT_GT(seams(best), 0u);
    EXPECT_LE(2 * seams(one), seams(best)) << seams(one) << " seams against " << seams(best);
    // The patches of the result: every face once.
    const auto patches = g.texturizer.getPatches(adjacency, one, nullptr);
    std::size_t faces = 0;
    for (const Patch &p : patches)
        faces += p.faces.size();
    EXPECT_EQ(faces, one.size());
}

TEST(FaceLabels, ProgressLeavesTheLabelsAsTheyAre)
{
    GroundScene g;
    g.addViews();
    const auto without = g.labels();
    Approximator::Run run;
    const auto with = g.labels(&run.root());
    EXPECT_EQ(with, without);
    EXPECT_NE(g.output.find("[mapMAP] "), std::string::npos);
    EXPECT_NE(g.output.find(" ms, Objective "), std::string::npos);
}

TEST(FaceLabels, StopEndsTheStep)
{
    GroundScene g;
    g.addViews();
    Approximator::Run run;
    run.control().stop();
    EXPECT_THROW(g.labels(&run.root()), std::runtime_error);
}

} // namespace
