// The adaptive GPU integration's per-voxel arithmetic, run on the host against known answers.
#include "nurvo/cuda/adaptive_integration_voxel.h"
#include "tests/nurvo/PinholeSrcCamera.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace nurvo::cuda;

namespace {

// Host storage behind a DeviceImage: C planes of rows x width elements, pitch padded by 3 elements.
template <class T, int C>
struct HostImage
{
    HostImage(int width, int rows = 1, T fill = T())
        : width(width), rows(rows), pitch((width + 3) * int(sizeof(T))),
          bytes(std::size_t(pitch) * rows * C, 0)
    {
        for (int c = 0; c < C; ++c)
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < width; ++x)
                    view()(x, y, c) = fill;
    }
    DeviceImage<T, C> view() { return {reinterpret_cast<T *>(bytes.data()), pitch, rows}; }
    T &operator()(int x, int y, int c) { return view()(x, y, c); }

    int width, rows, pitch;
    std::vector<unsigned char> bytes;
};

const int kForward[3] = {5, 3, 1};
const int kBackward[3] = {4, 2, 0};

// Neighbour table of n voxels with every face empty.
inline HostImage<int, 4> emptyNeighbours(int n) { return HostImage<int, 4>(n, 6, -1); }

} // namespace

TEST(AdaptiveIntegrationVoxel, HalfConversionRoundsToNearestEven)
{
    const float cases[] = {0.f, -0.f, 0.1f, -0.25f, 1.f / 3.f, 65504.f, 65519.f, 65520.f, 1e-8f, 3e-8f,
                           5.9604644775390625e-8f, 6.1e-5f, 2.5e-5f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 1.00048828125f, 1.00146484375f};
    for (float f : cases) {
        const HalfBits h = floatToHalf(f);
        EXPECT_EQ(h, Imath::half(f).bits()) << f;
        EXPECT_EQ(floatBits(halfToFloat(h)), floatBits(float(Imath::half(f)))) << f;
    }
    EXPECT_EQ(halfToFloat(floatToHalf(0.1f)), 0.0999755859375f);
    EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(std::nanf("")))));
}

TEST(AdaptiveIntegrationVoxel, InitializeUFromHistogram)
{
    struct Case
    {
        std::vector<std::pair<int, int>> counts;
        float emptySpaceWeight;
        float u;
    };
    const Case cases[] = {
        {{}, 0.5f, 0.f},
        {{{9, 3}}, 0.5f, 1.f},
        {{{9, 3}}, 0.f, 0.f},
        {{{0, 7}}, 0.5f, -1.f},
        {{{4, 5}, {5, 5}}, 0.5f, 0.f},
        {{{9, 2}, {8, 1}}, 0.5f, 0.9375f},
    };
    for (const Case &c : cases) {
        IntegrationConstants k;
        k.emptySpaceWeight = c.emptySpaceWeight;
        HostImage<std::uint8_t, 10> bins(1);
        HostImage<float, 1> u(1, 1, 42.f);
        for (auto [bin, n] : c.counts)
            bins(0, 0, bin) = std::uint8_t(n);
        initializeUVoxel(k, bins.view(), u.view(), 0);
        EXPECT_FLOAT_EQ(u(0, 0, 0), c.u) << c.counts.size() << " bins, e " << c.emptySpaceWeight;
    }
}

TEST(AdaptiveIntegrationVoxel, BinOfNormalisedDistance)
{
    const std::pair<float, int> cases[] = {{0.f, 5}, {-1.f, 1}, {1.f, 8}, {1.01f, 9}, {-1.01f, 0}, {0.26f, 6}};
    for (auto [s, bin] : cases)
        EXPECT_EQ(binOfDistance(s), bin) << s;
}

