#include "io/avro/Schema.h"

#include "io/avro/Exception.h"
#include "io/avro/JsonDefault.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <istream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>

namespace avro {

struct ValidSchema::Nodes
{
    std::vector<std::unique_ptr<Node>> all;
    const Node *root = nullptr;
};

const char *toString(Type type)
{
    switch (type) {
    case AVRO_STRING: return "string";
    case AVRO_BYTES: return "bytes";
    case AVRO_INT: return "int";
    case AVRO_LONG: return "long";
    case AVRO_FLOAT: return "float";
    case AVRO_DOUBLE: return "double";
    case AVRO_BOOL: return "boolean";
    case AVRO_NULL: return "null";
    case AVRO_RECORD: return "record";
    case AVRO_ENUM: return "enum";
    case AVRO_ARRAY: return "array";
    case AVRO_MAP: return "map";
    case AVRO_UNION: return "union";
    case AVRO_FIXED: return "fixed";
    }
    return "unknown";
}

bool isPrimitive(Type type)
{
    return type <= AVRO_NULL;
}

std::string Node::simpleName() const
{
    const size_t dot = mName.rfind('.');
    return dot == std::string::npos ? mName : mName.substr(dot + 1);
}

int64_t Node::nameIndex(const std::string &name) const
{
    for (size_t i = 0; i < mNames.size(); ++i)
        if (mNames[i] == name)
            return static_cast<int64_t>(i);
    return -1;
}

class SchemaBuilder
{
public:
    static ValidSchema compile(const char *json, size_t len)
    {
        checkNesting(json, len);
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseIterativeFlag>(json, len);
        if (doc.HasParseError())
            throw Exception("Invalid JSON of a schema at offset " + std::to_string(doc.GetErrorOffset()));
        SchemaBuilder b;
        b.mNodes->root = b.parse(doc, std::string());
        b.checkDefaults();
        ValidSchema schema;
        schema.mNodes = b.mNodes;
        return schema;
    }

private:
    // Schemas come from files: the recursive steps that follow must not
    // exhaust the stack, so the JSON nesting is bounded first.
    static void checkNesting(const char *json, size_t len)
    {
        constexpr int kMaxNesting = 500;
        int depth = 0;
        bool inString = false;
        for (size_t i = 0; i < len; ++i) {
            const char c = json[i];
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '[' || c == '{') {
                if (++depth > kMaxNesting)
                    throw Exception("Schema nested too deeply");
            } else if (c == ']' || c == '}') {
                --depth;
            }
        }
    }

    Node *make(Type type)
    {
        mNodes->all.push_back(std::make_unique<Node>());
        Node *n = mNodes->all.back().get();
        n->mType = type;
        return n;
    }

    static std::string str(const rapidjson::Value &v) { return std::string(v.GetString(), v.GetStringLength()); }

    static bool primitiveType(const std::string &s, Type &type)
    {
        static const std::map<std::string, Type> primitives = {
            {"null", AVRO_NULL},  {"boolean", AVRO_BOOL},  {"int", AVRO_INT},     {"long", AVRO_LONG},
            {"float", AVRO_FLOAT}, {"double", AVRO_DOUBLE}, {"bytes", AVRO_BYTES}, {"string", AVRO_STRING}};
        const auto it = primitives.find(s);
        if (it == primitives.end())
            return false;
        type = it->second;
        return true;
    }

    static void checkName(const std::string &name)
    {
        bool ok = !name.empty();
        for (size_t i = 0; ok && i < name.size(); ++i) {
            const char c = name[i];
            ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (i > 0 && c >= '0' && c <= '9');
        }
        if (!ok)
            throw Exception("Invalid name: \"" + name + "\"");
    }

    static const rapidjson::Value &member(const rapidjson::Value &obj, const char *key)
    {
        const auto it = obj.FindMember(key);
        if (it == obj.MemberEnd())
            throw Exception(std::string("Missing Json field \"") + key + "\"");
        return it->value;
    }

    static std::string stringMember(const rapidjson::Value &obj, const char *key)
    {
        const rapidjson::Value &v = member(obj, key);
        if (!v.IsString())
            throw Exception(std::string("Json field \"") + key + "\" is not a string");
        return str(v);
    }

    static std::string optionalString(const rapidjson::Value &obj, const char *key)
    {
        const auto it = obj.FindMember(key);
        return it != obj.MemberEnd() && it->value.IsString() ? str(it->value) : std::string();
    }

