#include "products/orthophoto/HolDofCalculation.h"

#include "camera/AbstractImageContainer.h"
#include "core/Approximator.h"
#include "core/BitGrid.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// A prepared record of 1 m cells from the world origin in which view 3 can
// render the first count cells (row by row) and view 8 the first cell.
std::shared_ptr<HolmvarenDOF::Data> preparedRecord(int rows, int columns, int count)
{
    auto record = std::make_shared<HolmvarenDOF::Data>();
    record->dsmMatrix = Eigen::MatrixXd::Zero(rows + 1, columns + 1);
    record->cellSize = 1.0f;
    record->cellResolution = 1;
    record->prepared = true;
    for (std::uint64_t view : {3, 8}) {
        record->projectedX[view] = Eigen::MatrixXf::Zero(rows + 1, columns + 1);
        record->projectedY[view] = Eigen::MatrixXf::Zero(rows + 1, columns + 1);
        record->projectedWindow[view] = QRect(0, 0, columns + 1, rows + 1);
        record->projectableCells[view] = BitGrid(rows, columns);
        record->chosenCells[view] = BitGrid(rows, columns);
    }
    for (int i = 0; i < count; ++i)
        record->projectableCells[3].set(i / columns, i % columns, true);
    record->projectableCells[8].set(0, 0, true);
    return record;
}

HolmvarenDOF::Ptr orthophotoOf(std::vector<std::shared_ptr<HolmvarenDOF::Data>> records)
{
    std::vector<HolmvarenDOF::Subimage> tiles;
    int x = 0;
    for (const auto &record : records) {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        tiles.emplace_back(image, QPoint(x, 0), record, nullptr);
        x += 4;
    }
    return std::make_shared<HolmvarenDOF>(std::move(tiles), OrthophotoWorldInfo(), QStringLiteral("o"));
}

TEST(ViewRanking, AreasAddUpOverOrthophotos)
{
    const auto first = orthophotoOf({preparedRecord(4, 4, 10)});
    const auto second = orthophotoOf({preparedRecord(4, 4, 5)});
    HolDofCalculation calculation(std::make_shared<HolmvarenDOF::Data>());
    Approximator::Run run;
    const QPolygonF polygon(QRectF(-0.5, -0.5, 10.0, 10.0));
    const auto ranking = calculation.rankViewsInPolygon({first, second}, polygon, run.root());
    ASSERT_EQ(ranking.size(), 2u);
    EXPECT_EQ(ranking[0], std::make_pair(qint64(3), 15.0));
    EXPECT_EQ(ranking[1], std::make_pair(qint64(8), 2.0));
    // No cell position inside: nothing ranked.
    Approximator::Run other;
    EXPECT_TRUE(calculation.rankViewsInPolygon({first}, QPolygonF(QRectF(50, 50, 1, 1)), other.root()).empty());
}

TEST(ViewAssignment, TheLaterPolygonWinsWhereTheyOverlap)
{
    const auto dof = orthophotoOf({preparedRecord(3, 4, 0), nullptr});
    QVector<Eigen::MatrixXi> matrices;
    HolDofCalculation::initSelectionMatrices(*dof, matrices);
    ASSERT_EQ(matrices.size(), 2);
    EXPECT_EQ(matrices[1].size(), 0);
    EXPECT_TRUE((matrices[0].array() == -1).all());
    HolDofCalculation::assignViewInPolygon(*dof, matrices, QPolygonF(QRectF(-0.5, -0.5, 2.0, 3.0)), 1);
    HolDofCalculation::assignViewInPolygon(*dof, matrices, QPolygonF(QRectF(0.5, -0.5, 2.0, 1.0)), 2);
    Eigen::MatrixXi expected(3, 4);
    expected << 1, 2, 2, -1, //
        1, 1, -1, -1,        //
        1, 1, -1, -1;
    EXPECT_EQ(matrices[0], expected);
}

TEST(TileRecalculation, NothingAssignedGivesAnUnchangedCopyWithoutStatus)
{
    const auto dof = orthophotoOf({preparedRecord(3, 4, 12), nullptr});
    HolDofCalculation calculation(std::make_shared<HolmvarenDOF::Data>());
    Approximator::Run run;
    int statuses = 0;
    QObject::connect(&run.root(), &Approximator::Base::statusChanged, [&] { ++statuses; });
    for (std::size_t i = 0; i < 2; ++i) {
        const HolmvarenDOF::Subimage &tile = dof->subimages()[i];
        const HolmvarenDOF::Subimage copy =
            calculation.recalculate(tile, run.root(), Eigen::MatrixXi::Constant(3, 4, -1));
        EXPECT_EQ(copy.data, tile.data);
        EXPECT_EQ(copy.offset, tile.offset);
        EXPECT_NE(copy.container.get(), tile.container.get());
        EXPECT_EQ(copy.container->image(), tile.container->image());
    }
    EXPECT_EQ(statuses, 0);
    EXPECT_FALSE(run.root().castDone());
}

} // namespace
