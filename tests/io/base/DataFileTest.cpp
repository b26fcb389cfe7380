#include "io/base/DataFile.h"

#include "io/avro/Exception.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/DataFileReader.h"
#include "io/base/DataOutput.h"
#include "io/base/FileStreams.h"
#include "io/base/NotAvroFormatException.h"

#include "ContainerTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;
using HolmvarenAvro::kFramePayload;
using HolmvarenAvro::kFrameSize;

struct Values
{
    std::string name;
    std::vector<double> values;
};

void encodeValues(avro::Encoder &e, const Values &v)
{
    e.encodeString(v.name);
    e.arrayStart();
    if (!v.values.empty()) {
        e.setItemCount(v.values.size());
        for (double x : v.values) {
            e.startItem();
            e.encodeDouble(x);
        }
    }
    e.arrayEnd();
}

Values decodeValues(avro::Decoder &d)
{
    Values v;
    v.name = d.decodeString();
    for (size_t n = d.arrayStart(); n != 0; n = d.arrayNext())
        for (size_t i = 0; i < n; ++i)
            v.values.push_back(d.decodeDouble());
    return v;
}

Values sample(size_t count, size_t nameLength = 5)
{
    Values v{std::string(nameLength, 'n'), {}};
    for (size_t i = 0; i < count; ++i)
        v.values.push_back(double(i) * 0.5 - 3.0);
    return v;
}

const avro::ValidSchema &valuesSchema()
{
    static const avro::ValidSchema schema = avro::compileJsonSchemaFromString(kValuesSchema);
    return schema;
}

void save(const QString &path, const Values &v, const avro::ValidSchema &schema = valuesSchema())
{
    HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(path, 0, nullptr), schema,
                                 [&](HolmvarenAvro::CachingEncoder &e) { encodeValues(e, v); });
}

Values load(const QString &path, const avro::ValidSchema &schema = valuesSchema())
{
    Values v;
    HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(path, nullptr), schema,
                                [&](HolmvarenAvro::CachingDecoder &d) { v = decodeValues(d); });
    return v;
}

class DataFileTest : public ::testing::Test
{
protected:
    QString path(const QString &name = "file.Kvp") const { return mDir.filePath(name); }
    TempDir mDir;
};

TEST_F(DataFileTest, HeaderAndDatumHaveTheirBytes)
{
    save(path(), Values{"ab", {1.0}});
    const QByteArray file = readFile(path());
    const QByteArray payload = unframed(file);
    const QByteArray schema = QByteArray::fromStdString(valuesSchema().toJson(false));
    const QByteArray expected = QByteArray("kvd\x01", 4) + avroBytes([&](avro::Encoder &e) {
                                    e.encodeLong(1); // one block of one entry
                                    e.encodeString("holmvaren.schema");
                                    e.encodeBytes(reinterpret_cast<const uint8_t *>(schema.constData()), size_t(schema.size()));
                                    e.encodeLong(0);
                                    e.encodeUnionIndex(0); // _types
                                    encodeValues(e, Values{"ab", {1.0}});
                                });
    EXPECT_EQ(payload.toHex(), expected.toHex());
    EXPECT_EQ(payload.mid(4, 2).toHex(), "0220");
    EXPECT_EQ(file.size(), expected.size() + 16);

    // No time stamp, sync marker or padding: the same datum gives the same bytes.
    save(path("again.Kvp"), Values{"ab", {1.0}});
    EXPECT_EQ(readFile(path("again.Kvp")), file);
}

TEST_F(DataFileTest, ExactMultiplePayloadEndsWithAFullFrame)
{
    // Find the name length that makes the payload exactly two frames long.
    const size_t base = size_t(unframed([&] {
                                   save(path(), sample(0, 0));
                                   return readFile(path());
                               }())
                                   .size());
    size_t nameLength = 0;
    for (size_t n = 2 * kFramePayload - base - 3; n <= 2 * kFramePayload - base + 1; ++n) {
        save(path(), sample(0, n));
        if (unframed(readFile(path())).size() == int(2 * kFramePayload))
            nameLength = n;
    }
    ASSERT_NE(nameLength, 0u);
    save(path(), sample(0, nameLength));
    QByteArray file = readFile(path());
    EXPECT_EQ(size_t(file.size()), 2 * kFrameSize);
    EXPECT_EQ(load(path()).name.size(), nameLength);

    // Bytes behind a full last frame are never reached.
    writeFile(path(), file + QByteArray(100, 'x'));
    EXPECT_EQ(load(path()).name.size(), nameLength);
}