TEST(AdaptiveIntegrationVoxel, BilinearSamplingAndCoverage)
{
    // 2 x 2 level with one valid pixel at (0, 0): sampling on it weighs 1, 1, 1 and 0.5.
    float oneValid[4] = {5.f, 0.f, 0.f, 0.f};
    float d = 0, c = 0;
    ASSERT_TRUE(BilinearSampler::sample({oneValid, 2, 2}, 0.f, 0.f, d, c));
    EXPECT_FLOAT_EQ(d, 5.f);
    EXPECT_FLOAT_EQ(c, 1.f / 3.5f);

    float full[4] = {1.f, 2.f, 3.f, 4.f};
    ASSERT_TRUE(BilinearSampler::sample({full, 2, 2}, 0.5f, 0.5f, d, c));
    EXPECT_FLOAT_EQ(d, 2.5f);
    EXPECT_FLOAT_EQ(c, 1.f);
    ASSERT_TRUE(BilinearSampler::sample({full, 2, 2}, 1.f, 1.f, d, c)); // last pixel: clamped corners
    EXPECT_FLOAT_EQ(d, 4.f);

    float none[4] = {0.f, 0.f, 0.f, 0.f};
    EXPECT_FALSE(BilinearSampler::sample({none, 2, 2}, 0.5f, 0.5f, d, c));
}

TEST(AdaptiveIntegrationVoxel, PyramidLevelChoice)
{
    // Each level l holds the constant value l + 1, so the depth tells which levels were read.
    const int W = 64, H = 64;
    struct Case
    {
        int requested;
        float footprint;
        float depth;
    };
    const Case cases[] = {
        {8, 20.f, 5.f * 0.75f + 6.f * 0.25f}, // levels 4 and 5, t = 0.25
        {3, 20.f, 3.f},                       // only the last level, 2
        {1, 20.f, 1.f},                       // one level: level 0 whatever f is
        {8, 0.5f, 1.f},
    };
    for (const Case &c : cases) {
        ImagePyramid p;
        const std::size_t total = describePyramid(W, H, c.requested, p);
        std::vector<float> data(total);
        for (int l = 0; l < p.levels; ++l)
            for (int j = 0; j < (W >> l) * (H >> l); ++j)
                data[p.offsets[l] + j] = float(l + 1);
        p.data = data.data();
        float d = 0, k = 0;
        ASSERT_TRUE(PyramidSampler::getDepth(p, 30.f, 30.f, c.footprint, d, k));
        EXPECT_FLOAT_EQ(d, c.depth) << c.requested << " levels, f " << c.footprint;
        EXPECT_FLOAT_EQ(k, 1.f);
    }
    ImagePyramid p;
    EXPECT_EQ(describePyramid(8, 2, 16, p), 8u * 2 + 4 * 1);
    EXPECT_EQ(p.levels, 2);
    EXPECT_EQ(p.offsets[2], -1);
    EXPECT_EQ(describePyramid(0, 4, 3, p), 0u);
    EXPECT_EQ(p.levels, 0);
}

namespace {

// One voxel of edge 2 rho on the optical axis region, integrated against a flat depth map.
struct OneVoxel
{
    IntegrationConstants k;
    HostImage<int, 3> coords{1};
    HostImage<std::uint8_t, 1> level{1};
    HostImage<float, 1> radius{1};
    HostImage<std::uint8_t, 10> bins{1};
    HostImage<float, 11> votes{1};

    // Voxel centre at (x, y, z) with radius rho (root cell of edge 2 rho placed by origin).
    void integrate(const SrcCamera &cam, const std::vector<float> &depth, float x, float y, float z, float rho,
                   VoteWidths widths = {6.f, 3.f})
    {
        ImagePyramid p;
        describePyramid(cam.width, cam.height, 1, p);
        p.data = const_cast<float *>(depth.data());
        radius(0, 0, 0) = rho;
        const float origin[3] = {x - rho, y - rho, z - rho};
        integrateVoxel(k, cam, p, widths, 2.f * rho, origin, coords.view(), level.view(), radius.view(), bins.view(),
                       votes.view(), 0);
    }
    int votedBin() const
    {
        for (int b = 0; b < 10; ++b)
            if (const_cast<OneVoxel *>(this)->bins(0, 0, b) != 0)
                return b;
        return -1;
    }
};

} // namespace

