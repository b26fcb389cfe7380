#include "align/CascadeHashingMatcher.h"

#include "camera/mvg/features/ScalarRegions.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <random>

using mvg::features::SIFT_Regions;
using mvg::matching::IndMatch;
using mvg::matching::IndMatches;
using mvg::matching::PairWiseMatches;
using PairSet = std::set<std::pair<unsigned int, unsigned int>>;

namespace {

using Descriptor = mvg::features::SiftDescriptor;

Descriptor base(unsigned char value)
{
    Descriptor d;
    d.fill(value);
    return d;
}

std::shared_ptr<SIFT_Regions> regionsOf(const std::vector<Descriptor> &descriptors)
{
    auto regions = std::make_shared<SIFT_Regions>();
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        regions->Features().emplace_back(float(i), 0.0f, 1.0f, 0.0f);
        regions->Descriptors().push_back(descriptors[i]);
    }
    return regions;
}

std::shared_ptr<mvg::sfm::Regions_Provider> provider(const std::map<unsigned, std::vector<Descriptor>> &views)
{
    auto p = std::make_shared<mvg::sfm::Regions_Provider>();
    p->setRegionsType(std::make_unique<SIFT_Regions>());
    for (const auto &[id, descriptors] : views)
        p->set(id, regionsOf(descriptors));
    return p;
}

} // namespace

// Squared distances 1 and 4 with r = 0.5 sit exactly on r^2 d2 and are
// rejected; 1 and 5 pass. Descriptors are hashed around zero so that such
// close descriptors share their buckets.
TEST(CascadeHashingMatcher, RatioTestIsStrict)
{
    Descriptor q = base(100), near = base(100), far4 = base(100), far5 = base(100);
    near[0] = 101;
    far4[1] = 102;
    far5[1] = 102;
    far5[2] = 101;
    const auto regions = provider({{0, {near, far4}}, {1, {q}}, {2, {near, far5}}});
    const CascadeHashingMatcher matcher(Eigen::VectorXf::Zero(128), 0, 0.5f);
    PairWiseMatches out;
    int calls = 0;
    matcher.Match(regions, PairSet{{0, 1}, {2, 1}}, out, nullptr, [&](unsigned long n) { calls += int(n); });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(out.count({0, 1}), 0u);
    ASSERT_EQ(out.count({2, 1}), 1u);
    EXPECT_EQ(out.at({2, 1}), IndMatches{IndMatch(0, 0)});
}

TEST(CascadeHashingMatcher, MutualCheckDropsOneSidedMatches)
{
    // Both queries of J see a as nearest; a sees q1 as nearest.
    Descriptor a = base(60), b = base(200), q1 = base(60), q2 = base(60);
    q1[0] = 61;
    q2[0] = 62;
    q2[1] = 61;
    const auto regions = provider({{0, {a, b}}, {1, {q1, q2}}});
    PairWiseMatches plain, mutual;
    CascadeHashingMatcher(Eigen::VectorXf::Zero(128), 0, 0.8f).Match(regions, PairSet{{0, 1}}, plain, nullptr, {});
    CascadeHashingMatcher(Eigen::VectorXf::Zero(128), 1, 0.8f).Match(regions, PairSet{{0, 1}}, mutual, nullptr, {});
    EXPECT_EQ(plain.at({0, 1}), (IndMatches{IndMatch(0, 0), IndMatch(0, 1)}));
    EXPECT_EQ(mutual.at({0, 1}), IndMatches{IndMatch(0, 0)});
}

TEST(CascadeHashingMatcher, EmptyInputsMissingViewsAndExistingEntries)
{
    const auto regions = provider({{0, {base(1), base(90)}}, {1, {base(1), base(90)}}, {2, {}}});
    const CascadeHashingMatcher matcher(0.8f, 0);
    PairWiseMatches out;
    int calls = 0;
    auto count = [&](unsigned long n) { calls += int(n); };
    matcher.Match(regions, PairSet{}, out, nullptr, count);
    EXPECT_EQ(calls, 0);
    matcher.Match(regions, PairSet{{0, 2}, {0, 7}}, out, nullptr, count);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(out.empty());

    out[{0, 1}] = IndMatches{IndMatch(5, 5)};
    matcher.Match(regions, PairSet{{0, 1}}, out, nullptr, count);
    EXPECT_EQ(out.at({0, 1}), IndMatches{IndMatch(5, 5)});

    matcher.Match(nullptr, PairSet{{0, 1}}, out, nullptr, count);
    auto floats = std::make_shared<mvg::sfm::Regions_Provider>();
    floats->setRegionsType(std::make_unique<mvg::features::Scalar_Regions<mvg::features::SIOPointFeature, float, 128>>());
    matcher.Match(floats, PairSet{{0, 1}}, out, nullptr, count);
    EXPECT_EQ(calls, 3);
}

// Random descriptor sets with shared structure, matched on 1 and 8 threads.
TEST(CascadeHashingMatcher, SameOutputOnOneAndEightThreads)
{
    std::mt19937 random(4);
    std::uniform_int_distribution<int> value(0, 60), cell(0, 127);
    std::normal_distribution<float> noise(0, 5);
    std::vector<Descriptor> common(600);
    for (auto &d : common) {
        for (auto &v : d)
            v = static_cast<unsigned char>(value(random));
        for (int k = 0; k < 15; ++k)
            d[std::size_t(cell(random))] = 180;
    }
    std::map<unsigned, std::vector<Descriptor>> views;
    for (unsigned v = 0; v < 6; ++v)
        for (const Descriptor &d : common) {
            Descriptor noisy;
            for (std::size_t k = 0; k < 128; ++k)
                noisy[k] = static_cast<unsigned char>(std::clamp(int(d[k] + noise(random)), 0, 255));
            views[v].push_back(noisy);
        }
    const auto regions = provider(views);
    PairSet pairs;
    for (unsigned a = 0; a < 6; ++a)
        for (unsigned b = 0; b < 6; ++b)
            if (a != b)
                pairs.insert({a, b});
    PairWiseMatches one, eight;
    tbb::task_arena(1).execute([&] { CascadeHashingMatcher(0.8f, 0).Match(regions, pairs, one, nullptr, {}); });
    tbb::task_arena(8).execute([&] { CascadeHashingMatcher(0.8f, 0).Match(regions, pairs, eight, nullptr, {}); });
    ASSERT_EQ(one.size(), pairs.size());
    EXPECT_EQ(one, eight);
    std::size_t correct = 0, total = 0;
    for (const auto &[pair, matches] : one)
        for (const IndMatch &m : matches) {
            ++total;
            correct += m.i_ == m.j_;
        }
    EXPECT_GE(correct, 0.98 * total);
    EXPECT_GE(total, 0.9 * 600 * pairs.size());
}
