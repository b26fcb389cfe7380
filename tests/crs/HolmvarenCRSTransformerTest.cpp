#include "crs/HolmvarenCRSTransformer.h"

#include "crs/HolmvarenCRSTransformerSteps.h"
#include "tests/common/TestHelpers.h"
#include "tests/crs/CrsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using korvenda::test::epsg;
using korvenda::test::findOperation;
using Operation = HolmvarenCRS::Operation;
using ListContext = HolmvarenCRS::Operation::ListContext;
using Transformer = HolmvarenCRS::Transformer;
using Point = Transformer::Point;

namespace {

Operation firstOperation(const HolmvarenCRS &source, const HolmvarenCRS &target)
{
    const auto operations = Operation::list(source, target, ListContext());
    return operations.empty() ? Operation() : operations.front();
}

Transformer::OpNorm normalised(const Operation &operation)
{
    Transformer::OpNorm recipe(operation);
    recipe.normalizeSourceAxes = recipe.normalizeSourceUnits = true;
    recipe.normalizeTargetAxes = recipe.normalizeTargetUnits = true;
    return recipe;
}

double dms(double degrees, double minutes, double seconds)
{
    return degrees + minutes / 60 + seconds / 3600;
}

// One millimetre on the ground in degrees of latitude.
constexpr double mmInDegrees = 1e-3 / 111000.0;

} // namespace

TEST(HolmvarenCRSTransformer, EmptyOperationGivesNaN)
{
    Transformer::OpNorm recipe{Operation()};
    recipe.normalizeSourceAxes = recipe.normalizeTargetUnits = true;
    const Transformer transformer(recipe);
    EXPECT_FALSE(transformer.isValid());
    const Point out = transformer.transform({1, 2, 3, 4});
    for (double value : out)
        EXPECT_TRUE(std::isnan(value));
    EXPECT_FALSE(Transformer::createOperationStep(Operation()));
    EXPECT_FALSE(Transformer().isValid());
}

TEST(HolmvarenCRSTransformer, NormalisedSourceIsSwapped)
{
    Transformer::OpNorm recipe(firstOperation(epsg("4326"), epsg("32633")));
    recipe.normalizeSourceAxes = true;
    const Transformer transformer(recipe);
    ASSERT_TRUE(transformer.isValid());
    Point point{15, 45, 0, 0};
    transformer.transform(point, point); // in and out may be the same
    EXPECT_NEAR(point[0], 500000.0, 1e-6);
    EXPECT_NEAR(point[1], 4982950.400226551, 1e-3);
}

TEST(HolmvarenCRSTransformer, NormalisedTargetOrder)
{
    const Operation operation = firstOperation(epsg("32633"), epsg("4326"));
    const Point input{500000.0, 4982950.400226551, 0, 0};
    const Point own = Transformer(operation).transform(input);
    EXPECT_NEAR(own[0], 45, 1e-9);
    EXPECT_NEAR(own[1], 15, 1e-9);
    Transformer::OpNorm recipe(operation);
    recipe.normalizeTargetAxes = recipe.normalizeTargetUnits = true;
    const Point normalisedOut = Transformer(recipe).transform(input);
    EXPECT_NEAR(normalisedOut[0], 15, 1e-9);
    EXPECT_NEAR(normalisedOut[1], 45, 1e-9);
}

TEST(HolmvarenCRSTransformer, FeetAreConvertedToMetres)
{
    // NAD83(2011) -> NAD83(2011) / California zone 5 (ftUS).
    const Operation operation = firstOperation(epsg("6318"), epsg("6424"));
    ASSERT_TRUE(operation.isValid());
    const Point input{34.0, -118.0, 0, 0};
    const Point feet = Transformer(operation).transform(input);
    Transformer::OpNorm recipe(operation);
    recipe.normalizeTargetUnits = true;
    const Point metres = Transformer(recipe).transform(input);
    EXPECT_NEAR(metres[0], feet[0] * 1200.0 / 3937.0, 1e-6);
    EXPECT_NEAR(metres[1], feet[1] * 1200.0 / 3937.0, 1e-6);
}

TEST(HolmvarenCRSTransformer, SouthOrientedTargetIsFlipped)
{
    // Hartebeesthoek94 -> Hartebeesthoek94 / Lo29 (westing, southing).
    const Operation operation = firstOperation(epsg("4148"), epsg("2053"));
    ASSERT_TRUE(operation.isValid());
    const Point input{-26.0, 29.5, 0, 0};
    const Point own = Transformer(operation).transform(input);
    Transformer::OpNorm recipe(operation);
    recipe.normalizeTargetAxes = true;
    const Point flipped = Transformer(recipe).transform(input);
    EXPECT_DOUBLE_EQ(flipped[0], -own[0]);
    EXPECT_DOUBLE_EQ(flipped[1], -own[1]);
    // Further south means a smaller northing once normalised.
    const Point south = Transformer(recipe).transform({-27.0, 29.5, 0, 0});
    EXPECT_LT(south[1], flipped[1]);
}

