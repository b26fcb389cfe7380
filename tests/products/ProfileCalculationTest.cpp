#include "products/terrain/ProfileCalculation.h"

#include "core/Approximator.h"
#include "model/HolmvarenTransverseProfile.h"
#include "products/terrain/ProfileTraceIndex.h"
#include "tests/model/CloudTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>

#include <QStringList>

#include <gtest/gtest.h>
#include <omp.h>

namespace {

using korvenda::test::cloudOf;
using ProfileCalculation::Options;

PointXYZRGBL point(float x, float y, float z, std::uint8_t code = 0)
{
    PointXYZRGBL p = korvenda::test::makePoint(x, y, z);
    p.setCode(code);
    return p;
}

Options along(const QVector<QPointF> &line)
{
    Options options;
    options.definitionLine = QPolygonF(line);
    return options;
}

// A dense ground line z = 0.1 x for x in [x0, x1], at y in a narrow band.
std::vector<PointXYZRGBL> groundLine(float x0, float x1, float y = 0.0f)
{
    std::vector<PointXYZRGBL> points;
    for (float x = x0; x <= x1; x += 0.05f)
        points.push_back(point(x, y, 0.1f * x));
    return points;
}

TEST(ProfileCalculationTest, TransverseLines)
{
    struct Case
    {
        const char *what;
        QVector<QPointF> line;
        float spacing;
        QList<QLineF> expected;
    };
    const Case cases[] = {
        {"straight 25 m", {{0, 0}, {25, 0}}, 10, {{{0, 5}, {0, -7}}, {{10, 5}, {10, -7}}, {{20, 5}, {20, -7}}}},
        {"none at the end", {{0, 0}, {20, 0}}, 10, {{{0, 5}, {0, -7}}, {{10, 5}, {10, -7}}}},
        {"across a bend", {{0, 0}, {10, 0}, {10, 10}}, 6,
         {{{0, 5}, {0, -7}}, {{6, 5}, {6, -7}}, {{5, 2}, {17, 2}}, {{5, 8}, {17, 8}}}},
        {"zero-length segment holds no station", {{0, 0}, {0, 0}, {0, 10}}, 6, {{{-5, 0}, {7, 0}}, {{-5, 6}, {7, 6}}}},
    };
    for (const Case &c : cases) {
        Options options = along(c.line);
        options.transverse = true;
        options.transverseDistance = c.spacing;
        options.transverseLengthLeft = 5;
        options.transverseLengthRight = 7;
        EXPECT_EQ(ProfileCalculation::transverseLines(options), c.expected) << c.what;
        options.transverse = false;
        EXPECT_TRUE(ProfileCalculation::transverseLines(options).isEmpty()) << c.what;
    }
}

TEST(ProfileCalculationTest, BandSelection)
{
    // pointsDistance 0.125: a point exactly that far is out, one just inside is in, whatever its height.
    const auto cloud = cloudOf({point(5, 0.125f, 0), point(5, 0.1249f, 1000), point(5, -0.1249f, -3),
                                point(10.05f, 0, 2), point(-0.2f, 0, 2), point(5, 0.3f, 0)},
                               Origin{1000, 2000, 50});
    Options options = along({{1000, 2000}, {1010, 2000}});
    options.pointsDistance = 0.125;
    auto profile = std::make_shared<HolmvarenProfile>();
    profile->origin = Eigen::Vector3d(1000, 2000, 50);
    profile->definitionLine = options.definitionLine;
    const QVector<QPointF> &points2d = ProfileCalculation::projectPoints(profile, cloud, options);
    // The point past the last vertex is in the band but has no station.
    ASSERT_EQ(profile->points3d->pointCount(), 3u);
    EXPECT_EQ(profile->points3d->point(0).z, 1000.0f);
    EXPECT_EQ(profile->points3d->point(2).x, 10.05f);
    EXPECT_EQ(profile->points3d->origin(), (Origin{1000, 2000, 50}));
    // Equal stations keep the point order.
    EXPECT_EQ(points2d, (QVector<QPointF>{{5, 1000}, {5, -3}}));
}

TEST(ProfileCalculationTest, VisibleClassesOnly)
{
    const auto cloud = cloudOf({point(1, 0, 0, 2), point(2, 0, 0, 7), point(3, 0, 0, 2)});
    cloud->pointClasses()[2] = {true, QStringLiteral("Ground")};
    cloud->pointClasses()[7] = {false, QStringLiteral("Vegetation")};
    Options options = along({{0, 0}, {10, 0}});
    auto profile = std::make_shared<HolmvarenProfile>();
    profile->definitionLine = options.definitionLine;
    EXPECT_EQ(ProfileCalculation::selectPoints(profile, cloud, options)->pointCount(), 3u);
    options.visibleClassesOnly = true;
    const auto selected = ProfileCalculation::selectPoints(profile, cloud, options);
    ASSERT_EQ(selected->pointCount(), 2u);
    EXPECT_EQ(selected->point(1).x, 3.0f);
}

TEST(ProfileCalculationTest, LongitudinalAndTransverseProfiles)
{
    std::vector<PointXYZRGBL> points = groundLine(-1, 26);
    for (float x : {0.0f, 10.0f, 20.0f}) {
        const auto across = groundLine(-5, 5);
        for (const PointXYZRGBL &p : across)
            points.push_back(point(x, p.x, 0.1f * x + 0.2f * p.x));
    }
    const auto cloud = cloudOf(points, Origin{0, 0, 100});
    Options options = along({{0, 0}, {25, 0}});
    options.transverse = true;
    options.transverseLengthLeft = 5;
    options.transverseLengthRight = 7;

    Approximator::Run run;
    QStringList statuses;
    QObject::connect(&run.root(), &Approximator::Base::statusChanged,
                     [&](bool, const QString &text) { statuses.append(text); });
    const std::vector<HolmvarenProfile::Ptr> profiles = ProfileCalculation::calculate(cloud, options, run.root());
    EXPECT_EQ(statuses, (QStringList{"Calculating longitudinal profile", "Calculating transverse profile 1/3",
                                     "Calculating transverse profile 2/3", "Calculating transverse profile 3/3"}));
    ASSERT_EQ(profiles.size(), 4u);
    EXPECT_FALSE(profiles[0]->isTransverse());
    EXPECT_EQ(profiles[0]->transverseDistance, 10.0f);
    EXPECT_EQ(profiles[0]->name, QStringLiteral("New profile"));
    EXPECT_EQ(profiles[0]->origin, Eigen::Vector3d(0, 0, 100));
    EXPECT_EQ(profiles[0]->cloudId, cloud->id());
    EXPECT_EQ(profiles[0]->definitionLine, options.definitionLine);
    EXPECT_EQ(profiles[0]->line3d.size(), std::size_t(profiles[0]->line2d.size()));
    for (int i = 1; i <= 3; ++i) {
        const auto transverse = std::dynamic_pointer_cast<HolmvarenTransverseProfile>(profiles[std::size_t(i)]);
        ASSERT_TRUE(transverse);
        const float x = 10.0f * float(i - 1);
        EXPECT_EQ(transverse->transverseDistanceStart, x);
        EXPECT_EQ(transverse->transverseDistanceLeft, 5.0f);
        EXPECT_EQ(transverse->transverseDistanceRight, 7.0f);
        EXPECT_EQ(transverse->transverseDistance, -1.0f);
        EXPECT_EQ(transverse->definitionLine, QPolygonF(QVector<QPointF>{{x, 5}, {x, -7}}));
        // Station 0 at the left end (y = 5): height 0.1 x + 0.2 y.
        ASSERT_FALSE(transverse->line2d.isEmpty());
        for (const QPointF &p : transverse->line2d)
            EXPECT_NEAR(p.y(), 0.1 * x + 0.2 * (5 - p.x()), 0.02) << i;
    }

    options.transverse = false;
    Approximator::Run single;
    const auto one = ProfileCalculation::calculate(cloud, options, single.root());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->transverseDistance, -1.0f);
}

