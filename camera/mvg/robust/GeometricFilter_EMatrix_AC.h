#pragma once

#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/Regions_Provider.h"
#include "camera/mvg/sfm/SfM_Data.h"

#include <cstddef>

namespace mvg::robust {

// Geometric verification of a view pair by an essential matrix found by
// ACRANSAC from the two views' pinhole intrinsics. Copied per pair.
struct GeometricFilter_EMatrix_AC
{
    // Upper bound of the epipolar residual, pixels.
    double m_dPrecision = 4.0;
    // ACRANSAC iterations.
    std::size_t m_stIteration = 4096;

    GeometricFilter_EMatrix_AC(double precision = 4.0, std::size_t iterations = 4096)
        : m_dPrecision(precision), m_stIteration(iterations)
    {
    }

    // Fills inliers with the putative matches that fit the estimated model and
    // returns true; false when a view, its intrinsic (pinhole only) or its
    // regions is missing, a feature index is out of range, or the estimation
    // fails. The draws are seeded by the pair, so results do not depend on
    // which thread runs which pair.
    bool Robust_estimation(const sfm::SfM_Data &scene, const sfm::Regions_Provider &regions, const Pair &pair,
                           const matching::IndMatches &putative, matching::IndMatches *inliers) const;
};

} // namespace mvg::robust
