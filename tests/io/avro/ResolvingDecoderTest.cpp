#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "io/avro/Exception.h"
#include "io/avro/Schema.h"

#include <gtest/gtest.h>

namespace {

class ResolvingDecoderTest : public ::testing::Test
{
protected:
    avro::Encoder &writer()
    {
        mEncoder->init(mOut);
        return *mEncoder;
    }

    // Returns a resolving decoder over what was written, read in chunks of chunk bytes.
    avro::Decoder &reader(const char *writerSchema, const char *readerSchema, size_t chunk = 0)
    {
        mEncoder->flush();
        mBytes = mOut.bytes();
        mIn = std::make_unique<avro::MemoryInputStream>(mBytes.data(), mBytes.size(), chunk);
        mDecoder = avro::resolvingDecoder(avro::compileJsonSchemaFromString(writerSchema),
                                          avro::compileJsonSchemaFromString(readerSchema), avro::binaryDecoder());
        mDecoder->init(*mIn);
        return *mDecoder;
    }

    bool allRead() const { return mIn->byteCount() == mBytes.size(); }

    avro::MemoryOutputStream mOut;
    avro::EncoderPtr mEncoder = avro::binaryEncoder();
    std::vector<uint8_t> mBytes;
    std::unique_ptr<avro::MemoryInputStream> mIn;
    avro::DecoderPtr mDecoder;
};

const char *const kWriter = R"({"type": "record", "name": "Cloud", "fields": [
    {"name": "extra_record", "type": {"type": "record", "name": "Meta", "fields": [
        {"name": "tags", "type": {"type": "map", "values": {"type": "array", "items": "string"}}},
        {"name": "opt", "type": ["null", "Meta"]}]}},
    {"name": "name", "type": "string"},
    {"name": "count", "type": "int"},
    {"name": "points", "type": {"type": "array", "items": {"type": "record", "name": "Point", "fields": [
        {"name": "x", "type": "float"},
        {"name": "skipped", "type": ["null", "string", {"type": "fixed", "name": "Raw", "size": 5}]},
        {"name": "y", "type": "int"},
        {"name": "tail", "type": {"type": "map", "values": "double"}}]}}},
    {"name": "kind", "type": {"type": "enum", "name": "Kind", "symbols": ["B", "A"]}},
    {"name": "trailing", "type": {"type": "array", "items": "Meta"}}
]})";

const char *const kReader = R"({"type": "record", "name": "Cloud", "fields": [
    {"name": "name", "type": "bytes"},
    {"name": "count", "type": "double"},
    {"name": "added", "type": {"type": "array", "items": "long"}, "default": [5, 6]},
    {"name": "points", "type": {"type": "array", "items": {"type": "record", "name": "Point", "fields": [
        {"name": "x", "type": "double"},
        {"name": "y", "type": "long"},
        {"name": "z", "type": ["null", "float"], "default": null},
        {"name": "w", "type": {"type": "record", "name": "W", "fields": [
            {"name": "a", "type": "string", "default": "dflt"}, {"name": "b", "type": "int"}]},
         "default": {"b": 9}}]}}},
    {"name": "kind", "type": {"type": "enum", "name": "Kind", "symbols": ["A", "B", "C"]}},
    {"name": "crs", "type": ["null", "string"], "default": null}
]})";

void writeMeta(avro::Encoder &e, int depth)
{
    e.mapStart();
    e.setItemCount(1);
    e.startItem();
    e.encodeString("key");
    e.arrayStart();
    e.setItemCount(2);
    e.startItem();
    e.encodeString("v1");
    e.startItem();
    e.encodeString("v2");
    e.arrayEnd();
    e.mapEnd();
    if (depth > 0) {
        e.encodeUnionIndex(1);
        writeMeta(e, depth - 1);
    } else {
        e.encodeUnionIndex(0);
    }
}

void writeCloud(avro::Encoder &e)
{
    writeMeta(e, 2);
    e.encodeString("cloud");
    e.encodeInt(-12);
    e.arrayStart();
    e.setItemCount(2);
    for (int i = 0; i < 2; ++i) {
        e.startItem();
        e.encodeFloat(0.5f + i);
        e.encodeUnionIndex(static_cast<size_t>(1 + i));
        if (i == 0) {
            e.encodeString("skip me");
        } else {
            const uint8_t raw[5] = {1, 2, 3, 4, 5};
            e.encodeFixed(raw, 5);
        }
        e.encodeInt(100 + i);
        e.mapStart();
        e.setItemCount(1);
        e.startItem();
        e.encodeString("d");
        e.encodeDouble(1.0);
        e.mapEnd();
    }
    e.arrayEnd();
    e.encodeEnum(1);
    e.arrayStart();
    e.setItemCount(1);
    e.startItem();
    writeMeta(e, 1);
    e.arrayEnd();
}

class ChunkedResolvingTest : public ResolvingDecoderTest, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(ChunkedResolvingTest, EvolvedRecordReadsWithDefaultsSkipsAndPromotions)
{
    writeCloud(writer());
    avro::Decoder &d = reader(kWriter, kReader, GetParam());

