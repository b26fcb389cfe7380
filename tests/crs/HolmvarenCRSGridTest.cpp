#include "crs/HolmvarenCRSOperation.h"

#include "crs/HolmvarenCRSDatabase.h"
#include "tests/common/TestHelpers.h"
#include "tests/crs/CrsTestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using korvenda::test::epsg;
using korvenda::test::findOperation;
using Operation = HolmvarenCRS::Operation;
using Grid = HolmvarenCRS::Operation::Grid;
using ListContext = HolmvarenCRS::Operation::ListContext;

TEST(HolmvarenCRSGrid, DefaultGrid)
{
    const Grid grid;
    EXPECT_TRUE(grid.name().isEmpty());
    EXPECT_TRUE(grid.fullName().isEmpty());
    EXPECT_FALSE(grid.isAvailable());
    EXPECT_EQ(grid.kind(), Grid::None);
}

TEST(HolmvarenCRSGrid, ShippedGeoidIsAvailable)
{
    const HolmvarenCRS target = HolmvarenCRS::compound(epsg("4326"), epsg("5773"));
    const auto operations = Operation::list(epsg("4979"), target, ListContext());
    ASSERT_FALSE(operations.empty());
    const auto grids = operations.front().grids();
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].kind(), Grid::GeoidLike);
    EXPECT_TRUE(grids[0].isAvailable());
    EXPECT_TRUE(QFileInfo(grids[0].fullName()).isFile());
    EXPECT_TRUE(grids[0].fullName().endsWith("egm96_15.gtx"));
}

TEST(HolmvarenCRSGrid, ShippedNtv2GridIsAvailable)
{
    const Operation operation =
        findOperation(Operation::list(epsg("4314"), epsg("4258"), ListContext()), "DHDN to ETRS89 (8)");
    ASSERT_TRUE(operation.isValid());
    const auto grids = operation.grids();
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].kind(), Grid::HGridShift);
    EXPECT_TRUE(grids[0].isAvailable());
    EXPECT_TRUE(grids[0].fullName().endsWith("BETA2007.gsb"));
}

TEST(HolmvarenCRSGrid, OldGridNameStillGetsItsKind)
{
    // The old name BETA2007.gsb appears only as old_proj_grid_name in the database.
    const HolmvarenCRS bound = HolmvarenCRS::fromUserInput(
        QStringLiteral("+proj=longlat +ellps=bessel +nadgrids=BETA2007.gsb +no_defs +type=crs"));
    ASSERT_EQ(bound.type(), HolmvarenCRS::Bound);
    const auto operations = Operation::list(bound, bound.hubCrs(), ListContext());
    ASSERT_FALSE(operations.empty());
    bool found = false;
    for (const auto &grid : operations.front().grids()) {
        if (grid.name() == "BETA2007.gsb") {
            found = true;
            EXPECT_EQ(grid.kind(), Grid::HGridShift);
        }
    }
    EXPECT_TRUE(found);
}

TEST(HolmvarenCRSGrid, DownloadedGridBecomesAvailable)
{
    // NAD27 -> NAD83 needs grids that are not shipped; no other test uses them,
    // so the process-wide finder cache does not disturb other tests. A grid
    // found before (a repeated run) stays cached, so take one never found.
    ListContext context;
    context.setIgnoreGridAvailability(true);
    Grid grid;
    for (const auto &operation : Operation::list(epsg("4267"), epsg("4269"), context)) {
        for (const auto &candidate : operation.grids())
            if (!candidate.isAvailable() && grid.name().isEmpty() &&
                HolmvarenCRS::Database::findDataFile(candidate.name().toUtf8().constData()).empty())
                grid = candidate;
    }
    ASSERT_FALSE(grid.name().isEmpty());
    const Grid before = grid;
    const Grid::Kind kind = grid.kind();

    // Stand-in for the downloaded file: any file under the grid's name.
    korvenda::test::TempDir downloads;
    const QString path = downloads.filePath(grid.name());
    ASSERT_TRUE(QFile::copy(QString::fromStdString(HolmvarenCRS::Database::findDataFile("BETA2007.gsb")), path));
    HolmvarenCRS::Database::addSearchPath(downloads.path());
    HolmvarenCRS::Database::reload();
    grid.refresh();
    EXPECT_TRUE(grid.isAvailable());
    EXPECT_EQ(QFileInfo(grid.fullName()).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
    EXPECT_EQ(grid.kind(), kind);
    EXPECT_FALSE(before.isAvailable());
    HolmvarenCRS::Database::reload();
}