TEST(AdaptiveIntegrationVoxel, IntegrateBinsTheSignedDistance)
{
    // Focal 100 at distance 1: a = 0.01, rho = 0.1 -> b = 6 x min(0.005, 0.1) = 0.03.
    const SrcCamera cam = pinholeSrcCamera(100.f, 10.f, 10.f, 21, 21);
    struct Case
    {
        float surfaceDepth;
        int bin;
        float count;
    };
    const Case cases[] = {
        {1.0f, 5, 1.f},    {1.029f, 8, 1.f}, {0.971f, 1, 1.f}, {1.0303f, 9, 1.f},
        {0.9697f, 0, 1.f}, {0.92f, 0, 1.f}, // sdf -0.08 still votes into bin 0
        {0.9f, -1, -1.f},                    // sdf -0.1 lies beyond 3 b: occluded
    };
    for (const Case &c : cases) {
        OneVoxel v;
        v.integrate(cam, std::vector<float>(21 * 21, c.surfaceDepth), 0.f, 0.f, 1.f, 0.1f);
        EXPECT_EQ(v.votedBin(), c.bin) << c.surfaceDepth;
        EXPECT_EQ(v.votes(0, 0, 10), c.count) << c.surfaceDepth;
    }
}

TEST(AdaptiveIntegrationVoxel, IntegrateCountsAndWeights)
{
    const SrcCamera cam = pinholeSrcCamera(100.f, 10.f, 10.f, 21, 21);
    const std::vector<float> far(21 * 21, 0.5f), flat(21 * 21, 1.f);

    OneVoxel v; // occluded first, voted later: one view
    v.integrate(cam, far, 0.f, 0.f, 1.f, 0.1f);
    EXPECT_EQ(v.votes(0, 0, 10), -1.f);
    v.integrate(cam, flat, 0.f, 0.f, 1.f, 0.1f);
    EXPECT_EQ(v.votes(0, 0, 10), 1.f);

    // Diameter of 20 pixels (rho 0.1 at a = 0.01) with only the footprint weight: 400.
    OneVoxel w;
    w.k.applyKernelCoverageWeight = false;
    w.integrate(cam, flat, 0.f, 0.f, 1.f, 0.1f);
    EXPECT_FLOAT_EQ(w.votes(0, 0, 5), 400.f);
    OneVoxel plain;
    plain.k.applyFootprintWeight = plain.k.applyKernelCoverageWeight = false;
    plain.integrate(cam, flat, 0.f, 0.f, 1.f, 0.1f);
    EXPECT_FLOAT_EQ(plain.votes(0, 0, 5), 1.f);

    OneVoxel empty; // no depth anywhere: unchanged
    empty.integrate(cam, std::vector<float>(21 * 21, 0.f), 0.f, 0.f, 1.f, 0.1f);
    EXPECT_EQ(empty.votes(0, 0, 10), 0.f);
    OneVoxel behind;
    behind.integrate(cam, flat, 0.f, 0.f, -1.f, 0.1f);
    EXPECT_EQ(behind.votes(0, 0, 10), 0.f);
}

TEST(AdaptiveIntegrationVoxel, IntegrateImageBorders)
{
    // Focal 128, principal point (0, 0): a voxel at x / z = px / 128 projects to px exactly.
    const int W = 21, H = 11;
    const SrcCamera cam = pinholeSrcCamera(128.f, 0.f, 0.f, W, H);
    const std::vector<float> flat(W * H, 1.f);
    struct Case
    {
        float px, py;
        bool voted;
    };
    const Case cases[] = {{-0.1f, 5.f, false}, {W - 0.9f, 5.f, false}, {0.f, 0.f, true}, {W - 1.f, H - 1.f, true}};
    for (const Case &c : cases) {
        OneVoxel v;
        v.integrate(cam, flat, c.px / 128.f, c.py / 128.f, 1.f, 1.f / 1024.f);
        EXPECT_EQ(v.votes(0, 0, 10) == 1.f, c.voted) << c.px << ", " << c.py;
    }
}

