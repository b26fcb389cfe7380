#include "crs/CrsRecords.h"

#include "tests/crs/CrsTestSupport.h"
#include "tests/common/TestHelpers.h"
#include "crs/CrsRegistry.h"
#include "crs/CrsTableVerifier.h"
#include "crs/FbLoader.h"
#include "crs/LegacyCoordinateSystemRecord.h"
#include "crs/ProjectCrs.h"
#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "io/avro/Exception.h"
#include "io/avro/Schema.h"
#include "io/avro/Stream.h"
#include "io/base/DataFile.h"
#include "io/base/FileStreams.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "io/base/ValueCodecs.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using korvenda::test::epsg;

// The CRS fields of the project record, between a name and a trailing field.
const char *const kSchema = R"({"type": "record", "name": "Project", "fields": [
  {"name": "_types", "type": ["null", "string"]},
  {"name": "name", "type": "string"},
  {"name": "user_coord_ref_sys_ids", "type": ["null", {"type": "record", "name": "UserCoordRefSystemIds",
    "fields": [{"name": "coord_ref_sys_id", "type": ["null", "int"]},
               {"name": "transform_op_id", "type": ["null", "int"]}]}]},
  {"name": "proj_coord_ref_sys", "type": ["null", {"type": "record", "name": "ProjCoordRefSystem",
    "fields": [{"name": "wkt", "type": "string"}]}]},
  {"name": "end", "type": "int"}]})";

std::vector<uint8_t> encode(const std::function<void(avro::Encoder &)> &write)
{
    avro::MemoryOutputStream out;
    auto encoder = avro::binaryEncoder();
    encoder->init(out);
    write(*encoder);
    encoder->flush();
    return out.bytes();
}

void decode(const std::vector<uint8_t> &bytes, const std::function<void(avro::Decoder &)> &read)
{
    avro::MemoryInputStream in(bytes.data(), bytes.size());
    auto decoder = avro::binaryDecoder();
    decoder->init(in);
    read(*decoder);
}

HolmvarenCRS::Legacy roundTripIds(const HolmvarenCRS::Legacy &ids)
{
    HolmvarenCRS::Legacy read{QStringLiteral("x"), QStringLiteral("y")};
    decode(encode([&](avro::Encoder &e) { HolmvarenAvro::encodeUserCoordRefSystemIds(e, ids); }),
           [&](avro::Decoder &d) { HolmvarenAvro::decodeUserCoordRefSystemIds(d, read); });
    return read;
}

// Writes a ProjectCrs into a container file and reads it back.
ProjectCrs throughContainer(const ProjectCrs &crs, const QString &path)
{
    const avro::ValidSchema schema = avro::compileJsonSchemaFromString(kSchema);
    HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(path, 0, nullptr), schema, [&](avro::Encoder &e) {
        HolmvarenAvro::encodeQString(e, QStringLiteral("project"));
        HolmvarenAvro::encodeProjectCrsIds(e, crs);
        HolmvarenAvro::encodeProjectCrsWkt(e, crs);
        e.encodeInt(7);
    });
    ProjectCrs read;
    HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(path, nullptr), schema, [&](avro::Decoder &d) {
        QString name;
        HolmvarenAvro::decodeQString(d, name);
        HolmvarenAvro::decodeProjectCrsIds(d, read);
        HolmvarenAvro::decodeProjectCrsWkt(d, read);
        EXPECT_EQ(d.decodeInt(), 7);
    });
    return read;
}

class CrsRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(crs::loadEpsgDatabase()); }
    korvenda::test::TempDir mDir;
};

TEST_F(CrsRecordsTest, IdentifierTexts)
{
    const auto ids = [](const char *a, const char *b) {
        return HolmvarenCRS::Legacy{a ? QString::fromLatin1(a) : QString(), b ? QString::fromLatin1(b) : QString()};
    };
    EXPECT_EQ(roundTripIds(ids("31467", "1777")).transformationCode, QStringLiteral("1777"));
    EXPECT_EQ(roundTripIds(ids("0031467", nullptr)).geographicCode, QStringLiteral("31467"));
    EXPECT_EQ(roundTripIds(ids(" 42 ", "")).geographicCode, QStringLiteral("42"));
    for (const char *text : {"abc", "", "0", "-5", "99999999999"}) {
        const HolmvarenCRS::Legacy read = roundTripIds(ids(text, text));
        EXPECT_TRUE(read.geographicCode.isNull()) << text;
        EXPECT_TRUE(read.transformationCode.isNull()) << text;
    }
    // A negative number is written and reads back as null.
    const auto bytes = encode([](avro::Encoder &e) {
        HolmvarenAvro::encodeUserCoordRefSystemIds(e, HolmvarenCRS::Legacy{QStringLiteral("-5"), QString()});
    });
    EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 9, 0}));
}