TEST_F(DataFileTest, DamageInAnyReachedFrameIsReportedAsCorrupt)
{
    const Values values = sample(2500); // about 20 kB: three frames
    save(path(), values);
    const QByteArray good = readFile(path());
    ASSERT_GT(good.size(), int(2 * kFrameSize));
    EXPECT_EQ(load(path()).values, values.values);

    const std::vector<int> positions = {5,     100,  int(kFramePayload) - 1, int(kFramePayload), int(kFrameSize) - 1,
                                        9000,  int(2 * kFrameSize) - 16, int(2 * kFrameSize) + 3, good.size() - 17,
                                        good.size() - 1};
    for (int at : positions) {
        QByteArray bad = good;
        bad[at] = char(bad[at] ^ 0x40);
        writeFile(path("bad.Kvp"), bad);
        EXPECT_EQ(trKeyOf([&] { load(path("bad.Kvp")); }), "file_corrupt") << "byte " << at;
    }
    // Cut inside a frame, at a frame boundary, inside a digest; bytes appended to a short last frame.
    for (const QByteArray &bad : {good.left(9000), good.left(int(kFrameSize)), good.left(good.size() - 3),
                                  good + QByteArray("x")}) {
        writeFile(path("bad.Kvp"), bad);
        EXPECT_EQ(trKeyOf([&] { load(path("bad.Kvp")); }), "file_corrupt") << bad.size();
    }
}

TEST_F(DataFileTest, WrongMagicIsNotAContainer)
{
    save(path(), sample(10));
    QByteArray bad = readFile(path());
    bad[2] = 'x'; // every digest fails too, but the magic is checked first
    writeFile(path("bad.Kvp"), bad);
    EXPECT_THROW(load(path("bad.Kvp")), HolmvarenAvro::NotAvroFormatException);
    try {
        load(path("bad.Kvp"));
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Korvenda Avro format error");
    }

    writeFile(path("magic.Kvp"), QByteArray("kvd\x01", 4));
    EXPECT_EQ(trKeyOf([&] { load(path("magic.Kvp")); }), "file_corrupt");
    writeFile(path("short.Kvp"), QByteArray("kvd"));
    EXPECT_THROW(load(path("short.Kvp")), avro::Exception);
    writeFile(path("empty.Kvp"), QByteArray());
    EXPECT_THROW(load(path("empty.Kvp")), avro::Exception);
}

QByteArray header(const std::vector<std::pair<std::string, std::string>> &entries, bool negativeBlock)
{
    return QByteArray("kvd\x01", 4) + avroBytes([&](avro::Encoder &e) {
               for (const auto &entry : entries) {
                   if (negativeBlock) {
                       const QByteArray block = avroBytes([&](avro::Encoder &b) {
                           b.encodeString(entry.first);
                           b.encodeString(entry.second);
                       });
                       e.encodeLong(-1);
                       e.encodeLong(block.size());
                       e.encodeFixed(reinterpret_cast<const uint8_t *>(block.constData()), size_t(block.size()));
                   } else {
                       e.encodeLong(1);
                       e.encodeString(entry.first);
                       e.encodeString(entry.second);
                   }
               }
               e.encodeLong(0);
           });
}