    static std::string compactJson(const rapidjson::Value &v)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        v.Accept(writer);
        return std::string(buffer.GetString(), buffer.GetSize());
    }

    const Node *reference(const std::string &name, const std::string &ns) const
    {
        if (name.find('.') == std::string::npos && !ns.empty()) {
            const auto it = mNamed.find(ns + "." + name);
            if (it != mNamed.end())
                return it->second;
        }
        const auto it = mNamed.find(name);
        if (it == mNamed.end())
            throw Exception("Unknown type: " + name);
        return it->second;
    }

    // Registers the named type of obj; returns the namespace for its children.
    std::string define(Node *n, const rapidjson::Value &obj, const std::string &ns)
    {
        std::string name = stringMember(obj, "name");
        if (name.find('.') == std::string::npos) {
            const auto it = obj.FindMember("namespace");
            const std::string own = it != obj.MemberEnd() && it->value.IsString() ? str(it->value) : ns;
            if (!own.empty())
                name = own + "." + name;
        }
        size_t start = 0;
        for (size_t dot; (dot = name.find('.', start)) != std::string::npos; start = dot + 1)
            checkName(name.substr(start, dot - start));
        checkName(name.substr(start));
        if (mNamed.count(name) != 0)
            throw Exception("Duplicate name: " + name);
        n->mName = name;
        n->mDoc = optionalString(obj, "doc");
        mNamed[name] = n;
        const size_t dot = name.rfind('.');
        return dot == std::string::npos ? std::string() : name.substr(0, dot);
    }

    const Node *parse(const rapidjson::Value &v, const std::string &ns)
    {
        if (v.IsString()) {
            Type type;
            if (primitiveType(str(v), type))
                return make(type);
            return reference(str(v), ns);
        }
        if (v.IsArray())
            return parseUnion(v, ns);
        if (!v.IsObject())
            throw Exception("Invalid schema: " + compactJson(v));
        const rapidjson::Value &typeValue = member(v, "type");
        if (!typeValue.IsString())
            return parse(typeValue, ns);
        const std::string type = str(typeValue);
        Type primitive;
        if (primitiveType(type, primitive))
            return make(primitive);
        if (type == "record" || type == "error")
            return parseRecord(v, ns);
        if (type == "enum")
            return parseEnum(v, ns);
        if (type == "array") {
            Node *n = make(AVRO_ARRAY);
            n->mLeaves.push_back(parse(member(v, "items"), ns));
            return n;
        }
        if (type == "map") {
            Node *n = make(AVRO_MAP);
            n->mLeaves.push_back(parse(member(v, "values"), ns));
            return n;
        }
        if (type == "fixed") {
            Node *n = make(AVRO_FIXED);
            define(n, v, ns);
            const rapidjson::Value &size = member(v, "size");
            if (!size.IsUint64())
                throw Exception("Invalid size of fixed " + n->mName);
            n->mFixedSize = static_cast<size_t>(size.GetUint64());
            return n;
        }
        return reference(type, ns);
    }

    const Node *parseRecord(const rapidjson::Value &v, const std::string &ns)
    {
        Node *n = make(AVRO_RECORD);
        const std::string inner = define(n, v, ns);
        const rapidjson::Value &fields = member(v, "fields");
        if (!fields.IsArray())
            throw Exception("Fields of record " + n->mName + " are not an array");
        for (const auto &field : fields.GetArray()) {
            if (!field.IsObject())
                throw Exception("Invalid field of record " + n->mName);
            const std::string name = stringMember(field, "name");
            checkName(name);
            if (n->nameIndex(name) >= 0)
                throw Exception("Duplicate field " + name + " in record " + n->mName);
            n->mNames.push_back(name);
            n->mLeaves.push_back(parse(member(field, "type"), inner));
            const auto def = field.FindMember("default");
            n->mDefaults.push_back(def == field.MemberEnd() ? std::string() : compactJson(def->value));
        }
        return n;
    }

    const Node *parseEnum(const rapidjson::Value &v, const std::string &ns)
    {
        Node *n = make(AVRO_ENUM);
        define(n, v, ns);
        const rapidjson::Value &symbols = member(v, "symbols");
        if (!symbols.IsArray())
            throw Exception("Symbols of enum " + n->mName + " are not an array");
        for (const auto &s : symbols.GetArray()) {
            if (!s.IsString())
                throw Exception("Invalid symbol of enum " + n->mName);
            checkName(str(s));
            if (n->nameIndex(str(s)) >= 0)
                throw Exception("Duplicate symbol " + str(s) + " in enum " + n->mName);
            n->mNames.push_back(str(s));
        }
        n->mEnumDefault = optionalString(v, "default");
        if (!n->mEnumDefault.empty() && n->nameIndex(n->mEnumDefault) < 0)
            throw Exception("Default of enum " + n->mName + " is no symbol");
        return n;
    }

    const Node *parseUnion(const rapidjson::Value &v, const std::string &ns)
    {
        Node *n = make(AVRO_UNION);
        std::set<std::string> seen;
        for (const auto &branch : v.GetArray()) {
            const Node *b = parse(branch, ns);
            if (b->type() == AVRO_UNION)
                throw Exception("Union within union");
            const std::string key = b->name().empty() ? toString(b->type()) : b->name();
            if (!seen.insert(key).second)
                throw Exception("Duplicate type in union: " + key);
            n->mLeaves.push_back(b);
        }
        return n;
    }

    void checkDefaults() const { checkJsonDefaults(mNodes->all); }

    std::shared_ptr<ValidSchema::Nodes> mNodes = std::make_shared<ValidSchema::Nodes>();
    std::map<std::string, Node *> mNamed;
};

