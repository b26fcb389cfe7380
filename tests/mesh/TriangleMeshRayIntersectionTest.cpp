#include "mesh/RayIntersectionWithOrigin.h"
#include "mesh/TriangleMeshRayIntersectionCalculator.h"
#include "mesh/bvh/Bvh.h"
#include "tests/mesh/MeshTestSupport.h"

#include <limits>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

using korvenda::test::TriangleSoup;
using Vec = Eigen::Vector3f;

namespace {

const float kInf = std::numeric_limits<float>::infinity();

struct Answer
{
    bool any = false;
    bool closest = false;
    float t = 0;
    Vec hit = Vec::Zero();
};

// Every triangle tested with the same triangle test; the smallest t wins.
Answer bruteForce(const TriangleSoup &soup, const Vec &o, const Vec &d, float tMin, float tMax)
{
    Answer answer;
    bvh::Ray ray{{o.x(), o.y(), o.z()}, {d.x(), d.y(), d.z()}, tMin, tMax};
    float limit = tMax;
    for (const auto &t : soup.triangles) {
        const bvh::PrecomputedTriangle tri({t[0].x(), t[0].y(), t[0].z()}, {t[1].x(), t[1].y(), t[1].z()},
                                           {t[2].x(), t[2].y(), t[2].z()});
        float u, v, tt;
        if (bvh::intersectTriangle(tri, ray, limit, u, v, tt)) {
            answer.any = answer.closest = true;
            limit = answer.t = tt;
            answer.hit = Vec(tri.p0[0] - u * tri.e1[0] + v * tri.e2[0], tri.p0[1] - u * tri.e1[1] + v * tri.e2[1],
                             tri.p0[2] - u * tri.e1[2] + v * tri.e2[2]);
        }
    }
    return answer;
}

struct Query
{
    Vec origin, direction;
    float tMin, tMax;
};

std::vector<Query> randomQueries(std::size_t count, float extent, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> where(-0.2f * extent, 1.2f * extent), unit(-1.f, 1.f), range(0.f, extent);
    std::vector<Query> queries;
    for (std::size_t i = 0; i < count; ++i) {
        Query q{Vec(where(rng), where(rng), where(rng)), Vec(unit(rng), unit(rng), unit(rng)), 0.f, kInf};
        if (i % 7 == 0)
            q.direction = Vec::Unit(int(i % 3)) * (i % 2 ? -1.f : 1.f); // axis-parallel
        if (i % 5 == 0) {
            q.tMin = range(rng) * 0.1f;
            q.tMax = q.tMin + range(rng) * 0.2f; // short range
        }
        queries.push_back(q);
    }
    return queries;
}

} // namespace

TEST(TriangleMeshRayIntersection, AgreesWithBruteForce)
{
    for (const auto &[soup, name] : {std::make_pair(korvenda::test::randomSoup(1500, 100.f, 6.f, 3), "soup")}) {
        SCOPED_TRACE(name);
        const TriangleMeshRayIntersectionCalculator calculator(soup);
        for (const Query &q : randomQueries(20000, 100.f, 17)) {
            const Answer expected = bruteForce(soup, q.origin, q.direction, q.tMin, q.tMax);
            EXPECT_EQ(calculator.intersect(q.origin, q.direction, nullptr, q.tMin, q.tMax), expected.any);
            Vec hit;
            ASSERT_EQ(calculator.intersect(q.origin, q.direction, &hit, q.tMin, q.tMax), expected.closest);
            if (expected.closest) {
                EXPECT_LT((hit - expected.hit).norm(), 1e-4f);
            }
        }
    }
}

TEST(TriangleMeshRayIntersection, ClosedMeshFromInsideAndOutside)
{
    const HolmvarenMesh::Ptr sphere = korvenda::test::sphereMesh(Vec(10, 20, 30), 5.f, 24, 48);
    TriangleSoup soup;
    const MeshInterface source(sphere.get());
    for (std::uint64_t i = 0; i < source.triangleCount(); ++i)
        soup.triangles.push_back(source.triangle(i));
    const TriangleMeshRayIntersectionCalculator calculator(source);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    for (int i = 0; i < 20000; ++i) {
        // Half the origins inside the sphere: every ray must hit it.
        const Vec origin = Vec(10, 20, 30) + Vec(unit(rng), unit(rng), unit(rng)) * (i % 2 ? 2.f : 12.f);
        const Vec direction(unit(rng), unit(rng), unit(rng));
        const Answer expected = bruteForce(soup, origin, direction, 0, kInf);
        Vec hit;
        ASSERT_EQ(calculator.intersect(origin, direction, &hit), expected.closest);
        EXPECT_EQ(calculator.intersect(origin, direction, nullptr), expected.any);
        if (i % 2)
            EXPECT_TRUE(expected.closest);
        if (expected.closest) {
            EXPECT_LT((hit - expected.hit).norm(), 1e-4f);
        }
    }
}

