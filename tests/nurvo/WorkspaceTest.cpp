#include "nurvo/Workspace.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

Workspace workspaceWith(const std::string &imageFolder, const std::vector<std::string> &names)
{
    Workspace workspace;
    workspace.imageFolder = imageFolder;
    workspace.workingFolder = imageFolder + "/data";
    for (const std::string &name : names) {
        Workspace::ViewInfo view;
        view.imageName = name;
        workspace.views.push_back(view);
    }
    return workspace;
}

TEST(Workspace, Paths)
{
    Workspace w = workspaceWith("/a/b", {"c.jpg", "x", "sub/.hidden", "DSC01.tif", "flight1/IMG_0042.JPG"});
    EXPECT_EQ(w.imagePath(0), "/a/b/c.jpg");
    w.imageFolder = "/a/b/";
    EXPECT_EQ(w.imagePath(0), "/a/b/c.jpg");
    w.imageFolder.clear();
    EXPECT_EQ(w.imagePath(0), "c.jpg");

    struct Case
    {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {w.depthMapPath(3, false), "/a/b/data/3_DSC01_depth_photometric.bin"},
        {w.depthMapPath(3, true, true), "/a/b/data/3_DSC01_depth_filtered_geometric.bin"},
        {w.normalMapPath(4, false), "/a/b/data/4_IMG_0042_normal_photometric.bin"},
        {w.maskPath(4, true), "/a/b/data/4_IMG_0042_mask_geometric.bin"},
        {w.mapPath(1, "depth", false, "bin"), "/a/b/data/1_x_depth_photometric.bin"},
        {w.mapPath(2, "depth", false, ".bin"), "/a/b/data/2_.hidden_depth_photometric.bin"},
        {w.mapPath(0, "span", true, ""), "/a/b/data/0_c_span_geometric"},
            };
    for (const Case &c : cases)
        EXPECT_EQ(c.path, c.expected);
    w.workingFolder = "/w/";
    EXPECT_EQ(w.depthMapPath(3, false), "/w/3_DSC01_depth_photometric.bin");
}

TEST(Workspace, RangesAndSources)
{
    Workspace w = workspaceWith("/f", {"a.jpg"});
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float min, max;
        bool usable;
    };
    for (const Case &c : {Case{0.5f, 40.f, true}, Case{0.f, 40.f, false}, Case{40.f, 40.f, false},
                          Case{0.5f, infinity, false}, Case{-1.f, 4.f, false}}) {
        w.views[0].depthMin = c.min;
        w.views[0].depthMax = c.max;
        float min = -7.f, max = -7.f;
        EXPECT_EQ(w.depthRange(0, min, max), c.usable) << c.min << " " << c.max;
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
    }
    std::vector<std::int32_t> sources = {9, 9};
    EXPECT_FALSE(w.sourceViews(0, sources));
    EXPECT_TRUE(sources.empty());
    w.views[0].srcViews = {3, 1, 2};
    EXPECT_TRUE(w.sourceViews(0, sources));
    EXPECT_EQ(sources, (std::vector<std::int32_t>{3, 1, 2}));
}

TEST(Workspace, Bounds)
{
    Workspace w;
    Eigen::Vector3f min, max;
    EXPECT_FALSE(w.computeBounds(min, max));
    // x = 0 .. 999 shuffled: the elements at positions 1 and 998.
    for (int i = 0; i < 1000; ++i) {
        PointData point;
        point.position = Eigen::Vector3f(float((i * 367) % 1000), 2.f, float(-i));
        w.points.push_back(point);
    }
    EXPECT_TRUE(w.computeBounds(min, max));
    EXPECT_FLOAT_EQ(min.x(), -8.97f);
    EXPECT_FLOAT_EQ(max.x(), 1007.97f);
    EXPECT_FLOAT_EQ(min.y(), 2.f);
    EXPECT_FLOAT_EQ(max.y(), 2.f);
    EXPECT_FLOAT_EQ(min.z(), -998.f - 9.97f);
    EXPECT_FLOAT_EQ(max.z(), -1.f + 9.97f);
}

} // namespace
