#include "crs/LegacyCoordinateSystemRecord.h"

#include "crs/CrsRegistry.h"
#include "crs/CrsTableVerifier.h"
#include "crs/CrsTables.h"
#include "crs/FbLoader.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace fb = crs::fb;

namespace {

constexpr uint16_t kRecordField = fb::field(10);
constexpr uint16_t kLegacyField = fb::field(7);

// A project-like buffer with the two records at fields 10 and 7, verified.
class RecordBuffer
{
public:
    explicit RecordBuffer(const std::function<void(LegacyBufferBuilder &, uint64_t &, uint64_t &)> &write)
    {
        LegacyBufferBuilder builder;
        uint64_t record = 0, legacy = 0;
        write(builder, record, legacy);
        const uint64_t start = builder.startTable();
        builder.addOffset(kRecordField, record);
        builder.addOffset(kLegacyField, legacy);
        builder.finish(builder.endTable(start));
        mBytes.assign(builder.data(), builder.data() + builder.size());
        LegacyBufferVerifier verifier(mBytes.data(), mBytes.size());
        mValid = verifier.verifyBuffer([](LegacyBufferVerifier &v, uint64_t root) {
            return v.verifyTableField(root, kRecordField, fb::verifyUserCoordinateSystem)
                   && v.verifyTableField(root, kLegacyField, fb::verifyLegacyCrs);
        });
    }

    bool isValid() const { return mValid; }
    LegacyBufferTable record() const { return LegacyBufferTable::root(mBytes.data()).table(kRecordField); }
    LegacyBufferTable legacyRecord() const { return LegacyBufferTable::root(mBytes.data()).table(kLegacyField); }
    std::shared_ptr<crs::UserCoordinateSystem> read() const
    {
        return crs::readCoordinateSystemRecord(record(), legacyRecord());
    }

private:
    std::vector<uint8_t> mBytes;
    bool mValid = false;
};

RecordBuffer written(const crs::UserCoordinateSystem &user)
{
    return RecordBuffer([&](LegacyBufferBuilder &b, uint64_t &record, uint64_t &legacy) {
        record = crs::writeUserCoordinateSystem(b, user);
        legacy = crs::writeLegacyCrs(b, user);
    });
}

class LegacyCoordinateSystemRecordTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(crs::loadEpsgDatabase()); }
};

struct RoundTripCase
{
    int system;
    int transformation; // 0: none chosen
    bool projected;
};

class RecordRoundTripTest : public LegacyCoordinateSystemRecordTest,
                            public ::testing::WithParamInterface<RoundTripCase>
{
};

TEST_P(RecordRoundTripTest, ReadsBackTheSameChoice)
{
    const RoundTripCase c = GetParam();
    auto user = std::make_shared<crs::UserCoordinateSystem>();
    if (c.projected)
        user->crs = crs::findProjectedCoordinateSystem(c.system);
    else
        user->crs = crs::copyGeographicCoordinateSystem(c.system);
    ASSERT_NE(user->crs, nullptr);
    if (c.transformation)
        user->transformation = crs::findTransformation(user->crs->geographicBase(), c.transformation);
    const RecordBuffer buffer = written(*user);
    ASSERT_TRUE(buffer.isValid());
    const auto read = buffer.read();
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->crs, nullptr);
    EXPECT_EQ(read->crs->code(), c.system);
    EXPECT_EQ(dynamic_cast<const crs::ProjectedCoordinateSystem *>(read->crs.get()) != nullptr, c.projected);
    ASSERT_NE(read->transformation, nullptr);
    EXPECT_EQ(read->transformation->code(),
              c.transformation ? c.transformation : user->crs->defaultTransformation().code());
    if (!c.transformation)
        user->transformation = crs::cloneTransformation(&user->crs->defaultTransformation());
    EXPECT_TRUE(crs::isSameUserCoordinateSystem(user, read));
}

