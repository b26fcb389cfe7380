#include "camera/mvg/matching/CascadeHasher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using mvg::matching::CascadeHasher;
using mvg::matching::DescriptorBlock;
using mvg::matching::IndMatches;

namespace {

// Descriptor-like vectors: a few strong cells over a weak background.
std::vector<unsigned char> randomDescriptors(std::size_t n, std::mt19937 &random)
{
    std::vector<unsigned char> data(n * 128);
    std::uniform_int_distribution<int> weak(0, 30), strong(60, 200), cell(0, 127);
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 128; ++k)
            data[i * 128 + std::size_t(k)] = static_cast<unsigned char>(weak(random));
        for (int s = 0; s < 20; ++s)
            data[i * 128 + std::size_t(cell(random))] = static_cast<unsigned char>(strong(random));
    }
    return data;
}

int squared(const unsigned char *a, const unsigned char *b)
{
    int sum = 0;
    for (int k = 0; k < 128; ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);
    return sum;
}

} // namespace

// The two neighbours the hasher returns carry their exact squared distances,
// and with the ratio test they reproduce brute-force matching.
TEST(CascadeHasher, AgreesWithBruteForceRatioMatching)
{
    std::mt19937 random(11);
    const std::size_t n = 3000;
    std::vector<unsigned char> database = randomDescriptors(n, random);
    // Queries: noisy copies of the first 2000, then 1000 unrelated ones.
    std::vector<unsigned char> queries = randomDescriptors(n, random);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    for (std::size_t i = 0; i < 2000; ++i)
        for (std::size_t k = 0; k < 128; ++k)
            queries[i * 128 + k] =
                static_cast<unsigned char>(std::clamp(int(database[i * 128 + k] + noise(random)), 0, 255));
    const DescriptorBlock db{database.data(), n, 128}, qb{queries.data(), n, 128};

    CascadeHasher hasher;
    ASSERT_TRUE(hasher.Init(128));
    const Eigen::VectorXf mean = CascadeHasher::GetZeroMeanDescriptor(db);
    const auto hashedDb = hasher.CreateHashedDescriptions(db, mean);
    const auto hashedQ = hasher.CreateHashedDescriptions(qb, mean);
    IndMatches indices;
    std::vector<float> distances;
    hasher.Match_HashedDescriptions(hashedQ, qb, hashedDb, db, &indices, &distances, 2);
    ASSERT_EQ(indices.size(), distances.size());
    ASSERT_EQ(indices.size() % 2, 0u);

    const float ratio2 = 0.8f * 0.8f;
    std::map<std::uint32_t, std::uint32_t> hashed;
    for (std::size_t k = 0; k < indices.size(); k += 2) {
        EXPECT_EQ(indices[k].i_, indices[k + 1].i_);
        EXPECT_LE(distances[k], distances[k + 1]);
        EXPECT_EQ(distances[k], float(squared(qb.row(indices[k].i_), db.row(indices[k].j_))));
        if (distances[k] < ratio2 * distances[k + 1])
            hashed[indices[k].i_] = indices[k].j_;
    }
    std::map<std::uint32_t, std::uint32_t> brute;
    for (std::uint32_t q = 0; q < n; ++q) {
        int d1 = 1 << 30, d2 = 1 << 30;
        std::uint32_t best = 0;
        for (std::uint32_t j = 0; j < n; ++j) {
            const int d = squared(qb.row(q), db.row(j));
            if (d < d1) {
                d2 = d1;
                d1 = d;
                best = j;
            } else if (d < d2) {
                d2 = d;
            }
        }
        if (float(d1) < ratio2 * float(d2))
            brute[q] = best;
    }
    ASSERT_GT(brute.size(), 1500u);
    std::size_t found = 0, agreeing = 0;
    for (const auto &[q, j] : brute)
        if (hashed.count(q)) {
            ++found;
            agreeing += hashed[q] == j;
        }
    EXPECT_GE(found, 0.9 * brute.size());
    EXPECT_GE(agreeing, 0.95 * found);
}

TEST(CascadeHasher, SameSeedSameHashes)
{
    std::mt19937 random(3);
    std::vector<unsigned char> data = randomDescriptors(200, random);
    const DescriptorBlock block{data.data(), 200, 128};
    CascadeHasher a, b;
    ASSERT_TRUE(a.Init(128));
    ASSERT_TRUE(b.Init(128));
    const auto ha = a.CreateHashedDescriptions(block, Eigen::VectorXf::Zero(128));
    const auto hb = b.CreateHashedDescriptions(block, Eigen::VectorXf::Zero(128));
    for (std::size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(ha.hashed[i].code, hb.hashed[i].code);
        EXPECT_EQ(ha.hashed[i].buckets, hb.hashed[i].buckets);
    }
    EXPECT_FALSE(a.Init(0));
    EXPECT_FALSE(a.Init(128, 6, 17));
}
