#include "align/cudasift/HomographyArithmetic.h"
#include "align/cudasift/HomographySamples.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace cudasift;

namespace {

const float kTruth[8] = {1.02f, 0.05f, 12.0f, -0.03f, 0.98f, -7.5f, 2e-5f, -1e-5f};

void mapPoint(const float *h, float x, float y, float &u, float &v)
{
    const double w = double(h[6]) * x + double(h[7]) * y + 1.0;
    u = float((double(h[0]) * x + double(h[1]) * y + h[2]) / w);
    v = float((double(h[3]) * x + double(h[4]) * y + h[5]) / w);
}

} // namespace

TEST(HomographySearch, SampleTable)
{
    EXPECT_EQ(HomographySampleCount(100), 112);
    EXPECT_EQ(HomographySampleCount(16), 16);
    EXPECT_EQ(HomographySampleCount(1), 16);
    std::mt19937 random(1);
    const std::vector<std::int32_t> valid = {3, 9, 10, 11, 40, 41, 77, 99};
    const HomographySamples samples = DrawHomographySamples(valid, 100, random);
    ASSERT_EQ(samples.columns, 112);
    for (int j = 0; j < samples.columns; ++j) {
        std::set<std::int32_t> picked;
        for (int r = 0; r < 4; ++r)
            picked.insert(samples.table[std::size_t(r * samples.columns + j)]);
        EXPECT_EQ(picked.size(), 4u) << j;
        for (std::int32_t i : picked)
            EXPECT_TRUE(std::count(valid.begin(), valid.end(), i)) << i;
    }
    const std::int32_t counts[] = {3, 7, 2, 7, 1};
    EXPECT_EQ(BestHomographySample(counts, 5), 1);
    EXPECT_EQ(BestHomographySample(counts, 0), -1);
}

TEST(HomographySearch, CroutInverseAgainstEigen)
{
    std::mt19937 random(4);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int trial = 0; trial < 50; ++trial) {
        Eigen::Matrix<float, 8, 8, Eigen::RowMajor> m;
        for (int i = 0; i < 64; ++i)
            m.data()[i] = value(random);
        if (trial % 5 == 0)
            m(0, 0) = 0.0f; // a zero leading element needs a row swap
        m.diagonal().array() += 2.0f * (trial % 2); // some well conditioned, some not
        float a[64], inverse[64];
        std::copy(m.data(), m.data() + 64, a);
        InvertMatrix8(a, inverse);
        const Eigen::Matrix<float, 8, 8, Eigen::RowMajor> got = Eigen::Map<Eigen::Matrix<float, 8, 8, Eigen::RowMajor>>(inverse);
        const Eigen::Matrix<double, 8, 8> want = m.cast<double>().inverse();
        const double relative = (got.cast<double>() - want).norm() / want.norm();
        EXPECT_LT(relative, 1e-4 * std::max(1.0, m.cast<double>().jacobiSvd().singularValues()(0) /
                                                     m.cast<double>().jacobiSvd().singularValues()(7)))
            << trial;
    }
}

TEST(HomographySearch, ExactSampleAndInlierTest)
{
    const float x1[4] = {100, 900, 880, 120}, y1[4] = {80, 60, 700, 650};
    float x2[4], y2[4], h[8];
    for (int s = 0; s < 4; ++s)
        mapPoint(kTruth, x1[s], y1[s], x2[s], y2[s]);
    HomographyFromSample(x1, y1, x2, y2, h);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(h[k], kTruth[k], k < 6 ? 2e-3 * std::max(1.0f, std::fabs(kTruth[k])) : 1e-7) << k;

    // The search as the kernels run it, on 60 exact matches and 20 wrong ones.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> coordinate(0.0f, 1000.0f);
    std::vector<float> px, py, qx, qy;
    std::vector<std::int32_t> valid;
    for (int i = 0; i < 80; ++i) {
        px.push_back(coordinate(random));
        py.push_back(coordinate(random));
        float u, v;
        mapPoint(kTruth, px.back(), py.back(), u, v);
        qx.push_back(i < 60 ? u : u + 30.0f);
        qy.push_back(i < 60 ? v : v - 25.0f);
        valid.push_back(i);
    }
    std::mt19937 draws(5489u);
    const HomographySamples samples = DrawHomographySamples(valid, 200, draws);
    std::vector<std::int32_t> counts(std::size_t(samples.columns), 0);
    std::vector<std::vector<float>> hs(std::size_t(samples.columns), std::vector<float>(8));
    for (int j = 0; j < samples.columns; ++j) {
        float a[4], b[4], c[4], d[4];
        for (int s = 0; s < 4; ++s) {
            const auto i = std::size_t(samples.table[std::size_t(s * samples.columns + j)]);
            a[s] = px[i], b[s] = py[i], c[s] = qx[i], d[s] = qy[i];
        }
        HomographyFromSample(a, b, c, d, hs[std::size_t(j)].data());
        for (std::size_t i = 0; i < px.size(); ++i)
            counts[std::size_t(j)] += IsHomographyInlier(hs[std::size_t(j)].data(), px[i], py[i], qx[i], qy[i], 1.0f);
    }
    const int best = BestHomographySample(counts.data(), samples.columns);
    EXPECT_EQ(counts[std::size_t(best)], 60);
    // A point 0.9 px off is an inlier at 1 px, 1.1 px off is not.
    float u, v;
    mapPoint(kTruth, 500, 500, u, v);
    EXPECT_TRUE(IsHomographyInlier(kTruth, 500, 500, u + 0.9f, v, 1.0f));
    EXPECT_FALSE(IsHomographyInlier(kTruth, 500, 500, u + 1.1f, v, 1.0f));
    // Products round toward zero: 1.75 (1 + 2^-23) lies 1.75 ulp above 1.75.
    const float a = 1.0f + std::ldexp(1.0f, -23), ulp = std::ldexp(1.0f, -23);
    EXPECT_EQ(MulTowardZero(a, 1.75f), 1.75f + ulp);
    EXPECT_EQ(MulTowardZero(-a, 1.75f), -(1.75f + ulp));
    EXPECT_EQ(a * 1.75f, 1.75f + 2 * ulp);
}
