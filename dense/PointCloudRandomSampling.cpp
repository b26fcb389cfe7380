#include "dense/PointCloudRandomSampling.h"

#include "model/PointFilters.h"

#include <cmath>
#include <random>
#include <stdexcept>
#include <utility>

PointCloudRandomSampling::PointCloudRandomSampling(HolmvarenPointCloud *cloud)
    : mCloud(cloud)
{
}

void PointCloudRandomSampling::setPercentage(double percentage)
{
    if (!std::isfinite(percentage) || percentage < 0.0)
        throw std::invalid_argument("The sampling percentage must be finite and not negative");
    if (!mCloud)
        return;
    const long double target = static_cast<long double>(mCloud->size()) * percentage / 100.0L;
    mTargetCount = target >= 18446744073709551615.0L ? UINT64_MAX : static_cast<std::uint64_t>(target);
}

void PointCloudRandomSampling::setClasses(const std::set<HolmvarenPointCloud::Code> &classes)
{
    mClasses = classes;
}

std::set<HolmvarenPointCloud::Code> PointCloudRandomSampling::classes() const
{
    return mClasses.value_or(std::set<HolmvarenPointCloud::Code>());
}

PointCloudRandomSampling::IndexList PointCloudRandomSampling::sampleIndices() const
{
    if (!mCloud)
        throw std::runtime_error("Error filtering PointCloud");
    const std::size_t n = mCloud->size();
    PointClassSelection selection;
    selection.enabled = mClasses.has_value();
    if (mClasses)
        selection.codes = *mClasses;
    const PointClassPredicate accepts = PointClassPredicate::fromSelection(selection);
    IndexList candidates;
    candidates.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (accepts(mCloud->point(i)))
            candidates.push_back(i);
    if (mTargetCount >= candidates.size())
        return candidates;

    // The first target entries of a Fisher-Yates shuffle: each subset of that size is equally likely.
    std::random_device device;
    std::mt19937 random(static_cast<std::mt19937::result_type>(device()));
    const auto target = static_cast<std::size_t>(mTargetCount);
    for (std::size_t i = 0; i < target; ++i) {
        std::uniform_int_distribution<std::size_t> pick(i, candidates.size() - 1);
        std::swap(candidates[i], candidates[pick(random)]);
    }
    std::vector<bool> kept(n, false);
    for (std::size_t i = 0; i < target; ++i)
        kept[candidates[i]] = true;
    candidates.clear();
    for (std::size_t i = 0; i < n; ++i)
        if (kept[i])
            candidates.push_back(i);
    return candidates;
}
