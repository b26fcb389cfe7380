#include "nurvo/Workspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

Workspace::ViewInfo viewAt(const Eigen::Vector3f &centre)
{
    Workspace::ViewInfo info;
    info.imageName = "v.png";
    info.width = 100;
    info.height = 100;
    info.C = centre;
    return info;
}

void addPoints(Workspace &w, int count, const Eigen::Vector3f &position, std::initializer_list<int> viewIds)
{
    for (int i = 0; i < count; ++i) {
        PointData point;
        point.position = position + Eigen::Vector3f(0.f, 1e-4f * float(i), 0.f);
        for (const int v : viewIds)
            point.observations[v] = Eigen::Vector2f(50.f, 50.f);
        w.points.push_back(point);
    }
}

const Eigen::Vector3f kAbove(0.f, 0.f, 10.f);
const Eigen::Vector3f kAt30(5.f, 0.f, 8.660254f);
const Eigen::Vector3f kSide(10.f, 0.f, 0.f);

// Views 0 and 2 share a centre; view 1 sees the 100 shared points 30 degrees off.
Workspace threeViews()
{
    Workspace w;
    w.views = {viewAt(kAbove), viewAt(kAt30), viewAt(kAbove)};
    addPoints(w, 100, Eigen::Vector3f::Zero(), {0, 1, 2});
    return w;
}

struct SelectionCase
{
    std::string name;
    std::function<void(Workspace &)> act;
    std::function<void(const Workspace &)> check;
};

TEST(ViewSelectionTest, Table)
{
    const std::vector<SelectionCase> cases = {
        {"scores of three views",
         [](Workspace &) {},
         [](const Workspace &w) {
             const auto scores = w.computeViewScores(true, Workspace::kChooseStart, nullptr);
             ASSERT_EQ(scores.size(), 3u);
             EXPECT_EQ(scores[0].first, 0u);
             EXPECT_FLOAT_EQ(scores[0].second, 1.f);
             EXPECT_EQ(scores[1].first, 1u);
             EXPECT_NEAR(scores[1].second, 0.5f, 1e-4f);
             EXPECT_EQ(scores[2].first, 2u);
             EXPECT_NEAR(scores[2].second, 0.f, 1e-3f);
         }},
        {"references 0 and 1 at 0.05",
         [](Workspace &w) { w.selectReferenceViews(0.05f); },
         [](const Workspace &w) { EXPECT_EQ(w.refViews, (std::vector<std::int32_t>{0, 1})); }},
        {"threshold 0 takes every view",
         [](Workspace &w) { w.selectReferenceViews(0.f); },
         [](const Workspace &w) { EXPECT_EQ(w.refViews, (std::vector<std::int32_t>{0, 1, 2})); }},
        {"sources by score",
         [](Workspace &w) { EXPECT_TRUE(w.selectSourceViews(1, true)); },
         [](const Workspace &w) { EXPECT_EQ(w.views[1].srcViews, (std::vector<std::int32_t>{0, 2})); }},
        {"right angles leave the coverage at 1",
         [](Workspace &w) {
             w.views[1].C = kSide;
             w.views.pop_back();
             for (auto &p : w.points)
                 p.observations.erase(2);
         },
         [](const Workspace &w) {
             const auto scores = w.computeViewScores(true, Workspace::kChooseStart, nullptr);
             ASSERT_EQ(scores.size(), 2u);
             EXPECT_FLOAT_EQ(scores[1].second, 1.f);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w = threeViews();
        c.act(w);
        c.check(w);
    }
}

TEST(ViewSelectionTest, SourcesByAngleSumTheWeights)
{
    // View 1 shares 10 points at 90 degrees (sum 10), view 2 15 points at 30 degrees (sum 7.5).
    Workspace w;
    w.views = {viewAt(kAbove), viewAt(kAt30), viewAt(kSide)};
    addPoints(w, 15, Eigen::Vector3f::Zero(), {0, 1});
    addPoints(w, 10, Eigen::Vector3f::Zero(), {0, 2});
    EXPECT_TRUE(w.selectSourceViews(0, false));
    EXPECT_EQ(w.views[0].srcViews, (std::vector<std::int32_t>{2, 1}));
}

TEST(ViewSelectionTest, DepthRangeTakesPercentilesInsideTheImage)
{
    Workspace w;
    Workspace::ViewInfo info = viewAt(Eigen::Vector3f::Zero());
    info.K << 2.f, 0.f, 0.f, 0.f, 2.f, 0.f, 0.f, 0.f, 1.f;
    w.views = {info};
    const auto add = [&](const Eigen::Vector3f &X) {
        PointData p;
        p.position = X;
        p.observations[0] = Eigen::Vector2f::Zero();
        w.points.push_back(p);
    };
    for (int d = 100; d >= 1; --d)
        add(Eigen::Vector3f(0.f, 0.f, float(d)));
    // Behind the camera, and exactly on the excluded edges u = -0.5 and u = 99.5.
    add(Eigen::Vector3f(0.f, 0.f, -5000.f));
    add(Eigen::Vector3f(-250.f, 0.f, 1000.f));
    add(Eigen::Vector3f(49750.f, 0.f, 1000.f));
    add(Eigen::Vector3f(0.f, 49750.f, 1000.f));
    ASSERT_TRUE(w.computeDepthRange(0));
    EXPECT_FLOAT_EQ(w.views[0].depthMin, 0.1f);
    EXPECT_FLOAT_EQ(w.views[0].depthMax, 118.8f);

    Workspace none;
    none.views = {info};
    none.views[0].depthMin = 3.f;
    EXPECT_FALSE(none.computeDepthRange(0));
    EXPECT_EQ(none.views[0].depthMin, 3.f);
}

TEST(ViewSelectionTest, InitializePrintsTheSelection)
{
    // Views 0 and 1 share a centre, view 2 is 30 degrees off, view 3 sees nothing.
    Workspace w;
    w.views = {viewAt(kAbove), viewAt(kAbove), viewAt(kAt30), viewAt(kSide)};
    addPoints(w, 100, Eigen::Vector3f::Zero(), {0, 1, 2});
    testing::internal::CaptureStdout();
    w.initialize(true, 0.05f);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Workspace initialize: 2/4 ref views selected\n"
                   "initialized: 0( 2 1)\n"
                   "initialized: 2( 0 1)\n");
    EXPECT_TRUE(w.views[3].srcViews.empty());

    Workspace empty;
    testing::internal::CaptureStdout();
    empty.initialize(true, 0.05f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Workspace initialize: 0/0 ref views selected\n");
}

TEST(ViewSelectionTest, NoObservationsMakeViewZeroTheOnlyReference)
{
    Workspace w;
    w.views = {viewAt(kAbove), viewAt(kSide)};
    const auto scores = w.computeViewScores(true, Workspace::kChooseStart, nullptr);
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].first, 0u);
    EXPECT_FLOAT_EQ(scores[0].second, 1.f);
    w.selectReferenceViews(0.05f);
    EXPECT_EQ(w.refViews, (std::vector<std::int32_t>{0}));
}

} // namespace
