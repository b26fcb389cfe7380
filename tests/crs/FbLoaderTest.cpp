#include "crs/FbLoader.h"

#include "tests/crs/EpsgTestDatabase.h"
#include "crs/CrsTableVerifier.h"
#include "crs/CrsTables.h"
#include "io/base/LegacyBufferVerifier.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using korvenda::test::EpsgTestDatabase;
namespace fb = crs::fb;

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Runs a load into registry; returns the loader's message, or "" on success.
std::string loadInto(const QByteArray &buffer, crs::Registry &registry)
{
    try {
        crs::FbLoader loader(buffer, registry);
        return std::string();
    } catch (const crs::FbLoader::Exception &error) {
        return error.what();
    }
}

TEST(FbLoaderTest, RefusesBuffersThatFailVerification)
{
    QByteArray valid = EpsgTestDatabase().withWgs84().finish();
    QByteArray rootZero = valid;
    std::fill(rootZero.begin(), rootZero.begin() + 8, '\0');
    QByteArray rootBeyond = valid;
    const int64_t beyond = valid.size();
    std::memcpy(rootBeyond.data(), &beyond, 8);
    const QByteArray cases[] = {QByteArray(8, '\x10'), rootZero, rootBeyond, valid.left(valid.size() / 2)};
    for (const QByteArray &buffer : cases) {
        crs::Registry registry;
        EXPECT_EQ(loadInto(buffer, registry), "EPSG database file is invalid");
        EXPECT_TRUE(registry.units.empty());
    }
}

TEST(FbLoaderTest, LoadsAMinimalDatabase)
{
    crs::Registry registry;
    ASSERT_EQ(loadInto(EpsgTestDatabase().withWgs84().finish(), registry), "");
    const crs::GeographicCoordinateSystem &wgs84 = registry.geographicCoordinateSystems.at(4326);
    EXPECT_EQ(wgs84.name(), QStringLiteral("WGS 84"));
    EXPECT_EQ(wgs84.datum().ellipsoid().semiMajorAxis(), 6378137.0);
    EXPECT_DOUBLE_EQ(wgs84.datum().ellipsoid().flattening(), 1 / 298.257223563);
    EXPECT_EQ(&wgs84.coordinateSystem(), &registry.coordinateSystems.at(6422));
    EXPECT_EQ(wgs84.coordinateSystem().axis(2).code(), -1); // two axes: the null axis third
    EXPECT_EQ(wgs84.coordinateSystem().axis(0).unit().symbol(), QStringLiteral("deg"));
    EXPECT_TRUE(wgs84.transformations().empty());
    EXPECT_TRUE(wgs84.defaultTransformation().isIdentity());
    EXPECT_EQ(wgs84.defaultTransformation().code(), -1);
    EXPECT_EQ(&wgs84.geographicBase(), &wgs84);
}

TEST(FbLoaderTest, UnitKindsAndAxisDirectionsAreChecked)
{
    crs::Registry registry;
    EpsgTestDatabase scale;
    scale.unit(9202, fb::UnitScale, 1e-6);
    ASSERT_EQ(loadInto(scale.finish(), registry), "");
    EXPECT_EQ(registry.units.at(9202).kind(), crs::Unit::Scale);

    for (const uint8_t kind : {0, 4}) {
        crs::Registry partial;
        EpsgTestDatabase db;
        db.unit(9001, fb::UnitLinear, 1.0);
        db.unit(9999, kind, 1.0);
        EXPECT_EQ(loadInto(db.finish(), partial), "Invalid unit");
        EXPECT_EQ(partial.units.count(9001), 1u) << "units before the bad one stay";
    }
    for (const uint8_t direction : {0, 7}) {
        crs::Registry partial;
        EpsgTestDatabase db;
        db.axis(1, direction, db.unit(9001, fb::UnitLinear, 1.0));
        EXPECT_EQ(loadInto(db.finish(), partial), "Invalid axis");
    }
}