TEST(AdaptiveIntegrationVoxel, MergeRayVotes)
{
    struct Case
    {
        std::vector<std::pair<int, float>> view;
        float n;
        std::vector<std::pair<int, float>> rays;
        float m;
        bool ignore, rebalance;
        double multiplier;
        std::vector<std::pair<int, float>> merged;
        float count;
    };
    const Case cases[] = {
        {{{8, 3.f}, {9, 1.f}}, 2, {}, 0, false, true, 1.0, {{8, 1.5f}, {9, 0.5f}}, 2},
        {{{8, 3.f}, {9, 1.f}}, 2, {{5, 3.f}}, 3, true, false, 1.0, {{5, 3.f}}, 3},
        {{{8, 3.f}, {9, 1.f}}, 2, {{5, 3.f}}, 3, false, false, 2.0, {{8, 1.5f}, {9, 0.5f}, {5, 6.f}}, 8},
        {{}, 0, {{4, 4.f}, {5, 2.f}}, 3, false, true, 1.0, {{4, 2.f}, {5, 1.f}}, 3},
        {{}, 0, {}, -2, false, true, 1.0, {}, -1},
        {{{1, 4.f}}, 4, {}, -2, false, true, 1.0, {{1, 4.f}}, 4},
        {{}, -1, {{9, 1.f}}, 1, false, false, 2.0, {{9, 2.f}}, 2},
    };
    for (const Case &c : cases) {
        HostImage<float, 11> view(1), rays(1);
        for (auto [b, x] : c.view)
            view(0, 0, b) = x;
        view(0, 0, 10) = c.n;
        for (auto [b, x] : c.rays)
            rays(0, 0, b) = x;
        rays(0, 0, 10) = c.m;
        mergeRayVotesVoxel(view.view(), rays.view(), c.multiplier, c.ignore, c.rebalance, 0);
        float expected[10] = {};
        for (auto [b, x] : c.merged)
            expected[b] = x;
        for (int b = 0; b < 10; ++b)
            EXPECT_FLOAT_EQ(view(0, 0, b), expected[b]) << "n " << c.n << " m " << c.m << " bin " << b;
        EXPECT_EQ(view(0, 0, 10), c.count) << "n " << c.n << " m " << c.m;
        EXPECT_EQ(rays(0, 0, 10), c.m);
    }
}

TEST(AdaptiveIntegrationVoxel, ApplyWeightsToBins)
{
    struct Case
    {
        std::vector<std::pair<int, float>> weights;
        float n;
        bool rebalance, fullSpaceVote;
        std::vector<std::pair<int, int>> counts;
    };
    const Case cases[] = {
        {{{8, 300.f}, {9, 600.f}}, 2, false, true, {{8, 128}, {9, 255}}},
        {{{3, 2.5f}}, 1, false, true, {{3, 3}}},
        {{{8, 3.f}, {9, 1.f}}, 2, true, true, {{8, 2}, {9, 1}}},
        {{}, -1, true, true, {{0, 1}}},
        {{}, -1, true, false, {}},
        {{}, 0, true, true, {}},
        {{{8, 3.f}}, -1, true, false, {}}, // n <= 0 with rebalancing: all zero
    };
    for (const Case &c : cases) {
        IntegrationConstants k;
        k.useRebalancingWithReliability = c.rebalance;
        k.addFullSpaceVoteToUnvoted = c.fullSpaceVote;
        HostImage<float, 11> votes(1);
        HostImage<std::uint8_t, 10> bins(1, 1, 77);
        for (auto [b, x] : c.weights)
            votes(0, 0, b) = x;
        votes(0, 0, 10) = c.n;
        applyWeightsToBinsVoxel(k, bins.view(), votes.view(), 0);
        int expected[10] = {};
        for (auto [b, x] : c.counts)
            expected[b] = x;
        for (int b = 0; b < 10; ++b)
            EXPECT_EQ(int(bins(0, 0, b)), expected[b]) << "n " << c.n << " bin " << b;
    }
}

namespace {

// Voxel 0 with the listed neighbours; levels of all voxels given.
struct Neighbourhood
{
    explicit Neighbourhood(int n) : nb(emptyNeighbours(n)), level(n) {}
    void single(int face, int j) { nb(0, face, 0) = j; }
    void finer(int face, int first)
    {
        for (int s = 0; s < 4; ++s)
            nb(0, face, s) = first + s;
    }
    HostImage<int, 4> nb;
    HostImage<std::uint8_t, 1> level;
};

} // namespace

