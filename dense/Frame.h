#pragma once

#include <Eigen/Core>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class AutomaticMultiviewRegistration;
class HolmvarenCloud;
class HolmvarenPointCloud;

namespace Approximator {
class Proxy;
}

// One cloud of an automatic multiview registration run: a uniform sample of
// its points in reference-local coordinates (the point plus the frame's
// origin offset), a k-d tree over that sample, the cloud's pose and the
// frames it is matched against with the pairs of the current round.
// A frame is used by one thread at a time; it borrows its cloud, which must
// outlive it and keep its points while the frame lives.
class Frame
{
public:
    struct Correspondence
    {
        // Position in this frame's sampled list.
        std::uint64_t source = 0;
        // Position in the other frame's sampled list.
        std::uint64_t target = 0;
        // Distance of the pair when it was found.
        double distance = 0.0;
    };

    struct Neighbour
    {
        // Position of the other frame in the run's frame list.
        std::uint64_t otherFrame = 0;
        // After the lists are built: distance of the two pose translations;
        // after a correspondence search: the loss scale, NaN without pairs.
        double scale = 0.0;
        std::vector<Correspondence> correspondences;
    };

    using Ptr = std::shared_ptr<Frame>;
    using List = std::vector<Ptr>;

    // originOffset is the cloud's origin minus the reference cloud's origin.
    // The pose starts as the identity, the box as NaN, the sample empty.
    Frame(HolmvarenPointCloud *cloud, bool fixed, const Eigen::Vector3d &originOffset);
    ~Frame();
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;

    // Sampled point i in reference-local coordinates.
    Eigen::Vector3d point(std::size_t i) const { return mSampledPoints[i]; }
    // The stored normal of sampled point i, neither shifted nor rotated.
    Eigen::Vector3d normal(std::size_t i) const;
    std::size_t sampleCount() const { return mSampledIndices.size(); }

    // The whole cloud's box in reference-local coordinates; false, with the
    // corners left local, when it is a single point (an empty cloud included).
    bool boundingBox(Eigen::Vector3d &min, Eigen::Vector3d &max) const;
    // Stores boundingBox's corners as the tree's root box, or NaN when it fails.
    void updateBoundingBox();
    const Eigen::Vector3d &storedBoxMin() const { return mBoxMin; }
    const Eigen::Vector3d &storedBoxMax() const { return mBoxMax; }

    // Replaces the sample by uniformSampleIndices of the cloud; the tree is rebuilt on the next query.
    void resample(double percentage);
    // Squared distance from query (this frame's unposed coordinates) to the
    // nearest sampled point, whose position goes to index; without sampled
    // points the largest finite double, index unchanged. Builds the tree on first use.
    double findNearest(const Eigen::Vector3d &query, std::uint64_t &index);
    // Normals of every point of the cloud (20 neighbours, no orientation
    // subset); progress may be null. Throws as CloudNormalsCalculator::run.
    void computeNormals(Approximator::Proxy *progress);
    // The pairs of the current pose with every neighbour (nothing for the
    // fixed frame): a sampled point pairs with the other frame's nearest
    // sampled point closer than maxDistance. A zero loss scale is raised to
    // 1e-6 x maxDistance. Throws std::out_of_range for a neighbour outside frames.
    void findCorrespondences(const List &frames, double maxDistance);
    // True when some sampled point, posed and taken into other's unposed
    // coordinates, lies closer than maxDistance to one of other's sampled points.
    bool overlaps(Frame &other, double maxDistance);

    HolmvarenPointCloud *cloud() const { return mCloud; }
    bool isFixed() const { return mFixed; }
    const std::vector<std::uint64_t> &sampledIndices() const { return mSampledIndices; }
    const Eigen::Vector3d &originOffset() const { return mOriginOffset; }
    std::vector<Neighbour> &neighbours() { return mNeighbours; }
    const std::vector<Neighbour> &neighbours() const { return mNeighbours; }
    // Rigid, column-major, last row 0 0 0 1; maps this frame's coordinates to the registered ones.
    const Eigen::Matrix4d &pose() const { return mPose; }
    void setPose(const Eigen::Matrix4d &pose) { mPose = pose; }

private:
    struct Index;

    // Builds the tree when the sample changed since the last build.
    void ensureIndex();
    // Nearest sampled point of a built tree; thread-safe.
    double nearest(const Eigen::Vector3d &query, std::uint64_t &index) const;
    // For each sampled point: the position of the nearest sampled point of
    // other and its squared distance, from this frame's pose.
    void nearestOf(Frame &other, std::vector<std::uint64_t> &targets, std::vector<double> &squared) const;

    std::vector<std::uint64_t> mSampledIndices;
    std::vector<Eigen::Vector3d> mSampledPoints;
    std::unique_ptr<Index> mIndex;
    HolmvarenPointCloud *mCloud;
    bool mFixed;
    bool mIndexBuilt = false;
    std::vector<Neighbour> mNeighbours;
    Eigen::Vector3d mOriginOffset;
    Eigen::Vector3d mBoxMin;
    Eigen::Vector3d mBoxMax;
    Eigen::Matrix4d mPose = Eigen::Matrix4d::Identity();
};

// Indices of about percentage % of the cloud's live points, evenly spread
// and ascending, index 0 first: all of them at 100 % or more, none when the
// share truncates to 0. Throws std::invalid_argument for a negative or non-finite percentage.
std::vector<std::uint64_t> uniformSampleIndices(const HolmvarenCloud &cloud, double percentage);

// Gives every frame an entry for every other frame, nearest pose translation first.
void buildAllPairsNeighbours(Frame::List &frames);

// The positions joined to reference through the undirected overlap pairs,
// reference included; empty when no pair touches the reference's component.
std::set<std::uint64_t> referenceComponent(const std::set<std::pair<std::uint64_t, std::uint64_t>> &pairs,
                                           std::uint64_t reference);

// Keeps the frames that overlap the fixed frame directly or through other
// frames (within the registration's maxCorrespondenceDistance), in their
// order, and rebuilds the neighbour lists over them. No fixed frame, or no
// overlap with it, leaves the list empty.
void computePoseNeighbours(const AutomaticMultiviewRegistration &registration, Frame::List &frames);
