#pragma once

#include "camera/mvg/matching/IndMatch.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace mvg::matching {

// Descriptors as a row-major block: rows descriptors of cols bytes each.
struct DescriptorBlock
{
    const unsigned char *data = nullptr;
    std::size_t rows = 0;
    std::size_t cols = 0;
    const unsigned char *row(std::size_t i) const { return data + i * cols; }
};

// One descriptor's primary binary code and its bucket in each group.
struct HashedDescription
{
    std::vector<std::uint64_t> code;
    std::vector<std::uint16_t> buckets;
};

// The hashed descriptors of one image and, per group and bucket, the
// indices of the descriptors that fall into it.
struct HashedDescriptions
{
    std::vector<HashedDescription> hashed;
    std::vector<std::vector<std::vector<std::uint32_t>>> buckets;
};

// Approximate nearest neighbours after "Fast and accurate image matching
// with cascade hashing for 3D reconstruction" (Cheng et al., CVPR 2014):
// descriptors that share a bucket in one of the groups are ranked by the
// Hamming distance of their primary codes; the best candidates are ranked
// by their squared Euclidean distance. Const after Init; reentrant.
class CascadeHasher
{
public:
    // Draws the projections from a standard normal distribution fed by a
    // Mersenne Twister with the given seed, so every Init with the same
    // arguments builds the same hasher. The primary code has one bit per
    // descriptor value. Returns false for a zero length or bucket width
    // outside 1 .. 16.
    bool Init(std::size_t descriptorLength, int nbBucketGroups = 6, int nbBitsPerBucket = 10,
              unsigned seed = 5489u);

    // Returns the mean of the descriptors (empty for no descriptor).
    static Eigen::VectorXf GetZeroMeanDescriptor(const DescriptorBlock &descriptors);

    // Hashes descriptors around zeroMean (which has their length).
    HashedDescriptions CreateHashedDescriptions(const DescriptorBlock &descriptors,
                                                const Eigen::VectorXf &zeroMean) const;

    // Searches, for every query descriptor in index order, its NN nearest
    // neighbours among the candidates of the database. A query with at least
    // NN candidates appends NN entries (query index, neighbour index) to
    // indices and their squared distances to distances, nearest first (ties
    // to the lower index); a query with fewer candidates appends nothing.
    void Match_HashedDescriptions(const HashedDescriptions &queryHashed, const DescriptorBlock &queries,
                                  const HashedDescriptions &databaseHashed, const DescriptorBlock &database,
                                  IndMatches *indices, std::vector<float> *distances, int NN = 2) const;

    std::size_t descriptorLength() const { return mLength; }

private:
    std::size_t mLength = 0;
    int mBitsPerBucket = 0;
    Eigen::MatrixXf mPrimary;                // code bits x descriptor length
    std::vector<Eigen::MatrixXf> mSecondary; // per group: bits per bucket x descriptor length
};

} // namespace mvg::matching
