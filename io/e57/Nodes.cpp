#include "io/e57/Nodes.h"

#include "io/e57/ImageFile.h"
#include "io/e57/PagedFile.h"

namespace e57 {
namespace {

std::shared_ptr<NodeData> makeNode(const ImageFile &file, NodeType type) {
    auto d = std::make_shared<NodeData>();
    d->type = type;
    d->file = file.impl();
    return d;
}

// Resolves "a/b/c" (a leading "/" is ignored) below a node.
std::shared_ptr<NodeData> resolve(const NodeData &from, const std::string &path) {
    const NodeData *at = &from;
    std::shared_ptr<NodeData> found;
    size_t pos = path.empty() || path[0] != '/' ? 0 : 1;
    if (pos >= path.size())
        return nullptr;
    while (pos <= path.size()) {
        const size_t end = std::min(path.find('/', pos), path.size());
        found = at->child(path.substr(pos, end - pos));
        if (!found)
            return nullptr;
        at = found.get();
        pos = end + 1;
    }
    return found;
}

Node childAt(const NodeData &d, int64_t index) {
    if (index < 0 || uint64_t(index) >= d.children.size())
        throw E57Exception(ErrorChildIndexOutOfBounds, d.name);
    return Node(d.children[size_t(index)]);
}

Node childByPath(const NodeData &d, const std::string &path) {
    auto n = resolve(d, path);
    if (!n)
        throw E57Exception(ErrorPathUndefined, path);
    return Node(n);
}

std::shared_ptr<FileData> fileOf(const NodeData &d) {
    auto f = d.file.lock();
    if (!f || !f->open)
        throw E57Exception(ErrorImageFileNotOpen, "the image file of " + d.name + " is closed");
    return f;
}

} // namespace

std::shared_ptr<NodeData> NodeData::child(const std::string &childName) const {
    if (type == TypeCompressedVector) {
        if (childName == "prototype")
            return prototype;
        if (childName == "codecs")
            return codecs;
        return nullptr;
    }
    for (const auto &c : children)
        if (c->name == childName)
            return c;
    if (type == TypeVector && !childName.empty() &&
        childName.find_first_not_of("0123456789") == std::string::npos && childName.size() < 19) {
        const uint64_t i = std::stoull(childName);
        if (i < children.size())
            return children[i];
    }
    return nullptr;
}

NodeData &Node::data() const {
    if (!d_)
        throw E57Exception(ErrorBadAPIArgument, "empty node handle");
    return *d_;
}

void Node::require(NodeType t) const {
    if (data().type != t)
        throw E57Exception(ErrorBadNodeDowncast, "node " + d_->name + " has another type");
}

StructureNode::StructureNode(const Node &n) : Node(n) { require(TypeStructure); }
StructureNode::StructureNode(const ImageFile &file) : Node(makeNode(file, TypeStructure)) {}
int64_t StructureNode::childCount() const { return int64_t(data().children.size()); }
bool StructureNode::isDefined(const std::string &path) const { return resolve(data(), path) != nullptr; }

Node StructureNode::get(int64_t index) const { return childAt(data(), index); }
Node StructureNode::get(const std::string &path) const { return childByPath(data(), path); }

void StructureNode::set(const std::string &childName, const Node &child) {
    auto c = child.impl();
    if (!c || c->attached || childName.empty() || childName.find('/') != std::string::npos)
        throw E57Exception(ErrorBadAPIArgument, "cannot set " + childName);
    if (data().child(childName))
        throw E57Exception(ErrorSetTwice, childName);
    c->name = childName;
    c->attached = true;
    data().children.push_back(c);
}

VectorNode::VectorNode(const Node &n) : Node(n) { require(TypeVector); }
VectorNode::VectorNode(const ImageFile &file, bool allowHeteroChildren)
    : Node(makeNode(file, TypeVector)) {
    d_->heterogeneous = allowHeteroChildren;
}
int64_t VectorNode::childCount() const { return int64_t(data().children.size()); }
bool VectorNode::isDefined(const std::string &path) const { return resolve(data(), path) != nullptr; }

Node VectorNode::get(int64_t index) const { return childAt(data(), index); }
Node VectorNode::get(const std::string &path) const { return childByPath(data(), path); }

void VectorNode::append(const Node &child) {
    auto c = child.impl();
    if (!c || c->attached)
        throw E57Exception(ErrorBadAPIArgument, "cannot append to " + data().name);
    c->name = std::to_string(data().children.size());
    c->attached = true;
    data().children.push_back(c);
}

IntegerNode::IntegerNode(const Node &n) : Node(n) { require(TypeInteger); }
IntegerNode::IntegerNode(const ImageFile &file, int64_t value, int64_t minimum, int64_t maximum)
    : Node(makeNode(file, TypeInteger)) {
    if (minimum > maximum || value < minimum || value > maximum)
        throw E57Exception(ErrorValueNotRepresentable, "integer out of its bounds");
    d_->intValue = value;
    d_->intMin = minimum;
    d_->intMax = maximum;
}

ScaledIntegerNode::ScaledIntegerNode(const Node &n) : Node(n) { require(TypeScaledInteger); }
ScaledIntegerNode::ScaledIntegerNode(const ImageFile &file, int64_t rawValue, int64_t minimum,
                                     int64_t maximum, double scale, double offset)
    : Node(makeNode(file, TypeScaledInteger)) {
    if (minimum > maximum || rawValue < minimum || rawValue > maximum || !(scale != 0.0))
        throw E57Exception(ErrorValueNotRepresentable, "scaled integer out of its bounds");
    d_->intValue = rawValue;
    d_->intMin = minimum;
    d_->intMax = maximum;
    d_->scale = scale;
    d_->offset = offset;
}

FloatNode::FloatNode(const Node &n) : Node(n) { require(TypeFloat); }
FloatNode::FloatNode(const ImageFile &file, double value, FloatPrecision precision, double minimum,
                     double maximum)
    : Node(makeNode(file, TypeFloat)) {
    if (precision == PrecisionSingle) {
        minimum = std::max(minimum, -FloatMax);
        maximum = std::min(maximum, FloatMax);
    }
    if (!(minimum <= maximum) || !(value >= minimum && value <= maximum))
        throw E57Exception(ErrorValueNotRepresentable, "float out of its bounds");
    d_->floatValue = value;
    d_->precision = precision;
    d_->floatMin = minimum;
    d_->floatMax = maximum;
}

StringNode::StringNode(const Node &n) : Node(n) { require(TypeString); }
StringNode::StringNode(const ImageFile &file, const std::string &value)
    : Node(makeNode(file, TypeString)) {
    d_->text = value;
}

BlobNode::BlobNode(const Node &n) : Node(n) { require(TypeBlob); }

BlobNode::BlobNode(const ImageFile &file, int64_t byteCount) : Node(makeNode(file, TypeBlob)) {
    auto f = fileOf(*d_);
    if (!f->writing)
        throw E57Exception(ErrorFileReadOnly, "blob in a file opened for reading");
    if (byteCount < 0)
        throw E57Exception(ErrorBadAPIArgument, "negative blob length");
    // Section header: id 0, 7 reserved bytes, logical section length.
    uint8_t header[16] = {};
    const uint64_t sectionLength = 16 + uint64_t(byteCount);
    for (int i = 0; i < 8; ++i)
        header[8 + i] = uint8_t(sectionLength >> (8 * i));
    const uint64_t start = f->nextLogical;
    f->file->write(start, header, 16);
    // Reserve and zero the payload; sections start on 4-byte boundaries.
    std::vector<uint8_t> zeros(4096, 0);
    uint64_t left = uint64_t(byteCount), at = start + 16;
    while (left > 0) {
        const uint64_t n = std::min<uint64_t>(left, zeros.size());
        f->file->write(at, zeros.data(), n);
        at += n;
        left -= n;
    }
    f->nextLogical = (at + 3) & ~uint64_t(3);
    d_->fileOffset = PagedFile::logicalToPhysical(start);
    d_->length = uint64_t(byteCount);
}

void BlobNode::read(uint8_t *buffer, int64_t start, size_t count) {
    auto f = fileOf(data());
    if (start < 0 || uint64_t(start) > data().length || count > data().length - uint64_t(start))
        throw E57Exception(ErrorBadBlob, "blob read out of range");
    const uint64_t section = PagedFile::physicalToLogical(data().fileOffset);
    f->file->read(section + 16 + uint64_t(start), buffer, count);
}

void BlobNode::write(const uint8_t *buffer, int64_t start, size_t count) {
    auto f = fileOf(data());
    if (!f->writing)
        throw E57Exception(ErrorFileReadOnly, "blob write in a file opened for reading");
    if (start < 0 || uint64_t(start) > data().length || count > data().length - uint64_t(start))
        throw E57Exception(ErrorBadBlob, "blob write out of range");
    const uint64_t section = PagedFile::physicalToLogical(data().fileOffset);
    f->file->write(section + 16 + uint64_t(start), buffer, count);
}

CompressedVectorNode::CompressedVectorNode(const Node &n) : Node(n) { require(TypeCompressedVector); }

CompressedVectorNode::CompressedVectorNode(const ImageFile &file, const Node &prototype,
                                           const VectorNode &codecs)
    : Node(makeNode(file, TypeCompressedVector)) {
    if (!prototype.impl() || !codecs.impl() || prototype.impl()->attached || codecs.impl()->attached)
        throw E57Exception(ErrorBadAPIArgument, "prototype or codecs already in a tree");
    d_->prototype = prototype.impl();
    d_->codecs = codecs.impl();
    d_->prototype->name = "prototype";
    d_->codecs->name = "codecs";
    d_->prototype->attached = d_->codecs->attached = true;
}

} // namespace e57