namespace {

class Printer
{
public:
    explicit Printer(bool pretty)
        : mPretty(pretty)
    {
    }

    std::string text() const { return mOut; }

    void node(const Node &n, int depth)
    {
        if (isPrimitive(n.type())) {
            quoted(toString(n.type()));
            return;
        }
        if (!n.name().empty() && !mDone.insert(&n).second) {
            quoted(n.name());
            return;
        }
        switch (n.type()) {
        case AVRO_UNION:
            mOut += '[';
            for (size_t i = 0; i < n.leafCount(); ++i) {
                if (i > 0)
                    mOut += ',';
                newline(depth + 1);
                node(n.leafAt(i), depth + 1);
            }
            newline(depth);
            mOut += ']';
            return;
        case AVRO_ARRAY:
        case AVRO_MAP:
            mOut += '{';
            key("type", depth + 1);
            quoted(toString(n.type()));
            mOut += ',';
            key(n.type() == AVRO_ARRAY ? "items" : "values", depth + 1);
            node(n.leafAt(0), depth + 1);
            newline(depth);
            mOut += '}';
            return;
        default:
            break;
        }
        mOut += '{';
        key("type", depth + 1);
        quoted(toString(n.type()));
        mOut += ',';
        key("name", depth + 1);
        quoted(n.name());
        if (!n.doc().empty()) {
            mOut += ',';
            key("doc", depth + 1);
            quoted(n.doc());
        }
        mOut += ',';
        if (n.type() == AVRO_FIXED) {
            key("size", depth + 1);
            mOut += std::to_string(n.fixedSize());
        } else if (n.type() == AVRO_ENUM) {
            key("symbols", depth + 1);
            mOut += '[';
            for (size_t i = 0; i < n.nameCount(); ++i) {
                if (i > 0)
                    mOut += mPretty ? ", " : ",";
                quoted(n.nameAt(i));
            }
            mOut += ']';
            if (!n.enumDefault().empty()) {
                mOut += ',';
                key("default", depth + 1);
                quoted(n.enumDefault());
            }
        } else {
            key("fields", depth + 1);
            mOut += '[';
            for (size_t i = 0; i < n.leafCount(); ++i) {
                if (i > 0)
                    mOut += ',';
                newline(depth + 2);
                mOut += '{';
                key("name", depth + 3);
                quoted(n.nameAt(i));
                mOut += ',';
                key("type", depth + 3);
                node(n.leafAt(i), depth + 3);
                if (!n.fieldDefault(i).empty()) {
                    mOut += ',';
                    key("default", depth + 3);
                    mOut += n.fieldDefault(i);
                }
                newline(depth + 2);
                mOut += '}';
            }
            if (n.leafCount() > 0)
                newline(depth + 1);
            mOut += ']';
        }
        newline(depth);
        mOut += '}';
    }

private:
    void newline(int depth)
    {
        if (mPretty) {
            mOut += '\n';
            mOut.append(static_cast<size_t>(depth) * 4, ' ');
        }
    }

    void key(const char *k, int depth)
    {
        newline(depth);
        quoted(k);
        mOut += mPretty ? ": " : ":";
    }

    void quoted(const std::string &s)
    {
        static const char hex[] = "0123456789abcdef";
        mOut += '"';
        for (const char c : s) {
            switch (c) {
            case '"': mOut += "\\\""; break;
            case '\\': mOut += "\\\\"; break;
            case '\n': mOut += "\\n"; break;
            case '\r': mOut += "\\r"; break;
            case '\t': mOut += "\\t"; break;
            case '\b': mOut += "\\b"; break;
            case '\f': mOut += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    mOut += "\\u00";
                    mOut += hex[(c >> 4) & 0xf];
                    mOut += hex[c & 0xf];
                } else {
                    mOut += c;
                }
            }
        }
        mOut += '"';
    }

    bool mPretty;
    std::string mOut;
    std::set<const Node *> mDone;
};

} // namespace

ValidSchema::ValidSchema()
{
    static const std::shared_ptr<const Nodes> null = [] {
        auto nodes = std::make_shared<Nodes>();
        nodes->all.push_back(std::make_unique<Node>());
        nodes->root = nodes->all.back().get();
        return nodes;
    }();
    mNodes = null;
}

const Node &ValidSchema::root() const
{
    return *mNodes->root;
}

std::string ValidSchema::toJson(bool prettyPrint) const
{
    Printer printer(prettyPrint);
    printer.node(root(), 0);
    return printer.text();
}

void ValidSchema::toJson(std::ostream &os) const
{
    os << toJson(true);
}

ValidSchema compileJsonSchemaFromString(const std::string &json)
{
    return SchemaBuilder::compile(json.data(), json.size());
}

ValidSchema compileJsonSchemaFromMemory(const uint8_t *data, size_t len)
{
    return SchemaBuilder::compile(reinterpret_cast<const char *>(data), len);
}

void compileJsonSchema(std::istream &is, ValidSchema &schema)
{
    const std::string json((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    schema = compileJsonSchemaFromString(json);
}

} // namespace avro
