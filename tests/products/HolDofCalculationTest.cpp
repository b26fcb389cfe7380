#include "products/orthophoto/HolDofCalculation.h"

#include "core/Approximator.h"
#include "core/BitGrid.h"
#include "tests/products/DofTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace doftest;

namespace {

struct BlockCase
{
    const char *name;
    int cellColumns;
    int cellRows;
    int f;
    int blockCount;
    std::vector<QRect> firstBlocks; // the first blocks, in order
};

class BlockDivision : public testing::TestWithParam<BlockCase>
{
};

TEST_P(BlockDivision, CoversEveryCellOnceInOrder)
{
    const BlockCase &c = GetParam();
    const QVector<QRect> blocks = HolDofCalculation::blockRects(c.cellColumns, c.cellRows, c.f);
    ASSERT_EQ(blocks.size(), c.blockCount);
    for (std::size_t i = 0; i < c.firstBlocks.size(); ++i)
        EXPECT_EQ(blocks[int(i)], c.firstBlocks[i]) << "block " << i;
    if (c.blockCount == 0)
        return;
    // Each cell belongs to exactly one block; no block image exceeds the limit
    // unless a single cell does.
    std::vector<int> hits(std::size_t(c.cellColumns) * std::size_t(c.cellRows), 0);
    for (const QRect &block : blocks) {
        if (2 * c.f <= HolDofCalculation::MaxBlockSide) {
            EXPECT_LE((block.width() - 1) * c.f, HolDofCalculation::MaxBlockSide);
            EXPECT_LE((block.height() - 1) * c.f, HolDofCalculation::MaxBlockSide);
        }
        for (int y = block.top(); y < block.bottom(); ++y)
            for (int x = block.left(); x < block.right(); ++x)
                ++hits[std::size_t(y) * std::size_t(c.cellColumns) + std::size_t(x)];
    }
    for (int hit : hits)
        ASSERT_EQ(hit, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockDivision,
    testing::Values(BlockCase{"OneBlockAtTheLimit", 327, 1, 50, 1, {QRect(QPoint(0, 0), QPoint(327, 1))}},
                    BlockCase{"W328f50", 328, 1, 50, 2,
                              {QRect(QPoint(0, 0), QPoint(164, 1)), QRect(QPoint(164, 0), QPoint(328, 1))}},
                    BlockCase{"W329f50", 329, 1, 50, 2,
                              {QRect(QPoint(0, 0), QPoint(165, 1)), QRect(QPoint(165, 0), QPoint(329, 1))}},
                    BlockCase{"W100f10000", 100, 1, 10000, 62,
                              {QRect(QPoint(0, 0), QPoint(2, 1)), QRect(QPoint(2, 0), QPoint(4, 1))}},
                    BlockCase{"SouthWestFirst", 330, 330, 50, 4,
                              {QRect(QPoint(0, 0), QPoint(165, 165)), QRect(QPoint(165, 0), QPoint(330, 165)),
                               QRect(QPoint(0, 165), QPoint(165, 330)), QRect(QPoint(165, 165), QPoint(330, 330))}},
                    BlockCase{"NoCells", 0, 5, 50, 0, {}}, BlockCase{"ResolutionBelowOne", 10, 10, 0, 0, {}}),
    [](const testing::TestParamInfo<BlockCase> &info) { return std::string(info.param.name); });

TEST(BlockDivision, HundredCellsAtTenThousandSplitIntoThirtyEightWideBlocks)
{
    const QVector<QRect> blocks = HolDofCalculation::blockRects(100, 1, 10000);
    int wide = 0;
    for (const QRect &block : blocks)
        wide += block.width() - 1 == 2 ? 1 : 0;
    EXPECT_EQ(wide, 38);
    EXPECT_EQ(blocks.last(), QRect(QPoint(99, 0), QPoint(100, 1)));
}

TEST(OrthophotoWorldInfo, NorthWestCornerSnappedToTheCellSize)
{
    auto options = std::make_shared<HolDofCalculationOptions>();
    options->dsm = dsm(Eigen::MatrixXd::Zero(11, 21), 0.5f, Eigen::Vector3d(100.2, 200.3, 5.0));
    options->resolution = 5;
    const OrthophotoWorldInfo info = HolDofCalculation::orthophotoWorldInfo(options);
    EXPECT_DOUBLE_EQ(info.scale.x(), 0.1);
    EXPECT_DOUBLE_EQ(info.scale.y(), -0.1);
    EXPECT_EQ(info.skew, Eigen::Vector2d::Zero());
    // x: 100.2 snaps to 100.0; y: 0.5 * 10 + 200.3 = 205.3 snaps to 205.5.
    EXPECT_DOUBLE_EQ(info.position.x(), 100.05);
    EXPECT_DOUBLE_EQ(info.position.y(), 205.45);
    EXPECT_EQ(info.planeNormal, Eigen::Vector3d::UnitZ());
}

// A bundle whose views see one tie point 20 m below them with a focal length
// of 1000 px: 2 cm per pixel.
std::shared_ptr<HolmvarenImageSet> groundResolutionSet(double height, bool withTiePoints)
{
    Bundle bundle;
    addView(bundle, 0, nadir(), Eigen::Vector3d(0, 0, height));
    addView(bundle, 1, nadir(), Eigen::Vector3d(5, 0, height));
    if (withTiePoints) {
        Bundle::Landmark landmark;
        landmark.position = Eigen::Vector3d(2.5, 0, 0);
        landmark.observations[0] = {};
        landmark.observations[1] = {};
        bundle.landmarks[0] = landmark;
    }
    return imageSet(bundle);
}

struct CellSizeCase
{
    const char *name;
    double groundResolution; // 0: no qualifying view
    double expected;
};

class EffectiveCellSize : public testing::TestWithParam<CellSizeCase>
{
};

TEST_P(EffectiveCellSize, WholeFractionOfTheCell)
{
    const CellSizeCase &c = GetParam();
    const auto surface = dsm(Eigen::MatrixXd::Zero(3, 3), 0.5f);
    // Footprint at the tie point: distance / focal, the tie point slightly off the axis.
    const double distance = c.groundResolution * 1000.0;
    const double height = std::sqrt(distance * distance - 2.5 * 2.5);
    const auto set = groundResolutionSet(height, c.groundResolution > 0.0);
    const double size = HolDofCalculation::effectiveCellSize(set, surface);
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(size));
    else if (std::isinf(c.expected))
        EXPECT_EQ(size, c.expected);
    else
        EXPECT_NEAR(size, c.expected, std::abs(c.expected) * 1e-6) << HolDofCalculation::nativeGroundResolution(set);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, EffectiveCellSize,
    testing::Values(CellSizeCase{"TwoCentimetres", 0.02, 0.02}, CellSizeCase{"ThreeCentimetres", 0.03, 0.5 / 17},
                    CellSizeCase{"CoarserThanTheCell", 1.5, std::numeric_limits<double>::infinity()},
                    CellSizeCase{"NoView", 0.0, std::numeric_limits<double>::quiet_NaN()}),
    [](const testing::TestParamInfo<CellSizeCase> &info) { return std::string(info.param.name); });

TEST(NativeGroundResolution, SkipsViewsWithoutTiePoints)
{
    Bundle bundle;
    addView(bundle, 0, nadir(), Eigen::Vector3d(0, 0, 20));
    addView(bundle, 1, nadir(), Eigen::Vector3d(0, 0, 50)); // sees nothing of the tie point list
    Bundle::Landmark landmark;
    landmark.position = Eigen::Vector3d(0, 0, 0);
    landmark.observations[0] = {};
    bundle.landmarks[0] = landmark;
    EXPECT_NEAR(HolDofCalculation::nativeGroundResolution(imageSet(bundle)), 0.02, 1e-6);
}

// A record over a 3 x 3 node grid of 1 m cells at height 0, node (0, 0) at the world origin.
class Projection : public testing::Test
{
protected:
    void prepare(const Bundle &bundle, const Eigen::MatrixXd &heights = Eigen::MatrixXd::Zero(3, 3))
    {
        record = std::make_shared<HolmvarenDOF::Data>();
        record->imageSet = imageSet(bundle);
        record->dsmMatrix = heights;
        record->cellSize = 1.0f;
        record->cellResolution = 1;
        calculation = std::make_unique<HolDofCalculation>(std::make_shared<HolmvarenDOF::Data>());
        calculation->setData(record, run.root());
    }