TEST(AdaptiveIntegrationVoxel, GradientAcrossFaceKinds)
{
    struct Case
    {
        const char *name;
        int axis;
        float component;
    };
    // Voxel 0 holds 0; voxels 1 .. 4 (finer, face 5), 5 (coarser, face 3), 6 (same level, face 1) hold 1 or 0.7.
    Neighbourhood h(7);
    h.finer(5, 1);
    h.single(3, 5);
    h.single(1, 6);
    for (int j = 1; j <= 4; ++j)
        h.level(j, 0, 0) = 2;
    h.level(0, 0, 0) = 1;
    h.level(6, 0, 0) = 1;
    HostImage<float, 1> x(7, 1, 1.f);
    x(0, 0, 0) = 0.f;
    x(6, 0, 0) = 0.7f;
    float g[3];
    GetGradientU(h.nb.view(), h.level.view(), x.view(), 0, kForward, g);
    const Case cases[] = {{"four finer", 0, 1.20604539f}, {"coarser", 1, 0.603022695f}, {"same level", 2, 0.7f}};
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(g[c.axis], c.component) << c.name;

    Neighbourhood lonely(1); // no neighbours: every operator is zero
    HostImage<float, 1> u(1, 1, 3.f);
    HostImage<HalfBits, 3> w(1, 1, floatToHalf(0.5f)), p(1, 1, floatToHalf(0.25f));
    HostImage<HalfBits, 6> r(1, 1, floatToHalf(0.125f));
    float e[6], d[3];
    GetGradientU(lonely.nb.view(), lonely.level.view(), u.view(), 0, kForward, g);
    GetSymmetricGradientW(lonely.nb.view(), lonely.level.view(), w.view(), 0, kForward, e);
    GetDivergenceR(lonely.nb.view(), lonely.level.view(), r.view(), 0, kBackward, d);
    for (float v : g)
        EXPECT_EQ(v, 0.f);
    for (float v : e)
        EXPECT_EQ(v, 0.f);
    for (float v : d)
        EXPECT_EQ(v, 0.f);
    EXPECT_EQ(GetDivergenceP(lonely.nb.view(), lonely.level.view(), p.view(), 0), 0.f);
}

TEST(AdaptiveIntegrationVoxel, SymmetricGradientOfW)
{
    // Same-level neighbours on every forward face; one component of one neighbour raised by 0.5.
    struct Case
    {
        int face, component;
        int entry;
        float value;
    };
    const Case cases[] = {{5, 0, 0, 0.5f}, {3, 0, 3, 0.25f}, {1, 2, 2, 0.5f}, {1, 1, 5, 0.25f}};
    for (const Case &c : cases) {
        Neighbourhood h(4);
        h.single(5, 1);
        h.single(3, 2);
        h.single(1, 3);
        HostImage<HalfBits, 3> w(4, 1, floatToHalf(0.125f));
        const int neighbour = c.face == 5 ? 1 : (c.face == 3 ? 2 : 3);
        w(neighbour, 0, c.component) = floatToHalf(0.625f);
        float e[6];
        GetSymmetricGradientW(h.nb.view(), h.level.view(), w.view(), 0, kForward, e);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(e[k], k == c.entry ? c.value : 0.f) << "face " << c.face << " entry " << k;
    }
}

