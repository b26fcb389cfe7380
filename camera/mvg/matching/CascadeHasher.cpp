#include "camera/mvg/matching/CascadeHasher.h"

#include <algorithm>
#include <random>

namespace mvg::matching {

namespace {

// Candidates kept for the exact distance after the Hamming ranking.
constexpr std::size_t kTopCandidates = 10;

int hamming(const std::vector<std::uint64_t> &a, const std::vector<std::uint64_t> &b)
{
    int distance = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        distance += __builtin_popcountll(a[i] ^ b[i]);
    return distance;
}

int squaredDistance(const unsigned char *a, const unsigned char *b, std::size_t n)
{
    int sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = int(a[i]) - int(b[i]);
        sum += d * d;
    }
    return sum;
}

} // namespace

bool CascadeHasher::Init(std::size_t descriptorLength, int nbBucketGroups, int nbBitsPerBucket, unsigned seed)
{
    if (descriptorLength == 0 || nbBucketGroups < 1 || nbBitsPerBucket < 1 || nbBitsPerBucket > 16)
        return false;
    mLength = descriptorLength;
    mBitsPerBucket = nbBitsPerBucket;
    std::mt19937 generator(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    mPrimary.resize(Eigen::Index(descriptorLength), Eigen::Index(descriptorLength));
    for (Eigen::Index r = 0; r < mPrimary.rows(); ++r)
        for (Eigen::Index c = 0; c < mPrimary.cols(); ++c)
            mPrimary(r, c) = normal(generator);
    mSecondary.assign(std::size_t(nbBucketGroups), Eigen::MatrixXf(nbBitsPerBucket, Eigen::Index(descriptorLength)));
    for (Eigen::MatrixXf &group : mSecondary)
        for (Eigen::Index r = 0; r < group.rows(); ++r)
            for (Eigen::Index c = 0; c < group.cols(); ++c)
                group(r, c) = normal(generator);
    return true;
}

Eigen::VectorXf CascadeHasher::GetZeroMeanDescriptor(const DescriptorBlock &descriptors)
{
    if (descriptors.rows == 0)
        return Eigen::VectorXf();
    Eigen::VectorXf sum = Eigen::VectorXf::Zero(Eigen::Index(descriptors.cols));
    for (std::size_t i = 0; i < descriptors.rows; ++i)
        for (std::size_t c = 0; c < descriptors.cols; ++c)
            sum(Eigen::Index(c)) += descriptors.row(i)[c];
    return sum / float(descriptors.rows);
}

HashedDescriptions CascadeHasher::CreateHashedDescriptions(const DescriptorBlock &descriptors,
                                                           const Eigen::VectorXf &zeroMean) const
{
    HashedDescriptions result;
    result.hashed.resize(descriptors.rows);
    result.buckets.assign(mSecondary.size(), std::vector<std::vector<std::uint32_t>>(std::size_t(1) << mBitsPerBucket));
    const std::size_t words = (mLength + 63) / 64;
    // Descriptors are projected in blocks so that the products run as matrix products.
    const std::size_t blockSize = 1024;
    Eigen::MatrixXf centred;
    for (std::size_t first = 0; first < descriptors.rows; first += blockSize) {
        const std::size_t count = std::min(blockSize, descriptors.rows - first);
        centred.resize(Eigen::Index(mLength), Eigen::Index(count));
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t c = 0; c < mLength; ++c)
                centred(Eigen::Index(c), Eigen::Index(i)) =
                    float(descriptors.row(first + i)[c]) - (zeroMean.size() ? zeroMean(Eigen::Index(c)) : 0.0f);
        const Eigen::MatrixXf primary = mPrimary * centred;
        for (std::size_t i = 0; i < count; ++i) {
            HashedDescription &hashed = result.hashed[first + i];
            hashed.code.assign(words, 0);
            for (std::size_t b = 0; b < mLength; ++b)
                if (primary(Eigen::Index(b), Eigen::Index(i)) > 0)
                    hashed.code[b / 64] |= std::uint64_t(1) << (b % 64);
            hashed.buckets.resize(mSecondary.size());
        }
        for (std::size_t g = 0; g < mSecondary.size(); ++g) {
            const Eigen::MatrixXf secondary = mSecondary[g] * centred;
            for (std::size_t i = 0; i < count; ++i) {
                std::uint16_t bucket = 0;
                for (int b = 0; b < mBitsPerBucket; ++b)
                    bucket = std::uint16_t((bucket << 1) | (secondary(b, Eigen::Index(i)) > 0 ? 1 : 0));
                result.hashed[first + i].buckets[g] = bucket;
                result.buckets[g][bucket].push_back(std::uint32_t(first + i));
            }
        }
    }
    return result;
}

void CascadeHasher::Match_HashedDescriptions(const HashedDescriptions &queryHashed, const DescriptorBlock &queries,
                                             const HashedDescriptions &databaseHashed,
                                             const DescriptorBlock &database, IndMatches *indices,
                                             std::vector<float> *distances, int NN) const
{
    if (NN < 1 || databaseHashed.buckets.size() != mSecondary.size())
        return;
    std::vector<std::uint32_t> seenBy(database.rows, std::uint32_t(-1));
    std::vector<std::pair<int, std::uint32_t>> candidates;
    std::vector<std::pair<int, std::uint32_t>> ranked;
    for (std::size_t q = 0; q < queryHashed.hashed.size(); ++q) {
        const HashedDescription &query = queryHashed.hashed[q];
        candidates.clear();
        for (std::size_t g = 0; g < mSecondary.size(); ++g)
            for (std::uint32_t index : databaseHashed.buckets[g][query.buckets[g]]) {
                if (seenBy[index] == q)
                    continue;
                seenBy[index] = std::uint32_t(q);
                candidates.emplace_back(hamming(query.code, databaseHashed.hashed[index].code), index);
            }
        if (candidates.size() < std::size_t(NN))
            continue;
        const std::size_t top = std::min(std::max(kTopCandidates, std::size_t(NN)), candidates.size());
        std::partial_sort(candidates.begin(), candidates.begin() + std::ptrdiff_t(top), candidates.end());
        ranked.clear();
        for (std::size_t k = 0; k < top; ++k) {
            const std::uint32_t index = candidates[k].second;
            ranked.emplace_back(squaredDistance(queries.row(q), database.row(index), mLength), index);
        }
        std::partial_sort(ranked.begin(), ranked.begin() + NN, ranked.end());
        for (int k = 0; k < NN; ++k) {
            indices->emplace_back(IndexT(q), ranked[std::size_t(k)].second);
            distances->push_back(float(ranked[std::size_t(k)].first));
        }
    }
}

} // namespace mvg::matching