    Approximator::Run run;
    std::shared_ptr<HolmvarenDOF::Data> record;
    std::unique_ptr<HolDofCalculation> calculation;
};

// The camera centre from which the world origin is seen 100 px right of the
// principal point at a depth of 10 m (focal length 1000 px).
Eigen::Vector3d centreSeeingOriginAt100(const Eigen::Matrix3d &rotation)
{
    return -(rotation.transpose() * Eigen::Vector3d(1.0, 0.0, 10.0));
}

TEST_F(Projection, ScoresPunishDistanceAndTilt)
{
    Bundle bundle;
    addView(bundle, 4, nadir(), centreSeeingOriginAt100(nadir()));
    addView(bundle, 7, tilted(30.0), centreSeeingOriginAt100(tilted(30.0)));
    prepare(bundle);
    const QMap<qint64, double> scores = calculation->viewScores(0, 0);
    ASSERT_EQ(scores.size(), 2);
    EXPECT_NEAR(scores.value(4), 10000.0, 0.1);
    EXPECT_NEAR(scores.value(7), 15000.0, 0.1);
    calculation->chooseViews(Eigen::MatrixXi());
    EXPECT_TRUE(record->chosenCells.at(4).test(0, 0));
    EXPECT_FALSE(record->chosenCells.at(7).test(0, 0));
}

TEST_F(Projection, EqualScoresGoToTheLowerId)
{
    Bundle bundle;
    addView(bundle, 9, nadir(), Eigen::Vector3d(1, 1, 10));
    addView(bundle, 2, nadir(), Eigen::Vector3d(1, 1, 10));
    prepare(bundle);
    calculation->chooseViews(Eigen::MatrixXi());
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k) {
            EXPECT_TRUE(record->chosenCells.at(2).test(r, k));
            EXPECT_FALSE(record->chosenCells.at(9).test(r, k));
        }
}

