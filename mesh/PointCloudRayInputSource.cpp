#include "mesh/PointCloudRayInputSource.h"

#include "model/HolmvarenPointCloud.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

constexpr double kTimeTolerance = 1e-9;
constexpr double kGpsEpoch = 1e9;

void require(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(std::string("PointCloudRayInputSource construction: ") + what);
}

void validate(const PointCloudRayInputSource::Parameters& p) {
  require(p.pointCloud != nullptr, "Point cloud is required.");
  require(p.trajectory != nullptr, "Trajectory is required.");
  require(p.pointCloud->size() > 0, "Point cloud must not be empty.");
  const auto& samples = p.trajectory->points();
  require(!samples.empty(), "Trajectory must not be empty.");
  for (std::size_t i = 1; i < samples.size(); ++i)
    require(!(samples[i - 1].time > samples[i].time), "Trajectory must be sorted by time.");
  for (const auto& s : samples) require(std::isfinite(s.time), "Trajectory times must be finite.");
  require(p.pointCloud->hasGpsTimes(), "Point cloud needs timestamps.");
  for (double t : p.pointCloud->gpsTimes()) require(std::isfinite(t), "Point cloud timestamps must be finite.");
  require(p.pointDensity >= 0.0 && p.pointDensity <= 1.0, "Point density must be in [0, 1].");
}

}  // namespace

void RayGenerationAccumulator::join(const RayGenerationAccumulator& other) {
  min = min.cwiseMin(other.min);
  max = max.cwiseMax(other.max);
  outside += other.outside;
}

std::vector<HolmvarenTrajectory::Point> trajectoryInCloudTimeBase(const std::vector<HolmvarenTrajectory::Point>& samples,
                                                                  bool trajectoryRelative, bool cloudRelative,
                                                                  double cloudMinTime) {
  std::vector<HolmvarenTrajectory::Point> out = samples;
  if (trajectoryRelative == cloudRelative) return out;
  const double week = HolmvarenTrajectory::SecondsPerWeek;
  if (cloudRelative) {
    for (auto& s : out) s.time = std::fmod(s.time + kGpsEpoch, week);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  } else {
    const double weekStart = std::floor((cloudMinTime + kGpsEpoch) / week) * week - kGpsEpoch;
    for (auto& s : out) s.time += weekStart;
  }
  return out;
}

std::optional<Eigen::Vector3d> interpolateTrajectory(const std::vector<HolmvarenTrajectory::Point>& T, double t,
                                                     std::size_t& c) {
  const std::size_t s = T.size();
  while (c < s && t > T[c].time) ++c;
  if (s == 0 || t < T[0].time - kTimeTolerance || t > T[s - 1].time + kTimeTolerance) return std::nullopt;
  auto position = [](const HolmvarenTrajectory::Point& p) { return Eigen::Vector3d(p.x, p.y, p.z); };
  if (s == 1 || c == 0) return position(T[0]);
  if (c == s) return position(T[s - 1]);
  if (std::abs(t - T[c].time) <= kTimeTolerance) return position(T[c]);
  const double f = (t - T[c - 1].time) / (T[c].time - T[c - 1].time);
  return position(T[c - 1]) + f * (position(T[c]) - position(T[c - 1]));
}

ResolutionSampling resolutionSampling(std::uint64_t n) {
  if (n < 2) return {};
  const std::uint64_t stride = (n + 999998) / 1000000;
  return {stride, (n - 2 + stride) / stride};
}

double lowAnglePercentile(std::vector<double> angles) {
  angles.erase(std::remove_if(angles.begin(), angles.end(), [](double a) { return !std::isfinite(a); }), angles.end());
  if (angles.empty()) return 1.0;
  const auto rank = static_cast<std::size_t>(static_cast<float>(angles.size()) * 0.05f);
  std::nth_element(angles.begin(), angles.begin() + std::ptrdiff_t(rank), angles.end());
  const double value = angles[rank];
  if (value <= 0.0) {
    std::cout << "Warning: a degenerate angle of 0 was auto-estimated, using the fallback angle resolution (" << 1
              << " deg) instead." << std::endl;
    return 1.0;
  }
  return value;
}

template <typename Index>
PointCloudRayInputSourceImpl<Index>::PointCloudRayInputSourceImpl(const Parameters& parameters) {
  validate(parameters);
  mPointCloud = parameters.pointCloud;
  mShift = parameters.shift;
  const HolmvarenTrajectory& trajectory = *parameters.trajectory;
  const std::vector<double>& times = mPointCloud->gpsTimes();
  const double cloudMinTime = *std::min_element(times.begin(), times.end());
  const std::vector<HolmvarenTrajectory::Point> samples = trajectoryInCloudTimeBase(
      trajectory.points(), trajectory.timeIsRelative(), mPointCloud->isGpsTimeRelative(), cloudMinTime);
  generateRayStartPoints(samples, parameters.pointDensity);

  const Origin& origin = mPointCloud->origin();
  mOffset = Eigen::Vector3d(origin.x - mShift.x(), origin.y - mShift.y(), origin.z - mShift.z());
  std::optional<double> estimated;
  if (parameters.sizeCalculator) {
    mSizeCalculator = parameters.sizeCalculator;
  } else {
    estimated = estimateSensorResolutionDegrees();
    mSizeCalculator = std::make_shared<AngleBasedRayPointSizeCalculator>(*estimated);
  }
  std::ostringstream line;
  line << "Ray input source: " << rayCount() << " rays, size provider: " << mSizeCalculator->name();
  if (estimated) line << ", estimated angle: " << *estimated << " deg";
  line << ", point size at 1 m: " << mSizeCalculator->pointSize(Eigen::Vector3f::Zero(), Eigen::Vector3f(0, 0, 1))
       << " m";
  std::cout << line.str() << std::endl;
}