    std::vector<uint8_t> name;
    d.decodeBytes(name);
    EXPECT_EQ(std::string(name.begin(), name.end()), "cloud");
    EXPECT_EQ(d.decodeDouble(), -12.0);

    std::vector<int64_t> added;
    for (size_t n = d.arrayStart(); n != 0; n = d.arrayNext())
        for (size_t i = 0; i < n; ++i)
            added.push_back(d.decodeLong());
    EXPECT_EQ(added, (std::vector<int64_t>{5, 6}));

    size_t points = 0;
    for (size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        for (size_t i = 0; i < n; ++i, ++points) {
            EXPECT_EQ(d.decodeDouble(), 0.5 + static_cast<double>(points));
            EXPECT_EQ(d.decodeLong(), 100 + static_cast<int64_t>(points));
            EXPECT_EQ(d.decodeUnionIndex(), 0u);
            d.decodeNull();
            EXPECT_EQ(d.decodeString(), "dflt");
            EXPECT_EQ(d.decodeInt(), 9);
        }
    }
    EXPECT_EQ(points, 2u);
    EXPECT_EQ(d.decodeEnum(), 0u); // writer "A" is reader symbol 0
    EXPECT_EQ(d.decodeUnionIndex(), 0u);
    d.decodeNull();
    d.drain();
    EXPECT_TRUE(allRead());
}

INSTANTIATE_TEST_SUITE_P(Chunks, ChunkedResolvingTest, ::testing::Values(0, 1, 3));

TEST_F(ResolvingDecoderTest, ReorderedFieldsAreHandedOutInReaderOrder)
{
    avro::Encoder &e = writer();
    for (int datum = 0; datum < 2; ++datum) {
        e.encodeInt(1 + datum);
        e.encodeString("two");
        e.arrayStart();
        e.setItemCount(1);
        e.startItem();
        e.encodeDouble(3.0);
        e.arrayEnd();
        e.encodeBool(true);
    }
    avro::Decoder &d = reader(
        R"({"type": "record", "name": "R", "fields": [{"name": "a", "type": "int"}, {"name": "b", "type": "string"},
            {"name": "c", "type": {"type": "array", "items": "double"}}, {"name": "gone", "type": "boolean"}]})",
        R"({"type": "record", "name": "R", "fields": [{"name": "c", "type": {"type": "array", "items": "double"}},
            {"name": "new", "type": "long", "default": 42}, {"name": "a", "type": "long"}, {"name": "b", "type": "string"}]})");
    for (int datum = 0; datum < 2; ++datum) {
        ASSERT_EQ(d.arrayStart(), 1u);
        EXPECT_EQ(d.decodeDouble(), 3.0);
        EXPECT_EQ(d.arrayNext(), 0u);
        EXPECT_EQ(d.decodeLong(), 42);
        EXPECT_EQ(d.decodeLong(), 1 + datum);
        EXPECT_EQ(d.decodeString(), "two");
    }
    d.drain();
    EXPECT_TRUE(allRead());
}

TEST_F(ResolvingDecoderTest, UnionsResolveByBranchNameAndType)
{
    avro::Encoder &e = writer();
    e.encodeUnionIndex(2); // writer branch B -> reader branch 1
    e.encodeInt(7);
    e.encodeUnionIndex(1); // writer int -> reader long branch 2
    e.encodeInt(-4);
    e.encodeUnionIndex(1); // writer union to reader plain double
    e.encodeFloat(2.5f);
    e.encodeString("plain"); // writer plain string to reader union
    avro::Decoder &d = reader(
        R"({"type": "record", "name": "R", "fields": [
            {"name": "u", "type": ["null", {"type": "record", "name": "A", "fields": [{"name": "a", "type": "string"}]},
                                   {"type": "record", "name": "B", "fields": [{"name": "b", "type": "int"}]}]},
            {"name": "n", "type": ["null", "int"]},
            {"name": "f", "type": ["null", "float"]},
            {"name": "s", "type": "string"}]})",
        R"({"type": "record", "name": "R", "fields": [
            {"name": "u", "type": ["null", {"type": "record", "name": "B", "fields": [{"name": "b", "type": "long"}]}]},
            {"name": "n", "type": ["null", "string", "long"]},
            {"name": "f", "type": "double"},
            {"name": "s", "type": ["null", "string"]}]})");
    EXPECT_EQ(d.decodeUnionIndex(), 1u);
    EXPECT_EQ(d.decodeLong(), 7);
    EXPECT_EQ(d.decodeUnionIndex(), 2u);
    EXPECT_EQ(d.decodeLong(), -4);
    EXPECT_EQ(d.decodeDouble(), 2.5);
    EXPECT_EQ(d.decodeUnionIndex(), 1u);
    EXPECT_EQ(d.decodeString(), "plain");
    EXPECT_TRUE(allRead());
}

