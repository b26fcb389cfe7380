#include "crs/CrsRegistry.h"

#include "crs/FbLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A (value, unit) list over units kept alive by the test.
struct Units
{
    crs::Unit metre{9001, QStringLiteral("metre"), {}, false, crs::Unit::Linear, 1.0};
    crs::Unit arcSecond{9104, QStringLiteral("arc-second"), {}, false, crs::Unit::Angular, 4.84813681109536e-06};
    crs::Unit ppm{9202, QStringLiteral("parts per million"), {}, false, crs::Unit::Scale, 1e-06};
    crs::Unit degree{9102, QStringLiteral("degree"), {}, false, crs::Unit::Angular, 0.0174532925199433};
    crs::Unit unity{9201, QStringLiteral("unity"), {}, false, crs::Unit::Scale, 1.0};
};

crs::SingleTransformOperation transformation(const crs::ParameterList &parameters)
{
    return crs::SingleTransformOperation(1, &crs::nullGeographicCoordinateSystem, &crs::nullGeographicCoordinateSystem,
                                         &crs::nullArea, parameters, QString(), {}, false);
}

TEST(CrsModelTest, UnitSymbols)
{
    EXPECT_STREQ(crs::unitSymbol(9201), "");
    EXPECT_STREQ(crs::unitSymbol(9122), "deg");
    EXPECT_STREQ(crs::unitSymbol(1025), "mm");
    EXPECT_STREQ(crs::unitSymbol(9109), "\xC2\xB5rad");
    testing::internal::CaptureStderr();
    EXPECT_STREQ(crs::unitSymbol(1234), "?");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Missing symbol for unit id 1234\n");
    EXPECT_EQ(crs::nullUnit.symbol(), QStringLiteral("?"));
    EXPECT_EQ(crs::epsgIdentifier(crs::nullUnit), QStringLiteral("EPSG:-1"));
}

TEST(CrsModelTest, UnitForFactorFindsTheFirstUnitInCodeOrder)
{
    ASSERT_TRUE(crs::loadEpsgDatabase());
    ASSERT_NE(crs::unitForFactor(1.0), nullptr);
    EXPECT_EQ(crs::unitForFactor(1.0)->code(), 9001);
    EXPECT_EQ(crs::unitForFactor(0.3048)->code(), 9002);
    const double degree = crs::units.at(9102).factor();
    EXPECT_EQ(crs::unitForFactor(degree)->code(), 9102);
    EXPECT_EQ(crs::unitForFactor(std::nextafter(degree, 1.0)), nullptr);
    EXPECT_EQ(crs::unitForFactor(std::numeric_limits<double>::quiet_NaN()), nullptr);
}

struct DmsCase
{
    const char *text;
    double degrees; // NaN: invalid
};

class SexagesimalTest : public ::testing::TestWithParam<DmsCase>
{
};

TEST_P(SexagesimalTest, Parses)
{
    const double value = crs::parseSexagesimalDms(QString::fromLatin1(GetParam().text));
    if (std::isnan(GetParam().degrees))
        EXPECT_TRUE(std::isnan(value)) << value;
    else
        EXPECT_NEAR(value, GetParam().degrees, 1e-12);
}

constexpr double kInvalid = std::numeric_limits<double>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(Dms, SexagesimalTest,
                         ::testing::Values(DmsCase{"12.3", 12.5}, DmsCase{"12.30305", 12.508472222222222},
                                           DmsCase{"-12.3", -12.5}, DmsCase{"-0.3000", -0.5}, DmsCase{"45", 45.0},
                                           DmsCase{"12.6000", kInvalid}, DmsCase{"12.0060", kInvalid},
                                           DmsCase{"abc", kInvalid}, DmsCase{".5", kInvalid}));