INSTANTIATE_TEST_SUITE_P(Systems, RecordRoundTripTest,
                         ::testing::Values(RoundTripCase{31467, 0, true}, RoundTripCase{31467, 1777, true},
                                           RoundTripCase{4326, 0, false}, RoundTripCase{4314, 1673, false},
                                           RoundTripCase{2154, 0, true}, RoundTripCase{5514, 0, true},
                                           RoundTripCase{4818, 8642, false}, RoundTripCase{4230, 8047, false}));

TEST_F(LegacyCoordinateSystemRecordTest, GeographicSystemsAreCopiesProjectedOnesShared)
{
    const RecordBuffer geographic = written({crs::copyGeographicCoordinateSystem(4314), nullptr});
    const auto readGeographic = geographic.read();
    ASSERT_NE(readGeographic->crs, nullptr);
    EXPECT_NE(readGeographic->crs.get(), &crs::geographicCoordinateSystems.at(4314));
    const RecordBuffer projected = written({crs::findProjectedCoordinateSystem(31467), nullptr});
    EXPECT_EQ(projected.read()->crs, crs::findProjectedCoordinateSystem(31467));
}

TEST_F(LegacyCoordinateSystemRecordTest, UnknownCodesGiveAnEmptySystemNotNull)
{
    // A system the registry does not hold, written through a copy with another code.
    const auto &wgs84 = crs::geographicCoordinateSystems.at(4326);
    auto unknown = std::make_shared<crs::GeographicCoordinateSystem>(
        999999, QStringLiteral("Unknown"), crs::EntityInfo(), false, &wgs84.coordinateSystem(), &wgs84.area(),
        &wgs84.datum());
    const RecordBuffer buffer = written({unknown, nullptr});
    const auto read = buffer.read();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->crs, nullptr);
    EXPECT_EQ(crs::readStoredCodes(buffer.record()).system, 999999);
    EXPECT_EQ(crs::readStoredCodes(buffer.record()).transformation, -1); // the identity transformation

    const RecordBuffer none([](LegacyBufferBuilder &, uint64_t &, uint64_t &) {});
    EXPECT_EQ(none.read(), nullptr);
}

TEST_F(LegacyCoordinateSystemRecordTest, TransformationNotListedGivesTheDefault)
{
    // 4326 has no transformations: its identity (-1) is written, the default read back.
    const RecordBuffer buffer = written({crs::copyGeographicCoordinateSystem(4326), nullptr});
    const auto read = buffer.read();
    ASSERT_NE(read->transformation, nullptr);
    EXPECT_EQ(read->transformation->code(), -1);
    EXPECT_TRUE(read->transformation->isIdentity());
}

TEST_F(LegacyCoordinateSystemRecordTest, HoldersWithoutMembers)
{
    // A holder of type 1 or 2 without its member reads like an absent one.
    const auto holder = [](LegacyBufferBuilder &b, uint8_t type, uint64_t member) {
        const uint64_t start = b.startTable();
        b.addOffset(fb::Holder::value, member);
        b.addScalar<uint8_t>(fb::Holder::type, type, 0);
        return b.endTable(start);
    };
    const RecordBuffer emptySystem([&](LegacyBufferBuilder &b, uint64_t &record, uint64_t &) {
        const uint64_t system = holder(b, fb::HolderProjected, 0);
        const uint64_t start = b.startTable();
        b.addOffset(fb::UserCoordinateSystem::crs, system);
        record = b.endTable(start);
    });
    ASSERT_TRUE(emptySystem.isValid());
    ASSERT_NE(emptySystem.read(), nullptr);
    EXPECT_EQ(emptySystem.read()->crs, nullptr);

    // A transformation holder without member gives the default transformation.
    const RecordBuffer noOperation([&](LegacyBufferBuilder &b, uint64_t &record, uint64_t &) {
        uint64_t start = b.startTable();
        b.addScalar<int32_t>(fb::GeographicCrs::code, 4314, 0);
        const uint64_t system = holder(b, fb::HolderGeographic, b.endTable(start));
        const uint64_t operation = holder(b, fb::HolderSingle, 0);
        start = b.startTable();
        b.addOffset(fb::UserCoordinateSystem::transformation, operation);
        b.addOffset(fb::UserCoordinateSystem::crs, system);
        record = b.endTable(start);
    });
    ASSERT_TRUE(noOperation.isValid());
    const auto read = noOperation.read();
    ASSERT_NE(read->crs, nullptr);
    EXPECT_EQ(read->crs->code(), 4314);
    ASSERT_NE(read->transformation, nullptr);
    EXPECT_EQ(read->transformation->code(), crs::geographicCoordinateSystems.at(4314).defaultTransformation().code());
}