TEST(TriangleMeshRayIntersection, EdgeCases)
{
    TriangleSoup soup;
    // Unit right triangle in z = 0, and a farther one in z = 10 (a later leaf possibly).
    soup.triangles.push_back({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)});
    soup.triangles.push_back({Vec(0, 0, 10), Vec(1, 0, 10), Vec(0, 1, 10)});
    const TriangleMeshRayIntersectionCalculator calc(soup);
    const Vec up(0, 0, 1);
    Vec hit;
    struct Case
    {
        const char *name;
        Vec origin, direction;
        float tMin, tMax;
        bool expected;
        float z; // hit height when expected
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"edge", Vec(0.5f, 0, -1), up, 0, kInf, true, 0},
        {"vertex", Vec(1, 0, -1), up, 0, kInf, true, 0},
        {"inside", Vec(0.2f, 0.2f, -1), up, 0, kInf, true, 0},
        {"outside", Vec(0.8f, 0.8f, -1), up, 0, kInf, false, 0},
        {"hit exactly at tMin", Vec(0.2f, 0.2f, -1), up, 1, 5, true, 0},
        {"hit exactly at tMax", Vec(0.2f, 0.2f, -1), up, 0, 1, true, 0},
        {"range before the hit", Vec(0.2f, 0.2f, -1), up, 0, 0.5f, false, 0},
        {"back face", Vec(0.2f, 0.2f, 1), -up, 0, kInf, true, 0},
        {"nearer wins", Vec(0.2f, 0.2f, 20), -up, 0, kInf, true, 10},
        {"range skips the nearer", Vec(0.2f, 0.2f, 20), -up, 11, kInf, true, 0},
        {"zero direction", Vec(0.2f, 0.2f, 0), Vec(0, 0, 0), 0, kInf, false, 0},
        {"NaN direction", Vec(0.2f, 0.2f, -1), Vec(nan, 0, 1), 0, kInf, false, 0},
        {"empty range", Vec(0.2f, 0.2f, -1), up, 2, 1, false, 0},
        {"parallel to the plane", Vec(-1, 0.2f, 0), Vec(1, 0, 0), 0, kInf, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calc.intersect(c.origin, c.direction, nullptr, c.tMin, c.tMax), c.expected);
        hit = Vec(-7, -7, -7);
        EXPECT_EQ(calc.intersect(c.origin, c.direction, &hit, c.tMin, c.tMax), c.expected);
        if (c.expected)
            EXPECT_FLOAT_EQ(hit.z(), c.z);
        else
            EXPECT_EQ(hit, Vec(-7, -7, -7)) << "a miss leaves the hit untouched";
    }
    // The three-argument form never looks behind the origin.
    EXPECT_FALSE(calc.intersect(Vec(0.2f, 0.2f, 11), up, &hit));

    // An empty mesh answers false; non-finite triangles are never hit.
    EXPECT_FALSE(TriangleMeshRayIntersectionCalculator(TriangleSoup()).intersect(Vec(0, 0, -1), up, &hit));
    TriangleSoup poisoned = soup;
    poisoned.triangles.push_back({Vec(nan, 0, 5), Vec(1, 0, 5), Vec(0, 1, 5)});
    const TriangleMeshRayIntersectionCalculator withNan(poisoned);
    ASSERT_TRUE(withNan.intersect(Vec(0.2f, 0.2f, 20), -up, &hit));
    EXPECT_FLOAT_EQ(hit.z(), 10);
}