TEST_F(Projection, NodesWithoutHeightMakeTheirCellsUnprojectable)
{
    Bundle bundle;
    addView(bundle, 0, nadir(), Eigen::Vector3d(1, 1, 10));
    Eigen::MatrixXd heights = Eigen::MatrixXd::Zero(3, 3);
    heights(0, 0) = -std::numeric_limits<double>::infinity();
    prepare(bundle, heights);
    float x = 0.0f;
    float y = 0.0f;
    EXPECT_FALSE(calculation->projectedNode(0, 0, 0, x, y));
    EXPECT_FALSE(calculation->isProjectable(0, 0, 0));
    EXPECT_TRUE(calculation->isProjectable(0, 1, 1));
    EXPECT_TRUE(calculation->isProjectable(0, 0, 1));
}

TEST_F(Projection, ViewsThatSeeNothingDropOut)
{
    Bundle bundle;
    addView(bundle, 0, nadir(), Eigen::Vector3d(1, 1, 10));
    addView(bundle, 1, nadir(), Eigen::Vector3d(500, 500, 10));   // far away
    addView(bundle, 2, Eigen::Matrix3d::Identity(), Eigen::Vector3d(1, 1, 10)); // looking up
    prepare(bundle);
    EXPECT_TRUE(calculation->hasProjection(0));
    for (std::uint64_t id : {1, 2}) {
        EXPECT_FALSE(calculation->hasProjection(id));
        EXPECT_FALSE(calculation->isProjectable(id, 0, 0));
        EXPECT_FALSE(calculation->isNearChosen(id, 0, 0));
        EXPECT_EQ(record->projectableCells.count(id), 0u);
    }
}