TEST(FbLoaderTest, EllipsoidFlatteningAndUnits)
{
    crs::Registry registry;
    EpsgTestDatabase db;
    const uint64_t metre = db.unit(9001, fb::UnitLinear, 1.0);
    const uint64_t foot = db.unit(9005, fb::UnitLinear, 0.3047972654);
    db.ellipsoid(7008, metre, 6378206.4, kNan, 6356583.8);
    db.ellipsoid(7030, metre, 6378137.0, 298.257223563, 1.0);
    db.ellipsoid(7001, foot, 20926348.0, 299.3249646, std::nullopt);
    db.ellipsoid(7002, metre, 6378137.0, kNan, std::nullopt);
    ASSERT_EQ(loadInto(db.finish(), registry), "");
    EXPECT_DOUBLE_EQ(registry.ellipsoids.at(7008).flattening(), (6378206.4 - 6356583.8) / 6378206.4);
    EXPECT_DOUBLE_EQ(registry.ellipsoids.at(7030).flattening(), 1 / 298.257223563);
    EXPECT_DOUBLE_EQ(registry.ellipsoids.at(7001).semiMajorAxis(), 20926348.0 * 0.3047972654);
    EXPECT_DOUBLE_EQ(registry.ellipsoids.at(7002).flattening(), 1.0);

    crs::Registry bad;
    EpsgTestDatabase nanAxes;
    nanAxes.ellipsoid(7000, nanAxes.unit(9001, fb::UnitLinear, 1.0), 6378137.0, kNan, kNan);
    EXPECT_EQ(loadInto(nanAxes.finish(), bad), "Invalid ellipsoid");
}

TEST(FbLoaderTest, DefaultTransformationIsTheFirstWithTheLargestArea)
{
    crs::Registry registry;
    EpsgTestDatabase db;
    db.withWgs84();
    const uint64_t small = db.area(1, 10, 0, 1, 0);
    const uint64_t large = db.area(2, 10, 0, 5, 0);
    const uint64_t antimeridian = db.area(3, 10, 0, -170, 170); // 20 degrees wide
    const uint64_t local = db.geographic(4230, small, db.latLon, db.wgs84Datum);
    const auto translation = [&](double value) { return db.parameter(value, db.metre); };
    db.single(10, local, db.wgs84, small, {translation(1), translation(2), translation(3)});
    db.single(11, local, db.wgs84, large, {translation(1), translation(2), translation(3)});
    db.single(12, local, db.wgs84, large, {translation(4), translation(5), translation(6)});
    db.single(13, db.wgs84, local, antimeridian, {translation(1), translation(2), translation(3)});
    db.single(11, db.wgs84, local, small, {translation(9), translation(9), translation(9)}); // repeated code
    ASSERT_EQ(loadInto(db.finish(), registry), "");

    const auto &system = registry.geographicCoordinateSystems.at(4230);
    ASSERT_EQ(system.transformations().size(), 3u);
    EXPECT_EQ(system.defaultTransformationIndex(), 1);
    EXPECT_EQ(system.defaultTransformation().code(), 11);
    EXPECT_EQ(registry.singleTransformOperations.at(11).tx(), 1.0) << "the first record of a code wins";
    EXPECT_DOUBLE_EQ(registry.areas.at(3).size(), 200.0);
    EXPECT_TRUE(system.hasTransformation(&registry.singleTransformOperations.at(12)));
    EXPECT_TRUE(system.hasTransformation(&crs::identityTransformation));
    EXPECT_FALSE(system.hasTransformation(&registry.singleTransformOperations.at(13)));
    EXPECT_TRUE(system.isDefaultTransformation(&registry.singleTransformOperations.at(11)));
}

TEST(FbLoaderTest, TransformationParametersAreCountedFromTheFirst)
{
    crs::Registry registry;
    EpsgTestDatabase db;
    db.withWgs84();
    const uint64_t local = db.geographic(4230, db.wgs84Area, db.latLon, db.wgs84Datum);
    const uint64_t m = db.metre;
    // The fourth parameter has no unit: a three-parameter transformation.
    db.single(1, local, db.wgs84, db.wgs84Area,
              {db.parameter(1, m), db.parameter(2, m), db.parameter(3, m), db.parameter(kNan, 0),
               db.parameter(5, db.arcSecond), db.parameter(6, db.arcSecond), db.parameter(7, db.ppm)});
    ASSERT_EQ(loadInto(db.finish(), registry), "");
    const auto &three = registry.singleTransformOperations.at(1);
    EXPECT_EQ(three.rx(), 0.0);
    EXPECT_EQ(three.scaleDifference(), 0.0);
    EXPECT_FALSE(three.isIdentity());

    for (const int usable : {0, 2, 4, 5}) {
        crs::Registry partial;
        EpsgTestDatabase bad;
        bad.withWgs84();
        std::vector<uint64_t> parameters;
        for (int i = 0; i < usable; ++i)
            parameters.push_back(bad.parameter(i + 1, bad.metre));
        bad.single(1, bad.wgs84, bad.wgs84, bad.wgs84Area, parameters);
        EXPECT_EQ(loadInto(bad.finish(), partial), "Invalid transformation operation parameters") << usable;
    }
}

