#pragma once

#include "io/e57/E57Exception.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace e57 {

enum NodeType {
    TypeStructure = 1,
    TypeVector,
    TypeCompressedVector,
    TypeInteger,
    TypeScaledInteger,
    TypeFloat,
    TypeString,
    TypeBlob,
};

enum FloatPrecision { PrecisionSingle = 1, PrecisionDouble };

constexpr int64_t IntegerMin = INT64_MIN;
constexpr int64_t IntegerMax = INT64_MAX;
constexpr double DoubleMax = 1.7976931348623157e308;
constexpr double FloatMax = 3.40282346638528860e+38;

struct FileData;

// The element tree as parsed from or written to the XML section.
struct NodeData {
    NodeType type = TypeStructure;
    std::string name;
    std::weak_ptr<FileData> file;
    std::vector<std::shared_ptr<NodeData>> children; // Structure, Vector
    bool heterogeneous = false;                      // Vector
    int64_t intValue = 0, intMin = IntegerMin, intMax = IntegerMax;
    double scale = 1.0, offset = 0.0;                // ScaledInteger
    double floatValue = 0.0, floatMin = -DoubleMax, floatMax = DoubleMax;
    FloatPrecision precision = PrecisionDouble;
    std::string text;                                // String
    uint64_t fileOffset = 0;                         // Blob, CompressedVector (physical)
    uint64_t length = 0;                             // Blob bytes, CompressedVector records
    std::shared_ptr<NodeData> prototype, codecs;     // CompressedVector
    bool attached = false;

    std::shared_ptr<NodeData> child(const std::string &childName) const;
};

class Node {
public:
    Node() = default;
    explicit Node(std::shared_ptr<NodeData> d) : d_(std::move(d)) {}
    NodeType type() const { return data().type; }
    std::string elementName() const { return data().name; }
    const std::shared_ptr<NodeData> &impl() const { return d_; }

protected:
    NodeData &data() const;
    void require(NodeType t) const;
    std::shared_ptr<NodeData> d_;
};

class ImageFile;

class StructureNode : public Node {
public:
    explicit StructureNode(const Node &n);
    explicit StructureNode(const ImageFile &file);
    int64_t childCount() const;
    bool isDefined(const std::string &path) const;
    Node get(int64_t index) const;
    Node get(const std::string &path) const;
    void set(const std::string &childName, const Node &child);
};

class VectorNode : public Node {
public:
    explicit VectorNode(const Node &n);
    VectorNode(const ImageFile &file, bool allowHeteroChildren);
    bool allowHeteroChildren() const { return data().heterogeneous; }
    int64_t childCount() const;
    bool isDefined(const std::string &path) const;
    Node get(int64_t index) const;
    Node get(const std::string &path) const;
    void append(const Node &child);
};

class IntegerNode : public Node {
public:
    explicit IntegerNode(const Node &n);
    IntegerNode(const ImageFile &file, int64_t value = 0, int64_t minimum = IntegerMin,
                int64_t maximum = IntegerMax);
    int64_t value() const { return data().intValue; }
    int64_t minimum() const { return data().intMin; }
    int64_t maximum() const { return data().intMax; }
};

class ScaledIntegerNode : public Node {
public:
    explicit ScaledIntegerNode(const Node &n);
    ScaledIntegerNode(const ImageFile &file, int64_t rawValue, int64_t minimum, int64_t maximum,
                      double scale = 1.0, double offset = 0.0);
    int64_t rawValue() const { return data().intValue; }
    double scaledValue() const { return double(data().intValue) * data().scale + data().offset; }
    int64_t minimum() const { return data().intMin; }
    int64_t maximum() const { return data().intMax; }
    double scale() const { return data().scale; }
    double offset() const { return data().offset; }
};

class FloatNode : public Node {
public:
    explicit FloatNode(const Node &n);
    FloatNode(const ImageFile &file, double value = 0.0, FloatPrecision precision = PrecisionDouble,
              double minimum = -DoubleMax, double maximum = DoubleMax);
    double value() const { return data().floatValue; }
    FloatPrecision precision() const { return data().precision; }
    double minimum() const { return data().floatMin; }
    double maximum() const { return data().floatMax; }
};

class StringNode : public Node {
public:
    explicit StringNode(const Node &n);
    StringNode(const ImageFile &file, const std::string &value = std::string());
    std::string value() const { return data().text; }
};

class BlobNode : public Node {
public:
    explicit BlobNode(const Node &n);
    // A new blob of byteCount bytes, reserved in the file at once.
    BlobNode(const ImageFile &file, int64_t byteCount);
    int64_t byteCount() const { return int64_t(data().length); }
    void read(uint8_t *buffer, int64_t start, size_t count);
    void write(const uint8_t *buffer, int64_t start, size_t count);
};

class SourceDestBuffer;
class CompressedVectorReader;
class CompressedVectorWriter;

class CompressedVectorNode : public Node {
public:
    explicit CompressedVectorNode(const Node &n);
    CompressedVectorNode(const ImageFile &file, const Node &prototype, const VectorNode &codecs);
    int64_t childCount() const { return int64_t(data().length); }
    Node prototype() const { return Node(data().prototype); }
    VectorNode codecs() const { return VectorNode(Node(data().codecs)); }
    CompressedVectorReader reader(const std::vector<SourceDestBuffer> &buffers);
    CompressedVectorWriter writer(std::vector<SourceDestBuffer> &buffers);
};

} // namespace e57
