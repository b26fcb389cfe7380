// The objective chart: point placement and the written image.
#include "nurvo/integration/PlotOptimizationResult.h"

#include "camera/mvg/image/ImageIo.h"
#include "tests/common/TestHelpers.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

OptimizationResult history(std::initializer_list<float> objectives) {
  OptimizationResult r;
  std::uint64_t i = 0;
  for (float o : objectives) r.entries.push_back({i++, o});
  return r;
}

TEST(PlotOptimizationResultTest, PointsAndImage) {
  struct Case {
    OptimizationResult result;
    std::vector<Eigen::Vector2i> points;
  };
  const Case cases[] = {
      {history({10.f, 5.f}), {{50, 100}, {416, 950}}},
      {history({3.f, 2.f, 1.f}), {{50, 100}, {325, 525}, {600, 950}}},
      {history({7.f}), {{50, 500}, {1150, 500}}},
      {history({2.f, 2.f, 2.f}), {{50, 500}, {1150, 500}}},
  };
  for (const Case& c : cases) EXPECT_EQ(optimizationPlotPoints(c.result), c.points);

  korvenda::test::TempDir dir;
  const std::string png = dir.filePath("plot.png").toStdString();
  plotOptimizationResult(history({10.f, 5.f}), png);
  std::vector<unsigned char> pixels;
  int width = 0, height = 0, depth = 0;
  ASSERT_TRUE(mvg::image::ReadImage(png, &pixels, &width, &height, &depth));
  ASSERT_EQ(width, 1200);
  ASSERT_EQ(height, 1000);
  ASSERT_EQ(depth, 1);
  const auto at = [&](int x, int y) { return int(pixels[std::size_t(y) * 1200 + std::size_t(x)]); };
  EXPECT_EQ(at(50, 100), 0) << "a point";
  EXPECT_EQ(at(233, 525), 0) << "the line between the points";
  EXPECT_EQ(at(600, 975), 200) << "the horizontal axis";
  EXPECT_EQ(at(25, 500), 200) << "the vertical axis";
  EXPECT_EQ(at(900, 300), 255) << "background";

  const std::string none = dir.filePath("none.png").toStdString();
  testing::internal::CaptureStdout();
  plotOptimizationResult(OptimizationResult(), none);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No points to plot\n");
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(none)));
}

}  // namespace