TEST(FbLoaderTest, OneStepConcatenationBecomesASingleTransformation)
{
    crs::Registry registry;
    EpsgTestDatabase db;
    db.withWgs84();
    const uint64_t ferro = db.geographic(4818, db.wgs84Area, db.latLon, db.wgs84Datum);
    const uint64_t greenwich = db.geographic(4156, db.wgs84Area, db.latLon, db.wgs84Datum);
    const uint64_t m = db.metre;
    const uint64_t step = db.single(1623, greenwich, db.wgs84, db.wgs84Area,
                                    {db.parameter(570.8, m), db.parameter(85.7, m), db.parameter(462.8, m)});
    const uint64_t other = db.single(1624, db.wgs84, db.wgs84, db.wgs84Area,
                                     {db.parameter(1, m), db.parameter(1, m), db.parameter(1, m)});
    db.concat(8642, ferro, db.wgs84, db.wgs84Area, {step});
    db.concat(8643, ferro, db.wgs84, db.wgs84Area, {step, other});
    ASSERT_EQ(loadInto(db.finish(), registry), "");
    const auto &one = registry.singleTransformOperations.at(8642);
    EXPECT_EQ(one.source().code(), 4818);
    EXPECT_EQ(one.tx(), 570.8);
    EXPECT_EQ(registry.concatTransformOperations.count(8642), 0u);
    ASSERT_EQ(registry.concatTransformOperations.at(8643).steps().size(), 2u);
    const auto &list = registry.geographicCoordinateSystems.at(4818).transformations();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->code(), 8642);
    EXPECT_EQ(list[1]->code(), 8643);
}

TEST(FbLoaderTest, ProjectionRecords)
{
    crs::Registry registry;
    EpsgTestDatabase db;
    db.withWgs84();
    const uint64_t deg = db.degree, m = db.metre;
    const uint64_t unity = db.unit(9201, fb::UnitScale, 1.0);
    db.projected(2046, db.wgs84, db.eastNorth,
                 db.projection(fb::TransverseMercatorSouthOriented,
                               {db.parameter(0, deg), db.parameter(15, deg), db.parameter(1, unity),
                                db.parameter(0, m), db.parameter(0, m)}));
    db.projected(2154, db.wgs84, db.eastNorth,
                 db.projection(fb::LambertConicConformal2Sp,
                               {db.parameter(49, deg), db.parameter(44, deg), db.parameter(46.5, deg),
                                db.parameter(3, deg), db.parameter(700000, m), db.parameter(6600000, m)}));
    db.projected(5514, db.wgs84, db.eastNorth,
                 db.projection(fb::Krovak, std::vector<uint64_t>(7, db.parameter(1, unity)), true));
    db.projected(9999, db.wgs84, db.eastNorth,
                 db.projection(fb::TransverseMercator, {db.parameter(0, deg), db.parameter(9, 0), db.parameter(1, unity),
                                                        db.parameter(0, m), db.parameter(0, m)}));
    ASSERT_EQ(loadInto(db.finish(), registry), "");
    ASSERT_EQ(registry.projectedCoordinateSystems.size(), 4);

    const auto *south = dynamic_cast<const crs::TransverseMercatorSouthOrientedProjection *>(
        registry.findProjected(2046)->projection().get());
    ASSERT_NE(south, nullptr);
    EXPECT_EQ(south->code(), 9808);
    EXPECT_NEAR(south->longitudeOfOrigin(), 15.0, 1e-12);
    const auto *lambert = dynamic_cast<const crs::LambertConicConformal2SpProjection *>(
        registry.findProjected(2154)->projection().get());
    ASSERT_NE(lambert, nullptr);
    EXPECT_NEAR(lambert->latitudeOf1stStandardParallel(), 49.0, 1e-12);
    EXPECT_NEAR(lambert->latitudeOfFalseOrigin(), 46.5, 1e-12);
    EXPECT_EQ(lambert->scaleFactor(), 1.0);
    EXPECT_EQ(lambert->falseNorthing(), 6600000.0);
    EXPECT_EQ(registry.findProjected(5514)->projection()->code(), 1041);
    const auto *noUnit = dynamic_cast<const crs::TransverseMercatorProjection *>(
        registry.findProjected(9999)->projection().get());
    ASSERT_NE(noUnit, nullptr);
    EXPECT_TRUE(std::isnan(noUnit->longitudeOfNaturalOrigin())) << "a parameter without unit is NaN";

    crs::Registry bad;
    EpsgTestDatabase typeZero;
    typeZero.withWgs84();
    typeZero.projected(1, typeZero.wgs84, typeZero.eastNorth, typeZero.projection(0, {}));
    EXPECT_EQ(loadInto(typeZero.finish(), bad), "Invalid projection type: 0");
}