template <typename Index>
RayGenerationAccumulator PointCloudRayInputSourceImpl<Index>::generateRayStartPoints(
    const std::vector<HolmvarenTrajectory::Point>& samples, double density) {
  const HolmvarenPointCloud& cloud = *mPointCloud;
  const std::size_t n = cloud.size();
  const Origin cloudOrigin = cloud.origin();
  const std::vector<double>& times = cloud.gpsTimes();

  std::vector<Index>& indices = mPointIndices;
  indices.clear();
  if (density == 1.0) {
    indices.resize(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) indices[i] = Index(i);
    });
  } else if (density > 0.0) {
    indices.reserve(std::size_t(std::ceil(density * double(n))) + 1);
    double threshold = 0.0;
    for (std::size_t i = 0; i < n; ++i)
      if (threshold <= double(i)) {
        indices.push_back(Index(i));
        threshold += 1.0 / density;
      }
  }
  tbb::parallel_sort(indices.begin(), indices.end(), [&times](Index a, Index b) {
    return times[a] < times[b] || (times[a] == times[b] && a < b);
  });

  const std::size_t m = indices.size();
  mStartPoints.assign(m, Eigen::Vector3f::Zero());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const RayGenerationAccumulator total = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, m, 1024), RayGenerationAccumulator(),
      [&](const tbb::blocked_range<std::size_t>& r, RayGenerationAccumulator acc) {
        const double first = times[indices[r.begin()]];
        std::size_t cursor = std::size_t(
            std::lower_bound(samples.begin(), samples.end(), first,
                             [](const HolmvarenTrajectory::Point& s, double t) { return s.time < t; }) -
            samples.begin());
        for (std::size_t j = r.begin(); j != r.end(); ++j) {
          const std::optional<Eigen::Vector3d> position = interpolateTrajectory(samples, times[indices[j]], cursor);
          if (!position) {
            mStartPoints[j] = Eigen::Vector3f::Constant(nan);
            ++acc.outside;
            continue;
          }
          const Eigen::Vector3d local(position->x() - cloudOrigin.x + mShift.x(), position->y() - cloudOrigin.y + mShift.y(),
                                      position->z() - cloudOrigin.z + mShift.z());
          mStartPoints[j] = local.cast<float>();
          const auto& p = cloud.point(indices[j]);
          const Eigen::Vector3f end(p.x + mShift.x(), p.y + mShift.y(), p.z + mShift.z());
          acc.min = acc.min.cwiseMin(end);
          acc.max = acc.max.cwiseMax(end);
        }
        return acc;
      },
      [](RayGenerationAccumulator a, const RayGenerationAccumulator& b) {
        a.join(b);
        return a;
      });
  if (total.outside != 0)
    std::cout << "Warning: " << total.outside << " out of " << m
              << " points have timestamps outside the trajectory time range." << std::endl;

  std::size_t kept = 0;
  for (std::size_t j = 0; j < m; ++j)
    if (mStartPoints[j].allFinite()) {
      mStartPoints[kept] = mStartPoints[j];
      indices[kept] = indices[j];
      ++kept;
    }
  mStartPoints.resize(kept);
  indices.resize(kept);
  mStartPoints.shrink_to_fit();
  indices.shrink_to_fit();
  if (kept > 0) {
    mBounds.min = total.min;
    mBounds.max = total.max;
  }
  return total;
}

template <typename Index>
std::pair<Eigen::Vector3f, Eigen::Vector3f> PointCloudRayInputSourceImpl<Index>::raySegment(std::uint64_t i) const {
  const Index k = Index(i);
  const auto& p = mPointCloud->point(mPointIndices[k]);
  return {mStartPoints[k], Eigen::Vector3f(p.x + mShift.x(), p.y + mShift.y(), p.z + mShift.z())};
}

template <typename Index>
Ray PointCloudRayInputSourceImpl<Index>::ray(std::uint64_t i) const {
  Ray r;
  std::tie(r.origin, r.point) = raySegment(i);
  r.size = mSizeCalculator->pointSize(r.origin, r.point);
  return r;
}

template <typename Index>
double PointCloudRayInputSourceImpl<Index>::estimateSensorResolutionDegrees() const {
  const ResolutionSampling sampling = resolutionSampling(rayCount());
  if (sampling.count == 0) return 1.0;
  std::vector<double> angles(sampling.count);
  tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, sampling.count, 1024),
                    [&](const tbb::blocked_range<std::uint64_t>& r) {
                      for (std::uint64_t k = r.begin(); k != r.end(); ++k) {
                        const auto a = raySegment(k * sampling.stride), b = raySegment(k * sampling.stride + 1);
                        const Eigen::Vector3f d1 = a.second - a.first, d2 = b.second - b.first;
                        const double cosine = double(d1.dot(d2)) / (double(d1.norm()) * double(d2.norm()));
                        angles[k] = std::acos(std::clamp(cosine, -1.0, 1.0)) * 57.29577951308232;
                      }
                    });
  return lowAnglePercentile(std::move(angles));
}

template class PointCloudRayInputSourceImpl<std::uint32_t>;
template class PointCloudRayInputSourceImpl<std::uint64_t>;
