#include "mesh/PointCloudRayInputSource.h"

#include "model/HolmvarenPointCloud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using Parameters = PointCloudRayInputSource::Parameters;
using Source32 = PointCloudRayInputSourceImpl<std::uint32_t>;
using Source64 = PointCloudRayInputSourceImpl<std::uint64_t>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A cloud of the given local points and GPS times around `origin`.
std::shared_ptr<HolmvarenPointCloud> cloudOf(const std::vector<Eigen::Vector3f>& points, const std::vector<double>& times,
                                             const Origin& origin = Origin{}) {
  auto cloud = std::make_shared<HolmvarenPointCloud>();
  cloud->setOrigin(origin);
  for (const auto& p : points) {
    PointXYZRGBL point;
    point.x = p.x();
    point.y = p.y();
    point.z = p.z();
    cloud->addPoint(point, false);
  }
  cloud->resetHistory();
  cloud->gpsTimes() = times;
  return cloud;
}

std::shared_ptr<HolmvarenTrajectory> trajectoryOf(const std::vector<HolmvarenTrajectory::Point>& samples,
                                                  bool relative = false) {
  auto t = std::make_shared<HolmvarenTrajectory>();
  t->points() = samples;
  t->setTimeIsRelativeValue(relative);
  return t;
}

Parameters lineScan(int count) {
  std::vector<Eigen::Vector3f> points;
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    points.emplace_back(float(i), 0.f, 0.f);
    times.push_back(1.0 + 0.1 * i);
  }
  Parameters p;
  p.pointCloud = cloudOf(points, times);
  p.trajectory = trajectoryOf({{0.0, 0, 0, 10}, {100.0, 0, 0, 10}});
  return p;
}

std::string constructionError(const Parameters& p) {
  testing::internal::CaptureStdout();
  std::string error;
  try {
    Source32 source(p);
  } catch (const std::invalid_argument& e) {
    error = e.what();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(error.empty() || out.empty()) << "a failed construction logs nothing";
  return error;
}

TEST(PointCloudRayInputSourceTest, ValidationMessagesInOrder) {
  struct Case {
    std::function<void(Parameters&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {[](Parameters& p) { p.pointCloud = nullptr; p.trajectory = nullptr; }, "Point cloud is required."},
      {[](Parameters& p) { p.trajectory = nullptr; }, "Trajectory is required."},
      {[](Parameters& p) { p.pointCloud = cloudOf({}, {}); p.trajectory->points().clear(); },
       "Point cloud must not be empty."},
      {[](Parameters& p) { p.trajectory->points().clear(); p.pointDensity = 2; }, "Trajectory must not be empty."},
      {[](Parameters& p) { p.trajectory = trajectoryOf({{1, 0, 0, 0}, {3, 0, 0, 0}, {2, 0, 0, 0}, {kNaN, 0, 0, 0}}); },
       "Trajectory must be sorted by time."},
      {[](Parameters& p) { p.trajectory = trajectoryOf({{1, 0, 0, 0}, {kNaN, 0, 0, 0}, {2, 0, 0, 0}}); },
       "Trajectory times must be finite."},
      {[](Parameters& p) { p.pointCloud->gpsTimes().pop_back(); p.pointDensity = -1; }, "Point cloud needs timestamps."},
      {[](Parameters& p) { p.pointCloud->gpsTimes()[2] = INFINITY; }, "Point cloud timestamps must be finite."},
      {[](Parameters& p) { p.pointDensity = 1.0000001; }, "Point density must be in [0, 1]."},
      {[](Parameters& p) { p.pointDensity = -0.1; }, "Point density must be in [0, 1]."},
      {[](Parameters& p) { p.pointDensity = kNaN; }, "Point density must be in [0, 1]."},
  };
  for (const Case& c : cases) {
    Parameters p = lineScan(5);
    c.spoil(p);
    EXPECT_EQ(constructionError(p), std::string("PointCloudRayInputSource construction: ") + c.message);
  }
  Parameters equalTimes = lineScan(3);
  equalTimes.trajectory = trajectoryOf({{0, 0, 0, 0}, {0, 1, 0, 0}, {9, 0, 0, 0}});
  EXPECT_EQ(constructionError(equalTimes), "") << "equal neighbouring times pass";
}

TEST(PointCloudRayInputSourceTest, SelectionOrderAndGeometry) {
  Parameters p = lineScan(10);
  p.pointDensity = 0.3;
  testing::internal::CaptureStdout();
  const Source32 thinned(p);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(thinned.rayCount(), 3u);
  EXPECT_EQ(thinned.pointIndex(0), 0u);
  EXPECT_EQ(thinned.pointIndex(1), 4u);
  EXPECT_EQ(thinned.pointIndex(2), 7u);

  // Times (5, 1, 3, 1): rays by time, equal times by index.
  Parameters q;
  q.pointCloud = cloudOf({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}}, {5, 1, 3, 1}, Origin{1000.5, 2000.25, 10});
  q.trajectory = trajectoryOf({{0, 1000.5, 2000.25, 10}, {4, 1004.5, 2008.25, 22}, {6, 1004.5, 2008.25, 22}});
  q.shift = Eigen::Vector3f(0.5f, -1.f, 2.f);
  q.sizeCalculator = std::make_shared<AngleBasedRayPointSizeCalculator>(1.0);
  testing::internal::CaptureStdout();
  const Source32 narrow(q);
  const Source64 wide(q);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Ray input source: 4 rays, size provider: AngleBasedRayPointSizeCalculator, point size at 1 m: "
                     "0.00872687 m\n"),
            std::string::npos)
      << log;
  ASSERT_EQ(narrow.rayCount(), 4u);
  const std::uint64_t order[] = {1, 3, 2, 0};
  for (std::uint64_t i = 0; i < 4; ++i) {
    EXPECT_EQ(narrow.pointIndex(i), order[i]);
    const Ray a = narrow.ray(i), b = wide.ray(i);
    EXPECT_EQ(a.origin, b.origin);
    EXPECT_EQ(a.point, b.point);
    EXPECT_EQ(a.size, b.size);
    const auto& local = q.pointCloud->point(order[i]);
    const Eigen::Vector3d global = narrow.offset() + a.point.cast<double>();
    EXPECT_NEAR(global.x(), 1000.5 + local.x, 1e-4);
    EXPECT_NEAR(global.y(), 2000.25 + local.y, 1e-4);
    EXPECT_NEAR(global.z(), 10 + local.z, 1e-4);
  }
  // Point 2 at time 3: three quarters along (0 -> 4 s), i.e. (3, 6, 9) from the cloud origin.
  EXPECT_TRUE(narrow.ray(2).origin.isApprox(Eigen::Vector3f(3.5f, 5.f, 11.f)));
  EXPECT_EQ(narrow.bounds().min, Eigen::Vector3f(1.5f, 0.f, 3.f));
  EXPECT_EQ(narrow.bounds().max, Eigen::Vector3f(7.5f, 7.f, 11.f));
  EXPECT_EQ(narrow.pointCloud(), q.pointCloud.get());
}

