#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/Regions_Provider.h"

#include <Eigen/Core>

#include <functional>
#include <memory>
#include <set>
#include <utility>

namespace Approximator {
class Stepper;
}

// Putative matching of view pairs by cascade hashing on the processor: every
// descriptor of the second view looks up its two nearest descriptors of the
// first; it is kept when d1 < r^2 d2 (squared distances, strict) and, with
// the mutual check, when the opposite search agrees. Views are hashed and
// pairs matched in parallel (oneTBB); the output does not depend on the
// thread count. Match is const: one matcher serves concurrent calls.
class CascadeHashingMatcher
{
public:
    // The mean descriptor is computed per call from the views it matches.
    CascadeHashingMatcher(float distanceRatio, int mutual);
    // Descriptors are hashed around meanDescriptor (of 128 values).
    CascadeHashingMatcher(const Eigen::VectorXf &meanDescriptor, int mutual, float distanceRatio);

    // Adds an entry (I, J) with the matches (feature of I, feature of J) for
    // every pair that has at least one match (an entry already present stays).
    // Calls progress (may be empty) with 1 after each pair and the stepper's
    // (may be null) check point before each; a stop leaves entries made so far.
    // Only regions with 8-bit scalar descriptors are matched.
    void Match(const std::shared_ptr<mvg::sfm::Regions_Provider> &regions,
               const std::set<std::pair<unsigned int, unsigned int>> &pairs,
               mvg::matching::PairWiseMatchesContainer &output, Approximator::Stepper *stepper,
               const std::function<void(unsigned long)> &progress) const;

private:
    float mDistanceRatio;
    Eigen::VectorXf mMeanDescriptor;
    int mMutual;
};