TEST_F(CrsRecordsTest, UnionIndexAboveOneFailsTheLoad)
{
    const std::vector<uint8_t> branchTwo{4};
    HolmvarenCRS crs;
    HolmvarenCRS::Legacy legacy;
    ProjectCrs project;
    const std::function<void(avro::Decoder &)> readers[] = {
        [&](avro::Decoder &d) { HolmvarenAvro::decodeProjCoordRefSystem(d, crs); },
        [&](avro::Decoder &d) { HolmvarenAvro::decodeUserCoordRefSystemIds(d, legacy); },
        [&](avro::Decoder &d) { HolmvarenAvro::decodeProjectCrsIds(d, project); },
        [&](avro::Decoder &d) { HolmvarenAvro::decodeProjectCrsWkt(d, project); },
    };
    for (const auto &read : readers) {
        try {
            decode(branchTwo, read);
            ADD_FAILURE() << "branch 2 accepted";
        } catch (const avro::Exception &error) {
            EXPECT_STREQ(error.what(), "Union index too big");
        }
    }
}

TEST_F(CrsRecordsTest, PlainCrsField)
{
    HolmvarenCRS crs = epsg("31467");
    const auto bytes = encode([](avro::Encoder &e) { HolmvarenAvro::encodeProjCoordRefSystem(e, epsg("2154")); });
    decode(bytes, [&](avro::Decoder &d) { HolmvarenAvro::decodeProjCoordRefSystem(d, crs); });
    EXPECT_EQ(crs.code(), QStringLiteral("2154"));
    const auto garbage = encode([](avro::Encoder &e) {
        e.encodeUnionIndex(1);
        HolmvarenAvro::encodeQString(e, QStringLiteral("GEOGCRS[broken"));
    });
    decode(garbage, [&](avro::Decoder &d) { HolmvarenAvro::decodeProjCoordRefSystem(d, crs); });
    EXPECT_EQ(crs.code(), QStringLiteral("2154")) << "left unchanged";
    const auto none = encode([](avro::Encoder &e) { HolmvarenAvro::encodeProjCoordRefSystem(e, HolmvarenCRS()); });
    EXPECT_EQ(none, (std::vector<uint8_t>{0}));
}

TEST_F(CrsRecordsTest, ProjectCrsRoundTripsThroughTheContainer)
{
    const ProjectCrs none = throughContainer(ProjectCrs(), mDir.filePath(QStringLiteral("none.Kvp")));
    EXPECT_FALSE(none.crs().isValid());
    EXPECT_FALSE(none.isKeptAsStored());

    const ProjectCrs fromCode = throughContainer(ProjectCrs(epsg("31467")), mDir.filePath(QStringLiteral("code.Kvp")));
    EXPECT_EQ(fromCode.crs().code(), QStringLiteral("31467"));
    EXPECT_EQ(fromCode.idsToSave(), nullptr);

    // Legacy codes are written with the WKT; the accepted WKT wins on load.
    const ProjectCrs legacy(HolmvarenCRS::fromLegacy({QStringLiteral("31467"), QStringLiteral("1777")}));
    ASSERT_TRUE(legacy.crs().isValid());
    ASSERT_NE(legacy.idsToSave(), nullptr);
    const ProjectCrs read = throughContainer(legacy, mDir.filePath(QStringLiteral("legacy.Kvp")));
    EXPECT_TRUE(read.crs().isValid());
    EXPECT_EQ(read.crs().legacy(), nullptr);
    EXPECT_EQ(read.crs().baseCrs().code(), QStringLiteral("31467"));
    EXPECT_TRUE(read.warnings().isEmpty());
}

TEST_F(CrsRecordsTest, CodesWithoutWktGiveTheLegacyCrs)
{
    ProjectCrs crs;
    crs.loadIds({QStringLiteral("31467"), QString()});
    EXPECT_EQ(crs.crs().legacy()->geographicCode, QStringLiteral("31467"));
    EXPECT_TRUE(crs.warnings().isEmpty());
}