TEST(CrsModelTest, ThreeParameterTransformation)
{
    Units u;
    const auto t = transformation({{100, u.metre}, {200, u.metre}, {300, u.metre}});
    EXPECT_EQ(t.rx(), 0.0);
    EXPECT_EQ(t.scaleDifference(), 0.0);
    EXPECT_EQ(t.matrix()[12], 100.0);
    EXPECT_EQ(t.matrix()[13], 200.0);
    EXPECT_EQ(t.matrix()[14], 300.0);
    EXPECT_DOUBLE_EQ(t.inverseMatrix()[12], -100.0);
    EXPECT_DOUBLE_EQ(t.inverseMatrix()[14], -300.0);
    EXPECT_FALSE(t.isIdentity());
    EXPECT_TRUE(transformation({}).isIdentity());
    EXPECT_TRUE(transformation({{0, u.metre}, {0, u.metre}, {0, u.metre}, {0, u.arcSecond}, {0, u.arcSecond},
                                {0, u.arcSecond}, {0, u.ppm}})
                    .isIdentity());
}

TEST(CrsModelTest, SevenParameterTransformationAndItsInverse)
{
    Units u;
    // S-JTSK to WGS 84 (1).
    const auto t = transformation({{570.8, u.metre},
                                   {85.7, u.metre},
                                   {462.8, u.metre},
                                   {4.998, u.arcSecond},
                                   {1.587, u.arcSecond},
                                   {5.261, u.arcSecond},
                                   {3.56, u.ppm}});
    const double s = 1.00000356;
    EXPECT_NEAR(t.matrix()[0], s, 1e-15);
    EXPECT_EQ(t.matrix()[12], 570.8);
    EXPECT_NEAR(t.matrix()[4], -5.261 * 4.84813681109536e-06 * s, 1e-18);
    double x, y, z;
    crs::applyTransformMatrix(false, t.matrix(), x, y, z, 3980000.0, 1000000.0, 4800000.0);
    crs::applyTransformMatrix(false, t.inverseMatrix(), x, y, z, x, y, z);
    EXPECT_NEAR(x, 3980000.0, 1e-6);
    EXPECT_NEAR(y, 1000000.0, 1e-6);
    EXPECT_NEAR(z, 4800000.0, 1e-6);
    crs::applyTransformMatrix(true, t.matrix(), x, y, z, 1, 2, 3);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(z, 3.0);
}

TEST(CrsModelTest, ParameterCountsAreChecked)
{
    Units u;
    for (const size_t count : {1u, 2u, 4u, 5u, 8u}) {
        const crs::ParameterList parameters(count, {1.0, u.metre});
        EXPECT_THROW(
            {
                try {
                    transformation(parameters);
                } catch (const std::invalid_argument &error) {
                    EXPECT_STREQ(error.what(), "Expected 0, 3, 6, or 7 parameters");
                    throw;
                }
            },
            std::invalid_argument);
    }
    const crs::ParameterList four(4, {1.0, u.degree});
    try {
        crs::TransverseMercatorSouthOrientedProjection projection(four);
        FAIL() << "four parameters accepted";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "Expected 5 parameter(s)");
    }
    EXPECT_THROW(crs::LambertConicConformal2SpProjection(crs::ParameterList(5, {1.0, u.degree})),
                 std::invalid_argument);
    EXPECT_THROW(crs::LambertConicConformalProjection(crs::ParameterList(7, {1.0, u.degree})), std::invalid_argument);
    EXPECT_THROW(crs::ConcatTransformOperation(1, &crs::nullGeographicCoordinateSystem,
                                               &crs::nullGeographicCoordinateSystem, &crs::nullArea, {}, QString(),
                                               {}, false),
                 std::invalid_argument);
}