// The resource written by the generator at build time.
class BuiltInDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(crs::loadEpsgDatabase()); }
};

TEST_F(BuiltInDatabaseTest, ResourcePassesTheVerifier)
{
    QFile file(QStringLiteral(":/coordsys/epsg-db"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    LegacyBufferVerifier verifier(reinterpret_cast<const uint8_t *>(bytes.constData()), uint64_t(bytes.size()));
    EXPECT_TRUE(verifier.verifyBuffer(fb::verifyDatabase));
}

TEST_F(BuiltInDatabaseTest, EveryKindIsLoadedAndReferencesResolve)
{
    const crs::Registry &r = crs::registry();
    EXPECT_GT(r.units.size(), 10u);
    EXPECT_GT(r.geographicCoordinateSystems.size(), 300u);
    EXPECT_GT(r.projectedCoordinateSystems.size(), 4000);
    EXPECT_GT(r.singleTransformOperations.size(), 500u);
    EXPECT_FALSE(r.concatTransformOperations.empty());
    for (const auto &entry : r.units)
        EXPECT_NE(entry.second.symbol(), QStringLiteral("?")) << "unit " << entry.first << " has a symbol";
    int previous = 0;
    for (const auto &system : r.projectedCoordinateSystems) {
        EXPECT_GT(system->code(), previous) << "ascending codes";
        previous = system->code();
        EXPECT_NE(system->projection(), nullptr);
    }
    for (const auto &entry : r.singleTransformOperations)
        EXPECT_TRUE(entry.second.source().hasTransformation(&entry.second)) << entry.first;
}

TEST_F(BuiltInDatabaseTest, Wgs84)
{
    const auto &wgs84 = crs::geographicCoordinateSystems.at(4326);
    EXPECT_EQ(wgs84.name(), QStringLiteral("WGS 84"));
    EXPECT_EQ(wgs84.datum().ellipsoid().code(), 7030);
    EXPECT_EQ(wgs84.datum().ellipsoid().semiMajorAxis(), 6378137.0);
    EXPECT_DOUBLE_EQ(wgs84.datum().ellipsoid().inverseFlattening(), 298.257223563);
    EXPECT_EQ(wgs84.datum().primeMeridian().code(), 8901);
    const crs::CoordinateSystem &cs = wgs84.coordinateSystem();
    EXPECT_EQ(cs.axis(0).abbreviation(), QStringLiteral("Lat"));
    EXPECT_EQ(cs.axis(0).direction(), crs::Axis::North);
    EXPECT_EQ(cs.axis(1).direction(), crs::Axis::East);
    EXPECT_EQ(cs.axis(0).unit().kind(), crs::Unit::Angular);
    EXPECT_EQ(cs.axis(0).unit().symbol(), QStringLiteral("deg"));
    EXPECT_EQ(cs.axis(2).code(), -1);
    EXPECT_EQ(wgs84.area().north(), 90.0);
    EXPECT_EQ(wgs84.area().west(), -180.0);
}

TEST_F(BuiltInDatabaseTest, DhdnGaussKrugerZone3)
{
    const auto system = crs::registry().findProjected(31467);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->name(), QStringLiteral("DHDN / 3-degree Gauss-Kruger zone 3"));
    EXPECT_EQ(system->base().code(), 4314);
    EXPECT_EQ(system->base().datum().ellipsoid().code(), 7004); // Bessel 1841
    EXPECT_DOUBLE_EQ(system->base().datum().ellipsoid().inverseFlattening(), 299.1528128);
    const auto *tm = dynamic_cast<const crs::TransverseMercatorProjection *>(system->projection().get());
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->code(), 9807);
    EXPECT_NEAR(tm->latitudeOfNaturalOrigin(), 0.0, 1e-12);
    EXPECT_NEAR(tm->longitudeOfNaturalOrigin(), 9.0, 1e-12);
    EXPECT_EQ(tm->scaleFactorAtNaturalOrigin(), 1.0);
    EXPECT_EQ(tm->falseEasting(), 3500000.0);
    EXPECT_EQ(tm->falseNorthing(), 0.0);
    const crs::CoordinateSystem &cs = system->coordinateSystem();
    EXPECT_EQ(cs.axis(0).direction(), crs::Axis::North);
    EXPECT_EQ(cs.axis(0).abbreviation(), QStringLiteral("X"));
    EXPECT_EQ(cs.axis(1).direction(), crs::Axis::East);
    EXPECT_EQ(&cs.axis(0).unit(), &crs::units.at(9001));
    EXPECT_EQ(cs.axis(0).unit().symbol(), QStringLiteral("m"));
    EXPECT_EQ(&system->defaultTransformation(), &system->base().defaultTransformation());
}

