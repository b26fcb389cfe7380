#include "io/avro/Exception.h"
#include "io/avro/Schema.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const char *const kSchema = R"({
  "type": "record", "name": "Project", "namespace": "survey",
  "fields": [
    {"name": "_types", "type": ["null",
        {"type": "record", "name": "Vector3d", "fields": [
            {"name": "x", "type": "double"}, {"name": "y", "type": "double"}, {"name": "z", "type": "double"}]},
        {"type": "fixed", "name": "ColorRGB", "size": 3},
        {"type": "enum", "name": "Shutter", "symbols": ["GLOBAL", "ROLLING"], "doc": "kind \"of\" shutter"}]},
    {"name": "name", "type": "string"},
    {"name": "origin", "type": "Vector3d"},
    {"name": "points", "type": {"type": "array", "items": "survey.Vector3d"}, "default": []},
    {"name": "tags", "type": {"type": "map", "values": "long"}, "default": {"a": 1}},
    {"name": "shutter", "type": "Shutter", "default": "ROLLING"},
    {"name": "crs", "type": ["null", "string"], "default": null},
    {"name": "scale", "type": "double", "default": 1.5},
    {"name": "next", "type": ["null", "Project"], "default": null}
  ]
})";

TEST(SchemaTest, CompactPrintIsStableAndQualified)
{
    const avro::ValidSchema schema = avro::compileJsonSchemaFromString(kSchema);
    const std::string compact = schema.toJson(false);
    EXPECT_EQ(compact,
              "{\"type\":\"record\",\"name\":\"survey.Project\",\"fields\":["
              "{\"name\":\"_types\",\"type\":[\"null\","
              "{\"type\":\"record\",\"name\":\"survey.Vector3d\",\"fields\":["
              "{\"name\":\"x\",\"type\":\"double\"},{\"name\":\"y\",\"type\":\"double\"},{\"name\":\"z\",\"type\":\"double\"}]},"
              "{\"type\":\"fixed\",\"name\":\"survey.ColorRGB\",\"size\":3},"
              "{\"type\":\"enum\",\"name\":\"survey.Shutter\",\"doc\":\"kind \\\"of\\\" shutter\",\"symbols\":[\"GLOBAL\",\"ROLLING\"]}]},"
              "{\"name\":\"name\",\"type\":\"string\"},"
              "{\"name\":\"origin\",\"type\":\"survey.Vector3d\"},"
              "{\"name\":\"points\",\"type\":{\"type\":\"array\",\"items\":\"survey.Vector3d\"},\"default\":[]},"
              "{\"name\":\"tags\",\"type\":{\"type\":\"map\",\"values\":\"long\"},\"default\":{\"a\":1}},"
              "{\"name\":\"shutter\",\"type\":\"survey.Shutter\",\"default\":\"ROLLING\"},"
              "{\"name\":\"crs\",\"type\":[\"null\",\"string\"],\"default\":null},"
              "{\"name\":\"scale\",\"type\":\"double\",\"default\":1.5},"
              "{\"name\":\"next\",\"type\":[\"null\",\"survey.Project\"],\"default\":null}]}");

    // Printing what was printed gives the same text, compact and pretty.
    const avro::ValidSchema again = avro::compileJsonSchemaFromString(compact);
    EXPECT_EQ(again.toJson(false), compact);
    EXPECT_EQ(again.toJson(true), schema.toJson(true));
    EXPECT_NE(schema.toJson(true), compact);

    std::ostringstream os;
    schema.toJson(os);
    EXPECT_EQ(os.str(), schema.toJson(true));
}

TEST(SchemaTest, NodesDescribeTheSchema)
{
    const avro::ValidSchema schema = avro::compileJsonSchemaFromString(kSchema);
    const avro::Node &root = schema.root();
    ASSERT_EQ(root.type(), avro::AVRO_RECORD);
    EXPECT_EQ(root.name(), "survey.Project");
    EXPECT_EQ(root.simpleName(), "Project");
    EXPECT_EQ(root.nameIndex("shutter"), 5);
    EXPECT_EQ(root.nameIndex("missing"), -1);
    EXPECT_EQ(root.fieldDefault(7), "1.5");
    EXPECT_TRUE(root.fieldDefault(1).empty());
    const avro::Node &types = root.leafAt(0);
    ASSERT_EQ(types.type(), avro::AVRO_UNION);
    EXPECT_EQ(types.leafAt(2).fixedSize(), 3u);
    EXPECT_EQ(&root.leafAt(2), &types.leafAt(1)); // named types are shared
    EXPECT_EQ(&root.leafAt(8).leafAt(1), &root);  // recursion
    EXPECT_EQ(avro::ValidSchema().toJson(false), "\"null\"");
}

