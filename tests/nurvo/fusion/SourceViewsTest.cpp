// View records as cameras and frustums, and the map files of a view.
#include "nurvo/fusion/SourceViews.h"

#include "camera/mvg/image/ImageIo.h"
#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

TEST(SourceViewsTest, MapHeaderTable) {
  struct Case {
    std::string header;
    std::size_t bytes;
    bool ok;
    std::string message;
  };
  const Case cases[] = {
      {"640;480;4;", 1228800, true, ""},
      {"640;480;4;", 1228799, false, "bytes: 1228799 != 1228800\n"},
      {"640x480x4x", 1228800, true, ""},
      {"641;480;4;", 1230720, false, "width: 641 != 640\n"},
      {"641;481;4;", 1233284, false, "width: 641 != 640\n"},
      {"640;481;4;", 1231360, false, "height: 481 != 480\n"},
      {"640;480;1;", 307200, false, "depth: 1 != 4\n"},
      {"640;", 0, false, ""},
  };
  for (const Case& c : cases) {
    std::stringstream in(c.header + std::string(c.bytes, '\0'));
    int width = 0, height = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(readMapHeader(in, 640, 480, 4, width, height), c.ok) << c.header;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.header;
    if (c.ok) EXPECT_EQ(in.tellg(), std::streampos(std::streamoff(c.header.size())));
  }
}

class ViewMapsFixture : public testing::Test {
 protected:
  void SetUp() override {
    workspace.imageFolder = dir.path().toStdString();
    workspace.workingFolder = workspace.imageFolder;
    info.imageName = "img.png";
    info.width = 8;
    info.height = 6;
    info.K << 10, 0, 4, 0, 10, 3, 0, 0, 1;
    info.C = Eigen::Vector3f(1, 2, 3);
    info.depthMin = 1.f;
    info.depthMax = 10.f;
    workspace.views.push_back(info);
    for (int i = 0; i < 48; ++i) depth.push_back(1.f + float(i));
    writeMapFile(workspace.depthMapPath(0, false), 8, 6, 4, depth.data());
  }

  korvenda::test::TempDir dir;
  Workspace workspace;
  Workspace::ViewInfo info;
  std::vector<float> depth;
};

TEST_F(ViewMapsFixture, DepthMaskAndNormals) {
  auto view = makeSrcView(info);
  EXPECT_TRUE(view->C.isApprox(info.C));
  EXPECT_EQ(view->depth.size(), 0) << "no maps are loaded";
  ASSERT_TRUE(loadViewMaps(workspace, 0, false, false, false, *view));
  EXPECT_EQ(view->depth(2, 3), depth[2 * 8 + 3]);

  // The mask zeroes the depths under its zero bytes and keeps the others.
  std::vector<unsigned char> mask(48, 1);
  mask[5] = 0;
  mask[47] = 0;
  writeMapFile(workspace.maskPath(0, false), 8, 6, 1, mask.data());
  ASSERT_TRUE(loadViewMaps(workspace, 0, false, true, false, *view));
  for (int i = 0; i < 48; ++i) EXPECT_EQ(view->depth(i / 8, i % 8), mask[std::size_t(i)] ? depth[std::size_t(i)] : 0.f);

  // No normal map: false without a line of its own.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(loadViewMaps(workspace, 0, false, false, true, *view));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::vector<std::uint32_t> normals(48, normalToHalfAngles(Eigen::Vector3f(0, 0, -1)));
  writeMapFile(workspace.normalMapPath(0, false), 8, 6, 4, normals.data());
  ASSERT_TRUE(loadViewMaps(workspace, 0, false, false, true, *view));
  EXPECT_TRUE(view->normal(1, 1).isApprox(Eigen::Vector3f(0, 0, -1), 1e-3f));
}

TEST_F(ViewMapsFixture, ImageFilesAreCheckedAndScaled) {
  // A grey image file of the view's size reads on the 0-1 scale; another size is refused; "BIN"
  // is not a map file suffix.
  const std::string grey = dir.filePath("grey.png").toStdString();
  ASSERT_TRUE(mvg::image::WriteImage(grey, std::vector<unsigned char>(48, 51), 8, 6, 1));
  Image<float> image;
  ASSERT_TRUE(loadFloatMap(grey, image, 8, 6));
  EXPECT_FLOAT_EQ(image(0, 0), 0.2f);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(loadFloatMap(grey, image, 9, 6));
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  const std::string upper = dir.filePath("depth.BIN").toStdString();
  {
    std::ifstream in(workspace.depthMapPath(0, false), std::ios::binary);
    std::ofstream(upper, std::ios::binary) << in.rdbuf();
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(loadFloatMap(upper, image, 8, 6));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("failed to load image: " + upper), std::string::npos);
}

TEST(FrustumTest, PlanesOfAView) {
  Workspace::ViewInfo info;
  info.width = 100;
  info.height = 80;
  info.K << 50, 0, 50, 0, 50, 40, 0, 0, 1;
  info.C = Eigen::Vector3f(1, 0, 0);
  info.depthMin = 1.f;
  info.depthMax = 10.f;
  const mvg::geometry::Frustum frustum = viewFrustum(info);
  ASSERT_EQ(frustum.planes.size(), 6u);
  EXPECT_TRUE(frustum.contains(Eigen::Vector3d(1, 0, 5)));
  EXPECT_TRUE(frustum.contains(Eigen::Vector3d(2.9, 1.5, 2)));
  EXPECT_FALSE(frustum.contains(Eigen::Vector3d(3.1, 0, 2))) << "beyond the right image edge";
  EXPECT_FALSE(frustum.contains(Eigen::Vector3d(1, 0, 0.5))) << "closer than near";
  EXPECT_FALSE(frustum.contains(Eigen::Vector3d(1, 0, 11))) << "beyond far";
  EXPECT_FALSE(frustum.contains(Eigen::Vector3d(1, 0, -5))) << "behind the camera";
}

}  // namespace
