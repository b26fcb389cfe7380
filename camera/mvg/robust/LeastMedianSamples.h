#pragma once

#include "camera/mvg/robust/LeastMedianPlane.h"

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace mvg::robust {

// Returns a uniform draw from [lower, upper) by multiply-and-reject on one or
// more 32-bit outputs of random; upper - lower must be positive and fit 32 bits.
std::uint32_t drawUniform(std::mt19937 &random, std::uint32_t lower, std::uint32_t upper);

// Least median of squares of planes over a fixed number of points, without a
// refit. The samples are drawn once: a Mersenne Twister with its default seed
// swaps positions i = 0, 1, 2 of a list 0 .. n - 1 with a draw from [i, n) in
// each of floor(log(1 - probability) / log(1 - (1 - outlierRatio)^3))
// iterations, the list never being reset; every fit over n points therefore
// tries the same triples. Immutable after construction; fit is thread-safe.
class LeastMedianPlaneSamples
{
public:
    // n is the number of points every fit takes; outlierRatio in [0, 1).
    LeastMedianPlaneSamples(std::size_t n, double outlierRatio, double probability);

    std::size_t pointCount() const { return mPointCount; }
    const std::vector<std::array<std::size_t, 3>> &samples() const { return mSamples; }
    // Rank (from 0) of the residual that scores a plane: floor(n (1 - outlierRatio)).
    std::size_t scoreRank() const { return mScoreRank; }

    // Fits pointCount() points: fewer than three give false; three give the
    // plane through them; more give the first plane through a sample
    // (s2, s1, s0) whose score is strictly the lowest. residuals is scratch.
    bool fit(const Eigen::Vector3d *points, std::vector<double> &residuals, Plane *plane) const;

private:
    std::size_t mPointCount;
    std::size_t mScoreRank = 0;
    std::vector<std::array<std::size_t, 3>> mSamples;
};

} // namespace mvg::robust