TEST_F(Projection, ProjectionsCoverOnlyTheWindowAViewSees)
{
    // A narrow image over the eastern half of a 2 m x 20 m strip.
    Bundle bundle;
    addView(bundle, 0, nadir(), Eigen::Vector3d(15, 1, 10), 220, 1000);
    prepare(bundle, Eigen::MatrixXd::Zero(3, 21));
    const QRect window = record->projectedWindow.at(0);
    EXPECT_EQ(window.left(), 14);
    EXPECT_EQ(window.right(), 16);
    EXPECT_EQ(record->projectedX.at(0).cols(), 3);
    EXPECT_TRUE(calculation->isProjectable(0, 0, 15));
    EXPECT_FALSE(calculation->isProjectable(0, 0, 3));
}

TEST_F(Projection, ManualChoiceKeepsOnlyRenderableAssignments)
{
    Bundle bundle;
    addView(bundle, 0, nadir(), Eigen::Vector3d(1, 1, 10));
    addView(bundle, 1, nadir(), Eigen::Vector3d(1.2, 1, 10));
    Eigen::MatrixXd heights = Eigen::MatrixXd::Zero(3, 3);
    heights(2, 2) = -std::numeric_limits<double>::infinity();
    prepare(bundle, heights);
    Eigen::MatrixXi selection(2, 2);
    selection << 1, -1, 5, 1; // 5 is no view; cell (1, 1) touches the node without height
    EXPECT_TRUE(calculation->chooseViews(selection));
    EXPECT_EQ(calculation->selectedViews, QSet<int>({1}));
    EXPECT_TRUE(record->chosenCells.at(1).test(0, 0));
    for (const auto &cell : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}}) {
        EXPECT_FALSE(record->chosenCells.at(0).test(cell.first, cell.second));
        EXPECT_FALSE(record->chosenCells.at(1).test(cell.first, cell.second));
    }
}

TEST_F(Projection, NearChosenLooksAtTheNeighboursInsideTheGrid)
{
    Bundle bundle;
    addView(bundle, 0, nadir(), Eigen::Vector3d(1, 1, 10));
    prepare(bundle, Eigen::MatrixXd::Zero(4, 4));
    record->chosenCells.at(0).clearAll();
    record->chosenCells.at(0).set(0, 0, true);
    EXPECT_TRUE(calculation->isNearChosen(0, 0, 0));
    EXPECT_TRUE(calculation->isNearChosen(0, 1, 1));
    EXPECT_FALSE(calculation->isNearChosen(0, 2, 0));
    EXPECT_FALSE(calculation->isNearChosen(0, 0, 2));
    record->chosenCells.at(0).clearAll();
    record->chosenCells.at(0).set(2, 2, true);
    EXPECT_TRUE(calculation->isNearChosen(0, 2, 2));
    EXPECT_TRUE(calculation->isNearChosen(0, 1, 2));
    EXPECT_FALSE(calculation->isNearChosen(0, 0, 2));
}

TEST(PieceBox, NearCellsWidenedAndClampedToTheProjectableOnes)
{
    HolDofCalculation calculation(std::make_shared<HolmvarenDOF::Data>());
    BitGrid projectable(120, 60);
    for (int r = 0; r <= 100; ++r)
        for (int k = 4; k <= 50; ++k)
            projectable.set(r, k, true);
    BitGrid near(120, 60);
    for (int r = 10; r <= 12; ++r)
        for (int k = 5; k <= 6; ++k)
            near.set(r, k, true);
    int r0 = -1, r1 = -1, k0 = -1, k1 = -1;
    ASSERT_TRUE(calculation.pieceBox(projectable, near, 3, r0, r1, k0, k1));
    EXPECT_EQ(r0, 7);
    EXPECT_EQ(r1, 15);
    EXPECT_EQ(k0, 4);
    EXPECT_EQ(k1, 9);
    EXPECT_FALSE(calculation.pieceBox(projectable, BitGrid(120, 60), 3, r0, r1, k0, k1));
    EXPECT_EQ(r0 + r1 + k0 + k1, 0);
}

} // namespace