TEST(PointCloudRayInputSourceTest, TimeRangeTolerance) {
  Parameters p;
  p.pointCloud = cloudOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {10 + 5e-10, 10 + 2e-9, 5});
  p.trajectory = trajectoryOf({{5, 0, 0, 0}, {10, 0, 0, 50}});
  testing::internal::CaptureStdout();
  const Source64 source(p);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Warning: 1 out of 3 points have timestamps outside the trajectory time range.\n"),
            std::string::npos)
      << log;
  ASSERT_EQ(source.rayCount(), 2u);
  EXPECT_EQ(source.pointIndex(1), 0u);
  EXPECT_EQ(source.ray(1).origin, Eigen::Vector3f(0, 0, 50)) << "5e-10 s late: the last sample";

  Parameters single = p;
  single.trajectory = trajectoryOf({{5, 7, 0, 0}});
  testing::internal::CaptureStdout();
  const Source32 one(single);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(one.rayCount(), 1u);
  EXPECT_EQ(one.pointIndex(0), 2u);
  EXPECT_EQ(one.ray(0).origin, Eigen::Vector3f(7, 0, 0));

  Parameters none = p;
  none.pointDensity = 0;
  testing::internal::CaptureStdout();
  const Source32 empty(none);
  const std::string emptyLog = testing::internal::GetCapturedStdout();
  EXPECT_EQ(empty.rayCount(), 0u);
  EXPECT_EQ(empty.bounds().max, Eigen::Vector3f::Zero());
  EXPECT_EQ(emptyLog, "Ray input source: 0 rays, size provider: AngleBasedRayPointSizeCalculator, estimated angle: 1 "
                      "deg, point size at 1 m: 0.00872687 m\n");
}