TEST(SchemaTest, StreamAndMemoryCompileAgree)
{
    std::istringstream is(kSchema);
    avro::ValidSchema fromStream;
    avro::compileJsonSchema(is, fromStream);
    const std::string text(kSchema);
    const avro::ValidSchema fromMemory =
        avro::compileJsonSchemaFromMemory(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    EXPECT_EQ(fromStream.toJson(false), fromMemory.toJson(false));
}

TEST(SchemaTest, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "{\"type\": \"array\", \"items\": ";
    deep += "\"int\"" + std::string(100000, '}');
    EXPECT_THROW(avro::compileJsonSchemaFromString(deep), avro::Exception);
    EXPECT_THROW(avro::compileJsonSchemaFromString(std::string(100000, '[')), avro::Exception);
}

// Stored schemas come from files: defaults that refer to their own record,
// or that multiply through unions and records, must fail rather than
// exhaust the stack or run for ever.
TEST(SchemaTest, RunawayDefaultsAreRefused)
{
    EXPECT_THROW(avro::compileJsonSchemaFromString(
                     R"({"type": "record", "name": "R", "fields": [{"name": "a", "type": "R", "default": {}}]})"),
                 avro::Exception);

    // Each record holds two copies of the one before: checking the last
    // default by expansion would take 2^60 steps.
    std::string chain = R"([{"type": "record", "name": "R0", "fields": [{"name": "v", "type": "int", "default": 0}]})";
    for (int i = 1; i <= 60; ++i) {
        const std::string prev = "R" + std::to_string(i - 1);
        chain += R"(, {"type": "record", "name": "R)" + std::to_string(i) + R"(", "fields": [{"name": "a", "type": ")"
                 + prev + R"(", "default": {}}, {"name": "b", "type": ")" + prev + R"(", "default": {}}]})";
    }
    chain += "]";
    EXPECT_THROW(avro::compileJsonSchemaFromString(chain), avro::Exception);

    // No single default is too large, but together they are: the bound
    // holds for the whole schema, not for each default on its own.
    std::string many = R"({"type": "record", "name": "R0", "fields": [{"name": "v", "type": "int", "default": 0}]})";
    for (int i = 1; i <= 16; ++i) {
        const std::string prev = "R" + std::to_string(i - 1);
        many = R"({"type": "record", "name": "R)" + std::to_string(i) + R"(", "fields": [{"name": "a", "type": )" + many
               + R"(, "default": {}}, {"name": "b", "type": ")" + prev + R"(", "default": {}}]})";
    }
    std::string top = R"({"type": "record", "name": "Top", "fields": [{"name": "f0", "type": )" + many
                      + R"(, "default": {}})";
    for (int i = 1; i < 3; ++i)
        top += R"(, {"name": "f)" + std::to_string(i) + R"(", "type": "R16", "default": {}})";
    top += "]}";
    EXPECT_THROW(avro::compileJsonSchemaFromString(top), avro::Exception);
}

class InvalidSchemaTest : public ::testing::TestWithParam<const char *>
{
};

TEST_P(InvalidSchemaTest, IsRefused)
{
    EXPECT_THROW(avro::compileJsonSchemaFromString(GetParam()), avro::Exception);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidSchemaTest,
    ::testing::Values("", "{", "42", "\"Unknown\"", R"({"type": "record", "fields": []})",
                      R"({"type": "record", "name": "A", "fields": [{"name": "a", "type": "B"}]})",
                      R"({"type": "record", "name": "A", "fields": [{"name": "a", "type": "int"}, {"name": "a", "type": "int"}]})",
                      R"(["int", "int"])", R"(["null", ["int"]])",
                      R"({"type": "record", "name": "A", "fields": [{"name": "a", "type": "int", "default": "x"}]})",
                      R"({"type": "record", "name": "A", "fields": [{"name": "a", "type": "int", "default": 3000000000}]})",
                      R"({"type": "record", "name": "A", "fields": [{"name": "a", "type": {"type": "fixed", "name": "F", "size": 2}, "default": "abc"}]})",
                      R"({"type": "enum", "name": "E", "symbols": ["A", "A"]})",
                      R"({"type": "enum", "name": "E", "symbols": ["A"], "default": "B"})",
                      R"({"type": "fixed", "name": "F", "size": -1})", R"({"type": "fixed", "name": "9F", "size": 1})",
                      R"([{"type": "fixed", "name": "F", "size": 1}, {"type": "fixed", "name": "F", "size": 2}])",
                      R"({"type": "array"})"));

} // namespace
