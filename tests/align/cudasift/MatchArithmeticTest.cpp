#include "align/cudasift/MatchArithmetic.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

SiftPoint builtPoint(const std::vector<std::uint8_t> &bytes)
{
    SiftPoint point;
    std::memset(&point, 0x7f, sizeof point);
    BuildSiftPoint(point, bytes.data(), 3.5f, -2.0f);
    return point;
}

// Random unit descriptors, rounded through half precision as the matcher sees them.
std::vector<std::vector<float>> randomDescriptors(int count, std::mt19937 &random)
{
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::vector<std::vector<float>> out(std::size_t(count), std::vector<float>(128));
    for (auto &d : out) {
        float sum = 0.0f;
        for (float &v : d) {
            v = value(random);
            v = v * v * v; // sparse-ish, like SIFT
            sum += v * v;
        }
        for (float &v : d)
            v = HalfBitsToFloat(FloatToHalfBits(v / std::sqrt(sum)));
    }
    return out;
}

using Matrix = std::vector<std::vector<float>>;

Matrix scores(const Matrix &a, const Matrix &b)
{
    Matrix s(a.size(), std::vector<float>(b.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) {
            float d = 0.0f;
            for (int k = 0; k < 128; ++k)
                d = std::fma(a[i][std::size_t(k)], b[j][std::size_t(k)], d);
            s[i][j] = d;
        }
    return s;
}

// Brute force: the best strictly positive value (lowest index among equals)
// and the largest other value.
BestMatch bruteForce(const std::vector<float> &values)
{
    BestMatch m;
    for (std::size_t j = 0; j < values.size(); ++j)
        if (values[j] > m.best) {
            m.best = values[j];
            m.index = int(j);
        }
    for (std::size_t j = 0; j < values.size(); ++j)
        if (int(j) != m.index && values[j] > m.second)
            m.second = values[j];
    return m;
}

// The forward row reduction as its 256 threads and tree run it.
BestMatch rowReduce(const std::vector<float> &row)
{
    BestMatch own[256];
    for (int t = 0; t < 256; ++t)
        for (std::size_t j = std::size_t(t); j < row.size(); j += 256)
            UpdateBestMatch(own[t], row[j], int(j));
    for (int s = 1; s < 256; s *= 2)
        for (int t = 0; t < 256; t += 2 * s)
            MergeBestMatch(own[t], own[t + s]);
    return own[0];
}

// The backward accumulation of column j over chunks of 512 rows.
BestMatch columnAccumulate(const Matrix &s, std::size_t j)
{
    BestMatch state;
    for (std::size_t c = 0; c < s.size(); c += 512)
        for (std::size_t r = c; r < std::min(s.size(), c + 512); ++r)
            UpdateBestMatch(state, s[r][j], int(r));
    return state;
}

// The tiled search of one first-list point: eight groups of four candidates per
// tile of 32, the last tile masked, then the group merge.
BestMatch tiledSearch(const std::vector<float> &row)
{
    const int m = int(row.size());
    BestMatch partial[8];
    for (int tile = 0; tile < m; tile += 32)
        for (int g = 0; g < 8; ++g)
            for (int q = 0; q < 4 && tile + 4 * g + q < m; ++q)
                UpdateBestMatch(partial[g], row[std::size_t(tile + 4 * g + q)], tile + 4 * g + q);
    BestMatch current = partial[0];
    for (int g = 1; g < 8; ++g)
        MergeTilePartial(current, partial[g]);
    return current;
}

void expectSame(const BestMatch &got, const BestMatch &want, const char *what, std::size_t i)
{
    EXPECT_EQ(got.index, want.index) << what << " " << i;
    EXPECT_EQ(got.best, want.best) << what << " " << i;
    EXPECT_EQ(got.second, want.second) << what << " " << i;
}

} // namespace

TEST(CudaSiftArithmetic, PointBuiltAndNormalised)
{
    std::vector<std::uint8_t> bytes(128, 0);
    bytes[17] = 255;
    const SiftPoint single = builtPoint(bytes);
    EXPECT_EQ(single.xpos, 3.5f);
    EXPECT_EQ(single.ypos, -2.0f);
    EXPECT_EQ(single.scale, 1.0f);
    EXPECT_EQ(single.orientation, 0.0f);
    EXPECT_EQ(single.matchIndex, -1);
    EXPECT_EQ(single.score, 0.0f);
    EXPECT_EQ(single.secondBestRatio, 0.0f);
    EXPECT_EQ(single.matchX, 0.0f);
    EXPECT_EQ(single.matchY, 0.0f);
    for (int k = 0; k < 128; ++k)
        EXPECT_NEAR(single.data[k], k == 17 ? 1.0f : 0.0f, 1e-6f) << k;

    const SiftPoint zero = builtPoint(std::vector<std::uint8_t>(128, 0));
    for (float v : zero.data)
        EXPECT_EQ(v, 0.0f);

    std::vector<std::uint8_t> two(128, 0);
    two[0] = 3;
    two[127] = 4;
    const SiftPoint pair = builtPoint(two);
    EXPECT_NEAR(pair.data[0], 0.6f, 1e-6f);
    EXPECT_NEAR(pair.data[127], 0.8f, 1e-6f);
}