TEST(PointCloudRayInputSourceTest, TimeBases) {
  const std::vector<HolmvarenTrajectory::Point> relative = {{284800, 1, 2, 3}};
  EXPECT_EQ(trajectoryInCloudTimeBase(relative, true, false, 300000000)[0].time, 300000000);
  const std::vector<HolmvarenTrajectory::Point> absolute = {{300000000, 1, 2, 3}};
  EXPECT_EQ(trajectoryInCloudTimeBase(absolute, false, true, 0)[0].time, 284800);
  // Across the end of a GPS week: the later samples wrap to the front.
  const double weekEnd = 299715200.0 + 604800.0;
  const auto wrapped = trajectoryInCloudTimeBase({{weekEnd - 1, 1, 0, 0}, {weekEnd + 2, 2, 0, 0}}, false, true, 0);
  ASSERT_EQ(wrapped.size(), 2u);
  EXPECT_EQ(wrapped[0].time, 2);
  EXPECT_EQ(wrapped[0].x, 2);
  EXPECT_EQ(wrapped[1].time, 604799);

  // A relative trajectory and an absolute cloud give rays.
  Parameters p;
  p.pointCloud = cloudOf({{0, 0, 0}}, {300000001.0});
  p.trajectory = trajectoryOf({{284800, 0, 0, 0}, {284802, 0, 0, 4}}, true);
  testing::internal::CaptureStdout();
  const Source32 source(p);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(source.rayCount(), 1u);
  EXPECT_EQ(source.ray(0).origin, Eigen::Vector3f(0, 0, 2));
}

TEST(RayPointSizeTest, AngleBasedSizes) {
  struct Case {
    double degrees;
    double factor;
  };
  const Case cases[] = {{-5, 0}, {120, 0.9999999999999999}, {90, 0.9999999999999999}, {0.02, 0.000174533}, {1, 0.00872687}};
  for (const Case& c : cases) EXPECT_NEAR(AngleBasedRayPointSizeCalculator(c.degrees).factor, c.factor, 1e-8) << c.degrees;
  EXPECT_NEAR(AngleBasedRayPointSizeCalculator(0.02).pointSize({0, 0, 0}, {0, 100, 0}), 0.0174533f, 1e-7);
  EXPECT_NEAR(AngleBasedRayPointSizeCalculator(1).pointSize({1, 1, 1}, {1, 1, 2}), 0.00872687f, 1e-8);
  EXPECT_EQ(AngleBasedRayPointSizeCalculator(-5).pointSize({0, 0, 0}, {5, 0, 0}), 0.f);
  EXPECT_TRUE(std::isnan(AngleBasedRayPointSizeCalculator(kNaN).factor));
}

TEST(RayPointSizeTest, ResolutionEstimate) {
  EXPECT_EQ(resolutionSampling(1000002).stride, 2u);
  EXPECT_EQ(resolutionSampling(1000002).count, 500001u);
  EXPECT_EQ(resolutionSampling(1000001).stride, 1u);
  EXPECT_EQ(resolutionSampling(1000001).count, 1000000u);
  EXPECT_EQ(resolutionSampling(1).count, 0u);

  std::vector<double> nineteen, twenty;
  for (int k = 0; k < 20; ++k) (k < 19 ? nineteen : twenty).push_back(10.0 - 0.25 * k);
  twenty.insert(twenty.end(), nineteen.begin(), nineteen.end());
  EXPECT_EQ(lowAnglePercentile(nineteen), 5.5) << "the smallest";
  EXPECT_EQ(lowAnglePercentile(twenty), 5.5) << "the second smallest";
  testing::internal::CaptureStdout();
  EXPECT_EQ(lowAnglePercentile({kNaN, kNaN}), 1.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no sample left: no warning";
  testing::internal::CaptureStdout();
  EXPECT_EQ(lowAnglePercentile({0.0, 0.0, kNaN}), 1.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warning: a degenerate angle of 0 was auto-estimated, using the fallback angle resolution (1 deg) "
            "instead.\n");

  // A fan from a fixed sensor with a step of 0.5 degrees.
  std::vector<Eigen::Vector3f> points;
  std::vector<double> times;
  for (int k = 0; k < 200; ++k) {
    const double a = k * 0.5 * M_PI / 180.0;
    points.emplace_back(float(10 * std::cos(a)), float(10 * std::sin(a)), 0.f);
    times.push_back(k);
  }
  Parameters fan;
  fan.pointCloud = cloudOf(points, times);
  fan.trajectory = trajectoryOf({{0, 0, 0, 0}, {1000, 0, 0, 0}});
  testing::internal::CaptureStdout();
  const Source32 source(fan);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(source.estimateSensorResolutionDegrees(), 0.5, 1e-3);
  EXPECT_NE(log.find(", estimated angle: 0.49"), std::string::npos) << log;
}

}  // namespace