TEST_F(BuiltInDatabaseTest, HelmertTransformationsInPositionVectorForm)
{
    const double arcSecond = crs::units.at(9104).factor();
    // DHDN to WGS 84 (1) is stored with coordinate-frame rotations -1.04, -0.35, 3.08.
    const auto &frame = crs::singleTransformOperations.at(1673);
    EXPECT_EQ(frame.source().code(), 4314);
    EXPECT_EQ(frame.tx(), 582.0);
    EXPECT_NEAR(frame.rx(), 1.04 * arcSecond, 1e-15);
    EXPECT_NEAR(frame.rz(), -3.08 * arcSecond, 1e-15);
    EXPECT_NEAR(frame.scaleDifference(), 8.3e-6, 1e-15);
    // S-JTSK to WGS 84 (1), position vector.
    const auto &sjtsk = crs::singleTransformOperations.at(1623);
    const double t = 1 + 3.56e-6;
    EXPECT_NEAR(sjtsk.matrix()[12], 570.8, 1e-9);
    EXPECT_NEAR(sjtsk.matrix()[4], -5.261 * arcSecond * t, 1e-15);
    // Antigua 1943 to WGS 84 (1): three parameters.
    const auto &antigua = crs::singleTransformOperations.at(1441);
    EXPECT_EQ(antigua.rx(), 0.0);
    EXPECT_EQ(antigua.matrix()[0], 1.0);
    EXPECT_FALSE(antigua.isIdentity());
}

TEST_F(BuiltInDatabaseTest, ConcatenationsAndDefaults)
{
    // S-JTSK (Ferro) to WGS 84 (1): a longitude rotation and 1623 give one step.
    const auto &ferro = crs::singleTransformOperations.at(8642);
    EXPECT_EQ(ferro.source().code(), 4818);
    EXPECT_EQ(ferro.target().code(), 4326);
    EXPECT_EQ(ferro.tx(), crs::singleTransformOperations.at(1623).tx());
    // ED50 to WGS 84 (15): two Helmert steps through ED87.
    const auto &chain = crs::concatTransformOperations.at(8047);
    ASSERT_EQ(chain.steps().size(), 2u);
    EXPECT_EQ(chain.steps()[0]->code(), 1147);
    EXPECT_EQ(chain.steps()[1]->code(), 1146);
    EXPECT_EQ(chain.source().code(), 4230);
    EXPECT_TRUE(crs::geographicCoordinateSystems.at(4326).transformations().empty());
    EXPECT_EQ(crs::geographicCoordinateSystems.at(4230).defaultTransformation().code(), 1133);
    const auto &paris = crs::primeMeridians.at(8903);
    EXPECT_NEAR(paris.greenwichLongitude(), 2.5969213 * 0.9, 1e-9) << "decimal degrees";
}

TEST_F(BuiltInDatabaseTest, NamedProjections)
{
    const auto &r = crs::registry();
    const auto *lambert =
        dynamic_cast<const crs::LambertConicConformal2SpProjection *>(r.findProjected(2154)->projection().get());
    ASSERT_NE(lambert, nullptr);
    EXPECT_NEAR(lambert->latitudeOf1stStandardParallel(), 49.0, 1e-12);
    EXPECT_NEAR(lambert->latitudeOf2ndStandardParallel(), 44.0, 1e-12);
    EXPECT_NEAR(lambert->latitudeOfFalseOrigin(), 46.5, 1e-12); // stored as DMS 46.3
    EXPECT_NEAR(lambert->longitudeOfFalseOrigin(), 3.0, 1e-12);
    EXPECT_EQ(lambert->falseEasting(), 700000.0);
    const auto *mercator =
        dynamic_cast<const crs::PseudoMercatorProjection *>(r.findProjected(3857)->projection().get());
    ASSERT_NE(mercator, nullptr);
    EXPECT_EQ(mercator->code(), 1024);
    const auto *swiss =
        dynamic_cast<const crs::HotineObliqueMercatorBProjection *>(r.findProjected(2056)->projection().get());
    ASSERT_NE(swiss, nullptr);
    EXPECT_NEAR(swiss->azimuthOfInitialLine(), M_PI / 2, 1e-14);
    EXPECT_EQ(r.findProjected(5514)->projection()->code(), 1041);
    const auto *south = dynamic_cast<const crs::TransverseMercatorSouthOrientedProjection *>(
        r.findProjected(2046)->projection().get());
    ASSERT_NE(south, nullptr);
    EXPECT_NEAR(south->longitudeOfOrigin(), 15.0, 1e-12);
}

} // namespace