TEST(AdaptiveIntegrationVoxel, DivergenceIsTheNegativeAdjointOfTheGradient)
{
    // On a chain of same-level voxels, sum(grad u . p) = -sum(u div p) for fields vanishing at the ends.
    const int n = 6;
    HostImage<int, 4> nb = emptyNeighbours(n);
    HostImage<std::uint8_t, 1> level(n);
    for (int i = 0; i + 1 < n; ++i) {
        nb(i, 5, 0) = i + 1; // forward along axis 0
        nb(i + 1, 4, 0) = i;
    }
    HostImage<float, 1> u(n);
    HostImage<HalfBits, 3> p(n);
    const float uv[n] = {0.f, 1.f, 0.5f, -0.25f, 2.f, 0.f}, pv[n] = {0.f, 0.5f, -1.f, 0.25f, 0.75f, 0.f};
    for (int i = 0; i < n; ++i) {
        u(i, 0, 0) = uv[i];
        p(i, 0, 0) = floatToHalf(pv[i]);
    }
    double gp = 0, ud = 0;
    for (int i = 0; i < n; ++i) {
        float g[3];
        GetGradientU(nb.view(), level.view(), u.view(), i, kForward, g);
        gp += g[0] * pv[i];
        ud += uv[i] * GetDivergenceP(nb.view(), level.view(), p.view(), i);
    }
    EXPECT_NEAR(gp, -ud, 1e-6);
}

TEST(AdaptiveIntegrationVoxel, DualStepClampsAndStoresHalf)
{
    // Voxel 0 of an isolated pair: the u_bar difference to its same-level face-5 neighbour is t / sigma.
    struct Case
    {
        float difference;
        float stored;
    };
    const Case cases[] = {{3.7f, 2.f}, {-0.25f, -0.25f}, {0.1f, 0.0999755859375f}, {-9.f, -2.f}};
    for (const Case &c : cases) {
        Neighbourhood h(2);
        h.single(5, 1);
        HostImage<float, 1> uBar(2);
        uBar(1, 0, 0) = c.difference;
        HostImage<HalfBits, 3> p(2), wBar(2);
        tgvDualStepPVoxel(h.nb.view(), h.level.view(), p.view(), uBar.view(), wBar.view(), 1.f, 2.f, kForward, 0);
        EXPECT_EQ(halfToFloat(p(0, 0, 0)), c.stored) << c.difference;
        EXPECT_EQ(halfToFloat(p(0, 0, 1)), 0.f);
    }
}

TEST(AdaptiveIntegrationVoxel, IntervalOfCentreValues)
{
    const IntegrationConstants k;
    const std::pair<float, int> cases[] = {
        {-0.875f, 1}, {-0.88f, 0},        {0.125f, 5},       {0.124f, 4},
        {0.875f, 8},  {5.f, 8},           {-5.f, 0},         {std::numeric_limits<float>::infinity(), 8},
        {std::nanf(""), 8},               {-std::numeric_limits<float>::infinity(), 0}};
    for (auto [v, interval] : cases)
        EXPECT_EQ(binInterval(k, v), interval) << v;
}

TEST(AdaptiveIntegrationVoxel, PrimalStepStaysInTheInterval)
{
    // An isolated voxel: no divergence, so u moves by the data step only.
    struct Case
    {
        float u;
        int bin, count;
        float expected;
    };
    const IntegrationConstants k;
    const PrimalParameters s{0.2f, 0.16f, 1.f, 0.00001f};
    const Case cases[] = {
        {0.2f, 9, 200, 0.375f + 0.00001f},  // pushed up, stopped at c_6 + epsilon
        {0.2f, 0, 200, 0.125f - 0.00001f},  // pushed down, stopped at c_5 - epsilon
        {0.2f, 0, 0, 0.2f / (1.f + 0.2f * 0.16f)},
        {2.f, 9, 200, (2.f + 0.2f * 0.16f * 0.5f * 200) / (1.f + 0.2f * 0.16f)}, // interval 8: no upper bound
    };
    for (const Case &c : cases) {
        Neighbourhood h(1);
        HostImage<std::uint8_t, 10> bins(1);
        bins(0, 0, c.bin) = std::uint8_t(c.count);
        HostImage<HalfBits, 3> p(1);
        HostImage<float, 1> u(1, 1, c.u), uBar(1, 1, c.u);
        primalStepUVoxel(k, h.nb.view(), h.level.view(), bins.view(), p.view(), u.view(), uBar.view(), s, 0);
        EXPECT_FLOAT_EQ(u(0, 0, 0), c.expected) << c.u << " bin " << c.bin;
        EXPECT_FLOAT_EQ(uBar(0, 0, 0), 2.f * c.expected - c.u);
    }
}
