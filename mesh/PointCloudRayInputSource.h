#pragma once

#include "mesh/RayPointSizeCalculator.h"
#include "model/HolmvarenTrajectory.h"
#include "nurvo/RayInputSource.h"

#include <Eigen/Core>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class HolmvarenPointCloud;

// Laser rays from a time-stamped point cloud and the trajectory of its sensor: one ray per
// selected point, from the sensor's position at the point's GPS time to the point, ordered by
// time (then point index). Complete after construction and read-only afterwards.
class PointCloudRayInputSource : public RayInputSource {
 public:
  struct Parameters {
    std::shared_ptr<HolmvarenPointCloud> pointCloud;  // required, one GPS time per point
    std::shared_ptr<HolmvarenTrajectory> trajectory;  // required, sorted by time, same global frame
    std::shared_ptr<RayPointSizeCalculator> sizeCalculator;  // empty: estimated from the rays
    double pointDensity = 1.0;                        // share of the points that become rays, [0, 1]
    Eigen::Vector3f shift = Eigen::Vector3f::Zero();  // added to the cloud's local coordinates
  };
};

// The reduction value of the ray generation: the box of the rays' end points and the number of
// points without a trajectory position.
struct RayGenerationAccumulator {
  Eigen::Vector3f min = Eigen::Vector3f::Constant(std::numeric_limits<float>::infinity());
  Eigen::Vector3f max = Eigen::Vector3f::Constant(-std::numeric_limits<float>::infinity());
  std::uint64_t outside = 0;

  void join(const RayGenerationAccumulator& other);
};

// Index is std::uint32_t (clouds of up to 2^32 points) or std::uint64_t.
template <typename Index>
class PointCloudRayInputSourceImpl : public PointCloudRayInputSource {
 public:
  // Validates, generates the rays, sets the offset and the size calculator and logs one line.
  // Throws std::invalid_argument (nothing logged) for bad parameters.
  explicit PointCloudRayInputSourceImpl(const Parameters& parameters);

  std::uint64_t rayCount() const override { return mPointIndices.size(); }
  Ray ray(std::uint64_t i) const override;
  const Box& bounds() const override { return mBounds; }
  const Eigen::Vector3d& offset() const override { return mOffset; }
  std::uint64_t pointIndex(std::uint64_t i) const override { return mPointIndices[Index(i)]; }
  const HolmvarenPointCloud* pointCloud() const override { return mPointCloud.get(); }

  // Origin and point of ray i as ray(i) builds them.
  std::pair<Eigen::Vector3f, Eigen::Vector3f> raySegment(std::uint64_t i) const;
  // Fills start points and indices from the samples (in the cloud's time base); returns the box
  // and the number of selected points without a position.
  RayGenerationAccumulator generateRayStartPoints(const std::vector<HolmvarenTrajectory::Point>& trajectory,
                                                  double pointDensity);
  // The sensor's angular step in degrees from consecutive rays; 1 as the fallback.
  double estimateSensorResolutionDegrees() const;
  const std::shared_ptr<RayPointSizeCalculator>& sizeCalculator() const { return mSizeCalculator; }

 private:
  std::shared_ptr<HolmvarenPointCloud> mPointCloud;
  std::shared_ptr<RayPointSizeCalculator> mSizeCalculator;
  Eigen::Vector3f mShift = Eigen::Vector3f::Zero();
  std::vector<Eigen::Vector3f> mStartPoints;
  std::vector<Index> mPointIndices;
  Box mBounds;
  Eigen::Vector3d mOffset = Eigen::Vector3d::Zero();
};

extern template class PointCloudRayInputSourceImpl<std::uint32_t>;
extern template class PointCloudRayInputSourceImpl<std::uint64_t>;

// The samples in the cloud's time base: week seconds of absolute times (re-sorted, so a week end
// wraps), or absolute times of week seconds in the week of the cloud's smallest time.
std::vector<HolmvarenTrajectory::Point> trajectoryInCloudTimeBase(const std::vector<HolmvarenTrajectory::Point>& samples,
                                                                  bool trajectoryRelative, bool cloudRelative,
                                                                  double cloudMinTime);

// The sensor position at time t over samples sorted by time, with a cursor that only moves
// forward between calls; none beyond 1e-9 s outside the samples' range.
std::optional<Eigen::Vector3d> interpolateTrajectory(const std::vector<HolmvarenTrajectory::Point>& samples, double t,
                                                     std::size_t& cursor);

// Pairs of consecutive rays sampled for the resolution estimate of n rays: every stride-th pair.
struct ResolutionSampling {
  std::uint64_t stride = 0;
  std::uint64_t count = 0;
};
ResolutionSampling resolutionSampling(std::uint64_t rays);

// The 5 % quantile of the finite angles (degrees); 1 without any, 1 with a warning when it is 0.
double lowAnglePercentile(std::vector<double> angles);