TEST_F(DataFileTest, ReaderAcceptsAnyMetadataMapAndNeedsTheSchema)
{
    const std::string schema = valuesSchema().toJson(false);
    const QByteArray datum = avroBytes([](avro::Encoder &e) {
        e.encodeUnionIndex(0);
        encodeValues(e, Values{"x", {2.0}});
    });
    for (bool negative : {false, true}) {
        writeFile(path(), framed(header({{"a", "1"}, {"holmvaren.schema", "{broken"}, {"holmvaren.schema", schema}, {"z", ""}},
                                        negative)
                                 + datum));
        HolmvarenAvro::DataFileReader reader(HolmvarenAvro::openFileInputStream(path(), nullptr), valuesSchema());
        EXPECT_EQ(reader.metadata().size(), 3u);
        HolmvarenAvro::skipTypesField(reader.decoder());
        EXPECT_EQ(decodeValues(reader.decoder()).values, std::vector<double>{2.0});
    }

    writeFile(path(), framed(header({{"other", schema}}, false) + datum));
    EXPECT_EQ(trKeyOf([&] { load(path()); }), "data_metadata_schema_missing");

    writeFile(path(), framed(header({{"holmvaren.schema", "{\"type\": \"nothing\"}"}}, false) + datum));
    EXPECT_THROW(load(path()), avro::Exception);

    const QByteArray wrongTypes = avroBytes([](avro::Encoder &e) {
        e.encodeUnionIndex(1);
        e.encodeDouble(0);
        e.encodeDouble(0);
        encodeValues(e, Values{"x", {}});
    });
    writeFile(path(), framed(header({{"holmvaren.schema", schema}}, false) + wrongTypes));
    try {
        load(path());
        FAIL() << "no exception";
    } catch (const avro::Exception &e) {
        EXPECT_STREQ(e.what(), "Invalid value for `_types` union id");
    }
}

TEST_F(DataFileTest, OlderSchemaReadsWithDefaults)
{
    // The program's schema gained a field with a default; the file lacks it.
    const avro::ValidSchema older = avro::compileJsonSchemaFromString(kValuesSchema);
    std::string newer = kValuesSchema;
    newer.replace(newer.rfind("]}"), 2,
                  R"(, {"name": "trajectories", "type": {"type": "array", "items": "PointD"}, "default": [{"x": 1, "y": 2}]}]})");
    const avro::ValidSchema reader = avro::compileJsonSchemaFromString(newer);
    save(path(), Values{"old", {4.0, 5.0}}, older);

    HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(path(), nullptr), reader,
                                [&](HolmvarenAvro::CachingDecoder &d) {
                                    const Values v = decodeValues(d);
                                    EXPECT_EQ(v.name, "old");
                                    EXPECT_EQ(v.values, (std::vector<double>{4.0, 5.0}));
                                    ASSERT_EQ(d.arrayStart(), 1u);
                                    EXPECT_EQ(d.decodeDouble(), 1.0);
                                    EXPECT_EQ(d.decodeDouble(), 2.0);
                                    EXPECT_EQ(d.arrayNext(), 0u);
                                });
}

TEST_F(DataFileTest, CountingPassEstimatesFixedAmounts)
{
    // A schema printing as exactly 1000 bytes: the header counts 52 + 1000, `_types` 8.
    auto schemaWithDoc = [](size_t docLength) {
        return avro::compileJsonSchemaFromString(R"({"type": "record", "name": "Project", "doc": ")"
                                                 + std::string(docLength, 'd')
                                                 + R"(", "fields": [{"name": "_types", "type": ["null"]}]})");
    };
    const size_t docLength = 1 + 1000 - schemaWithDoc(1).toJson(false).size();
    const avro::ValidSchema schema = schemaWithDoc(docLength);
    ASSERT_EQ(schema.toJson(false).size(), 1000u);
    HolmvarenAvro::DataOutputCounter counter(schema);
    EXPECT_EQ(counter.byteCount(), 1052u);
    HolmvarenAvro::encodeNullOptional(*counter.encoder());
    counter.commit();
    EXPECT_EQ(counter.byteCount(), 1060u);

    const uint64_t estimate = HolmvarenAvro::estimateDataFileSize(valuesSchema(), [](HolmvarenAvro::CachingEncoder &e) {
        encodeValues(e, Values{"abc", {1.0, 2.0}});
    });
    const uint64_t json = valuesSchema().toJson(false).size();
    // header, _types, name (8 + 3), item count, two doubles, end of the array
    EXPECT_EQ(estimate, 52 + json + 8 + 11 + 8 + 16 + 8);
}

} // namespace