TEST(ProfileCalculationTest, SameProfileForAnyThreadCount)
{
    // More points than the parallel loops need to split, with many equal stations.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> x(0.0f, 40.0f), y(-0.3f, 0.3f), z(0.0f, 0.05f);
    std::vector<PointXYZRGBL> points;
    for (int i = 0; i < 40000; ++i) {
        const float px = i % 4 == 0 ? std::round(x(random)) : x(random);
        points.push_back(point(px, y(random), 0.02f * px + z(random)));
    }
    const auto cloud = cloudOf(points, Origin{10, 20, 30});
    const Options options = along({{10, 20}, {25, 20}, {50, 21}});
    std::vector<HolmvarenProfile::Ptr> runs;
    const int threads = omp_get_max_threads();
    for (int n : {1, 8}) {
        omp_set_num_threads(n);
        Approximator::Run run;
        runs.push_back(ProfileCalculation::calculate(cloud, options, run.root()).at(0));
    }
    omp_set_num_threads(threads);
    EXPECT_GT(runs[0]->points2d.size(), 1000);
    EXPECT_EQ(runs[0]->points2d, runs[1]->points2d);
    EXPECT_EQ(runs[0]->line2d, runs[1]->line2d);
    EXPECT_EQ(runs[0]->line3d, runs[1]->line3d);
    ASSERT_EQ(runs[0]->points3d->pointCount(), runs[1]->points3d->pointCount());
    for (std::size_t i = 0; i < runs[0]->points3d->pointCount(); ++i)
        ASSERT_EQ(runs[0]->points3d->point(i).x, runs[1]->points3d->point(i).x);
}

