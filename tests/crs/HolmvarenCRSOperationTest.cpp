#include "crs/HolmvarenCRSOperation.h"

#include "crs/HolmvarenCRSArea.h"
#include "tests/common/TestHelpers.h"
#include "tests/crs/CrsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using korvenda::test::epsg;
using korvenda::test::findOperation;
using korvenda::test::projinfoOperationNames;
using Operation = HolmvarenCRS::Operation;
using ListContext = HolmvarenCRS::Operation::ListContext;

namespace {

QStringList namesOf(const std::vector<Operation> &operations)
{
    QStringList names;
    for (const auto &operation : operations)
        names << operation.name();
    return names;
}

// projinfo options equal to the program's default search options.
const QStringList defaultSearchOptions{"--spatial-test", "intersects", "--crs-extent-use", "intersection",
                                       "--pivot-crs", "if_no_direct_transformation"};

} // namespace

TEST(HolmvarenCRSOperation, EmptyOperation)
{
    const Operation operation;
    EXPECT_FALSE(operation.isValid());
    EXPECT_TRUE(operation.name().isNull());
    EXPECT_TRUE(operation.areaName().isNull());
    EXPECT_TRUE(std::isnan(operation.accuracy()));
    EXPECT_FALSE(operation.sourceCrs().isValid());
    EXPECT_FALSE(operation.inverse().isValid());
    EXPECT_TRUE(operation.steps().empty());
    EXPECT_TRUE(operation.grids().empty());
    EXPECT_TRUE(operation.exportToWkt(HolmvarenCRS::Wkt2_2019).isNull());
    EXPECT_THROW(operation.exportToWkt(HolmvarenCRS::WKTConvention(6)), std::logic_error);
}

TEST(HolmvarenCRSOperation, ListNeedsBothCrs)
{
    EXPECT_TRUE(Operation::list(HolmvarenCRS(), epsg("4326"), ListContext()).empty());
    EXPECT_TRUE(Operation::list(epsg("4326"), HolmvarenCRS(), ListContext()).empty());
}

TEST(HolmvarenCRSOperation, ConversionToUtm)
{
    const auto operations = Operation::list(epsg("4326"), epsg("32633"), ListContext());
    ASSERT_FALSE(operations.empty());
    const Operation &conversion = operations.front();
    EXPECT_EQ(conversion.name(), "UTM zone 33N");
    EXPECT_EQ(conversion.authority(), "EPSG");
    EXPECT_EQ(conversion.code(), "16033");
    EXPECT_EQ(conversion.accuracy(), 0.0);
    ASSERT_EQ(conversion.steps().size(), 1u);
    EXPECT_EQ(conversion.steps().front().name(), conversion.name());
    EXPECT_TRUE(conversion.grids().empty());
    EXPECT_EQ(conversion.sourceCrs().code(), "4326");
    EXPECT_EQ(conversion.targetCrs().code(), "32633");
    EXPECT_EQ(conversion.sourceCrs().axisCount(), 2u);
    const Operation inverse = conversion.inverse();
    ASSERT_TRUE(inverse.isValid());
    EXPECT_EQ(inverse.sourceCrs().code(), "32633");
    EXPECT_TRUE(conversion.exportToWkt(HolmvarenCRS::Wkt2_2019).startsWith("CONVERSION["));
}

TEST(HolmvarenCRSOperation, MixedDimensionsSearchIn3D)
{
    const auto operations = Operation::list(epsg("32633"), epsg("4979"), ListContext());
    ASSERT_FALSE(operations.empty());
    EXPECT_EQ(operations.front().sourceCrs().axisCount(), 3u);
    EXPECT_EQ(operations.front().targetCrs().axisCount(), 3u);
}

