#pragma once

#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/Regions_Provider.h"

#include <cstddef>
#include <memory>
#include <set>
#include <utility>

namespace Approximator {
class Stepper;
}

// Putative matches of view pairs on one CUDA device: best correlation of the
// normalised descriptors, distance-ratio test (both ways in mutual mode),
// duplicates removed. Keeps recently used views on the device under a byte
// budget derived from its memory. Every CUDA failure throws CudaException (a
// std::runtime_error); in a build without CUDA the constructor throws it.
class CudaSiftMatcher
{
public:
    using PairSet = std::set<std::pair<unsigned int, unsigned int>>;

    // featuresPerView below 1 becomes 1; it sizes the memory estimates only.
    CudaSiftMatcher(bool mutual, int device, int featuresPerView, float ratio);
    ~CudaSiftMatcher();
    CudaSiftMatcher(const CudaSiftMatcher &) = delete;
    CudaSiftMatcher &operator=(const CudaSiftMatcher &) = delete;

    // Most distinct views per batch the current budget allows (2 .. 1024); may
    // be read while the matcher runs on another thread.
    std::size_t viewBatchLimit() const;

    // Does nothing for an empty provider or pair set; otherwise run.
    void match(const std::shared_ptr<mvg::sfm::Regions_Provider> &provider, const PairSet &pairs,
               mvg::matching::PairWiseMatchesContainer *output, Approximator::Stepper *stepper) const;
    // Matches every pair (up to four at once), inserting each pair with at
    // least one match and stepping the progress (may be null) once per pair.
    // The device is made current first. One call at a time.
    void run(const std::shared_ptr<mvg::sfm::Regions_Provider> &provider, const PairSet &pairs,
             Approximator::Stepper *stepper, mvg::matching::PairWiseMatchesContainer *output) const;

    struct DeviceState;

private:
    std::unique_ptr<DeviceState> mState;
};