TEST(ProfileCalculationTest, NothingToCalculateAndRefusals)
{
    const auto cloud = cloudOf(groundLine(0, 10));
    Approximator::Run run;
    int statuses = 0;
    QObject::connect(&run.root(), &Approximator::Base::statusChanged, [&] { ++statuses; });
    EXPECT_TRUE(ProfileCalculation::calculate(cloud, along({{0, 0}}), run.root()).empty());
    EXPECT_EQ(statuses, 0);

    const auto far = ProfileCalculation::calculate(cloud, along({{0, 50}, {10, 50}}), run.root());
    ASSERT_EQ(far.size(), 1u);
    EXPECT_EQ(far[0]->points3d->pointCount(), 0u);
    EXPECT_TRUE(far[0]->points2d.isEmpty());
    EXPECT_TRUE(far[0]->line2d.isEmpty());
    EXPECT_TRUE(far[0]->line3d.empty());

    for (float spacing : {0.0f, -5.0f, std::nanf("")}) {
        Options options = along({{0, 0}, {10, 0}});
        options.transverse = true;
        options.transverseDistance = spacing;
        Approximator::Run refused;
        EXPECT_THROW(ProfileCalculation::calculate(cloud, options, refused.root()), std::invalid_argument);
        EXPECT_FALSE(refused.root().castDone());
    }
}

TEST(ProfileCalculationTest, HaltStopsTheWalk)
{
    const auto cloud = cloudOf(groundLine(0, 10));
    Approximator::Run run;
    run.control().stop();
    try {
        ProfileCalculation::calculate(cloud, along({{0, 0}, {10, 0}}), run.root());
        FAIL() << "no stop";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Process stopped by user");
    }
}

// --- line tracing

QVector<QPointF> trace(const QVector<QPointF> &points, bool compaction = true, double segmentLength = 0.3)
{
    Approximator::Run run;
    return profile_trace::averagePath(profile_trace::tracePath(points, 0.1, run.root(), compaction), segmentLength);
}

double rampTruth(double s)
{
    return 0.05 * s + (s > 25.0 ? 1.0 : 0.0);
}

TEST(ProfileTraceTest, RampWithAStepAndNoise)
{
    std::mt19937 random(42);
    std::uniform_real_distribution<double> station(0.0, 50.0);
    std::normal_distribution<double> noise(0.0, 0.02);
    QVector<QPointF> points;
    for (int i = 0; i < 6000; ++i) {
        const double s = station(random);
        points.append(QPointF(s, rampTruth(s) + noise(random)));
    }
    std::sort(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });

    const QVector<QPointF> line = trace(points);
    ASSERT_GT(line.size(), 50);
    EXPECT_EQ(line.first(), points.first());
    EXPECT_EQ(line.last(), points.last());
    for (const QPointF &p : line) {
        if (std::fabs(p.x() - 25.0) > 0.5) {
            EXPECT_NEAR(p.y(), rampTruth(p.x()), 0.1) << "station " << p.x();
        }
    }
    EXPECT_EQ(trace(points, false), line);
}

TEST(ProfileTraceTest, SmallCases)
{
    EXPECT_EQ(trace({{3, 4}}), (QVector<QPointF>{{3, 4}, {3, 4}}));
    // All closer than the segment length: the first and the last point of the sorted path.
    const QVector<QPointF> close{{0, 0}, {0.05, 0.01}, {0.1, 0}, {0.12, 0.02}};
    const QVector<QPointF> line = trace(close);
    ASSERT_EQ(line.size(), 2);
    EXPECT_EQ(line.first(), close.first());
    EXPECT_EQ(line.last(), close.last());
    // A gap wider than the neighbourhood is crossed straight: at most the
    // vertex of the run that reaches over it lies inside.
    QVector<QPointF> clusters;
    for (int i = 0; i <= 40; ++i)
        clusters.append(QPointF(i * 0.025, 1.0));
    for (int i = 0; i <= 40; ++i)
        clusters.append(QPointF(5.0 + i * 0.025, 2.0));
    const QVector<QPointF> crossing = trace(clusters);
    EXPECT_EQ(crossing.last(), clusters.last());
    EXPECT_LE(std::count_if(crossing.begin(), crossing.end(), [](const QPointF &p) { return p.x() > 1.0 && p.x() < 5.0; }),
              1);
}

TEST(ProfileTraceTest, IndexSkipsVisitedPoints)
{
    ProfileTraceIndex index({{0, 0}, {1, 0}, {2, 0}, {0.05, 0}});
    EXPECT_EQ(index.nearestUnvisited({0, 0}, 2), (std::vector<std::size_t>{0, 3}));
    index.setVisited(0);
    index.setVisited(0);
    EXPECT_EQ(index.visitedCount(), 1u);
    EXPECT_EQ(index.nearestUnvisited({0, 0}, 8), (std::vector<std::size_t>{3, 1, 2}));
    EXPECT_EQ(index.unvisitedWithin({0, 0}, 1.0), 1u);
    index.compact();
    EXPECT_EQ(index.points(), (QList<QPointF>{{1, 0}, {2, 0}, {0.05, 0}}));
    EXPECT_EQ(index.visitedCount(), 0u);
}

} // namespace
