#include "products/terrain/HolContourLinesCalculation.h"

#include "core/Approximator.h"
#include "products/terrain/ContourLinesSimplification.h"
#include "tests/products/TerrainFixtures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

using korvenda::test::makeGridSurface;
using korvenda::test::contourLines;
using Lines = HolmvarenContourLines::LineMap;

TEST(HolContourLinesCalculationTest, ConeGivesOneClosedCirclePerLevel)
{
    // Apex 9.5 m, slope 1, standing on a plane at 0.5 m. The apex lies off
    // the nodes, so that no node sits exactly on a level.
    const float cell = 0.1f;
    const double cx = 11.03, cy = 10.97;
    const auto surface = makeGridSurface(221, 221, cell, Origin{500.0, 800.0, 0.0}, [&](double x, double y) {
        return std::max(0.5, 9.5 - std::hypot(x - cx, y - cy));
    });
    const Lines lines = contourLines(surface, 1.0);
    ASSERT_EQ(lines.keys(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (int k = 1; k <= 9; ++k) {
        ASSERT_EQ(lines[k].size(), 1) << "level " << k;
        const HolmvarenContourLines::Polyline &line = lines[k][0];
        EXPECT_EQ(line.first(), line.last()) << "level " << k << " is not closed";
        for (const auto &p : line) {
            EXPECT_NEAR(std::hypot(p.x() - cx, p.y() - cy), 9.5 - k, cell / 2) << "level " << k;
            EXPECT_FLOAT_EQ(p.z(), float(k));
        }
    }
}

TEST(HolContourLinesCalculationTest, InclinedPlaneGivesStraightLines)
{
    // z = 0.1 x over x in [0.1, 49.7]; nodes never lie on a level.
    const auto surface = makeGridSurface(30, 125, 0.4f, Origin{0.1, 0.0, 0.0},
                                         [](double x, double) { return 0.1 * (x + 0.1); });
    const Lines lines = contourLines(surface, 0.5);
    ASSERT_EQ(lines.keys(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (int k = 1; k <= 9; ++k) {
        ASSERT_EQ(lines[k].size(), 1) << "level " << k;
        const HolmvarenContourLines::Polyline &line = lines[k][0];
        EXPECT_NEAR(std::fabs(line.first().y() - line.last().y()), 29 * 0.4, 1e-4) << "level " << k;
        for (const auto &p : line)
            EXPECT_NEAR(p.x() + 0.1, 5.0 * k, 1e-4) << "level " << k;
    }
}

TEST(HolContourLinesCalculationTest, ResultCarriesOriginNameAndSkipsNonFiniteTriangles)
{
    const auto height = [](double x, double y) { return x + 0.5 * y; };
    const auto surface = makeGridSurface(5, 5, 1.0f, Origin{10.0, 20.0, 30.0}, height);
    const auto withoutCentre = makeGridSurface(5, 5, 1.0f, Origin{10.0, 20.0, 30.0}, height);
    const std::uint32_t centre = 12;
    surface->point(centre).z = std::numeric_limits<float>::quiet_NaN();
    auto &triangles = withoutCentre->triangles();
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                   [&](const HolmvarenMesh::Triangle &t) {
                                       return std::find(t.begin(), t.end(), centre) != t.end();
                                   }),
                    triangles.end());

    Approximator::Run run;
    HolContourLinesCalculation calculation;
    calculation.setSurface(surface);
    calculation.setEquidistance(0.5);
    const HolmvarenContourLines::Ptr result = calculation.calculate(run.root());
    EXPECT_EQ(result->origin(), Eigen::Vector3d(10.0, 20.0, 30.0));
    EXPECT_EQ(result->equidistance(), 0.5);
    EXPECT_EQ(result->name, QStringLiteral("Contour Lines_0.5"));
    EXPECT_FALSE(result->lines().isEmpty());
    EXPECT_EQ(result->lines(), contourLines(withoutCentre, 0.5));

    const auto empty = std::make_shared<HolmvarenMeshCloud>();
    EXPECT_TRUE(contourLines(empty, 1.0).isEmpty());
}

TEST(HolContourLinesCalculationTest, RefusesBadSettingsBeforeTheRun)
{
    const auto surface = makeGridSurface(3, 3, 1.0f, Origin{}, [](double x, double) { return x; });
    for (double e : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        Approximator::Run run;
        HolContourLinesCalculation calculation;
        calculation.setSurface(surface);
        calculation.setEquidistance(e);
        EXPECT_THROW(calculation.calculate(run.root()), std::invalid_argument) << e;
        EXPECT_FALSE(run.root().castDone());
    }
    Approximator::Run run;
    EXPECT_THROW(HolContourLinesCalculation().calculate(run.root()), std::invalid_argument);
}

TEST(HolContourLinesCalculationTest, HaltedRunThrowsStopped)
{
    const auto surface = makeGridSurface(10, 10, 1.0f, Origin{}, [](double x, double) { return x; });
    Approximator::Run run;
    run.control().stop();
    HolContourLinesCalculation calculation;
    calculation.setSurface(surface);
    try {
        calculation.calculate(run.root());
        FAIL() << "no stop";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Process stopped by user");
    }
}

// --- simplification

std::unique_ptr<HolmvarenContourLines> sourceLines(const Lines &lines, double equidistance)
{
    auto source = std::make_unique<HolmvarenContourLines>(lines, equidistance, Eigen::Vector3d(1, 2, 3));
    source->name = QStringLiteral("Contours of the quarry");
    return source;
}

Lines simplified(const HolmvarenContourLines &source, std::uint64_t passes)
{
    ContourLinesSimplification settings;
    settings.setSmoothingIterations(passes);
    Approximator::Run run;
    const auto result = HolContourLinesCalculation::simplify(settings, source, run.root());
    EXPECT_EQ(result->name, source.name);
    EXPECT_EQ(result->origin(), source.origin());
    EXPECT_EQ(result->equidistance(), source.equidistance());
    return result->lines();
}

TEST(ContourLinesSimplificationTest, ThinningToleranceIsAFractionOfTheEquidistance)
{
    // Equidistance 10: tolerance 0.5, exactly the middle point's distance in the first line.
    using P = HolmvarenContourLines::Point;
    const Lines lines{{2,
                       {{P(0, 0, 20), P(5, 0.5f, 20), P(10, 0, 20)},
                        {P(0, 0, 20), P(5, 0.5001f, 20), P(10, 0, 20)},
                        {P(0, 0, 20), P(1, 0, 20), P(2, 0, 20), P(3, 0, 20)},
                        {P(0, 0, 20), P(1, 1, 20)}}}};
    const Lines result = simplified(*sourceLines(lines, 10.0), 0);
    const Lines expected{{2,
                          {{P(0, 0, 20), P(10, 0, 20)},
                           {P(0, 0, 20), P(5, 0.5001f, 20), P(10, 0, 20)},
                           {P(0, 0, 20), P(3, 0, 20)},
                           {P(0, 0, 20), P(1, 1, 20)}}}};
    EXPECT_EQ(result, expected);
}

TEST(ContourLinesSimplificationTest, HeightsDoNotDecideAndClosedLinesStayClosed)
{
    using P = HolmvarenContourLines::Point;
    HolmvarenContourLines::Polyline wavy, wavyHigh, ring;
    for (int i = 0; i <= 40; ++i) {
        const float x = float(i) * 0.25f;
        wavy.append(P(x, 0.3f * std::sin(x), 1.0f));
        wavyHigh.append(P(x, 0.3f * std::sin(x), 1.0f + 0.5f * float(i % 3)));
    }
    for (int i = 0; i < 24; ++i)
        ring.append(P(std::cos(i * 0.2618f), std::sin(i * 0.2618f), 4.0f));
    ring.append(ring.first());
    const auto source = sourceLines({{1, {wavy, wavyHigh}}, {4, {ring}}}, 1.0);
    const Lines before = source->lines();
    for (std::uint64_t passes : {0u, 3u}) {
        const Lines result = simplified(*source, passes);
        ASSERT_EQ(result[1].size(), 2);
        ASSERT_EQ(result[1][0].size(), result[1][1].size());
        for (int i = 0; i < result[1][0].size(); ++i) {
            EXPECT_EQ(result[1][0][i].x(), result[1][1][i].x());
            EXPECT_EQ(result[1][0][i].y(), result[1][1][i].y());
        }
        const HolmvarenContourLines::Polyline &closed = result[4][0];
        EXPECT_EQ(closed.first(), closed.last()) << passes << " passes";
        EXPECT_LT(closed.size(), ring.size());
        EXPECT_GE(closed.size(), 4);
    }
    EXPECT_EQ(source->lines(), before);
}

} // namespace