TEST(CudaSiftArithmetic, HalfConversionMatchesImath)
{
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 65504.0f, 65519.0f, 65520.0f, 1e6f,
                                 6.1035156e-05f, 6.0e-05f, 5.9604645e-08f, 2.9802322e-08f, 2.98e-08f, 1e-9f,
                                 1.0f / 3.0f, 0.1f, 0.05f, 0.7071068f, std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
    // Ties of the normal and subnormal range (round to even both ways).
    for (std::uint32_t h : {0x3c00u, 0x3c01u, 0x0001u, 0x0002u, 0x03ffu, 0x7bfeu})
        values.push_back((HalfBitsToFloat(std::uint16_t(h)) + HalfBitsToFloat(std::uint16_t(h + 1))) * 0.5f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-30, 17);
    for (int i = 0; i < 20000; ++i)
        values.push_back((i % 2 ? -1.0f : 1.0f) * std::ldexp(unit(random), exponent(random)));
    for (float v : values) {
        const Imath::half reference(v);
        EXPECT_EQ(FloatToHalfBits(v), reference.bits()) << v;
        EXPECT_EQ(HalfBitsToFloat(reference.bits()), float(reference)) << v;
    }
    EXPECT_TRUE(std::isnan(HalfBitsToFloat(FloatToHalfBits(std::nanf("")))));
    for (std::uint32_t h = 0; h < 0x7c00u; ++h) // every finite half comes back unchanged
        ASSERT_EQ(FloatToHalfBits(HalfBitsToFloat(std::uint16_t(h))), h);
}

TEST(CudaSiftArithmetic, ReductionsAgreeWithBruteForce)
{
    struct Case
    {
        int n, m;
    };
    std::mt19937 random(12345);
    for (const Case c : {Case{1000, 700}, Case{40, 1}, Case{1, 40}, Case{33, 17}, Case{300, 31}, Case{64, 33}}) {
        const Matrix a = randomDescriptors(c.n, random), b = randomDescriptors(c.m, random);
        const Matrix s = scores(a, b);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const BestMatch want = bruteForce(s[i]);
            expectSame(rowReduce(s[i]), want, "row", i);
            expectSame(tiledSearch(s[i]), want, "tile", i);
        }
        for (std::size_t j = 0; j < std::size_t(c.m); ++j) {
            std::vector<float> column;
            for (const auto &row : s)
                column.push_back(row[j]);
            expectSame(columnAccumulate(s, j), bruteForce(column), "column", j);
        }
        if (c.m == 1) { // one candidate: no second best, ratio 0
            EXPECT_EQ(SecondBestRatio(rowReduce(s[0])), 0.0f);
        }
    }
}

TEST(CudaSiftArithmetic, EqualScoresAndNonPositiveRows)
{
    // Equal best values at columns 300 and 44: the row reduction keeps the
    // smaller column mod 256 (300 mod 256 = 44 on thread 44 first, then 300 on
    // the same thread: 44), the accumulation the lower index.
    std::vector<float> row(700, 0.1f);
    row[300] = 0.9f;
    row[44] = 0.9f;
    const BestMatch reduced = rowReduce(row);
    EXPECT_EQ(reduced.index, 44);
    EXPECT_EQ(reduced.second, 0.9f);
    EXPECT_FLOAT_EQ(SecondBestRatio(reduced), 0.9f / (0.9f + 1e-6f));
    row[44] = 0.1f;
    row[257] = 0.9f; // thread 1 holds 257, thread 44 holds 300
    EXPECT_EQ(rowReduce(row).index, 257);
    EXPECT_EQ(tiledSearch(row).second, 0.9f);

    const std::vector<float> negative(100, -0.25f);
    for (const BestMatch &m : {rowReduce(negative), tiledSearch(negative)}) {
        EXPECT_EQ(m.index, -1);
        EXPECT_EQ(m.best, 0.0f);
        EXPECT_EQ(SecondBestRatio(m), 0.0f);
    }
    SiftPoint point;
    std::memset(&point, 0x7f, sizeof point);
    WriteMatchFields(point, BestMatch(), nullptr, 0);
    EXPECT_EQ(point.matchIndex, -1);
    EXPECT_EQ(point.matchX, 0.0f);
    EXPECT_EQ(point.matchY, 0.0f);
    EXPECT_EQ(point.score, 0.0f);
}
