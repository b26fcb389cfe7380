#include "model/HolmvarenMeshCloud.h"

#include "tests/model/CloudTestSupport.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using korvenda::test::makePoint;

namespace {

HolmvarenMeshCloud::Ptr dsmWithOrigin(double x, double y, float cellSize)
{
    auto dsm = std::make_shared<HolmvarenMeshCloud>();
    dsm->setOrigin(Origin{x, y, 0.0});
    dsm->setGridCellSize(cellSize);
    return dsm;
}

TEST(HolmvarenMeshCloudTest, DefaultsAndNoTransform)
{
    HolmvarenMeshCloud dsm;
    EXPECT_EQ(dsm.heightGrid().rows(), 0);
    EXPECT_EQ(dsm.heightGrid().cols(), 0);
    EXPECT_EQ(dsm.gridCellSize(), 1.0f);
    EXPECT_FALSE(dsm.canTransform());
    try {
        dsm.transform(HolmvarenCloud::Matrix34d::Identity());
        FAIL() << "transform did not throw";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "DSM cannot be transformed");
    }
    HolmvarenCloud &cloud = dsm;
    EXPECT_THROW(cloud.transform(HolmvarenCloud::Matrix34d::Identity()), std::logic_error);
}

TEST(HolmvarenMeshCloudTest, GridIndicesAndWorldPositions)
{
    const HolmvarenMeshCloud::Ptr dsm = dsmWithOrigin(1000.0, 2000.0, 0.5f);
    EXPECT_EQ(dsm->columnIndex(1000.24), 0u);
    EXPECT_EQ(dsm->columnIndex(1000.25), 1u);
    EXPECT_EQ(dsm->columnIndex(1001.0), 2u);
    EXPECT_EQ(dsm->rowIndex(2001.0), 2u);
    EXPECT_EQ(dsm->columnIndex(999.0), HolmvarenMeshCloud::InvalidIndex);
    EXPECT_EQ(dsm->columnIndex(std::nan("")), HolmvarenMeshCloud::InvalidIndex);
    EXPECT_DOUBLE_EQ(dsm->gridX(1001.25), 2.5);
    EXPECT_DOUBLE_EQ(dsm->gridY(1999.0), -2.0);

    const HolmvarenMeshCloud::Ptr shifted = dsmWithOrigin(1000.1, 2000.1, 0.5f);
    EXPECT_DOUBLE_EQ(shifted->worldX(3), 1001.5);
    EXPECT_DOUBLE_EQ(shifted->worldY(0), 2000.0);
}

TEST(HolmvarenMeshCloudTest, RebuildGridMovesOriginToCorner)
{
    const HolmvarenMeshCloud::Ptr dsm = dsmWithOrigin(100.0, 200.0, 0.5f);
    dsm->addPoint(makePoint(0.5f, 0.0f, 7.0f), false);
    dsm->addPoint(makePoint(1.0f, 0.5f, 8.0f), false);
    dsm->addPoint(makePoint(2.0f, 1.0f, 9.0f), false);
    dsm->resetHistory();
    dsm->rebuildGrid();

    EXPECT_EQ(dsm->heightGrid().cols(), 4);
    EXPECT_EQ(dsm->heightGrid().rows(), 3);
    EXPECT_EQ(dsm->origin(), (Origin{100.5, 200.0, 0.0}));
    EXPECT_EQ(dsm->point(2).x, 1.5f);
    EXPECT_EQ(dsm->point(2).y, 1.0f);
    EXPECT_EQ(dsm->heightGrid()(2, 3), 9.0);
    EXPECT_EQ(dsm->heightGrid()(0, 0), 7.0);
    EXPECT_EQ(dsm->heightGrid()(1, 1), 8.0);
    EXPECT_EQ(dsm->heightGrid()(0, 1), -std::numeric_limits<double>::infinity());
}

// A DSM without a usable cell size says so instead of failing to allocate,
// also through a flattening, and keeps its grid and origin.
TEST(HolmvarenMeshCloudTest, RefusesACellSizeThatIsNotPositive)
{
    for (const float cellSize : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(cellSize);
        const HolmvarenMeshCloud::Ptr dsm = dsmWithOrigin(100.0, 200.0, cellSize);
        dsm->addPoint(makePoint(0.5f, 0.0f, 7.0f), false);
        dsm->addPoint(makePoint(2.0f, 1.0f, 9.0f), false);
        dsm->resetHistory();
        for (const auto &operation : {&HolmvarenMeshCloud::rebuildGrid, &HolmvarenMeshCloud::flattenSelection}) {
            try {
                (dsm.get()->*operation)();
                ADD_FAILURE() << "accepted the cell size";
            } catch (const std::invalid_argument &e) {
                EXPECT_NE(std::string(e.what()).find("cell size"), std::string::npos) << e.what();
            } catch (const std::exception &e) {
                ADD_FAILURE() << "unclear failure: " << e.what();
            }
            EXPECT_EQ(dsm->heightGrid().size(), 0);
            EXPECT_EQ(dsm->origin(), (Origin{100.0, 200.0, 0.0}));
            EXPECT_EQ(dsm->point(1).z, 9.0f);
        }
    }
}

