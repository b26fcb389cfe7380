#include "align/averaging/ACDInternal.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <limits>

using namespace mvg::sfm::acd;
using mvg::Pair;
using mvg::sfm::ACDOptions;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool sameCounters(const EdgeWeightCounters &a, const EdgeWeightCounters &b)
{
    return a.noInformation == b.noInformation && a.rawUnusable == b.rawUnusable && a.upperClamp == b.upperClamp
           && a.lowerClamp == b.lowerClamp && a.emptyProducerFallback == b.emptyProducerFallback;
}

} // namespace

TEST(AcdNormalizeEdgeWeights, KnownAnswers)
{
    struct Case
    {
        const char *name;
        double maxEdgeWeight;
        std::vector<double> weights;
        std::vector<uint8_t> noInformation; // empty: not given
        std::vector<uint8_t> producer;      // empty: not given
        std::vector<double> expected;
        EdgeWeightCounters counters;
    };
    const Case cases[] = {
        {"upper middle median", 5, {1, 2, 3, 4}, {}, {}, {1.0 / 3, 2.0 / 3, 1, 4.0 / 3}, {}},
        {"both clamps", 5, {0.01, 1, 100}, {}, {}, {0.2, 1, 5}, {0, 0, 1, 1, 0}},
        {"collapsed range", 1, {0.01, 1, 100}, {}, {}, {1, 1, 1}, {0, 0, 1, 1, 0}},
        {"unusable raw weights", 5, {kNaN, 1e-7, 2, 4}, {}, {}, {0.2, 0.2, 0.5, 1}, {0, 2, 0, 0, 0}},
        {"no information flag", 5, {7, 1, 2}, {1, 0, 0}, {0, 0, 0}, {0.2, 0.5, 1}, {1, 0, 0, 0, 0}},
        {"two producers", 5, {10, 0.1, 10, 0.1}, {0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {}},
        {"empty", 5, {}, {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ACDOptions options;
        options.max_edge_weight = c.maxEdgeWeight;
        std::vector<double> w = c.weights;
        EdgeWeightCounters counters;
        NormalizeEdgeWeights(options, w, c.noInformation.empty() ? nullptr : &c.noInformation,
                             c.producer.empty() ? nullptr : &c.producer, counters);
        ASSERT_EQ(w.size(), c.expected.size());
        for (std::size_t k = 0; k < w.size(); ++k)
            EXPECT_DOUBLE_EQ(w[k], c.expected[k]) << k;
        EXPECT_TRUE(sameCounters(counters, c.counters));
    }
}

TEST(AcdInformation, NormalizationKnownAnswers)
{
    Matrix3d K;
    double mu = 0;
    ASSERT_TRUE(NormalizeInformation(Vector3d(4, 1, 1).asDiagonal(), K, mu));
    EXPECT_DOUBLE_EQ(mu, 2.0);
    EXPECT_TRUE(K.isApprox(Matrix3d(Vector3d(2, 0.5, 0.5).asDiagonal()), 1e-15));
    EXPECT_TRUE(BlendInformation(K, 0.3).isApprox(Matrix3d(Vector3d(1.7, 0.65, 0.65).asDiagonal()), 1e-15));
    EXPECT_EQ(BlendInformation(K, 0.0), K);

    // The zero Hessian: eigenvalues raised to 1e-8, the mean just above the floor.
    ASSERT_TRUE(NormalizeInformation(Matrix3d::Zero(), K, mu));
    EXPECT_EQ(mu, 1.0000000000000002e-08);
    EXPECT_TRUE(K.isApprox(Matrix3d::Identity(), 1e-12));

    // Slightly negative eigenvalues pass within −1e-5·max(1, λmax), larger ones fail.
    const Matrix3d Q = Eigen::AngleAxisd(0.7, Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    EXPECT_TRUE(NormalizeInformation(Q * Vector3d(-1e-6, 2, 3).asDiagonal() * Q.transpose(), K, mu));
    EXPECT_NEAR(mu, (1e-8 + 5.0) / 3.0, 1e-12);
    EXPECT_FALSE(NormalizeInformation(Q * Vector3d(-0.01, 1, 10).asDiagonal() * Q.transpose(), K, mu));
    Matrix3d bad = Matrix3d::Identity();
    bad(1, 2) = kNaN;
    EXPECT_FALSE(NormalizeInformation(bad, K, mu));
}

TEST(AcdWorkingGraph, EdgesInformationAndAdjacency)
{
    // Edges: (10,20) Ceres diag(4,1,1); (20,30) none; (30,10) NaN rotation; (10,40)
    // Hessian stored only under (40,10); (10,30) failing Hessian.
    const Matrix3d R = Eigen::AngleAxisd(0.2, Vector3d::UnitY()).toRotationMatrix();
    Matrix3d nanRotation = R;
    nanRotation(0, 0) = kNaN;
    RelativeRotations relatives{RelativeRotation(10, 20, R, 2.0f), RelativeRotation(20, 30, R, 1.0f),
                                RelativeRotation(30, 10, nanRotation, 1.0f), RelativeRotation(10, 40, R, 1.0f),
                                RelativeRotation(10, 30, R, 1.0f)};
    InformationMap hessians{{{10, 20}, Vector3d(4, 1, 1).asDiagonal()},
                            {{40, 10}, Vector3d(3, 3, 3).asDiagonal()},
                            {{10, 30}, Vector3d(-0.01, 1, 10).asDiagonal()}};
    std::map<Pair, int> producers{{{10, 20}, 1}, {{40, 10}, 1}, {{10, 30}, 2}};
    const ACDOptions options;
    const WorkingGraph g = BuildWorkingGraph(relatives, hessians, producers, options);

    ASSERT_EQ(g.N, 4);
    ASSERT_EQ(g.E, 5);
    EXPECT_EQ(g.poseIds, (std::vector<mvg::IndexT>{10, 20, 30, 40}));
    EXPECT_EQ(g.ends[2], (std::array<int, 2>{2, 0}));
    EXPECT_TRUE(g.K[0].isApprox(Matrix3d(Vector3d(1.7, 0.65, 0.65).asDiagonal()), 1e-15));
    EXPECT_TRUE(g.K[1].isApprox(Matrix3d::Identity(), 1e-15));
    EXPECT_EQ(g.Rab[2], Matrix3d::Identity());
    EXPECT_EQ(g.noInformation, (std::vector<uint8_t>{0, 1, 1, 1, 1}));
    EXPECT_EQ(g.producerCeres, (std::vector<uint8_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(g.normalizationFailures, 2); // edge 4, and edge 2 whose NaN rotation conjugates the (10,30) Hessian
    EXPECT_EQ(g.noMeasurement, 3);
    EXPECT_EQ(g.fallbackBlend, 4);
    EXPECT_EQ(g.anisoCounters.noInformation, 4);
    // Only edge 0 keeps usable anisotropic information: its own median gives 1.
    EXPECT_EQ(g.wAniso, (std::vector<double>{1, 0.2, 0.2, 0.2, 0.2}));
    EXPECT_EQ(g.wIso, (std::vector<double>{2, 1, 1, 1, 1}));

    // Edge matrices: identity information gives C^aniso = C^iso.
    EXPECT_TRUE(g.Ciso[1].isApprox(0.5 * g.Rab[1], 1e-15));
    EXPECT_TRUE(g.Caniso[0].isApprox(Matrix3d(Vector3d(-0.2, 0.85, 0.85).asDiagonal()) * g.Rab[0], 1e-14));

    // Runs in edge order: node 10 (index 0) sees edges 0, 2, 3, 4.
    EXPECT_EQ(g.offsets, (std::vector<int>{0, 4, 6, 9, 10}));
    EXPECT_EQ(std::vector<AdjacencyEntry>(g.adjacency.begin(), g.adjacency.begin() + 4),
              (std::vector<AdjacencyEntry>{{1, 0}, {2, 2}, {3, 3}, {2, 4}}));
}

TEST(AcdWorkingGraph, PopulationReport)
{
    RelativeRotations relatives{RelativeRotation(1, 2), RelativeRotation(2, 3), RelativeRotation(1, 3)};
    InformationMap hessians{{{1, 2}, Matrix3d::Identity()}};
    const WorkingGraph g = BuildWorkingGraph(relatives, hessians, {{{1, 2}, 1}}, ACDOptions());
    testing::internal::CaptureStdout();
    ReportEdgeWeightPopulation(g);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[ACD] Edge-weight population: 3 edges\n"
              "  producer Ceres/FD-or-missing:        1 / 2\n"
              "  Hessian normalization failures:     0\n"
              "  pairs with no Hessian measurement:  2\n"
              "  fallback-blend edges (alpha=0.5):   2\n"
              "[ACD] Anisotropic weights:\n"
              "  pinned to floor (no information):   2\n"
              "  pinned to floor (raw w <= 1e-6):    0\n"
              "  hit max_edge_weight clamp:           0\n"
              "  hit 1/max_edge_weight clamp:         0\n"
              "  empty-producer median fallbacks:     0\n"
              "[ACD] Isotropic weights:\n"
              "  pinned to floor (raw w <= 1e-6):    0\n"
              "  hit max_edge_weight clamp:           0\n"
              "  hit 1/max_edge_weight clamp:         0\n"
              "\n");
}
