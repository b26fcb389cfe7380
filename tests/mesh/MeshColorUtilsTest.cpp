// The finishing steps of mesh colouring and the colorizer framework, on small
// hand-made meshes with known answers.
#include <tbb/task_arena.h>

#include "mesh/MeshColorUtils.h"
#include "mesh/MeshColorizer.h"
#include "model/HolmvarenMesh.h"
#include "tests/mesh/ColoringScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Acc = MeshVertexColorAccumulator;

HolmvarenMesh::Ptr meshOf(const std::vector<Eigen::Vector3f> &positions,
                          const std::vector<HolmvarenMesh::Triangle> &triangles)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    for (const Eigen::Vector3f &q : positions)
        mesh->addPoint(korvenda::test::pointAt(q, {7, 8, 9}, 200), false);
    mesh->resetHistory();
    mesh->triangles() = triangles;
    return mesh;
}

Acc colour(float r, float g, float b)
{
    return Acc{r, g, b, 1.0f};
}

int countColorSignals(HolmvarenMesh &mesh, const std::function<void()> &action)
{
    int count = 0;
    const auto connection = QObject::connect(&mesh, &HolmvarenCloud::cloudModelChanged,
                                             [&](HolmvarenCloud::ChangeTypes change) {
                                                 EXPECT_EQ(change, HolmvarenCloud::ChangeTypes(HolmvarenCloud::ChangeColors));
                                                 ++count;
                                             });
    action();
    QObject::disconnect(connection);
    return count;
}

std::string captureInterpolation(HolmvarenMesh &mesh, std::vector<Acc> &acc, unsigned long maxIterations,
                                 float tolerance = 0.1f)
{
    testing::internal::CaptureStdout();
    MeshColorUtils::interpolateUncoloredVertices(mesh, acc, maxIterations, tolerance);
    return testing::internal::GetCapturedStdout();
}

TEST(MeshColorUtils, FinalizeRoundsCapsAndKeepsAlpha)
{
    auto mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {});
    const std::vector<Acc> acc{{510.f, 127.5f, 0.f, 2.f}, {}, {254.49f, 254.5f, 1.5f, 1.f}};
    EXPECT_EQ(countColorSignals(*mesh, [&] { MeshColorUtils::finalizeColors(*mesh, acc, 0xFF102030u); }), 1);
    struct Expected
    {
        int r, g, b;
    };
    const Expected expected[] = {{255, 64, 0}, {0x10, 0x20, 0x30}, {254, 255, 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh->point(i).red, expected[i].r);
        EXPECT_EQ(mesh->point(i).green, expected[i].g);
        EXPECT_EQ(mesh->point(i).blue, expected[i].b);
        EXPECT_EQ(mesh->point(i).alpha, 200);
    }
}

TEST(MeshColorUtils, FinalizeOfEmptyMeshSignalsAndSizeMismatchChangesNothing)
{
    auto empty = meshOf({}, {});
    EXPECT_EQ(countColorSignals(*empty, [&] { MeshColorUtils::finalizeColors(*empty, {}, 0); }), 1);

    auto mesh = meshOf({{0, 0, 0}}, {});
    try {
        MeshColorUtils::finalizeColors(*mesh, {Acc{}, Acc{}}, 0);
        FAIL() << "no exception";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "MeshColorUtils::finalizeColors: accumulator size mismatch");
    }
    EXPECT_EQ(mesh->point(0).red, 7);
}

TEST(MeshColorUtils, BlendTable)
{
    struct Case
    {
        float w;
        Acc p, s, expected;
    };
    const Case cases[] = {
        {1.f, {}, {}, {}},                                              // neither: unchanged
        {1.f, {}, {30.f, 60.f, 90.f, 3.f}, {10.f, 20.f, 30.f, 1.f}},    // secondary only
        {1.f, {40.f, 20.f, 0.f, 2.f}, {}, {20.f, 10.f, 0.f, 1.f}},      // primary only
        {0.f, {40.f, 20.f, 0.f, 2.f}, colour(100, 0, 50), colour(100, 0, 50)},
        {1.f, {40.f, 20.f, 0.f, 2.f}, colour(100, 0, 50), colour(60, 5, 25)},
        {3.f, {40.f, 20.f, 0.f, 2.f}, colour(100, 0, 60), colour(40, 7.5f, 15)},
        {1.f, {-1.f, 0.f, 0.f, -1.f}, colour(1, 2, 3), colour(1, 2, 3)}, // negative weight counts as none
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "W " << c.w << " P.weight " << c.p.weight << " S.weight " << c.s.weight);
        std::vector<Acc> primary{c.p};
        MeshColorUtils::blendModalityContributions(primary, {c.s}, c.w);
        EXPECT_FLOAT_EQ(primary[0].red, c.expected.red);
        EXPECT_FLOAT_EQ(primary[0].green, c.expected.green);
        EXPECT_FLOAT_EQ(primary[0].blue, c.expected.blue);
        EXPECT_FLOAT_EQ(primary[0].weight, c.expected.weight);
    }
}

