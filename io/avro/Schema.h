#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace avro {

enum Type {
    AVRO_STRING,
    AVRO_BYTES,
    AVRO_INT,
    AVRO_LONG,
    AVRO_FLOAT,
    AVRO_DOUBLE,
    AVRO_BOOL,
    AVRO_NULL,
    AVRO_RECORD,
    AVRO_ENUM,
    AVRO_ARRAY,
    AVRO_MAP,
    AVRO_UNION,
    AVRO_FIXED,
};

// Returns the schema name of a type ("int", "record" ...).
const char *toString(Type type);
// Returns true for the types without children or names.
bool isPrimitive(Type type);

// One node of a compiled schema. Nodes are owned by their ValidSchema and
// refer to named types by pointer, so recursive schemas are graphs.
class Node
{
public:
    Type type() const { return mType; }
    // Full name of a record, enum or fixed (namespace and dot included); empty otherwise.
    const std::string &name() const { return mName; }
    // Name without its namespace.
    std::string simpleName() const;
    const std::string &doc() const { return mDoc; }

    // Record fields, union branches, the array items or the map values.
    size_t leafCount() const { return mLeaves.size(); }
    const Node &leafAt(size_t i) const { return *mLeaves[i]; }
    // Record field names or enum symbols.
    size_t nameCount() const { return mNames.size(); }
    const std::string &nameAt(size_t i) const { return mNames[i]; }
    // Index of the field or symbol with that name, or -1.
    int64_t nameIndex(const std::string &name) const;
    // Default of record field i as compact JSON text; empty when it has none.
    const std::string &fieldDefault(size_t i) const { return mDefaults[i]; }
    // Enum default symbol; empty when it has none.
    const std::string &enumDefault() const { return mEnumDefault; }
    size_t fixedSize() const { return mFixedSize; }

private:
    friend class SchemaBuilder;

    Type mType = AVRO_NULL;
    std::string mName;
    std::string mDoc;
    std::vector<const Node *> mLeaves;
    std::vector<std::string> mNames;
    std::vector<std::string> mDefaults;
    std::string mEnumDefault;
    size_t mFixedSize = 0;
};

// A compiled schema: all names resolved, defaults checked. Cheap to copy.
class ValidSchema
{
public:
    // The schema "null".
    ValidSchema();

    const Node &root() const;
    // Prints the schema as JSON: pretty (indented) or compact (no white space).
    std::string toJson(bool prettyPrint = true) const;
    void toJson(std::ostream &os) const;

private:
    friend class SchemaBuilder;
    struct Nodes;
    std::shared_ptr<const Nodes> mNodes;
};

// Compile a schema from its JSON text; throw avro::Exception when it is invalid.
ValidSchema compileJsonSchemaFromString(const std::string &json);
ValidSchema compileJsonSchemaFromMemory(const uint8_t *data, size_t len);
void compileJsonSchema(std::istream &is, ValidSchema &schema);

} // namespace avro