TEST_F(ResolvingDecoderTest, DataThatCannotBeResolvedIsRefusedWhenMet)
{
    const char *const w = R"({"type": "record", "name": "R", "fields": [
        {"name": "u", "type": ["null", "string"]}, {"name": "e", "type": {"type": "enum", "name": "E", "symbols": ["X", "Y"]}}]})";
    const char *const r = R"({"type": "record", "name": "R", "fields": [
        {"name": "u", "type": ["null", "int"]}, {"name": "e", "type": {"type": "enum", "name": "E", "symbols": ["X"]}}]})";
    {
        avro::Encoder &e = writer();
        e.encodeUnionIndex(0);
        e.encodeEnum(1);
        avro::Decoder &d = reader(w, r);
        EXPECT_EQ(d.decodeUnionIndex(), 0u);
        d.decodeNull();
        EXPECT_THROW(d.decodeEnum(), avro::Exception); // symbol Y unknown to the reader
    }
    mOut.clear();
    {
        avro::Encoder &e = writer();
        e.encodeUnionIndex(1);
        e.encodeString("x");
        avro::Decoder &d = reader(w, r);
        EXPECT_THROW(d.decodeUnionIndex(), avro::Exception); // string has no reader branch
    }
    mOut.clear();
    {
        avro::Encoder &e = writer();
        e.encodeUnionIndex(5);
        avro::Decoder &d = reader(w, r);
        try {
            d.decodeUnionIndex();
            FAIL() << "no exception";
        } catch (const avro::Exception &error) {
            EXPECT_STREQ(error.what(), "Union index too big");
        }
    }
}

TEST_F(ResolvingDecoderTest, DeeplyNestedSkippedDataIsRefusedWithoutExhaustingTheStack)
{
    avro::Encoder &e = writer();
    for (int i = 0; i < 100000; ++i)
        e.encodeUnionIndex(1);
    e.encodeUnionIndex(0);
    e.encodeInt(1);
    avro::Decoder &d = reader(
        R"({"type": "record", "name": "R", "fields": [{"name": "next", "type": ["null", "R"]}, {"name": "v", "type": "int"}]})",
        R"({"type": "record", "name": "R", "fields": [{"name": "v", "type": "int"}]})");
    EXPECT_THROW(d.decodeInt(), avro::Exception);
}

TEST_F(ResolvingDecoderTest, SkippedValuesThatTakeNoBytesAreNotWalked)
{
    // Items that take no bytes cost the data nothing, so a huge count is
    // only a few bytes; skipping must not loop over it.
    avro::Encoder &e = writer();
    for (int i = 0; i < 3; ++i) {
        e.arrayStart();
        e.setItemCount(size_t(1) << 62);
        e.arrayEnd();
    }
    e.encodeInt(7);
    // A record of empty records, each holding two of the one before: 2^60
    // nulls in no bytes at all.
    std::string wide = R"({"type": "record", "name": "W0", "fields": [{"name": "n", "type": "null"}]})";
    for (int i = 1; i <= 60; ++i)
        wide = R"({"type": "record", "name": "W)" + std::to_string(i) + R"(", "fields": [{"name": "a", "type": )" + wide
               + R"(}, {"name": "b", "type": "W)" + std::to_string(i - 1) + R"("}]})";
    const std::string writerSchema = R"({"type": "record", "name": "R", "fields": [
        {"name": "nulls", "type": {"type": "array", "items": "null"}},
        {"name": "empty", "type": {"type": "array", "items": {"type": "record", "name": "E", "fields": [
            {"name": "n", "type": "null"}, {"name": "f", "type": {"type": "fixed", "name": "F", "size": 0}}]}}},
        {"name": "again", "type": {"type": "array", "items": "E"}},
        {"name": "wide", "type": )" + wide + R"(},
        {"name": "v", "type": "int"}]})";
    avro::Decoder &d = reader(writerSchema.c_str(),
                              R"({"type": "record", "name": "R", "fields": [{"name": "v", "type": "int"}]})");
    EXPECT_EQ(d.decodeInt(), 7);
    EXPECT_TRUE(allRead());
}

TEST_F(ResolvingDecoderTest, CallsMustFollowTheReaderSchema)
{
    writer().encodeInt(1);
    avro::Decoder &d = reader(R"("int")", R"("long")");
    EXPECT_THROW(d.decodeInt(), avro::Exception);
}

TEST(ResolvingDecoderSetupTest, IncompatibleSchemasAreRefused)
{
    const std::vector<std::pair<const char *, const char *>> cases = {
        {R"("string")", R"("int")"},
        {R"("long")", R"("int")"},
        {R"("double")", R"("float")"},
        {R"({"type": "record", "name": "A", "fields": []})", R"({"type": "record", "name": "B", "fields": []})"},
        {R"({"type": "record", "name": "A", "fields": []})",
         R"({"type": "record", "name": "A", "fields": [{"name": "x", "type": "int"}]})"},
        {R"({"type": "fixed", "name": "F", "size": 2})", R"({"type": "fixed", "name": "F", "size": 3})"},
        {R"("int")", R"(["null", "string"])"},
    };
    for (const auto &c : cases)
        EXPECT_THROW(avro::resolvingDecoder(avro::compileJsonSchemaFromString(c.first),
                                            avro::compileJsonSchemaFromString(c.second), avro::binaryDecoder()),
                     avro::Exception)
            << c.first << " -> " << c.second;
}

} // namespace