TEST(MeshColorUtils, BlendRejectsSizesBeforeWeight)
{
    struct Case
    {
        std::size_t primary, secondary;
        float w;
        const char *message;
    };
    const Case cases[] = {
        {3, 3, -0.5f, "MeshColorUtils::blendModalityContributions: primary_weight must be non-negative"},
        {3, 4, 1.f, "MeshColorUtils::blendModalityContributions: modality sizes mismatch"},
        {3, 4, -0.5f, "MeshColorUtils::blendModalityContributions: modality sizes mismatch"},
    };
    for (const Case &c : cases) {
        std::vector<Acc> primary(c.primary, Acc{2.f, 2.f, 2.f, 2.f});
        try {
            MeshColorUtils::blendModalityContributions(primary, std::vector<Acc>(c.secondary), c.w);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_FLOAT_EQ(primary[0].weight, 2.f);
    }
}

TEST(MeshColorUtils, InterpolationWithoutWorkOrWithoutSources)
{
    auto mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    std::vector<Acc> all{colour(1, 2, 3), colour(4, 5, 6), {14.f, 16.f, 18.f, 2.f}};
    const std::vector<Acc> before = all;
    EXPECT_EQ(captureInterpolation(*mesh, all, 500), "");
    EXPECT_EQ(std::memcmp(all.data(), before.data(), sizeof(Acc) * all.size()), 0);

    std::vector<Acc> none(3);
    EXPECT_EQ(captureInterpolation(*mesh, none, 500), "Jacobi iteration converged in 0 iterations\n");
    for (const Acc &a : none)
        EXPECT_EQ(a.weight, 0.f);

    std::vector<Acc> wrong(2);
    EXPECT_THROW(MeshColorUtils::interpolateUncoloredVertices(*mesh, wrong, 500, 0.1f), std::invalid_argument);
}

TEST(MeshColorUtils, InterpolationFillsLongChainsButNotIslands)
{
    // A strip along x: vertex 0 red, the rest reached only through the strip,
    // twenty edges away at most; an island triangle and a loose vertex.
    std::vector<Eigen::Vector3f> positions;
    std::vector<HolmvarenMesh::Triangle> triangles;
    const std::uint32_t chain = 21;
    for (std::uint32_t i = 0; i < chain; ++i)
        positions.emplace_back(float(i), 0.f, 0.f);
    for (std::uint32_t i = 0; i + 2 < chain; ++i)
        triangles.push_back({i, i + 1, i + 2});
    // Island (chain..chain+2) and loose vertex (chain+3).
    for (int k = 0; k < 4; ++k)
        positions.emplace_back(100.f + float(k), 5.f, 0.f);
    triangles.push_back({chain, chain + 1, chain + 2});
    auto mesh = meshOf(positions, triangles);

    std::vector<Acc> acc(positions.size());
    acc[0] = {400.f, 0.f, 40.f, 2.f};
    const std::string log = captureInterpolation(*mesh, acc, 2);
    EXPECT_EQ(log.rfind("Jacobi iteration converged in ", 0), 0u) << log;
    for (std::uint32_t i = 1; i < chain; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(acc[i].weight, 1.f);
        EXPECT_NEAR(acc[i].red, 200.f, 1e-3f);
        EXPECT_NEAR(acc[i].blue, 20.f, 1e-3f);
    }
    for (std::uint32_t i = chain; i < chain + 4; ++i)
        EXPECT_EQ(acc[i].weight, 0.f) << i;
    MeshColorUtils::finalizeColors(*mesh, acc, 0x00112233u);
    EXPECT_EQ(mesh->point(chain + 3).red, 0x11);
    EXPECT_EQ(mesh->point(chain).blue, 0x33);
}

TEST(MeshColorUtils, InterpolationWeighsCoincidentVerticesHeavily)
{
    // Vertex 2 sits on vertex 0 (black) and one unit from vertex 1 (255).
    auto mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
    std::vector<Acc> acc{colour(0, 0, 0), colour(255, 255, 255), {}};
    captureInterpolation(*mesh, acc, 500);
    EXPECT_FLOAT_EQ(acc[2].weight, 1.f);
    EXPECT_NEAR(acc[2].red, 255.0 / 1e10, 1e-3 * 255.0 / 1e10);
}

TEST(MeshColorUtils, InterpolationSameForAnyThreadCount)
{
    std::vector<Eigen::Vector3f> positions;
    std::vector<HolmvarenMesh::Triangle> triangles;
    const std::uint32_t side = 40;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            positions.emplace_back(float(x) + 0.1f * float((x * 7 + y * 3) % 5), float(y), 0.f);
    for (std::uint32_t y = 0; y + 1 < side; ++y)
        for (std::uint32_t x = 0; x + 1 < side; ++x) {
            const std::uint32_t a = y * side + x;
            triangles.push_back({a, a + 1, a + side});
            triangles.push_back({a + 1, a + side + 1, a + side});
        }
    auto mesh = meshOf(positions, triangles);
    std::vector<Acc> start(positions.size());
    for (std::size_t i = 0; i < start.size(); i += 37)
        start[i] = colour(float(i % 256), float((i * 3) % 256), float((i * 11) % 256));

    std::vector<std::vector<Acc>> results;
    for (int threads : {1, 8}) {
        std::vector<Acc> acc = start;
        tbb::task_arena(threads).execute([&] { captureInterpolation(*mesh, acc, 500, 0.01f); });
        results.push_back(acc);
    }
    EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), sizeof(Acc) * start.size()), 0);
}