TEST(HolmvarenCRSTransformer, StepMakers)
{
    using namespace korvenda::crs_detail;
    const auto axesOf = [](const HolmvarenCRS &crs) { return extractAxesRefs(crs.privatePart()->object.get()); };
    const HolmvarenCRS enu = epsg("32633");     // east, north
    const HolmvarenCRS neu = epsg("4326");      // north, east
    const HolmvarenCRS ws = epsg("2053");       // west, south
    const HolmvarenCRS vertical = epsg("5773"); // one axis

    EXPECT_FALSE(createAxisOrderSwapStep(axesOf(enu)));
    EXPECT_FALSE(createAxisOrderSwapStep(axesOf(vertical)));
    EXPECT_FALSE(createAxisOrderSwapStep(axesOf(ws)));
    const Step swap = createAxisOrderSwapStep(axesOf(neu));
    ASSERT_TRUE(swap);
    Point point{1, 2, 3, 4};
    swap(point);
    EXPECT_EQ(point, (Point{2, 1, 3, 4}));

    EXPECT_FALSE(createAxisDirectionFlipStep(axesOf(neu)));
    const Step flip = createAxisDirectionFlipStep(axesOf(ws));
    ASSERT_TRUE(flip);
    point = {1, 2, 3, 4};
    flip(point);
    EXPECT_EQ(point, (Point{-1, -2, 3, 4}));

    EXPECT_FALSE(createAxisUnitConversionStep(axesOf(enu), Transformer::OpNorm::ToNormalized));
    EXPECT_FALSE(createAxisUnitConversionStep(axesOf(neu), Transformer::OpNorm::ToNormalized));
    const Step toMetres = createAxisUnitConversionStep(axesOf(epsg("6424")), Transformer::OpNorm::ToNormalized);
    const Step toFeet = createAxisUnitConversionStep(axesOf(epsg("6424")), Transformer::OpNorm::FromNormalized);
    ASSERT_TRUE(toMetres);
    ASSERT_TRUE(toFeet);
    point = {3937, 3937, 7, 4};
    toMetres(point);
    EXPECT_NEAR(point[0], 1200, 1e-9);
    EXPECT_NEAR(point[1], 1200, 1e-9);
    EXPECT_EQ(point[2], 7);
    EXPECT_EQ(point[3], 4);
    toFeet(point);
    EXPECT_NEAR(point[0], 3937, 1e-9);
    EXPECT_NEAR(point[1], 3937, 1e-9);
}

TEST(HolmvarenCRSTransformer, FourthValuePassesThroughNormalisation)
{
    const Transformer transformer(normalised(firstOperation(epsg("4326"), epsg("32633"))));
    EXPECT_EQ(transformer.transform({15, 45, 0, 2019.5})[3], 2019.5);
}

// Known answers of PROJ 9.1.1's own tests (cli/tv_out.dist).
TEST(HolmvarenCRSTransformer, ProjKnownAnswersUtm)
{
    KORVENDA_SHARED_DATA_OR_SKIP(expected, "crs/proj-9.1.1/cli/tv_out.dist");
    const Point utm = Transformer(firstOperation(epsg("4326"), epsg("32631"))).transform({49, 3, 0, 0});
    EXPECT_NEAR(utm[0], 500000.00, 0.005);
    EXPECT_NEAR(utm[1], 5427455.78, 0.005);
    const Point geographic =
        Transformer(firstOperation(epsg("32631"), epsg("4326"))).transform({400000, 5000000, 0, 0});
    EXPECT_NEAR(geographic[0], dms(45, 8, 47.014), 0.0005 / 3600);
    EXPECT_NEAR(geographic[1], dms(1, 43, 40.681), 0.0005 / 3600);
}

TEST(HolmvarenCRSTransformer, ProjKnownAnswersTimeDependent)
{
    KORVENDA_SHARED_DATA_OR_SKIP(expected, "crs/proj-9.1.1/cli/tv_out.dist");
    // ITRF2014 -> ETRF2014 geocentric: the fourth value is the epoch.
    const Transformer transformer(firstOperation(epsg("4896"), epsg("7930")));
    ASSERT_TRUE(transformer.isValid());
    const Point at2019 = transformer.transform({3496737.2679, 743254.4507, 5264462.9620, 2019.0});
    EXPECT_NEAR(at2019[0], 3496737.7857, 1e-4);
    EXPECT_NEAR(at2019[1], 743254.0394, 1e-4);
    EXPECT_NEAR(at2019[2], 5264462.6437, 1e-4);
    const Point at2029 = transformer.transform({3496737.2679, 743254.4507, 5264462.9620, 2029.0});
    EXPECT_NEAR(at2029[0], 3496737.9401, 1e-4);
    EXPECT_NEAR(at2029[1], 743253.8861, 1e-4);
    EXPECT_NEAR(at2029[2], 5264462.5497, 1e-4);
}