TEST(TriangleMeshRayIntersection, BoundingBoxClipsQueries)
{
    TriangleSoup soup;
    for (float z : {2.f, 8.f})
        soup.triangles.push_back({Vec(-10, -10, z), Vec(10, -10, z), Vec(0, 10, z)});
    TriangleMeshRayIntersectionCalculator calc(soup);
    // The box [0, 5]^3: T scales by 1/5.
    Eigen::Matrix4f box = Eigen::Matrix4f::Identity() * 0.2f;
    box(3, 3) = 1;
    calc.setBoundingBox(box);
    const Vec up(0, 0, 1);
    Vec hit;
    EXPECT_TRUE(calc.intersect(Vec(1, 1, 1), up, &hit)) << "start inside the box";
    EXPECT_FLOAT_EQ(hit.z(), 2);
    EXPECT_TRUE(calc.intersect(Vec(1, 1, -5), up, &hit)) << "entry from below";
    EXPECT_FLOAT_EQ(hit.z(), 2);
    EXPECT_FALSE(calc.intersect(Vec(1, 1, 3), up, &hit)) << "z = 8 lies beyond the exit";
    EXPECT_FALSE(calc.intersect(Vec(-1, 1, 1), Vec(0, 1, 0), &hit)) << "parallel outside the box";
    calc.setBoundingBox(std::nullopt);
    EXPECT_TRUE(calc.intersect(Vec(1, 1, 3), up, &hit));
    EXPECT_FLOAT_EQ(hit.z(), 8);
}

TEST(TriangleMeshRayIntersection, DoubleFrontInProjectCoordinates)
{
    auto mesh = korvenda::test::sphereMesh(Vec(0, 0, 0), 5.f, 12, 24);
    mesh->translateOrigin(500000.0, 5400000.0, 100.0);
    const RayIntersectionWithOrigin front(*mesh);
    const TriangleMeshRayIntersectionCalculator local(MeshInterface(mesh.get()));
    Eigen::Vector3d hit;
    ASSERT_TRUE(front.intersect(Eigen::Vector3d(500000.0, 5400000.0, 120.0), Eigen::Vector3d(0, 0, -1), &hit));
    Eigen::Vector3f localHit;
    ASSERT_TRUE(local.intersect(Vec(0, 0, 20), Vec(0, 0, -1), &localHit));
    EXPECT_NEAR(hit.z(), 100.0 + localHit.z(), 1e-6);
    EXPECT_NEAR(hit.x(), 500000.0 + localHit.x(), 1e-6);
    // One vector as origin and hit.
    Eigen::Vector3d same(500000.0, 5400000.0, 120.0);
    ASSERT_TRUE(front.intersect(same, Eigen::Vector3d(0, 0, -1), &same));
    EXPECT_EQ(same, hit);
    // The largest double as range end works like infinity.
    EXPECT_TRUE(front.intersect(Eigen::Vector3d(500000.0, 5400000.0, 120.0), Eigen::Vector3d(0, 0, -1), nullptr, 0.0,
                                std::numeric_limits<double>::max()));
}

TEST(TriangleMeshRayIntersection, SameAnswersOnAnyThreadCount)
{
    const TriangleSoup soup = korvenda::test::randomSoup(5000, 100.f, 4.f, 9);
    const std::vector<Query> queries = randomQueries(20000, 100.f, 23);
    auto answers = [&](const TriangleMeshRayIntersectionCalculator &calc, bool parallel) {
        std::vector<Vec> hits(queries.size(), Vec::Constant(-1));
        auto one = [&](std::size_t i) {
            Vec hit;
            if (calc.intersect(queries[i].origin, queries[i].direction, &hit, queries[i].tMin, queries[i].tMax))
                hits[i] = hit;
        };
        if (parallel)
            tbb::parallel_for(std::size_t(0), queries.size(), one);
        else
            for (std::size_t i = 0; i < queries.size(); ++i)
                one(i);
        return hits;
    };
    std::unique_ptr<TriangleMeshRayIntersectionCalculator> serialBuild;
    {
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        serialBuild = std::make_unique<TriangleMeshRayIntersectionCalculator>(soup);
    }
    const TriangleMeshRayIntersectionCalculator parallelBuild(soup);
    const auto serial = answers(*serialBuild, false);
    EXPECT_EQ(answers(parallelBuild, true), serial);
    EXPECT_EQ(answers(*serialBuild, true), serial);
}