TEST_F(LegacyCoordinateSystemRecordTest, OlderRecordOfATransverseMercatorSystem)
{
    const crs::UserCoordinateSystem user{crs::findProjectedCoordinateSystem(31467), nullptr};
    const RecordBuffer buffer([&](LegacyBufferBuilder &b, uint64_t &, uint64_t &legacy) {
        legacy = crs::writeLegacyCrs(b, user);
    });
    ASSERT_TRUE(buffer.isValid());
    const LegacyBufferTable member = buffer.legacyRecord().table(fb::Holder::value);
    EXPECT_EQ(member.string(fb::LegacyTransverseMercatorCrs::identifier), QStringLiteral("EPSG:31467"));
    const LegacyBufferTable parameters = member.table(fb::LegacyTransverseMercatorCrs::parameters);
    EXPECT_NEAR(parameters.scalar<double>(fb::LegacyTransverseMercatorParameters::centralMeridian, 0.0), 9.0, 1e-12);
    EXPECT_EQ(parameters.scalar<double>(fb::LegacyTransverseMercatorParameters::falseEasting, 0.0), 3500000.0);
    const LegacyBufferTable ellipsoid = member.table(fb::LegacyTransverseMercatorCrs::ellipsoid);
    EXPECT_NEAR(ellipsoid.scalar<double>(fb::LegacyEllipsoid::inverseFlattening, 0.0), 299.1528128, 1e-9);
    const auto read = buffer.read();
    ASSERT_NE(read->crs, nullptr);
    EXPECT_EQ(read->crs->code(), 31467);
    EXPECT_EQ(read->transformation, nullptr);

    // Lambert, geographic and south-oriented systems have no older record.
    for (const int code : {2154, 2046})
        EXPECT_EQ(written({crs::findProjectedCoordinateSystem(code), nullptr}).legacyRecord().isNull(), true) << code;
}

// An older record with a transverse-Mercator identifier or a UTM name.
RecordBuffer olderRecord(uint8_t type, const QString &text)
{
    return RecordBuffer([&](LegacyBufferBuilder &b, uint64_t &, uint64_t &legacy) {
        const uint64_t string = b.createFlatbufferString(text);
        uint64_t start = b.startTable();
        uint64_t member;
        if (type == fb::LegacyTransverseMercatorType) {
            b.addOffset(fb::LegacyTransverseMercatorCrs::identifier, string);
            member = b.endTable(start);
        } else {
            b.addOffset(fb::LegacyUtm::name, string);
            const uint64_t named = b.endTable(start);
            start = b.startTable();
            b.addOffset(fb::LegacyUtm::named, named);
            member = b.endTable(start);
        }
        start = b.startTable();
        b.addOffset(fb::Holder::value, member);
        b.addScalar<uint8_t>(fb::Holder::type, type, 0);
        legacy = b.endTable(start);
    });
}

TEST_F(LegacyCoordinateSystemRecordTest, OlderIdentifiersAndUtmNames)
{
    const struct
    {
        uint8_t type;
        const char *text;
        int code; // 0: none
    } cases[] = {
        {fb::LegacyTransverseMercatorType, "EPSG:31467", 31467}, {fb::LegacyTransverseMercatorType, "SR-ORG:7096", 3787},
        {fb::LegacyTransverseMercatorType, "EPSG:31x67", 0},     {fb::LegacyTransverseMercatorType, "EPSG31467", 0},
        {fb::LegacyTransverseMercatorType, "EPSG:1:31467", 0},   {fb::LegacyTransverseMercatorType, "epsg:31467", 0},
        {fb::LegacyUtmType, "WGS 84 / UTM zone 33N", 32633},     {fb::LegacyUtmType, "WGS 84 / UTM zone 33s", 32733},
        {fb::LegacyUtmType, "WGS 84 / UTM zone 61N", 0},         {fb::LegacyUtmType, "WGS 84 / UTM zone 0N", 0},
        {fb::LegacyUtmType, "WGS 84 / UTM zone 33X", 0},         {fb::LegacyUtmType, "WGS 84 / UTM zone ", 0},
    };
    for (const auto &c : cases) {
        const RecordBuffer buffer = olderRecord(c.type, QString::fromLatin1(c.text));
        ASSERT_TRUE(buffer.isValid()) << c.text;
        const auto read = buffer.read();
        ASSERT_NE(read, nullptr) << c.text;
        EXPECT_EQ(read->crs ? read->crs->code() : 0, c.code) << c.text;
    }
}

