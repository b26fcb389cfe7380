#pragma once

#include "model/HolmvarenPointCloud.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

// Picks a uniformly random subset of the live points of a cloud, optionally
// of chosen classes, as ascending point indices. Changes nothing; every call
// draws a fresh seed, so repeated calls give different subsets.
class PointCloudRandomSampling
{
public:
    using IndexList = HolmvarenCloud::IndexList;

    // cloud is not owned; it must outlive every call that reads it.
    explicit PointCloudRandomSampling(HolmvarenPointCloud *cloud = nullptr);

    void setPointCloud(HolmvarenPointCloud *cloud) { mCloud = cloud; }
    HolmvarenPointCloud *pointCloud() const { return mCloud; }
    // The number of indices wanted; 1,000,000 by default.
    void setTargetCount(std::uint64_t count) { mTargetCount = count; }
    std::uint64_t targetCount() const { return mTargetCount; }
    // Sets the target to the live count times percentage / 100, truncated, not
    // clamped; does nothing without a cloud. Throws std::invalid_argument for
    // a negative or non-finite percentage.
    void setPercentage(double percentage);
    // Only points of these classes qualify (an empty set accepts none); there
    // is no way back to every class.
    void setClasses(const std::set<HolmvarenPointCloud::Code> &classes);
    // The class set, empty when none was set.
    std::set<HolmvarenPointCloud::Code> classes() const;

    // Returns targetCount() distinct qualifying indices (all of them when
    // there are not more), ascending. Throws std::runtime_error "Error
    // filtering PointCloud" without a cloud.
    IndexList sampleIndices() const;

private:
    HolmvarenPointCloud *mCloud;
    std::uint64_t mTargetCount = 1000000;
    std::optional<std::set<HolmvarenPointCloud::Code>> mClasses;
};