// Known answers of PROJ 9.1.1's gie files for the shipped grids.
TEST(HolmvarenCRSTransformer, ProjKnownAnswersBeta2007)
{
    KORVENDA_SHARED_DATA_OR_SKIP(gie, "crs/proj-9.1.1/gie/DHDN_ETRS89.gie");
    const Operation operation =
        findOperation(Operation::list(epsg("4314"), epsg("4258"), ListContext()), "DHDN to ETRS89 (8)");
    ASSERT_TRUE(operation.isValid());
    const Transformer forward(normalised(operation));
    const Transformer inverse(normalised(operation.inverse()));
    ASSERT_TRUE(forward.isValid());
    ASSERT_TRUE(inverse.isValid());
    struct Case
    {
        double dhdnLon, dhdnLat, etrsLon, etrsLat;
    };
    const Case cases[] = {
        {7.483333333333, 53.500000000000, 7.482506019176, 53.498461143331},
        {10.333333333333, 48.833333333333, 10.332117283303, 48.832327188640},
        {8.000000000000, 50.083333333333, 7.999097344043, 50.082172046476},
        {13.466666666667, 53.766666666667, 13.464877774631, 53.765109112396},
        {10.550000000000, 47.750000000000, 10.548775945187, 47.749120260296},
        {8.666666666667, 53.116666666667, 8.665654272188, 53.115169791635},
    };
    for (const Case &c : cases) {
        const Point etrs = forward.transform({c.dhdnLon, c.dhdnLat, 0, 0});
        EXPECT_NEAR(etrs[0], c.etrsLon, mmInDegrees / std::cos(c.etrsLat * M_PI / 180));
        EXPECT_NEAR(etrs[1], c.etrsLat, mmInDegrees);
        const Point dhdn = inverse.transform({c.etrsLon, c.etrsLat, 0, 0});
        EXPECT_NEAR(dhdn[0], c.dhdnLon, mmInDegrees / std::cos(c.dhdnLat * M_PI / 180));
        EXPECT_NEAR(dhdn[1], c.dhdnLat, mmInDegrees);
    }
}

TEST(HolmvarenCRSTransformer, ProjKnownAnswersNtfR93)
{
    KORVENDA_SHARED_DATA_OR_SKIP(gie, "crs/proj-9.1.1/gie/4D-API_cs2cs-style.gie");
    // ntf_r93.gsb applied forwards is RGF93 v1 -> NTF; the database operation
    // runs NTF -> RGF93 v1 through the grid's inverse.
    const Operation operation = findOperation(Operation::list(epsg("4275"), epsg("4171"), ListContext()),
                                              "Inverse of RGF93 v1 to NTF (2)");
    ASSERT_TRUE(operation.isValid());
    const Point ntf = Transformer(normalised(operation.inverse())).transform({2.25, 46.5, 0, 0});
    EXPECT_NEAR(ntf[0], 2.250704350387, mmInDegrees);
    EXPECT_NEAR(ntf[1], 46.500051597273, mmInDegrees);
    const Point rgf = Transformer(normalised(operation)).transform({2.250704350387, 46.500051597273, 0, 0});
    EXPECT_NEAR(rgf[0], 2.25, mmInDegrees);
    EXPECT_NEAR(rgf[1], 46.5, mmInDegrees);
}

TEST(HolmvarenCRSTransformer, MissingGridGivesInvalidTransformer)
{
    ListContext context;
    context.setIgnoreGridAvailability(true);
    const Operation operation =
        findOperation(Operation::list(epsg("4314"), epsg("4258"), context), "DHDN to ETRS89 (9)");
    ASSERT_TRUE(operation.isValid());
    EXPECT_FALSE(Transformer::createOperationStep(operation));
    EXPECT_FALSE(Transformer(normalised(operation)).isValid());
}

TEST(HolmvarenCRSTransformer, PointOutsideGridIsNotFinite)
{
    const Operation operation =
        findOperation(Operation::list(epsg("4314"), epsg("4258"), ListContext()), "DHDN to ETRS89 (8)");
    ASSERT_TRUE(operation.isValid());
    const Point out = Transformer(normalised(operation)).transform({-60, -30, 0, 0});
    EXPECT_FALSE(std::isfinite(out[0]) && std::isfinite(out[1]));
}

TEST(HolmvarenCRSTransformer, CopiesShareWork)
{
    const Transformer transformer(normalised(firstOperation(epsg("4326"), epsg("32633"))));
    const Transformer copy = transformer;
    EXPECT_EQ(copy.transform({15, 45, 100, 0}), transformer.transform({15, 45, 100, 0}));
}