// A colour source that adds one contribution per vertex, or fails.
class ConstantColorizer : public MeshColorizer
{
public:
    explicit ConstantColorizer(HolmvarenMesh *mesh, bool fail = false) : MeshColorizer(mesh), mFail(fail) {}
    mutable int calls = 0;

protected:
    void accumulateImpl(std::vector<Acc> &accumulators, Approximator::Proxy *) const override
    {
        ++calls;
        accumulators[0].add(100.f, 50.f, 25.f, 2.f);
        if (mFail)
            throw std::runtime_error("Process stopped by user");
    }

private:
    bool mFail;
};

TEST(MeshColorizer, AccumulateSizesAddsAndRefuses)
{
    auto mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ConstantColorizer colorizer(mesh.get());
    std::vector<Acc> acc;
    colorizer.accumulate(acc, nullptr);
    ASSERT_EQ(acc.size(), 3u);
    colorizer.accumulate(acc, nullptr);
    EXPECT_FLOAT_EQ(acc[0].red, 400.f);
    EXPECT_FLOAT_EQ(acc[0].weight, 4.f);
    acc[0].normalize();
    EXPECT_FLOAT_EQ(acc[0].red, 100.f);
    EXPECT_FLOAT_EQ(acc[0].green, 50.f);
    EXPECT_FLOAT_EQ(acc[0].blue, 25.f);
    EXPECT_FLOAT_EQ(acc[0].weight, 1.f);

    std::vector<Acc> wrong(2);
    try {
        colorizer.accumulate(wrong, nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "MeshColorizer::accumulate: accumulator size does not match the mesh");
    }
    EXPECT_EQ(colorizer.calls, 2);
    EXPECT_EQ(wrong[0].weight, 0.f);

    ConstantColorizer missing(nullptr);
    try {
        missing.run(nullptr);
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "MeshColorizer error - missing mesh");
    }
}

TEST(MeshColorizer, RunInterpolatesOnlyWhenEnabledAndWritesNothingOnFailure)
{
    auto mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ConstantColorizer colorizer(mesh.get());
    EXPECT_EQ(colorizer.interpolationMaxIterations(), 500u);
    EXPECT_FLOAT_EQ(colorizer.interpolationTolerance(), 0.1f);
    EXPECT_EQ(colorizer.blankColor(), 0xFF000000u);
    testing::internal::CaptureStdout();
    colorizer.run(nullptr);
    testing::internal::GetCapturedStdout();
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(mesh->point(i).red, 100) << i;

    colorizer.setInterpolationEnabled(false);
    colorizer.setBlankColor(0xFFFF0000u);
    colorizer.run(nullptr);
    EXPECT_EQ(mesh->point(0).red, 100);
    EXPECT_EQ(mesh->point(1).red, 255);
    EXPECT_EQ(mesh->point(1).green, 0);

    auto untouched = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ConstantColorizer failing(untouched.get(), true);
    EXPECT_THROW(failing.run(nullptr), std::runtime_error);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(untouched->point(i).red, 7) << i;
}

} // namespace