TEST(CrsModelTest, ProjectionMethodsConvertTheirAngles)
{
    Units u;
    // Hartebeesthoek94 / Lo15.
    const crs::TransverseMercatorSouthOrientedProjection lo15(
        {{0, u.degree}, {15, u.degree}, {1, u.unity}, {0, u.metre}, {0, u.metre}});
    EXPECT_EQ(lo15.code(), 9808);
    EXPECT_EQ(lo15.name(), QStringLiteral("Transverse Mercator (South Oriented) Projection"));
    EXPECT_NEAR(lo15.longitudeOfOrigin(), 15.0, 1e-12);
    EXPECT_EQ(lo15.latitudeOfOrigin(), 0.0);
    // Madrid 1870 (Madrid) / Spain: Lambert 1SP at 40 degrees.
    const crs::LambertConicConformal1SpProjection spain(
        {{40, u.degree}, {0, u.degree}, {0.9988085293, u.unity}, {600000, u.metre}, {600927.04, u.metre}});
    EXPECT_EQ(spain.name(), QStringLiteral("Lambert Conic Conformal (1SP)"));
    EXPECT_NEAR(spain.latitudeOf1stStandardParallel(), 40.0, 1e-12);
    EXPECT_NEAR(spain.latitudeOf2ndStandardParallel(), 40.0, 1e-12);
    EXPECT_NEAR(spain.latitudeOfFalseOrigin(), 40.0, 1e-12);
    EXPECT_EQ(spain.longitudeOfFalseOrigin(), 0.0);
    const crs::ParameterList zeros(4, {0.0, u.metre});
    EXPECT_EQ(crs::PseudoMercatorProjection(zeros).longitudeOfNaturalOrigin(), 0.0);
    crs::ParameterList nanLatitude = {{std::nan(""), crs::nullUnit}, {0, u.degree}, {0, u.metre}, {0, u.metre}};
    try {
        crs::PseudoMercatorProjection projection(nanLatitude);
        FAIL() << "NaN latitude accepted";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "Invalid parameter value for `latitude_of_natural_origin_`: nan");
    }
}

TEST(CrsModelTest, NullInstancesAndDefaults)
{
    EXPECT_EQ(crs::nullAxis.unit().code(), -1);
    EXPECT_EQ(crs::nullAxis.direction(), 0);
    EXPECT_EQ(&crs::nullDatum.ellipsoid(), &crs::nullEllipsoid);
    EXPECT_EQ(&crs::identityTransformation.source(), &crs::nullGeographicCoordinateSystem);
    EXPECT_TRUE(crs::identityTransformation.isIdentity());
    EXPECT_EQ(&crs::nullGeographicCoordinateSystem.defaultTransformation(), &crs::identityTransformation);

    crs::GeographicCoordinateSystem system = crs::nullGeographicCoordinateSystem;
    const crs::SingleTransformOperation listed = transformation({});
    for (const int index : {-1, 1}) {
        system.setTransformations({&listed}, index);
        EXPECT_EQ(&system.defaultTransformation(), &crs::identityTransformation) << index;
        EXPECT_TRUE(system.isDefaultTransformation(&crs::identityTransformation));
    }
    EXPECT_FALSE(system.hasTransformation(nullptr));
    EXPECT_FALSE(system.isDefaultTransformation(nullptr));
}

TEST(CrsModelTest, UserCoordinateSystemsCompareByCode)
{
    ASSERT_TRUE(crs::loadEpsgDatabase());
    const auto copy = [] { return std::make_shared<crs::GeographicCoordinateSystem>(crs::geographicCoordinateSystems.at(4326)); };
    const auto a = std::make_shared<crs::UserCoordinateSystem>(crs::UserCoordinateSystem{copy(), nullptr});
    const auto b = std::make_shared<crs::UserCoordinateSystem>(crs::UserCoordinateSystem{copy(), nullptr});
    EXPECT_TRUE(crs::isSameUserCoordinateSystem(a, b));
    EXPECT_TRUE(crs::isSameUserCoordinateSystem(nullptr, nullptr));
    EXPECT_FALSE(crs::isSameUserCoordinateSystem(a, nullptr));
    const auto withTransformation = std::make_shared<crs::UserCoordinateSystem>(
        crs::UserCoordinateSystem{copy(), crs::cloneTransformation(&crs::singleTransformOperations.at(1673))});
    EXPECT_FALSE(crs::isSameUserCoordinateSystem(a, withTransformation));

    EXPECT_EQ(crs::displayName(*a, true), QStringLiteral("4326 (GCS) -- WGS 84"));
    const crs::UserCoordinateSystem projected{crs::registry().findProjected(31467),
                                              crs::cloneTransformation(&crs::singleTransformOperations.at(1673))};
    EXPECT_EQ(crs::displayName(projected, false),
              QStringLiteral("31467 -- DHDN / 3-degree Gauss-Kruger zone 3 [ DHDN to WGS 84 (1) ]"));
    const crs::UserCoordinateSystem placeholder{std::make_shared<crs::GeographicCoordinateSystem>(
                                                    crs::nullGeographicCoordinateSystem),
                                                nullptr};
    EXPECT_TRUE(crs::displayName(placeholder, false).startsWith(QStringLiteral("0000")));
}

} // namespace