TEST(HolmvarenCRSOperation, RankingIsProjs)
{
    const QStringList expected =
        projinfoOperationNames(defaultSearchOptions + QStringList{"--grid-check", "discard_missing", "-s",
                                                                  "EPSG:4314", "-t", "EPSG:4258"});
    if (expected.isEmpty())
        GTEST_SKIP() << "peer tool missing: projinfo";
    const auto operations = Operation::list(epsg("4314"), epsg("4258"), ListContext());
    EXPECT_EQ(namesOf(operations), expected);
    const Operation beta = findOperation(operations, "DHDN to ETRS89 (8)");
    ASSERT_TRUE(beta.isValid());
    EXPECT_TRUE(beta.areaName().startsWith("Germany"));
    EXPECT_DOUBLE_EQ(beta.accuracy(), 0.9);
}

TEST(HolmvarenCRSOperation, MissingGridsAreDiscardedByDefault)
{
    const QStringList expected = projinfoOperationNames(
        defaultSearchOptions + QStringList{"--grid-check", "none", "-s", "EPSG:4314", "-t", "EPSG:4258"});
    if (expected.isEmpty())
        GTEST_SKIP() << "peer tool missing: projinfo";
    // Baden-Wuerttemberg's BWTA2017 grid is not shipped.
    const QString missingGridOperation = QStringLiteral("DHDN to ETRS89 (9)");
    ASSERT_TRUE(expected.contains(missingGridOperation));
    EXPECT_FALSE(findOperation(Operation::list(epsg("4314"), epsg("4258"), ListContext()), missingGridOperation)
                     .isValid());

    ListContext context;
    context.setIgnoreGridAvailability(true);
    const auto operations = Operation::list(epsg("4314"), epsg("4258"), context);
    EXPECT_EQ(namesOf(operations), expected);
    const Operation operation = findOperation(operations, missingGridOperation);
    ASSERT_TRUE(operation.isValid());
    const auto grids = operation.grids();
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_FALSE(grids[0].isAvailable());
    EXPECT_TRUE(grids[0].fullName().isEmpty());
    EXPECT_FALSE(grids[0].url().isEmpty());
    EXPECT_EQ(grids[0].kind(), Operation::Grid::HGridShift);
}

TEST(HolmvarenCRSOperation, ConcatenatedSteps)
{
    const auto operations = Operation::list(epsg("4314"), epsg("25832"), ListContext());
    ASSERT_FALSE(operations.empty());
    bool sawConcatenation = false;
    for (const auto &operation : operations) {
        const QString wkt = operation.exportToWkt(HolmvarenCRS::Wkt2_2019);
        if (!wkt.startsWith("CONCATENATEDOPERATION["))
            continue;
        sawConcatenation = true;
        const auto steps = operation.steps();
        ASSERT_GE(steps.size(), 2u);
        EXPECT_EQ(steps.front().sourceCrs().name(), "DHDN");
        EXPECT_EQ(steps.back().targetCrs().name(), "ETRS89 / UTM zone 32N");
    }
    EXPECT_TRUE(sawConcatenation);
}

TEST(HolmvarenCRSOperation, BallparkHasNoAccuracy)
{
    const HolmvarenCRS international =
        HolmvarenCRS::fromUserInput(QStringLiteral("+proj=longlat +ellps=intl +no_defs +type=crs"));
    const auto operations = Operation::list(international, epsg("4326"), ListContext());
    ASSERT_FALSE(operations.empty());
    EXPECT_TRUE(operations.front().name().startsWith("Ballpark"));
    EXPECT_TRUE(std::isnan(operations.front().accuracy()));

    ListContext noBallpark;
    noBallpark.setAllowBallpark(false);
    for (const auto &operation : Operation::list(international, epsg("4326"), noBallpark))
        EXPECT_FALSE(operation.name().startsWith("Ballpark"));
}

TEST(HolmvarenCRSOperationListContext, Defaults)
{
    const ListContext context;
    EXPECT_EQ(context.spatialCriterion(), ListContext::PartialIntersection);
    EXPECT_EQ(context.intermediateCrsUse(), ListContext::IfNoDirectTransformation);
    EXPECT_FALSE(context.ignoreGridAvailability());
    EXPECT_TRUE(context.allowBallpark());
    EXPECT_TRUE(context.discardSuperseded());
    EXPECT_FALSE(context.area().isValid());
    EXPECT_TRUE(context.intermediateCrs().empty());
}