TEST_F(CrsRecordsTest, UnreadableWktIsKeptAndWrittenBackUnchanged)
{
    const QString broken = QStringLiteral("PROJCRS[\"Local grid\",BROKEN");
    const auto file = encode([&](avro::Encoder &e) {
        e.encodeUnionIndex(1);
        HolmvarenAvro::encodeUserCoordRefSystemIds(e, {QStringLiteral("31467"), QString()});
        e.encodeUnionIndex(1);
        HolmvarenAvro::encodeQString(e, broken);
    });
    ProjectCrs crs;
    decode(file, [&](avro::Decoder &d) {
        HolmvarenAvro::decodeProjectCrsIds(d, crs);
        HolmvarenAvro::decodeProjectCrsWkt(d, crs);
    });
    EXPECT_TRUE(crs.isKeptAsStored());
    EXPECT_EQ(crs.keptWkt(), broken);
    ASSERT_EQ(crs.warnings().size(), 1);
    EXPECT_EQ(crs.crs().legacy()->geographicCode, QStringLiteral("31467")) << "the codes still give a CRS";

    const ProjectCrs again = throughContainer(crs, mDir.filePath(QStringLiteral("kept.Kvp")));
    EXPECT_EQ(again.keptWkt(), broken);
    const auto rewritten = encode([&](avro::Encoder &e) {
        HolmvarenAvro::encodeProjectCrsIds(e, crs);
        HolmvarenAvro::encodeProjectCrsWkt(e, crs);
    });
    EXPECT_EQ(rewritten, file) << "written back byte for byte";

    // Choosing a CRS drops what was kept.
    EXPECT_FALSE(ProjectCrs(epsg("4326")).isKeptAsStored());
}

TEST_F(CrsRecordsTest, UnknownCodesAreKept)
{
    ProjectCrs crs;
    crs.loadIds({QStringLiteral("999999"), QStringLiteral("12")});
    EXPECT_FALSE(crs.crs().isValid());
    ASSERT_NE(crs.keptIds(), nullptr);
    EXPECT_EQ(crs.warnings().size(), 1);
    const ProjectCrs read = throughContainer(crs, mDir.filePath(QStringLiteral("codes.Kvp")));
    ASSERT_NE(read.idsToSave(), nullptr);
    EXPECT_EQ(read.idsToSave()->geographicCode, QStringLiteral("999999"));
    EXPECT_EQ(read.idsToSave()->transformationCode, QStringLiteral("12"));
    EXPECT_TRUE(read.wktToSave().isNull());
}

TEST_F(CrsRecordsTest, LegacyRecordsRoundTripAndKeepUnknownSystems)
{
    const auto written = [](const crs::UserCoordinateSystem &user) {
        LegacyBufferBuilder builder;
        builder.finish(crs::writeUserCoordinateSystem(builder, user));
        return std::vector<uint8_t>(builder.data(), builder.data() + builder.size());
    };
    const auto projectCrs = [](const std::vector<uint8_t> &bytes) {
        LegacyBufferVerifier verifier(bytes.data(), bytes.size());
        EXPECT_TRUE(verifier.verifyBuffer(crs::fb::verifyUserCoordinateSystem));
        return ProjectCrs::fromLegacyRecords(LegacyBufferTable::root(bytes.data()), LegacyBufferTable());
    };

    const ProjectCrs known(HolmvarenCRS::fromLegacy({QStringLiteral("31467"), QStringLiteral("1777")}));
    const auto user = known.legacySystemToSave();
    ASSERT_NE(user, nullptr);
    const ProjectCrs read = projectCrs(written(*user));
    ASSERT_TRUE(read.crs().isValid());
    EXPECT_EQ(read.crs().legacy()->geographicCode, QStringLiteral("31467"));
    EXPECT_EQ(read.crs().legacy()->transformationCode, QStringLiteral("1777"));
    EXPECT_FALSE(read.isKeptAsStored());

    // A system the built-in database lacks: its codes are kept with a warning.
    const auto &wgs84 = crs::geographicCoordinateSystems.at(4326);
    const crs::UserCoordinateSystem unknown{
        std::make_shared<crs::GeographicCoordinateSystem>(999999, QStringLiteral("Unknown"), crs::EntityInfo(), false,
                                                          &wgs84.coordinateSystem(), &wgs84.area(), &wgs84.datum()),
        nullptr};
    const ProjectCrs kept = projectCrs(written(unknown));
    EXPECT_FALSE(kept.crs().isValid());
    ASSERT_NE(kept.keptIds(), nullptr);
    EXPECT_EQ(kept.keptIds()->geographicCode, QStringLiteral("999999"));
    EXPECT_EQ(kept.warnings().size(), 1);

    // A choice the registry knows but PROJ cannot bind (8642 is a concatenation,
    // never the first transformation step PROJ lists) is kept whole.
    const crs::UserCoordinateSystem ferro{crs::copyGeographicCoordinateSystem(4818),
                                          crs::cloneTransformation(&crs::singleTransformOperations.at(8642))};
    const ProjectCrs keptChoice = projectCrs(written(ferro));
    ASSERT_FALSE(keptChoice.crs().isValid());
    ASSERT_NE(keptChoice.keptLegacySystem(), nullptr);
    const auto again = keptChoice.legacySystemToSave();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->crs->code(), 4818);
    EXPECT_EQ(again->transformation->code(), 8642);
    EXPECT_EQ(keptChoice.idsToSave()->transformationCode, QStringLiteral("8642"));
}

} // namespace