TEST_F(LegacyCoordinateSystemRecordTest, OldestProjectsNameTheirSystemByIdentifier)
{
    const LegacyBufferTable none;
    const auto code = [&](const char *identifier) {
        const auto user = crs::readLegacyCoordinateSystem(none, QString::fromLatin1(identifier));
        return user && user->crs ? user->crs->code() : 0;
    };
    EXPECT_EQ(code("EPSG:31467"), 31467);
    EXPECT_EQ(code("EPSG:4314"), 4314);
    EXPECT_EQ(code("SR-ORG:7096"), 3787);
    EXPECT_EQ(code("SR-ORG:6864"), 0);
    EXPECT_EQ(code("EPSG:0"), 0);
    EXPECT_EQ(code(""), 0);
    const RecordBuffer record = written({crs::findProjectedCoordinateSystem(2154), nullptr});
    EXPECT_EQ(crs::readLegacyCoordinateSystem(record.record(), QStringLiteral("EPSG:31467"))->crs->code(), 2154)
        << "the record wins";
}

TEST_F(LegacyCoordinateSystemRecordTest, SharedEntitiesAreWrittenOnce)
{
    const RecordBuffer buffer = written({crs::findProjectedCoordinateSystem(31467), nullptr});
    const LegacyBufferTable projected = buffer.record().table(fb::UserCoordinateSystem::crs).table(fb::Holder::value);
    const LegacyBufferTable cs = projected.table(fb::ProjectedCrs::coordinateSystem);
    const uint64_t unit1 = cs.table(fb::CoordinateSystem::axis1).reference(fb::Axis::unit);
    const uint64_t unit2 = cs.table(fb::CoordinateSystem::axis2).reference(fb::Axis::unit);
    EXPECT_EQ(unit1, unit2);
    EXPECT_EQ(cs.table(fb::CoordinateSystem::axis3).scalar<int32_t>(fb::Axis::code, 0), -1);
    const LegacyBufferTable ellipsoid = projected.table(fb::ProjectedCrs::base)
                                            .table(fb::GeographicCrs::datum)
                                            .table(fb::Datum::ellipsoid);
    EXPECT_EQ(ellipsoid.table(fb::Ellipsoid::unit).scalar<int32_t>(fb::Unit::code, 0), -1);
    EXPECT_TRUE(std::isnan(ellipsoid.scalar<double>(fb::Ellipsoid::inverseFlattening, 0.0)));
}

TEST_F(LegacyCoordinateSystemRecordTest, UnitMismatchFailsTheOlderRecord)
{
    const auto base = crs::findProjectedCoordinateSystem(31467);
    const crs::CoordinateSystem &metres = base->coordinateSystem();
    const crs::Axis feet(1, QStringLiteral("Easting"), {}, false, crs::Axis::East, QStringLiteral("E"),
                         &crs::units.at(9002));
    const crs::CoordinateSystem mixed(9999, QString(), {}, false, {&metres.axis(0), &feet, &crs::nullAxis});
    const auto system = std::make_shared<crs::ProjectedCoordinateSystem>(
        31467, base->name(), crs::EntityInfo(), false, &mixed, &base->base(), base->projection());
    LegacyBufferBuilder builder;
    try {
        crs::writeLegacyCrs(builder, {system, nullptr});
        FAIL() << "mixed units accepted";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Unit mismatch");
    }
}

} // namespace
