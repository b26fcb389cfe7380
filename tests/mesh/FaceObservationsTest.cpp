// Face observations of one view (visibility, facing, raster sums, centroid
// samples), OKLab and the photo-consistency check.
#include <tbb/task_arena.h>

#include "mesh/FaceObservations.h"

#include "mesh/RayIntersectionWithOrigin.h"
#include "model/HolmvarenMesh.h"
#include "tests/mesh/ColoringScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using korvenda::test::ColoringScene;

HolmvarenMesh::Ptr meshOf(const std::vector<Eigen::Vector3f> &positions,
                          const std::vector<HolmvarenMesh::Triangle> &triangles)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    for (const Eigen::Vector3f &q : positions)
        mesh->addPoint(korvenda::test::pointAt(q, {0, 0, 0}), false);
    mesh->resetHistory();
    mesh->triangles() = triangles;
    return mesh;
}

// The scene's camera 0 looks down from (0, 0, 16): ground (x, y) is pixel
// (ppx + 8 x, ppy - 8 y) of a 161 x 121 photograph.
struct OneView
{
    ColoringScene scene;
    TextureRgbImage image{161, 121, true, mvg::image::RGBColor(128, 128, 128)};
    TextureGreyImage gradient{161, 121, true, 10};

    OneView() { scene.addView(0, 0.0, 0.0, "v.jpg"); }

    const Bundle &bundle() { return *scene.imageSet.bundle(); }

    std::vector<std::pair<std::uint32_t, FaceProjectionInfo>> observe(const HolmvarenMesh &mesh)
    {
        const Pose &pose = bundle().poses.at(0);
        const ViewProjection view{*bundle().intrinsics.at(0).camera, pose, 0, image, gradient};
        RayIntersectionWithOrigin occlusion(mesh);
        std::vector<std::uint8_t> validity(mesh.size(), 0);
        std::vector<std::array<float, 2>> positions(mesh.size(), {0.f, 0.f});
        calculateVertexValidity(0, mesh.size(), mesh, Eigen::Vector3d::Zero(), view, occlusion, 0.01, validity,
                                positions);
        std::vector<std::pair<std::uint32_t, FaceProjectionInfo>> out;
        calculateFaceProjectionInfos(0, mesh.triangles().size(), mesh, Eigen::Vector3d::Zero(), view, validity,
                                     positions, out);
        return out;
    }

    std::vector<std::uint32_t> observedFaces(const HolmvarenMesh &mesh)
    {
        std::vector<std::uint32_t> faces;
        for (const auto &[face, info] : observe(mesh))
            faces.push_back(face);
        return faces;
    }
};

TEST(FaceObservations, VisibleFaceHasAreaQualityAndColour)
{
    OneView v;
    // Legs of 2 units: 16 pixels on the photograph.
    auto mesh = meshOf({{0.f, 0.f, 0.f}, {2.f, 0.f, 0.f}, {0.f, 2.f, 0.f}}, {{0, 1, 2}});
    const auto out = v.observe(*mesh);
    ASSERT_EQ(out.size(), 1u);
    const FaceProjectionInfo &info = out[0].second;
    EXPECT_EQ(info.viewId, 0);
    EXPECT_FLOAT_EQ(info.area, 128.f);
    EXPECT_FLOAT_EQ(info.quality, 1280.f);
    std::array<float, 3> grey{};
    grey.fill(float(std::pow(128.0 / 255.0, 2.4)));
    linearRgbToOklab(grey);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(info.meanColor[k], grey[k], 1e-5);
}

TEST(FaceObservations, FacesThatAreNotObserved)
{
    const std::vector<HolmvarenMesh::Triangle> face = {{0, 1, 2}};
    struct Case
    {
        const char *name;
        std::vector<Eigen::Vector3f> positions;
        std::vector<HolmvarenMesh::Triangle> triangles;
        std::vector<std::uint32_t> observed;
    };
    const Case cases[] = {
        {"blocker at 0.5 above a corner",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {-0.1f, -0.1f, 0.5f}, {0.1f, -0.1f, 0.5f}, {-0.1f, 0.1f, 0.5f}},
         {{0, 1, 2}, {3, 4, 5}},
         {1}},
        {"blocker closer than 0.01",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {-0.1f, -0.1f, 0.005f}, {0.1f, -0.1f, 0.005f}, {-0.1f, 0.1f, 0.005f}},
         {{0, 1, 2}, {3, 4, 5}},
         {0, 1}},
        {"behind the camera", {{0, 0, 20}, {2, 0, 20}, {0, 2, 20}}, face, {}},
        {"back face", {{0, 0, 0}, {0, 2, 0}, {2, 0, 0}}, face, {}},
        {"edge-on", {{0, 1, 0}, {0, 3, 0}, {0, 1, 2}}, face, {}},
        {"zero area", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, face, {}},
        {"a corner off the photograph", {{0, 0, 0}, {11, 0, 0}, {0, 2, 0}}, face, {}},
    };
    for (const Case &c : cases) {
        OneView v;
        EXPECT_EQ(v.observedFaces(*meshOf(c.positions, c.triangles)), c.observed) << c.name;
    }
}

