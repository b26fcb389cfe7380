#include "dense/Classification.h"

#include "core/Approximator.h"
#include "tests/dense/ClassificationFixtures.h"

#include <QSignalSpy>

#include <algorithm>
#include <stdexcept>

#include <omp.h>

#include <gtest/gtest.h>

using namespace korvenda::test;

namespace {

// A 2 x 3 grid of 1 m cells whose DSM origin lies at (10, 20, 0) and whose
// labels are
//   row 0: 1 1 0
//   row 1: 2 2 0
// The cloud's origin is (9, 19, 0); one point lies on each cell centre
// (points 0-5, row by row), point 6 on cell (0, 0) in the hidden class 7,
// point 7 beyond the grid.
struct Scene
{
    std::unique_ptr<Classification> classification;
    HolmvarenPointCloud::Ptr cloud;

    Scene()
    {
        Eigen::MatrixXi labels(2, 3);
        labels << 1, 1, 0, 2, 2, 0;
        classification = classificationOnGrid(Eigen::MatrixXd::Zero(2, 3), Origin{10, 20, 0}, 1.0f, labels);
        std::vector<Eigen::Vector3f> positions;
        std::vector<int> codes;
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) {
                positions.emplace_back(1.0f + c + 0.2f, 1.0f + r - 0.3f, 0.0f);
                codes.push_back(0);
            }
        }
        positions.emplace_back(1.1f, 1.1f, 0.0f);
        codes.push_back(7);
        positions.emplace_back(40.0f, 1.0f, 0.0f);
        codes.push_back(0);
        cloud = classifiedCloud(positions, codes, Origin{9, 19, 0}, {7});
        classification->setPointCloud(cloud);
    }
};

const std::vector<bool> none(8, false);

} // namespace

