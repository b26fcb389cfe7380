#include "crs/HolmvarenCRS.h"

#include "tests/crs/CrsTestSupport.h"
#include "crs/CrsRegistry.h"
#include "crs/FbLoader.h"
#include "crs/HolmvarenCRSOperation.h"
#include "crs/LegacyCoordinateSystemRecord.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using korvenda::test::epsg;

HolmvarenCRS::Legacy codes(const char *system, const char *transformation)
{
    return HolmvarenCRS::Legacy{QString::fromLatin1(system),
                                transformation ? QString::fromLatin1(transformation) : QString()};
}

// The first identified step of each operation PROJ lists from DHDN to WGS 84.
std::vector<HolmvarenCRS::Operation> dhdnTransformations()
{
    std::vector<HolmvarenCRS::Operation> result;
    for (const auto &operation :
         HolmvarenCRS::Operation::list(epsg("4314"), epsg("4326"), HolmvarenCRS::Operation::ListContext())) {
        for (const auto &step : operation.steps()) {
            if (!step.code().isEmpty()) {
                result.push_back(step);
                break;
            }
        }
    }
    return result;
}

class HolmvarenCRSLegacyTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(crs::loadEpsgDatabase()); }
};

TEST_F(HolmvarenCRSLegacyTest, FromLegacyBindsToWgs84AndKeepsTheCodes)
{
    const auto transformations = dhdnTransformations();
    ASSERT_FALSE(transformations.empty());
    const HolmvarenCRS bound = HolmvarenCRS::fromLegacy(codes("31467", ""));
    ASSERT_TRUE(bound.isValid());
    EXPECT_EQ(bound.type(), HolmvarenCRS::Bound);
    EXPECT_EQ(bound.baseCrs().code(), QStringLiteral("31467"));
    EXPECT_EQ(bound.hubCrs().code(), QStringLiteral("4326"));
    EXPECT_TRUE(bound.exportToWkt(HolmvarenCRS::Wkt2_2019).contains(transformations.front().name()));
    const auto legacy = bound.legacy();
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->geographicCode, QStringLiteral("31467"));
    EXPECT_EQ(legacy->transformationCode, QStringLiteral(""));

    const auto last = std::find_if(transformations.rbegin(), transformations.rend(), [](const auto &operation) {
        return operation.authority() == QLatin1String("EPSG");
    });
    ASSERT_NE(last, transformations.rend());
    const HolmvarenCRS chosen = HolmvarenCRS::fromLegacy(HolmvarenCRS::Legacy{QStringLiteral("31467"), last->code()});
    ASSERT_TRUE(chosen.isValid());
    EXPECT_TRUE(chosen.exportToWkt(HolmvarenCRS::Wkt2_2019).contains(last->name()));
    EXPECT_EQ(chosen.legacy()->transformationCode, last->code());
}

TEST_F(HolmvarenCRSLegacyTest, FromLegacyFailures)
{
    EXPECT_FALSE(HolmvarenCRS::fromLegacy(codes("31467", "1133")).isValid()) << "an ED50 transformation";
    EXPECT_FALSE(HolmvarenCRS::fromLegacy(codes("", "1673")).isValid());
    EXPECT_FALSE(HolmvarenCRS::fromLegacy(codes("abc", nullptr)).isValid());
    const crs::UserCoordinateSystem placeholder{
        std::make_shared<crs::GeographicCoordinateSystem>(crs::nullGeographicCoordinateSystem), nullptr};
    EXPECT_FALSE(HolmvarenCRS::fromLegacyCoordinateSystem(&placeholder).isValid());
    EXPECT_FALSE(HolmvarenCRS::fromLegacyCoordinateSystem(nullptr).isValid());
}

TEST_F(HolmvarenCRSLegacyTest, LegacyChoiceRoundTrip)
{
    const HolmvarenCRS bound = HolmvarenCRS::fromLegacy(codes("31467", "1777"));
    ASSERT_TRUE(bound.isValid());
    const auto user = bound.toLegacyCoordinateSystem();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->crs, crs::findProjectedCoordinateSystem(31467));
    ASSERT_NE(user->transformation, nullptr);
    EXPECT_EQ(user->transformation->code(), 1777);

    const HolmvarenCRS back = HolmvarenCRS::fromLegacyCoordinateSystem(user.get());
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.legacy()->geographicCode, QStringLiteral("31467"));
    EXPECT_EQ(back.legacy()->transformationCode, QStringLiteral("1777"));

    // Without a chosen transformation the legacy default is used.
    const auto defaulted = HolmvarenCRS::fromLegacy(codes("31467", nullptr)).toLegacyCoordinateSystem();
    ASSERT_NE(defaulted, nullptr);
    EXPECT_EQ(defaulted->transformation->code(), crs::geographicCoordinateSystems.at(4314).defaultTransformation().code());
}

TEST_F(HolmvarenCRSLegacyTest, EpsgCrsWithoutLegacyCodes)
{
    const auto user = epsg("4326").toLegacyCoordinateSystem();
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user->crs, nullptr);
    EXPECT_EQ(user->crs->code(), 4326);
    EXPECT_EQ(user->transformation, nullptr);
    EXPECT_EQ(HolmvarenCRS::compound(epsg("31467"), epsg("5783")).toLegacyCoordinateSystem(), nullptr);
    EXPECT_EQ(HolmvarenCRS().toLegacyCoordinateSystem(), nullptr);
    EXPECT_EQ(epsg("31467").bindToWgs84(QString()).hubCrs().code(), QStringLiteral("4326"));
    EXPECT_EQ(epsg("31467").bindToWgs84(QString()).legacy(), nullptr);
}

} // namespace
