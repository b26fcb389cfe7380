#include "io/avro/JsonDefault.h"

#include "io/avro/Encoder.h"
#include "io/avro/Exception.h"
#include "io/avro/Schema.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <limits>

namespace avro {
namespace {

// JSON strings stand for bytes by their code points 0-255 (Avro's rule).
std::vector<uint8_t> latin1Bytes(const rapidjson::Value &v)
{
    std::vector<uint8_t> out;
    const auto *s = reinterpret_cast<const uint8_t *>(v.GetString());
    const size_t n = v.GetStringLength();
    for (size_t i = 0; i < n;) {
        const uint8_t c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
        } else if ((c & 0xe0) == 0xc0 && i + 1 < n && c <= 0xc3) {
            out.push_back(static_cast<uint8_t>(((c & 0x1f) << 6) | (s[i + 1] & 0x3f)));
            i += 2;
        } else {
            throw Exception("Bytes default holds a character above U+00FF");
        }
    }
    return out;
}

// A default may take its missing fields from further defaults, and a union
// tries its branches one by one: both are bounded, since a schema read from
// a file can make either run away (a record whose default needs itself, or
// records that each hold several copies of the one before). The count of
// values covers one default, or all defaults of a schema being checked.
constexpr int kMaxDepth = 1000;
constexpr size_t kMaxValues = 1 << 18;

struct Limits
{
    int depth = 0;
    size_t values = 0;
    bool exceeded = false;
};

class Nesting
{
public:
    explicit Nesting(Limits &limits)
        : mLimits(limits)
    {
        if (++mLimits.depth > kMaxDepth || ++mLimits.values > kMaxValues) {
            mLimits.exceeded = true;
            --mLimits.depth;
            throw Exception("Default value nested too deeply or too large");
        }
    }
    ~Nesting() { --mLimits.depth; }
    Nesting(const Nesting &) = delete;
    Nesting &operator=(const Nesting &) = delete;

private:
    Limits &mLimits;
};

void encodeDefault(const std::string &json, const Node &node, Encoder &encoder, Limits &limits);

void fail(const Node &node)
{
    throw Exception(std::string("Invalid default value for type ") + toString(node.type())
                    + (node.name().empty() ? "" : " " + node.name()));
}

void encodeValue(const rapidjson::Value &v, const Node &node, Encoder &e, Limits &limits)
{
    const Nesting nesting(limits);
    switch (node.type()) {
    case AVRO_NULL:
        if (!v.IsNull())
            fail(node);
        e.encodeNull();
        return;
    case AVRO_BOOL:
        if (!v.IsBool())
            fail(node);
        e.encodeBool(v.GetBool());
        return;
    case AVRO_INT:
        if (!v.IsInt())
            fail(node);
        e.encodeInt(v.GetInt());
        return;
    case AVRO_LONG:
        if (!v.IsInt64())
            fail(node);
        e.encodeLong(v.GetInt64());
        return;
    case AVRO_FLOAT:
        if (!v.IsNumber())
            fail(node);
        e.encodeFloat(static_cast<float>(v.GetDouble()));
        return;
    case AVRO_DOUBLE:
        if (!v.IsNumber())
            fail(node);
        e.encodeDouble(v.GetDouble());
        return;
    case AVRO_STRING:
        if (!v.IsString())
            fail(node);
        e.encodeString(std::string(v.GetString(), v.GetStringLength()));
        return;
    case AVRO_BYTES:
        if (!v.IsString())
            fail(node);
        e.encodeBytes(latin1Bytes(v));
        return;
    case AVRO_FIXED: {
        if (!v.IsString())
            fail(node);
        const std::vector<uint8_t> bytes = latin1Bytes(v);
        if (bytes.size() != node.fixedSize())
            fail(node);
        e.encodeFixed(bytes);
        return;
    }
    case AVRO_ENUM: {
        if (!v.IsString())
            fail(node);
        const int64_t i = node.nameIndex(std::string(v.GetString(), v.GetStringLength()));
        if (i < 0)
            fail(node);
        e.encodeEnum(static_cast<size_t>(i));
        return;
    }
    case AVRO_ARRAY:
        if (!v.IsArray())
            fail(node);
        e.arrayStart();
        if (!v.Empty()) {
            e.setItemCount(v.Size());
            for (const auto &item : v.GetArray()) {
                e.startItem();
                encodeValue(item, node.leafAt(0), e, limits);
            }
        }
        e.arrayEnd();
        return;
    case AVRO_MAP:
        if (!v.IsObject())
            fail(node);
        e.mapStart();
        if (v.MemberCount() != 0) {
            e.setItemCount(v.MemberCount());
            for (const auto &m : v.GetObject()) {
                e.startItem();
                e.encodeString(std::string(m.name.GetString(), m.name.GetStringLength()));
                encodeValue(m.value, node.leafAt(0), e, limits);
            }
        }
        e.mapEnd();
        return;
    case AVRO_RECORD:
        if (!v.IsObject())
            fail(node);
        for (size_t i = 0; i < node.leafCount(); ++i) {
            const auto member = v.FindMember(node.nameAt(i).c_str());
            if (member != v.MemberEnd())
                encodeValue(member->value, node.leafAt(i), e, limits);
            else if (!node.fieldDefault(i).empty())
                encodeDefault(node.fieldDefault(i), node.leafAt(i), e, limits);
            else
                throw Exception("No value for field " + node.nameAt(i) + " in default of " + node.name());
        }
        return;
    case AVRO_UNION:
        // Avro gives union defaults in the first branch; later branches are
        // accepted when the value fits them and not the first.
        for (size_t b = 0; b < node.leafCount(); ++b) {
            const EncoderPtr probe = countingEncoder();
            try {
                encodeValue(v, node.leafAt(b), *probe, limits);
            } catch (const Exception &) {
                if (limits.exceeded)
                    throw;
                continue;
            }
            e.encodeUnionIndex(b);
            encodeValue(v, node.leafAt(b), e, limits);
            return;
        }
        fail(node);
    }
}

void encodeDefault(const std::string &json, const Node &node, Encoder &encoder, Limits &limits)
{
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError())
        throw Exception("Invalid JSON of a default value: " + json);
    encodeValue(doc, node, encoder, limits);
}

} // namespace

void encodeJsonDefault(const std::string &json, const Node &node, Encoder &encoder)
{
    Limits limits;
    encodeDefault(json, node, encoder, limits);
}

void checkJsonDefaults(const std::vector<std::unique_ptr<Node>> &nodes)
{
    const EncoderPtr counter = countingEncoder();
    Limits limits;
    for (const auto &n : nodes) {
        if (n->type() != AVRO_RECORD)
            continue;
        for (size_t i = 0; i < n->leafCount(); ++i)
            if (!n->fieldDefault(i).empty())
                encodeDefault(n->fieldDefault(i), n->leafAt(i), *counter, limits);
    }
}

std::vector<uint8_t> binaryDefault(const std::string &json, const Node &node)
{
    MemoryOutputStream out(64);
    const EncoderPtr e = binaryEncoder();
    e->init(out);
    encodeJsonDefault(json, node, *e);
    e->flush();
    return out.bytes();
}

} // namespace avro