TEST(ClassificationSelection, TogglesAndSelectsByLabel)
{
    struct Case
    {
        const char *name;
        std::vector<int> toggles;
        std::vector<bool> expected;
        QSet<int> picked;
    };
    const Case cases[] = {
        {"label 1", {1}, {true, true, false, false, false, false, false, false}, {1}},
        {"twice restores", {1, 1}, none, {}},
        {"label 0 picks cells without component", {0}, {false, false, true, false, false, true, false, false}, {0}},
        {"two labels", {2, 1}, {true, true, false, true, true, false, false, false}, {1, 2}},
        {"a label no cell has", {5}, none, {5}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Scene scene;
        scene.cloud->point(6).setSelected(false);
        QSignalSpy changed(scene.cloud.get(), &HolmvarenCloud::cloudModelChanged);
        for (int label : test.toggles)
            scene.classification->toggleComponent(label);
        EXPECT_EQ(selectionOf(*scene.cloud), test.expected);
        EXPECT_EQ(scene.classification->selectedComponents(), test.picked);
        ASSERT_EQ(changed.count(), int(test.toggles.size()));
        EXPECT_EQ(changed.front().front().value<HolmvarenCloud::ChangeTypes>(),
                  HolmvarenCloud::ChangeTypes(HolmvarenCloud::ChangeLabels));
    }
}

TEST(ClassificationSelection, ToggleAtWorldPosition)
{
    struct Case
    {
        const char *name;
        double x, y, offsetX, offsetY;
        QSet<int> picked;
    };
    // Cell (r, c) covers world [10 + c - 0.5, 10 + c + 0.5) x [20 + r - 0.5, 20 + r + 0.5).
    const Case cases[] = {
        {"cell (1, 0)", 10.2, 21.4, 0, 0, {2}},
        {"offset moves the grid", 0.2, 1.4, 10, 20, {2}},
        {"lower border is inside", 9.5, 19.5, 0, 0, {1}},
        {"right of the grid", 12.5, 20.0, 0, 0, {}},
        {"below the grid", 10.0, 19.49, 0, 0, {}},
        {"far away", -1e9, 1e9, 0, 0, {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Scene scene;
        QSignalSpy changed(scene.cloud.get(), &HolmvarenCloud::cloudModelChanged);
        scene.classification->toggleComponentAt(test.x, test.y, test.offsetX, test.offsetY);
        EXPECT_EQ(scene.classification->selectedComponents(), test.picked);
        EXPECT_EQ(changed.count(), test.picked.isEmpty() ? 0 : 1);
        if (test.picked.isEmpty()) {
            EXPECT_EQ(selectionOf(*scene.cloud), none);
        }
    }
}

TEST(ClassificationSelection, SelectComponentsAndReset)
{
    Scene scene;
    scene.cloud->point(6).setSelected(true); // hidden class: no operation touches it
    QSignalSpy changed(scene.cloud.get(), &HolmvarenCloud::cloudModelChanged);

    scene.classification->selectComponents({}, true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(scene.classification->selectedComponents().isEmpty());
    std::vector<bool> expected = none;
    expected[6] = true;
    EXPECT_EQ(selectionOf(*scene.cloud), expected);

    scene.classification->selectComponents({2, 0}, true);
    expected[2] = expected[3] = expected[4] = expected[5] = true;
    EXPECT_EQ(selectionOf(*scene.cloud), expected);
    EXPECT_EQ(scene.classification->selectedComponents(), QSet<int>({0, 2}));

    // The picked set itself, with false: its cells are cleared, the set stays.
    scene.classification->selectComponents(scene.classification->selectedComponents(), false);
    expected[2] = expected[3] = expected[4] = expected[5] = false;
    EXPECT_EQ(selectionOf(*scene.cloud), expected);
    EXPECT_EQ(scene.classification->selectedComponents(), QSet<int>({0, 2}));

    scene.classification->toggleComponent(1);
    scene.classification->resetSelection();
    EXPECT_EQ(selectionOf(*scene.cloud), expected);
    EXPECT_TRUE(scene.classification->selectedComponents().isEmpty());
    EXPECT_EQ(changed.count(), 5);
}

TEST(ClassificationSelection, SameFlagsForAnyThreadCount)
{
    // Many points over the grid: the contiguous blocks cover every index once.
    std::vector<Eigen::Vector3f> positions;
    for (int i = 0; i < 1001; ++i)
        positions.emplace_back(0.5f + 3.0f * float(i % 37) / 37.0f, 0.5f + 2.0f * float(i % 13) / 13.0f, 0.0f);
    std::vector<std::vector<bool>> results;
    const int defaultThreads = omp_get_max_threads();
    for (int threads : {1, 3, 8}) {
        Scene scene;
        scene.cloud = classifiedCloud(positions, std::vector<int>(positions.size(), 0), Origin{9, 19, 0});
        scene.classification->setPointCloud(scene.cloud);
        omp_set_num_threads(threads);
        scene.classification->toggleComponent(2);
        scene.classification->selectComponents({0}, true);
        results.push_back(selectionOf(*scene.cloud));
    }
    omp_set_num_threads(defaultThreads);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    EXPECT_NE(std::count(results[0].begin(), results[0].end(), true), 0);
}

TEST(ClassificationSelection, BeforeAFirstPassEveryPointIsOutside)
{
    Scene scene;
    Classification fresh;
    fresh.setOptions(scene.classification->options());
    fresh.setPointCloud(scene.cloud);
    EXPECT_EQ(fresh.defaultComponent(), -1);
    fresh.toggleComponent(0);
    fresh.toggleComponentAt(10, 20, 0, 0);
    EXPECT_EQ(fresh.selectedComponents(), QSet<int>({0}));
    EXPECT_EQ(selectionOf(*scene.cloud), none);
    Approximator::Run run;
    EXPECT_THROW(fresh.classifySecond(run.root()), std::logic_error);
    EXPECT_THROW(fresh.getConnComponents(run.root()), std::logic_error);
    // Without a cloud nothing but the set changes, and apply does nothing.
    Classification empty;
    empty.toggleComponent(3);
    empty.apply();
    empty.resetSelection();
    EXPECT_TRUE(empty.selectedComponents().isEmpty());
    EXPECT_THROW(empty.classifyFirst(run.root()), std::logic_error);
}

TEST(ClassificationSelection, ApplyWritesGroundAndUnassigned)
{
    struct Case
    {
        const char *name;
        HolmvarenPointCloud::PointClasses before;
        HolmvarenPointCloud::PointClass unassigned;
        HolmvarenPointCloud::PointClass ground;
    };
    const HolmvarenPointCloud::PointClass added{true, QString()};
    const Case cases[] = {
        {"classes added", {}, added, added},
        {"existing classes keep name and visibility",
         {{1, {true, QStringLiteral("Unclassified")}}, {2, {true, QStringLiteral("Terrain")}}},
         {true, QStringLiteral("Unclassified")},
         {true, QStringLiteral("Terrain")}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Scene scene;
        for (const auto &[code, entry] : test.before)
            scene.cloud->pointClasses()[code] = entry;
        scene.cloud->point(6).setSelected(true);
        scene.classification->toggleComponent(1);
        scene.classification->apply();
        EXPECT_EQ(codesOf(*scene.cloud), std::vector<int>({2, 2, 1, 1, 1, 1, 7, 1}));
        EXPECT_EQ(scene.cloud->pointClasses().at(1), test.unassigned);
        EXPECT_EQ(scene.cloud->pointClasses().at(2), test.ground);
        EXPECT_FALSE(scene.cloud->pointClasses().at(7).visible);
        EXPECT_EQ(selectionOf(*scene.cloud), std::vector<bool>({true, true, false, false, false, false, true, false}));
    }
}
