#include "camera/mvg/robust/LeastMedianSamples.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace mvg::robust {

std::uint32_t drawUniform(std::mt19937 &random, std::uint32_t lower, std::uint32_t upper)
{
    const std::uint32_t range = upper - lower;
    std::uint64_t product = std::uint64_t(std::uint32_t(random())) * range;
    std::uint32_t low = std::uint32_t(product);
    if (low < range) {
        // (2^32 - range) mod range: the outputs that would bias the draw.
        const std::uint32_t threshold = std::uint32_t(-range) % range;
        while (low < threshold) {
            product = std::uint64_t(std::uint32_t(random())) * range;
            low = std::uint32_t(product);
        }
    }
    return std::uint32_t(product >> 32) + lower;
}

LeastMedianPlaneSamples::LeastMedianPlaneSamples(std::size_t n, double outlierRatio, double probability)
    : mPointCount(n)
{
    if (n < 4)
        return;
    const auto iterations =
        std::size_t(std::floor(std::log(1.0 - probability) / std::log(1.0 - std::pow(1.0 - outlierRatio, 3))));
    mScoreRank = std::min(n - 1, std::size_t(std::floor(double(n) * (1.0 - outlierRatio))));
    std::mt19937 random;
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    mSamples.reserve(iterations);
    for (std::size_t iteration = 0; iteration < iterations; ++iteration) {
        for (std::size_t i = 0; i < 3; ++i)
            std::swap(order[i], order[drawUniform(random, std::uint32_t(i), std::uint32_t(n))]);
        mSamples.push_back({order[0], order[1], order[2]});
    }
}

bool LeastMedianPlaneSamples::fit(const Eigen::Vector3d *points, std::vector<double> &residuals, Plane *plane) const
{
    const std::size_t n = mPointCount;
    if (n < 3)
        return false;
    if (n == 3) {
        *plane = planeThroughThree(points[0], points[1], points[2]);
        return true;
    }
    residuals.resize(n);
    double bestScore = std::numeric_limits<double>::max();
    Plane best;
    for (const auto &sample : mSamples) {
        const Plane candidate = planeThroughThree(points[sample[2]], points[sample[1]], points[sample[0]]);
        // The score beats the best exactly when more than scoreRank residuals
        // lie below it; only then is the score itself needed.
        std::size_t below = 0;
        for (std::size_t k = 0; k < n; ++k) {
            residuals[k] = candidate.distance(points[k]);
            below += residuals[k] < bestScore ? 1 : 0;
        }
        if (below <= mScoreRank)
            continue;
        const auto nth = residuals.begin() + std::ptrdiff_t(mScoreRank);
        std::nth_element(residuals.begin(), nth, residuals.end());
        if (*nth < bestScore) {
            bestScore = *nth;
            best = candidate;
        }
    }
    *plane = best;
    return true;
}

} // namespace mvg::robust