TEST(FaceObservations, RasterRules)
{
    OneView v;
    // A gradient of 10 x column: sums and samples show which pixels count.
    for (int y = 0; y < 121; ++y)
        for (int x = 0; x < 161; ++x)
            v.gradient(y, x) = (unsigned char)std::min(10 * x, 255);
    auto mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    const Pose &pose = v.bundle().poses.at(0);
    const ViewProjection view{*v.bundle().intrinsics.at(0).camera, pose, 7, v.image, v.gradient};
    const std::vector<std::uint8_t> valid(3, 1);
    const auto observe = [&](const std::vector<std::array<float, 2>> &positions) {
        std::vector<std::pair<std::uint32_t, FaceProjectionInfo>> out;
        calculateFaceProjectionInfos(0, 1, *mesh, Eigen::Vector3d::Zero(), view, valid, positions, out);
        EXPECT_EQ(out.size(), 1u);
        return out.at(0).second;
    };
    // Sub-pixel: no pixel centre inside; the centroid (5.1667, 5.1667) samples 51.67 -> 52.
    const FaceProjectionInfo small = observe({{{5.1f, 5.1f}}, {{5.1f, 5.3f}}, {{5.3f, 5.1f}}});
    EXPECT_EQ(small.viewId, 7);
    EXPECT_NEAR(small.area, 0.02f, 1e-6);
    EXPECT_NEAR(small.quality, 52.f * small.area, 1e-5);
    // Over the left border: only columns 0 and 1 exist, pixel centres (0.5, y) and (1.5, y).
    const FaceProjectionInfo border = observe({{{-3.f, 0.f}}, {{-3.f, 8.f}}, {{2.f, 0.f}}});
    const float area = border.area;
    EXPECT_FLOAT_EQ(area, 20.f);
    // Covered (x + 3 <= 5 - 5 y / 8 at the centre): column 0 in rows 0 and 1, column 1 in row 0.
    EXPECT_NEAR(border.quality / area, (2 * 0 + 1 * 10) / 3.f, 1e-5);
}

TEST(FaceObservations, Oklab)
{
    struct Case
    {
        std::array<float, 3> rgb, lab;
    };
    // White and the published sRGB primaries.
    const Case cases[] = {{{1, 1, 1}, {1.f, 0.f, 0.f}},
                          {{1, 0, 0}, {0.627955f, 0.224863f, 0.125846f}},
                          {{0, 1, 0}, {0.866440f, -0.233888f, 0.179498f}},
                          {{0, 0, 1}, {0.452014f, -0.032457f, -0.311528f}},
                          {{0, 0, 0}, {0.f, 0.f, 0.f}}};
    for (const Case &c : cases) {
        std::array<float, 3> v = c.rgb;
        linearRgbToOklab(v);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v[k], c.lab[k], 2e-4) << c.rgb[0] << c.rgb[1] << c.rgb[2] << " " << k;
    }
}

FaceProjectionInfo observation(std::uint16_t view, std::array<float, 3> lab, float quality = 100.f)
{
    FaceProjectionInfo info;
    info.viewId = view;
    info.quality = quality;
    info.area = 10.f;
    info.meanColor = lab;
    return info;
}

TEST(Photoconsistency, KnownCases)
{
    // Three, however different, stay as they are.
    std::vector<FaceProjectionInfo> three = {observation(0, {0.1f, 0.f, 0.f}), observation(1, {0.9f, 0.3f, 0.3f}),
                                             observation(2, {0.5f, -0.2f, 0.1f})};
    checkPhotoconsistency(three);
    for (const FaceProjectionInfo &info : three)
        EXPECT_EQ(info.quality, 100.f);
    // Four equal colours: variances 0, untouched.
    std::vector<FaceProjectionInfo> equal(4, observation(0, {0.4f, 0.1f, 0.f}));
    checkPhotoconsistency(equal);
    for (const FaceProjectionInfo &info : equal)
        EXPECT_EQ(info.quality, 100.f);
    // Three agree, the fourth is rejected; the three are damped alike, just below 1.
    std::vector<FaceProjectionInfo> outlier = {observation(0, {0.5f, 0.f, 0.f}), observation(1, {0.5f, 0.f, 0.f}),
                                               observation(2, {0.9f, 0.3f, 0.3f}),
                                               observation(3, {0.5f, 0.f, 0.f})};
    checkPhotoconsistency(outlier);
    EXPECT_TRUE(std::isnan(outlier[2].quality));
    EXPECT_EQ(outlier[0].quality, outlier[1].quality);
    EXPECT_EQ(outlier[0].quality, outlier[3].quality);
    EXPECT_LT(outlier[0].quality, 100.f);
    EXPECT_GT(outlier[0].quality, 99.f);
    EXPECT_EQ(outlier[3].viewId, 3); // order and count kept
}

TEST(Photoconsistency, GaussianAndMeanShift)
{
    const Eigen::Matrix3d identity = Eigen::Matrix3d::Identity();
    EXPECT_DOUBLE_EQ(gaussianWeight({1, 0, 0}, {0, 0, 0}, identity), std::exp(-0.5));
    EXPECT_DOUBLE_EQ(gaussianWeight({0.2, 0.2, 0.2}, {0.2, 0.2, 0.2}, identity), 1.0);
    EXPECT_DOUBLE_EQ(gaussianWeight({0, 2, 0}, {0, 0, 0}, Eigen::Vector3d(1, 0.25, 1).asDiagonal().toDenseMatrix()),
                     std::exp(-0.5));
    // Two clusters: the shift from near one stays at it, per component.
    const std::vector<Eigen::Vector4d> rows = {{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}};
    const Eigen::Vector3d mode = colorMeanShift({0.2, 0.2, 0.2}, rows, {0.2, 0.2, 0.2});
    EXPECT_NEAR(mode[0], 0.0, 1e-3);
    EXPECT_NEAR(mode[2], 0.0, 1e-3);
}

} // namespace