// A 3 x 3 DSM on nodes of a 1-unit grid with heights r * 3 + c.
HolmvarenMeshCloud::Ptr nineNodes()
{
    const HolmvarenMeshCloud::Ptr dsm = dsmWithOrigin(10.0, 20.0, 1.0f);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            dsm->addPoint(makePoint(float(c), float(r), float(r * 3 + c)), false);
    }
    dsm->resetHistory();
    dsm->triangles() = {{0, 1, 4}, {0, 4, 3}, {4, 5, 8}, {4, 8, 7}};
    dsm->rebuildGrid();
    return dsm;
}

TEST(HolmvarenMeshCloudTest, RemovingPointsShrinksTheGrid)
{
    const HolmvarenMeshCloud::Ptr dsm = nineNodes();
    ASSERT_EQ(dsm->heightGrid().rows(), 3);
    // Keep the upper-right triangle pair only (nodes 4, 5, 7, 8).
    dsm->removePoints(std::make_shared<HolmvarenCloud::IndexList>(HolmvarenCloud::IndexList{4, 5, 7, 8}));
    EXPECT_EQ(dsm->heightGrid().rows(), 2);
    EXPECT_EQ(dsm->heightGrid().cols(), 2);
    EXPECT_EQ(dsm->origin(), (Origin{11.0, 21.0, 0.0}));
    EXPECT_EQ(dsm->heightGrid()(0, 0), 4.0);
    EXPECT_EQ(dsm->heightGrid()(1, 1), 8.0);
    EXPECT_EQ(dsm->heightGrid()(0, 1), 5.0);
    EXPECT_EQ(dsm->heightGrid()(1, 0), 7.0);
}

TEST(HolmvarenMeshCloudTest, RemovedNodesBecomeHoles)
{
    const HolmvarenMeshCloud::Ptr dsm = nineNodes();
    // Dropping node 1 keeps the box, so its node holds no value any more.
    dsm->removePoints(std::make_shared<HolmvarenCloud::IndexList>(HolmvarenCloud::IndexList{0, 3, 4, 5, 7, 8}));
    EXPECT_EQ(dsm->heightGrid().rows(), 3);
    EXPECT_EQ(dsm->heightGrid()(0, 1), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(dsm->heightGrid()(0, 2), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(dsm->heightGrid()(2, 2), 8.0);
}

TEST(HolmvarenMeshCloudTest, SelectionGridRoundTrip)
{
    const HolmvarenMeshCloud::Ptr dsm = nineNodes();
    dsm->setPointSelected(4, true);
    dsm->setPointSelected(8, true);
    HolmvarenMeshCloud::SelectionGrid grid = dsm->selectionGrid();
    EXPECT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid(1, 1), 1);
    EXPECT_EQ(grid(2, 2), 1);
    EXPECT_EQ(grid.cast<int>().sum(), 2);

    grid.setZero();
    grid(0, 2) = 1;
    dsm->applySelectionGrid(grid);
    for (std::size_t i = 0; i < dsm->size(); ++i)
        EXPECT_EQ(dsm->isPointSelected(i), i == 2) << i;
}

TEST(HolmvarenMeshCloudTest, FilterMeshCloudsKeepsTheDsmsInOrder)
{
    const auto plain = std::make_shared<HolmvarenMesh>();
    const auto first = std::make_shared<HolmvarenMeshCloud>();
    const auto second = std::make_shared<HolmvarenMeshCloud>();
    struct Case
    {
        const char *what;
        std::vector<HolmvarenMesh::Ptr> meshes;
        std::vector<HolmvarenMeshCloud::Ptr> expected;
    };
    const std::vector<Case> cases{
        {"empty list", {}, {}},
        {"plain meshes and null entries", {plain, nullptr, plain}, {}},
        {"mixed", {second, plain, nullptr, first, second}, {second, first, second}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filterMeshClouds(c.meshes), c.expected) << c.what;
}

} // namespace
