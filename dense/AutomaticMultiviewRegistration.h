#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <vector>

class HolmvarenPointCloud;

namespace Approximator {
class Proxy;
}

// Refines the poses of source clouds that lie roughly in place onto a fixed
// reference cloud, all together: each round pairs every cloud's sampled
// points with the nearest sampled points of every other cloud and solves one
// point-to-plane problem over all source poses. Moves no cloud: the caller
// applies the returned transformations. Clouds without normals get them
// computed and kept. The clouds are borrowed and must outlive run.
class AutomaticMultiviewRegistration
{
public:
    struct RegisteredCloud
    {
        HolmvarenPointCloud *cloud = nullptr;
        // Rigid, project coordinates to registered project coordinates; last row 0 0 0 1.
        Eigen::Matrix4d transformation = Eigen::Matrix4d::Identity();
    };

    void setSourceClouds(const std::vector<HolmvarenPointCloud *> &clouds) { mSourceClouds = clouds; }
    std::vector<HolmvarenPointCloud *> sourceClouds() const { return mSourceClouds; }
    void setReferenceCloud(HolmvarenPointCloud *cloud) { mReferenceCloud = cloud; }
    HolmvarenPointCloud *referenceCloud() const { return mReferenceCloud; }
    void setIterationRounds(std::uint64_t rounds) { mIterationRounds = rounds; }
    std::uint64_t iterationRounds() const { return mIterationRounds; }
    void setSecondIterationRounds(std::uint64_t rounds) { mSecondIterationRounds = rounds; }
    std::uint64_t secondIterationRounds() const { return mSecondIterationRounds; }
    // Percent of each cloud's points used by the first iteration.
    void setSamplingPercentage(double percentage) { mSamplingPercentage = percentage; }
    double samplingPercentage() const { return mSamplingPercentage; }
    void setSecondSamplingPercentage(double percentage) { mSecondSamplingPercentage = percentage; }
    double secondSamplingPercentage() const { return mSecondSamplingPercentage; }
    // Pairing and overlap distance, in the clouds' coordinate units.
    void setMaxCorrespondenceDistance(double distance) { mMaxCorrespondenceDistance = distance; }
    double maxCorrespondenceDistance() const { return mMaxCorrespondenceDistance; }
    void setSecondIteration(bool enabled) { mSecondIteration = enabled; }
    bool secondIteration() const { return mSecondIteration; }

    // How many of the reference and source clouds have no normals.
    unsigned cloudsWithoutNormals() const;

    // Registers the sources connected to the reference (directly or through
    // other sources) and returns one record per such source, in source
    // order; the reference is never listed. Runs on the calling thread.
    // Throws std::invalid_argument without a reference or for a negative or
    // non-finite percentage or distance, the normal computation's errors,
    // and std::runtime_error when the run is stopped.
    std::vector<RegisteredCloud> run(Approximator::Proxy &progress);

private:
    std::vector<HolmvarenPointCloud *> mSourceClouds;
    HolmvarenPointCloud *mReferenceCloud = nullptr;
    std::uint64_t mIterationRounds = 20;
    std::uint64_t mSecondIterationRounds = 10;
    double mSamplingPercentage = 100.0;
    double mSecondSamplingPercentage = 10.0;
    double mMaxCorrespondenceDistance = 0.5;
    bool mSecondIteration = false;
};

// Rounds and sampling percentage of a registration dialog mode.
struct AutomaticRegistrationMode
{
    std::uint64_t iterationRounds;
    double samplingPercentage;
};

// The modes "Fast", "Normal" and "Precise" of the registration dialog.
inline constexpr AutomaticRegistrationMode AutomaticRegistrationFast{5, 5.0};
inline constexpr AutomaticRegistrationMode AutomaticRegistrationNormal{5, 10.0};
inline constexpr AutomaticRegistrationMode AutomaticRegistrationPrecise{10, 10.0};
