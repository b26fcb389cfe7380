#include "dense/Classification.h"

#include "core/Approximator.h"
#include "tests/dense/ClassificationFixtures.h"

#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

using namespace korvenda::test;

namespace {

constexpr double Missing = -std::numeric_limits<double>::infinity();
constexpr double Pi = 3.14159265358979323846;

Classification::CellPlane horizontal(double height)
{
    return {true, 0.0, 0.0, 1.0, -height};
}

// Planes for a flat grid: valid and horizontal where the pattern (row-major)
// holds '#', invalid elsewhere.
Classification::Planes flatPlanes(int rows, int cols, const char *pattern)
{
    Classification::Planes planes(rows, QVector<Classification::CellPlane>(cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (pattern[r * cols + c] == '#')
                planes[r][c] = horizontal(0.0);
    return planes;
}

Eigen::MatrixXi labelGrid(int rows, int cols, std::initializer_list<int> values)
{
    Eigen::MatrixXi labels(rows, cols);
    auto it = values.begin();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            labels(r, c) = *it++;
    return labels;
}

// A unit vector whose dot product with itself rounds above 1.
Eigen::Vector3d overlongUnitVector()
{
    for (int i = 1; i < 100000; ++i) {
        const Eigen::Vector3d n = Eigen::Vector3d(0.001 * i, 0.37, 1.0).normalized();
        if (n.dot(n) > 1.0)
            return n;
    }
    ADD_FAILURE() << "no vector found";
    return Eigen::Vector3d::UnitZ();
}

} // namespace

TEST(ClassificationComponents, LabelsAndLargestComponents)
{
    struct Case
    {
        const char *name;
        int rows, cols;
        const char *pattern;
        Eigen::MatrixXi labels;
        QVector<int> largest;
    };
    const Case cases[] = {
        {"no valid plane", 2, 3, "......", Eigen::MatrixXi::Zero(2, 3), {}},
        {"three components, largest last", 2, 7, "###.#.#" "##..#..", labelGrid(2, 7, {1, 1, 1, 0, 2, 0, 3, 1, 1, 0, 0, 2, 0, 0}),
         {3, 2, 1}},
        // The arms of the U get labels 1 and 2 before they meet in the last row.
        {"U shape ends with the smaller label", 3, 3, "#.#" "#.#" "###",
         labelGrid(3, 3, {1, 0, 1, 1, 0, 1, 1, 1, 1}), {1}},
        {"twelve single cells give the ten largest", 1, 23, "#.#.#.#.#.#.#.#.#.#.#.#",
         labelGrid(1, 23, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0, 11, 0, 12}),
         {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        auto classification = classificationOnGrid(Eigen::MatrixXd::Zero(test.rows, test.cols), Origin{}, 1.0f);
        classification->planes() = flatPlanes(test.rows, test.cols, test.pattern);
        Approximator::Run run;
        const QVector<int> largest = classification->getConnComponents(run.root());
        EXPECT_EQ(classification->labels(), test.labels);
        EXPECT_EQ(largest, test.largest);
        EXPECT_DOUBLE_EQ(run.root().asMain(2)->totalCost(), 101.0);
    }
}

TEST(ClassificationComponents, PlaneAgreement)
{
    const Eigen::Vector3d n = overlongUnitVector();
    struct Case
    {
        const char *name;
        Classification::CellPlane first;
        Classification::CellPlane second;
        double firstHeight;
        double normalAngle;
        double pointPlaneDist;
        bool joined;
    };
    // Cells (0, 0) and (0, 1) of 1 m; the second's plane tests the first's point (u 0, v 0).
    const Case cases[] = {
        {"same plane", horizontal(2), horizontal(2), 2, Pi / 10, 0.05, true},
        {"point too far", horizontal(2), horizontal(2.06), 2, Pi / 10, 0.05, false},
        {"point near enough", horizontal(2), horizontal(2.04), 2, Pi / 10, 0.05, true},
        // Both normals n, d chosen so that both cells lie on the plane.
        {"dot product above 1 joins", {true, n.x(), n.y(), n.z(), -n.z() * 2}, {true, n.x(), n.y(), n.z(), -n.z() * 2},
         2, 1e-9, 0.05, true},
        {"zero normal joins nothing at 90 degrees", horizontal(0), {true, 0, 0, 0, 0}, 0, Pi / 2, 1.0, false},
        {"zero normal after it joins nothing either", {true, 0, 0, 0, 0}, horizontal(0), 0, Pi / 2, 1.0, false},
        {"tilted beyond the angle", horizontal(0), {true, std::sin(0.4), 0, std::cos(0.4), 0}, 0, 0.3, 1.0, false},
        {"tilted within the angle", horizontal(0), {true, std::sin(0.2), 0, std::cos(0.2), 0}, 0, 0.3, 1.0, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Eigen::MatrixXd heights(1, 2);
        heights << test.firstHeight, test.firstHeight;
        auto classification = classificationOnGrid(heights, Origin{}, 1.0f);
        classification->options()->normalAngle = test.normalAngle;
        classification->options()->pointPlaneDist = test.pointPlaneDist;
        classification->planes() = {{test.first, test.second}};
        Approximator::Run run;
        classification->getConnComponents(run.root());
        EXPECT_EQ(classification->labels()(0, 1), test.joined ? 1 : 2);
    }
}

TEST(ClassificationFirstPass, TiltedPlaneIsExactEverywhere)
{
    // h = 0.3 u - 0.2 v + 5 on a 5 x 6 grid of 0.5 m cells, with a gap at (2, 3).
    const int rows = 5, cols = 6;
    auto classification = classificationOnGrid(Eigen::MatrixXd(), Origin{}, 0.5f);
    Eigen::MatrixXd heights(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            heights(r, c) = 0.3 * (0.5 * r) - 0.2 * (0.5 * c) + 5.0;
    heights(2, 3) = Missing;
    Classification::Planes planes;
    Approximator::Run run;
    classification->getPlanes(heights, planes, run.root());
    const Eigen::Vector3d expected = Eigen::Vector3d(-0.3, 0.2, 1.0).normalized();
    ASSERT_EQ(planes.size(), rows);
    for (int r = 0; r < rows; ++r) {
        ASSERT_EQ(planes[r].size(), cols);
        for (int c = 0; c < cols; ++c) {
            SCOPED_TRACE(std::to_string(r) + ", " + std::to_string(c));
            const Classification::CellPlane &p = planes[r][c];
            if (r == 2 && c == 3) {
                EXPECT_FALSE(p.valid);
                continue;
            }
            ASSERT_TRUE(p.valid);
            EXPECT_NEAR(p.nx, expected.x(), 1e-9);
            EXPECT_NEAR(p.ny, expected.y(), 1e-9);
            EXPECT_NEAR(p.nz, expected.z(), 1e-9);
            double u = 0, v = 0;
            classification->cellCoordinates(r, c, u, v);
            EXPECT_NEAR(p.nx * u + p.ny * v + p.nz * heights(r, c) + p.d, 0.0, 1e-12);
        }
    }
    EXPECT_EQ(run.root().asStepper(0)->done(), std::uint64_t(rows * cols));
}

TEST(ClassificationFirstPass, FitsOnlyCellsWithHeightEachOnce)
{
    auto classification = classificationOnGrid(Eigen::MatrixXd(), Origin{}, 1.0f);
    // Corner cell (0, 0) of an uneven grid: its window holds four cells, all fitted once.
    Eigen::MatrixXd heights(3, 3);
    heights << 0, 1, 5, 2, 7, 1, 3, 0, 4;
    QVector<Eigen::MatrixXd> window = classification->cellNeighbourhood(heights, 0, 0);
    ASSERT_EQ(window[0].rows(), 2);
    ASSERT_EQ(window[0].cols(), 2);
    Eigen::MatrixXd distances(2, 2);
    distances << 0, 1, 1, std::sqrt(2.0);
    Eigen::MatrixXd x(4, 3);
    x << 0, 0, 0, 1, 0, 2, 0, 1, 1, 1, 1, 7;
    x.rowwise() -= x.colwise().mean();
    const Eigen::MatrixXd expected = x.transpose() * x / 3.0;
    const Eigen::MatrixXd covariance = classification->neighbourCovariance(distances, window[0], window[1], window[2]);
    ASSERT_EQ(covariance.rows(), 3);
    EXPECT_LT((covariance - expected).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_TRUE(distances.array().isInf().all());

    // A window cell without height is no point of the fit (NaN in the window).
    heights(1, 1) = Missing;
    window = classification->cellNeighbourhood(heights, 0, 1);
    EXPECT_TRUE(std::isnan(window[2](1, 1)));
    EXPECT_TRUE(std::isnan(window[0](1, 1)));

    // A flat cell beside a gap keeps the flat plane; a cell with fewer than
    // three cells with height in its window has none.
    Eigen::MatrixXd flat = Eigen::MatrixXd::Constant(3, 4, 2.0);
    flat(1, 1) = Missing;
    flat(0, 3) = 9.0;
    flat(1, 3) = flat(2, 3) = flat(0, 2) = flat(1, 2) = Missing;
    Classification::Planes planes;
    Approximator::Run run;
    classification->getPlanes(flat, planes, run.root());
    for (auto [r, c] : {std::pair{0, 0}, {0, 1}, {1, 0}, {2, 1}}) {
        SCOPED_TRACE(std::to_string(r) + ", " + std::to_string(c));
        ASSERT_TRUE(planes[r][c].valid);
        EXPECT_NEAR(planes[r][c].nz, 1.0, 1e-12);
        EXPECT_NEAR(planes[r][c].d, -2.0, 1e-12);
    }
    EXPECT_FALSE(planes[0][3].valid);
    EXPECT_FALSE(planes[2][2].valid);
}

TEST(ClassificationFirstPass, HorizontalNormalBecomesZero)
{
    // One row: every fitted point has u = 0, so the normal is the u axis.
    Eigen::MatrixXd heights(1, 5);
    heights << 0, 1, 4, 9, 16;
    auto classification = classificationOnGrid(Eigen::MatrixXd(), Origin{}, 1.0f);
    Classification::Planes planes;
    Approximator::Run run;
    classification->getPlanes(heights, planes, run.root());
    EXPECT_FALSE(planes[0][0].valid); // two cells in its window
    for (int c = 1; c < 4; ++c) {
        SCOPED_TRACE(c);
        const Classification::CellPlane &p = planes[0][c];
        ASSERT_TRUE(p.valid);
        EXPECT_EQ(p.nx, 0.0);
        EXPECT_EQ(p.ny, 0.0);
        EXPECT_EQ(p.nz, 0.0);
        EXPECT_EQ(p.d, 0.0);
    }
}

TEST(ClassificationFirstPass, RunsOverTheVisibleClasses)
{
    // A 4 m x 3 m flat field at z 1 (0.25 m spacing) in class 3 and a hidden
    // class 9 point high above it; cloud origin (100, 200, 10).
    std::vector<Eigen::Vector3f> positions;
    std::vector<int> codes;
    for (int i = 0; i <= 16; ++i) {
        for (int j = 0; j <= 12; ++j) {
            positions.emplace_back(0.25f * i, 0.25f * j, 1.0f);
            codes.push_back(3);
        }
    }
    positions.emplace_back(2.0f, 1.0f, 50.0f);
    codes.push_back(9);
    const auto cloud = classifiedCloud(positions, codes, Origin{100, 200, 10}, {9});
    cloud->point(5).setSelected(true);

    Classification classification;
    classification.setPointCloud(cloud);
    classification.setOptions(std::make_shared<Classification::Options>());
    classification.toggleComponent(4);
    Approximator::Run run;
    QStringList statuses;
    QObject::connect(&run.root(), &Approximator::Base::statusChanged,
                     [&](bool, const QString &text) { statuses << text; });
    const QSet<int> picked = classification.classifyFirst(run.root());

    EXPECT_TRUE(picked.isEmpty());
    EXPECT_TRUE(classification.selectedComponents().isEmpty());
    EXPECT_TRUE(cloud->point(5).isSelected());
    EXPECT_EQ(classification.options()->dsmOptions->cloud, cloud);
    EXPECT_TRUE(classification.options()->dsmOptions->classes.enabled);
    EXPECT_EQ(classification.options()->dsmOptions->classes.codes, std::set<HolmvarenPointCloud::Code>({3}));
    ASSERT_TRUE(classification.dsm());
    const HolmvarenMeshCloud::HeightGrid &heights = classification.dsm()->heightGrid();
    EXPECT_EQ(heights.rows(), 4);
    EXPECT_EQ(heights.cols(), 5);
    EXPECT_EQ(classification.dsm()->origin().x, 100.0);
    EXPECT_EQ(classification.dsm()->origin().z, 11.0);
    EXPECT_LT(heights.cwiseAbs().maxCoeff(), 1e-6);
    // One flat component over the whole grid.
    EXPECT_EQ(classification.labels(), Eigen::MatrixXi::Ones(4, 5));
    EXPECT_EQ(classification.defaultComponent(), 1);
    EXPECT_DOUBLE_EQ(run.root().asMain(4)->totalCost(), 26.0);
    EXPECT_TRUE(statuses.contains(QStringLiteral("Creating planes")));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Connecting components")));

    // Every class hidden: the DSM's box collapses to the cloud's origin.
    cloud->pointClasses()[3].visible = false;
    Approximator::Run second;
    classification.classifyFirst(second.root());
    EXPECT_TRUE(classification.options()->dsmOptions->classes.codes.empty());
    EXPECT_EQ(classification.dsm()->origin().x, 100.0);
    EXPECT_EQ(classification.dsm()->origin().y, 200.0);
    EXPECT_LE(classification.dsm()->heightGrid().size(), 1);
    EXPECT_EQ(classification.labels().count(), 0);
    EXPECT_EQ(classification.defaultComponent(), -1);
}

TEST(ClassificationSecondPass, EmptyTerrainSetReturnsAtOnce)
{
    auto classification = classificationOnGrid(Eigen::MatrixXd::Zero(2, 2), Origin{}, 1.0f);
    const auto cloud = classifiedCloud({{0, 0, 0}}, {0}, Origin{});
    cloud->point(0).setSelected(true);
    classification->setPointCloud(cloud);
    QSignalSpy changed(cloud.get(), &HolmvarenCloud::cloudModelChanged);
    Approximator::Run run;
    EXPECT_TRUE(classification->classifySecond(run.root()).isEmpty());
    EXPECT_FALSE(run.root().castDone());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(cloud->point(0).isSelected());
}

TEST(ClassificationSecondPass, AddsLowRegions)
{
    struct Case
    {
        const char *name;
        double regionHeight;
        double threshold;
        QSet<int> picked;
        QSet<int> expected;
    };
    // A 5 x 5 grid at height 0 (label 1) around a 3 x 3 region (label 2) of
    // the given height; label 3 is one cell without height in the corner.
    const Case cases[] = {
        {"exactly the minimal height stays out", 0.5, 0.5, {1}, {1, 3}},
        {"just below joins", 0.5, std::nextafter(0.5, 1.0), {1}, {1, 2, 3}},
        {"labels are only added", 3.0, 0.5, {1, 7}, {1, 3, 7}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Eigen::MatrixXd heights = Eigen::MatrixXd::Zero(5, 5);
        heights.block(1, 1, 3, 3).setConstant(test.regionHeight);
        heights(4, 4) = Missing;
        Eigen::MatrixXi labels = Eigen::MatrixXi::Ones(5, 5);
        labels.block(1, 1, 3, 3).setConstant(2);
        labels(4, 4) = 3;
        auto classification = classificationOnGrid(heights, Origin{}, 1.0f, labels);
        classification->options()->terrainDistThreshold = test.threshold;
        classification->options()->smoothing = false;
        classification->setPointCloud(classifiedCloud({}, {}, Origin{}));
        classification->selectComponents(test.picked, true);
        Approximator::Run run;
        EXPECT_EQ(classification->classifySecond(run.root()), test.expected);
        EXPECT_EQ(classification->selectedComponents(), test.expected);
        EXPECT_DOUBLE_EQ(run.root().asMain(2)->totalCost(), 101.0);
    }
}

TEST(ClassificationSecondPass, InterpolatesEachHoleFromTheTerrainAroundIt)
{
    // The centre cell (label 2) among terrain cells 1, 2, 3, 4 lies on a
    // model of 2.5: at 2.8 it is 0.3 above and joins, at 3.1 it does not.
    for (const auto &[height, joins] : {std::pair{2.8, true}, {3.1, false}}) {
        SCOPED_TRACE(height);
        Eigen::MatrixXd heights(3, 3);
        heights << 9, 1, 9, 2, height, 3, 9, 4, 9;
        Eigen::MatrixXi labels = Eigen::MatrixXi::Constant(3, 3, 5);
        labels << 5, 1, 5, 1, 2, 1, 5, 1, 5;
        auto classification = classificationOnGrid(heights, Origin{}, 1.0f, labels);
        classification->options()->smoothing = false;
        classification->setPointCloud(classifiedCloud({}, {}, Origin{}));
        classification->selectComponents({1}, true);
        Approximator::Run run;
        EXPECT_EQ(classification->classifySecond(run.root()).contains(2), joins);
    }
}

TEST(ClassificationSecondPass, SmoothingSelectsTheBandAroundTheTerrain)
{
    // Terrain grid of 2 m cells, rows 0-2 and columns 0-3, at height 10 c + r
    // over the DSM origin (50, 60, 5); the cloud's origin is (40, 40, 0).
    Eigen::MatrixXd heights(3, 4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            heights(r, c) = 10.0 * c + r;
    auto classification =
        classificationOnGrid(heights, Origin{50, 60, 5}, 2.0f, Eigen::MatrixXi::Ones(3, 4));
    classification->options()->smoothingMaxDistance = 0.5;
    struct Probe
    {
        const char *name;
        float x, y, dz; // world x, y and the height over the model
        int code;
        bool selected;
    };
    const Probe probes[] = {
        {"0.4 above", 52, 62, 0.4f, 0, true},
        {"0.5 above", 52, 62, 0.5f, 0, false},
        {"24.9 below", 52, 62, -24.9f, 0, true},
        {"25 below", 52, 62, -25.0f, 0, false},
        {"bilinear in a cell", 53, 61, 0.1f, 0, true},
        {"low side reads row and column 0", 30, 20, 0.1f, 0, true},
        {"high side reads the last row and column", 90, 90, 0.1f, 0, true},
        {"hidden class keeps its flag", 52, 62, 100.0f, 4, true},
    };
    std::vector<Eigen::Vector3f> positions;
    std::vector<int> codes;
    for (const Probe &p : probes) {
        // The model: 10 c + r with c = (x - 50) / 2 and r = (y - 60) / 2, clamped to the grid.
        const double c = std::clamp((p.x - 50.0) / 2.0, 0.0, 3.0);
        const double r = std::clamp((p.y - 60.0) / 2.0, 0.0, 2.0);
        positions.emplace_back(p.x - 40.0f, p.y - 40.0f, float(5.0 + 10.0 * c + r + p.dz));
        codes.push_back(p.code);
    }
    const auto cloud = classifiedCloud(positions, codes, Origin{40, 40, 0}, {4});
    cloud->point(7).setSelected(true);
    classification->setPointCloud(cloud);
    classification->selectComponents({1}, false);
    QSignalSpy changed(cloud.get(), &HolmvarenCloud::cloudModelChanged);
    Approximator::Run run;
    classification->classifySecond(run.root());
    for (std::size_t i = 0; i < std::size(probes); ++i)
        EXPECT_EQ(cloud->point(i).isSelected(), probes[i].selected) << probes[i].name;
    EXPECT_EQ(changed.count(), 2);

    // Without smoothing no flag changes, and the change is announced once.
    classification->options()->smoothing = false;
    cloud->point(0).setSelected(false);
    changed.clear();
    Approximator::Run again;
    classification->classifySecond(again.root());
    EXPECT_FALSE(cloud->point(0).isSelected());
    EXPECT_EQ(changed.count(), 1);
}

TEST(ClassificationPasses, StopLeavesAsTheCheckPointsSay)
{
    // Second pass: the holes are skipped and the check point after them throws.
    Eigen::MatrixXd heights = Eigen::MatrixXd::Zero(4, 4);
    heights.block(1, 1, 2, 2).setConstant(0.1);
    Eigen::MatrixXi labels = Eigen::MatrixXi::Ones(4, 4);
    labels.block(1, 1, 2, 2).setConstant(2);
    auto classification = classificationOnGrid(heights, Origin{}, 1.0f, labels);
    classification->setPointCloud(classifiedCloud({{0, 0, 0}}, {0}, Origin{}));
    classification->selectComponents({1}, true);
    Approximator::Run run;
    run.control().stop();
    try {
        classification->classifySecond(run.root());
        FAIL() << "no stop";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Process stopped by user");
    }
    EXPECT_EQ(classification->selectedComponents(), QSet<int>({1}));
    EXPECT_TRUE(classification->pointCloud()->point(0).isSelected());

    // First pass: nothing but the DSM options has changed.
    Classification first;
    first.setPointCloud(classification->pointCloud());
    first.setOptions(std::make_shared<Classification::Options>());
    Approximator::Run stopped;
    stopped.control().stop();
    EXPECT_THROW(first.classifyFirst(stopped.root()), std::runtime_error);
    EXPECT_EQ(first.options()->dsmOptions->cloud, classification->pointCloud());
    EXPECT_FALSE(first.dsm());
    EXPECT_EQ(first.defaultComponent(), -1);
}