TEST(HolmvarenCRSOperationListContext, CopiesAreIndependent)
{
    ListContext original;
    original.setArea(HolmvarenCRS::Area(50, 45, 16, 13));
    ListContext copy(original);
    original.setAllowBallpark(false);
    original.setIgnoreGridAvailability(true);
    EXPECT_TRUE(copy.allowBallpark());
    EXPECT_FALSE(copy.ignoreGridAvailability());
    EXPECT_DOUBLE_EQ(copy.area().north(), 50);

    ListContext assigned;
    assigned = original;
    original.setAllowBallpark(true);
    EXPECT_FALSE(assigned.allowBallpark());
}

TEST(HolmvarenCRSOperationListContext, Setters)
{
    ListContext context;
    context.setSpatialCriterion(ListContext::StrictContainment);
    EXPECT_EQ(context.spatialCriterion(), ListContext::StrictContainment);
    context.setSpatialCriterion(ListContext::SpatialCriterion(2));
    EXPECT_EQ(context.spatialCriterion(), ListContext::StrictContainment);

    context.setIntermediateCrsUse(ListContext::Never);
    EXPECT_EQ(context.intermediateCrsUse(), ListContext::Never);
    context.setIntermediateCrsUse(ListContext::IntermediateCrsUse(3));
    EXPECT_EQ(context.intermediateCrsUse(), ListContext::Never);
    context.setIntermediateCrsUse(ListContext::Always);
    EXPECT_EQ(context.intermediateCrsUse(), ListContext::Always);

    context.setDiscardSuperseded(false);
    EXPECT_FALSE(context.discardSuperseded());
    context.setIgnoreGridAvailability(true);
    EXPECT_TRUE(context.ignoreGridAvailability());

    context.setArea(HolmvarenCRS::Area(50, 45, 16, 13));
    const auto area = context.area();
    EXPECT_DOUBLE_EQ(area.north(), 50);
    EXPECT_DOUBLE_EQ(area.south(), 45);
    EXPECT_DOUBLE_EQ(area.east(), 16);
    EXPECT_DOUBLE_EQ(area.west(), 13);
    context.setArea(HolmvarenCRS::Area());
    EXPECT_FALSE(context.area().isValid());
}

TEST(HolmvarenCRSOperationListContext, IntermediateCrs)
{
    ListContext context;
    EXPECT_FALSE(context.addIntermediateCrs("EPSG", "0"));
    EXPECT_TRUE(context.intermediateCrs().empty());
    EXPECT_TRUE(context.addIntermediateCrs("EPSG", "4326"));
    ASSERT_EQ(context.intermediateCrs().size(), 1u);
    EXPECT_EQ(context.intermediateCrs()[0], std::make_pair(QString("EPSG"), QString("4326")));
    context.removeIntermediateCrs(5);
    EXPECT_EQ(context.intermediateCrs().size(), 1u);
    context.removeIntermediateCrs(0);
    EXPECT_TRUE(context.intermediateCrs().empty());
}

TEST(HolmvarenCRSOperationListContext, AreaOfInterestRestrictsSearch)
{
    // Restricted to Stuttgart, the grid of northern Germany no longer applies.
    ListContext context;
    context.setArea(HolmvarenCRS::Area(48.8, 48.7, 9.2, 9.1));
    context.setSpatialCriterion(ListContext::StrictContainment);
    const auto restricted = Operation::list(epsg("4314"), epsg("4258"), context);
    const auto all = Operation::list(epsg("4314"), epsg("4258"), ListContext());
    ASSERT_FALSE(restricted.empty());
    EXPECT_LE(restricted.size(), all.size());
    EXPECT_TRUE(findOperation(all, "DHDN to ETRS89 (5)").isValid());
    EXPECT_FALSE(findOperation(restricted, "DHDN to ETRS89 (5)").isValid());
}
