#include "io/scene/SplitScene.h"

#include "SceneRendering.h"
#include "camera/CameraIntrinsicParameters.h"
#include "camera/Pinhole.h"
#include "camera/SphericalCamera.h"
#include "camera/mvg/ImageFile.h"

#include "tests/common/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

using korvenda::test::TempDir;

TEST(SplitScene, SizesAndTileNames)
{
    EXPECT_EQ(splitSizes(10, 3), (QList<int>{4, 3, 3}));
    EXPECT_EQ(splitSizes(4001, 2), (QList<int>{2001, 2000}));
    EXPECT_EQ(splitSizes(7, 1), (QList<int>{7}));
    EXPECT_TRUE(splitSizes(7, 0).isEmpty());
    const std::pair<const char *, const char *> names[] = {
        {"photo_0042.JPG", "photo_0042_0_1.JPG"},
        {"flight/IMG.7.jpg", "flight/IMG.7_0_1.jpg"},
        {"scan_12", "scan_12_0_1"},
        {".hidden", ".hidden_0_1"},
    };
    for (const auto &[path, tile] : names)
        EXPECT_EQ(tileImagePath(path, 0, 1), tile);
}

namespace {

void fillPinholeBundle(Bundle &bundle, int width, int height, double ppx, double ppy)
{
    auto *camera = new Pinhole(width, height, nullptr, 3000, ppx, ppy);
    camera->updateIntrinsic();
    bundle.intrinsics[4].camera.reset(camera);
    bundle.views[7] = Bundle::View{"a.jpg", 7, 0, 4};
    bundle.poses[0] = scene_test::nadirPose(Eigen::Vector3d(0, 0, 50));
}

} // namespace

TEST(SplitScene, TileCamerasIdsAndObservationOwnership)
{
    Bundle source;
    fillPinholeBundle(source, 4000, 3000, 2010, 1490);
    auto *sphere = new SphericalCamera(2000, 1000);
    source.intrinsics[9].camera.reset(sphere);
    source.views[8] = Bundle::View{"pano.jpg", 8, 0, 9};
    // Observations near the seam between the two columns of 2000 pixels.
    for (double x : {1999.4, 1999.6, 1999.5}) {
        Bundle::Landmark landmark;
        landmark.observations[7].position = Eigen::Vector2d(x, 100);
        landmark.observations[8].position = Eigen::Vector2d(10, 10);
        source.landmarks[source.landmarks.size()] = landmark;
    }
    Bundle target;
    TileViewMap table;
    splitBundle(source, target, 2, 2, &table);

    ASSERT_EQ(target.intrinsics.size(), 4u); // the spherical camera gets no tiles
    ASSERT_EQ(target.views.size(), 4u);
    const auto &tile11 = static_cast<const Pinhole &>(*target.intrinsics.at(3).camera);
    EXPECT_EQ(tile11.width(), 2005);
    EXPECT_EQ(tile11.height(), 1505);
    EXPECT_DOUBLE_EQ(tile11.principalPointX(), 2010 - 1995);
    EXPECT_DOUBLE_EQ(tile11.principalPointY(), 1490 - 1495);
    EXPECT_EQ(table.at(7).at({1, 0}), 2u);
    EXPECT_EQ(target.views.at(2).image_path, "a_1_0.jpg");
    EXPECT_EQ(target.views.at(2).id_intrinsic, 2u);
    EXPECT_EQ(table.count(8), 0u);

    const auto &left = target.landmarks.at(0).observations;
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.begin()->first, table.at(7).at({0, 0}));
    const auto &right = target.landmarks.at(1).observations;
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right.begin()->first, table.at(7).at({0, 1}));
    EXPECT_NEAR(right.begin()->second.position.x(), 4.6, 1e-9);
    EXPECT_TRUE(target.landmarks.at(2).observations.empty());
}

TEST(SplitScene, ImageTilesAreExactCropsAndSourcesGoOnlyInsideTheOutput)
{
    TempDir output, elsewhere;
    Bundle source;
    fillPinholeBundle(source, 120, 90, 60, 45);
    source.views[7].image_path = "a.png";
    mvg::image::Image<mvg::image::RGBColor> image(120, 90);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            image(y, x) = mvg::image::RGBColor(static_cast<unsigned char>(x * 2), static_cast<unsigned char>(y * 2), 77);
    ASSERT_TRUE(writeRgbImage(output.filePath("a.png"), image));

    Bundle target;
    convertToSplitScene(source, 2, 3, &target, output.path(), output.path(), 100, nullptr);
    EXPECT_FALSE(QFile::exists(output.filePath("a.png"))); // tiled and removed
    mvg::image::Image<mvg::image::RGBColor> tile;
    ASSERT_TRUE(readImageRgb(output.filePath("a_1_2.png"), tile));
    // Columns 40, 40, 40; rows 45, 45: tile (1, 2) starts at source (75, 40).
    ASSERT_EQ(tile.Width(), 45);
    ASSERT_EQ(tile.Height(), 50);
    for (const auto &[x, y] : {std::pair<int, int>{0, 0}, {10, 20}, {44, 49}})
        EXPECT_EQ(tile(y, x), image(y + 40, x + 75)) << x << "," << y;

    // A source outside the output folder is never removed.
    ASSERT_TRUE(writeRgbImage(elsewhere.filePath("a.png"), image));
    convertToSplitScene(source, 1, 1, nullptr, elsewhere.path(), output.path(), 100, nullptr);
    EXPECT_TRUE(QFile::exists(elsewhere.filePath("a.png")));
    EXPECT_TRUE(QFile::exists(output.filePath("a_0_0.png")));

    // A stored path leaving the output folder writes nothing and keeps the source.
    ASSERT_TRUE(writeRgbImage(output.filePath("b.png"), image));
    source.views[7].image_path = "../b.png";
    convertToSplitScene(source, 1, 1, nullptr, output.filePath("sub"), output.filePath("sub"), 100, nullptr);
    EXPECT_TRUE(QFile::exists(output.filePath("b.png")));
    EXPECT_FALSE(QFile::exists(output.filePath("b_0_0.png")));
}
