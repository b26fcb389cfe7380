#include "io/e57/CompressedVector.h"

#include "io/e57/BitPack.h"
#include "io/e57/ImageFile.h"
#include "io/e57/PagedFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace e57 {
namespace {

constexpr uint64_t SectionHeaderSize = 32;
constexpr uint64_t MaxPacket = 65536;
constexpr uint8_t IndexPacket = 0, DataPacket = 1, EmptyPacket = 2;

uint64_t le(const uint8_t *p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

void put(uint8_t *p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

std::shared_ptr<FileData> openFile(const NodeData &node) {
    auto f = node.file.lock();
    if (!f || !f->open)
        throw E57Exception(ErrorImageFileNotOpen, "the image file of " + node.name + " is closed");
    return f;
}

std::string stripSlash(const std::string &path) {
    return !path.empty() && path[0] == '/' ? path.substr(1) : path;
}

// Matches every buffer to a field of the prototype (each field once) and
// checks that the buffers share one capacity.
std::vector<int> matchBuffers(const std::vector<FieldCodec> &fields,
                              const std::vector<SourceDestBuffer> &buffers) {
    if (buffers.empty())
        throw E57Exception(ErrorBadBuffer, "no buffers");
    std::vector<int> fieldOf;
    for (const auto &b : buffers) {
        if (b.capacity() != buffers.front().capacity())
            throw E57Exception(ErrorBadBuffer, "buffers of different capacities");
        const std::string path = stripSlash(b.pathName());
        auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldCodec &f) { return f.path == path; });
        if (it == fields.end())
            throw E57Exception(ErrorPathUndefined, b.pathName());
        const int index = int(it - fields.begin());
        if (std::find(fieldOf.begin(), fieldOf.end(), index) != fieldOf.end())
            throw E57Exception(ErrorBadBuffer, "two buffers for " + b.pathName());
        const NodeType t = it->node->type;
        const bool scaled = t == TypeScaledInteger && b.doScaling();
        const bool kindDiffers = b.isIntegerKind() ? (t == TypeFloat || scaled) : (t != TypeFloat && !scaled);
        if (kindDiffers && !b.doConversion())
            throw E57Exception(ErrorConversionRequired, b.pathName());
        fieldOf.push_back(index);
    }
    return fieldOf;
}

} // namespace

// ---------------------------------------------------------------- reader

struct CompressedVectorReaderImpl {
    std::shared_ptr<FileData> file;
    std::shared_ptr<NodeData> node;
    std::vector<FieldCodec> fields;
    std::vector<SourceDestBuffer> buffers;
    std::vector<int> fieldOf;          // field of each buffer
    std::vector<int> bufferOf;         // buffer of each field, -1 when none
    std::vector<BitReader> streams;    // one per field
    uint64_t packetPos = 0, sectionEnd = 0;
    uint64_t delivered = 0;
    bool open = true;

    void readPacket();
    uint64_t available(size_t field) const {
        const unsigned bits = fields[field].bits;
        return bits == 0 ? UINT64_MAX : streams[field].availableBits() / bits;
    }
    void decode(size_t b, size_t count);
};

void CompressedVectorReaderImpl::readPacket() {
    PagedFile &f = *file->file;
    if (packetPos + 4 > sectionEnd)
        throw E57Exception(ErrorBadCVPacket, node->name + ": records missing at the end of the section");
    uint8_t head[6];
    f.read(packetPos, head, 4);
    const uint64_t length = le(head + 2, 2) + 1;
    if (length < 4 || length > sectionEnd - packetPos)
        throw E57Exception(ErrorBadCVPacket, node->name + ": packet past the end of the section");
    if (head[0] == IndexPacket || head[0] == EmptyPacket) {
        packetPos += length;
        return;
    }
    if (head[0] != DataPacket || length < 6)
        throw E57Exception(ErrorBadCVPacket, node->name + ": unknown packet type");
    std::vector<uint8_t> packet(static_cast<size_t>(length));
    f.read(packetPos, packet.data(), length);
    const uint64_t count = le(packet.data() + 4, 2);
    if (count != fields.size() || 6 + 2 * count > length)
        throw E57Exception(ErrorBadCVPacket, node->name + ": bytestream count differs from the fields");
    uint64_t at = 6 + 2 * count;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t n = le(packet.data() + 6 + 2 * i, 2);
        if (n > length - at)
            throw E57Exception(ErrorBadCVPacket, node->name + ": bytestream past the packet end");
        if (bufferOf[i] >= 0) {
            streams[i].compact();
            streams[i].bytes.insert(streams[i].bytes.end(), packet.begin() + ptrdiff_t(at),
                                    packet.begin() + ptrdiff_t(at + n));
        }
        at += n;
    }
    packetPos += length;
}

void CompressedVectorReaderImpl::decode(size_t b, size_t count) {
    const SourceDestBuffer &buf = buffers[b];
    const FieldCodec &field = fields[size_t(fieldOf[b])];
    BitReader &s = streams[size_t(fieldOf[b])];
    const NodeData &n = *field.node;
    if (n.type == TypeFloat && n.precision == PrecisionDouble && buf.memoryRepresentation() == MemReal64) {
        for (size_t i = 0; i < count; ++i) {
            const uint64_t raw = s.take(64);
            double v;
            std::memcpy(&v, &raw, 8);
            buf.setDouble(i, v);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint64_t raw = s.take(field.bits);
        if (n.type == TypeFloat) {
            double v;
            if (n.precision == PrecisionSingle) {
                float x;
                const uint32_t r = uint32_t(raw);
                std::memcpy(&x, &r, 4);
                v = x;
            } else {
                std::memcpy(&v, &raw, 8);
            }
            buf.setDouble(i, v);
            continue;
        }
        const int64_t value = int64_t(uint64_t(n.intMin) + raw);
        if (value > n.intMax)
            throw E57Exception(ErrorValueNotRepresentable, field.path + " beyond its maximum");
        if (n.type == TypeScaledInteger && buf.doScaling())
            buf.setDouble(i, double(value) * n.scale + n.offset);
        else
            buf.setInt(i, value);
    }
}

CompressedVectorReader::CompressedVectorReader(const CompressedVectorNode &node,
                                               const std::vector<SourceDestBuffer> &buffers)
    : d_(std::make_unique<CompressedVectorReaderImpl>()) {
    d_->node = node.impl();
    d_->file = openFile(*d_->node);
    d_->fields = prototypeFields(d_->node->prototype);
    d_->buffers = buffers;
    d_->fieldOf = matchBuffers(d_->fields, buffers);
    d_->bufferOf.assign(d_->fields.size(), -1);
    for (size_t b = 0; b < buffers.size(); ++b)
        d_->bufferOf[size_t(d_->fieldOf[b])] = int(b);
    d_->streams.resize(d_->fields.size());
    // The section header is checked also when no records are claimed.
    PagedFile &f = *d_->file->file;
    const uint64_t start = PagedFile::physicalToLogical(d_->node->fileOffset);
    f.checkRange(start, SectionHeaderSize);
    uint8_t h[SectionHeaderSize];
    f.read(start, h, SectionHeaderSize);
    const uint64_t sectionLength = le(h + 8, 8);
    if (h[0] != 1 || sectionLength < SectionHeaderSize)
        throw E57Exception(ErrorBadCVHeader, d_->node->name + ": not a compressed-vector section");
    if (sectionLength > f.logicalLength() - start)
        throw E57Exception(ErrorBadCVHeader, d_->node->name + ": section past the end of the file");
    d_->sectionEnd = start + sectionLength;
    d_->packetPos = PagedFile::physicalToLogical(le(h + 16, 8));
    if (d_->packetPos < start + SectionHeaderSize || d_->packetPos > d_->sectionEnd)
        throw E57Exception(ErrorBadCVHeader, d_->node->name + ": data offset outside the section");
}

CompressedVectorReader::~CompressedVectorReader() = default;
CompressedVectorReader::CompressedVectorReader(CompressedVectorReader &&) noexcept = default;
CompressedVectorReader &CompressedVectorReader::operator=(CompressedVectorReader &&) noexcept = default;

unsigned CompressedVectorReader::read() {
    if (!d_ || !d_->open)
        throw E57Exception(ErrorBadAPIArgument, "reader closed");
    openFile(*d_->node);
    const uint64_t left = d_->node->length - d_->delivered;
    const size_t count = size_t(std::min<uint64_t>(left, d_->buffers.front().capacity()));
    if (count == 0)
        return 0;
    for (size_t b = 0; b < d_->buffers.size(); ++b)
        while (d_->available(size_t(d_->fieldOf[b])) < count)
            d_->readPacket();
    for (size_t b = 0; b < d_->buffers.size(); ++b)
        d_->decode(b, count);
    d_->delivered += count;
    return unsigned(count);
}

void CompressedVectorReader::close() {
    if (d_)
        d_->open = false;
}

bool CompressedVectorReader::isOpen() const { return d_ && d_->open; }

CompressedVectorReader CompressedVectorNode::reader(const std::vector<SourceDestBuffer> &buffers) {
    return CompressedVectorReader(*this, buffers);
}

// ---------------------------------------------------------------- writer

struct CompressedVectorWriterImpl {
    std::shared_ptr<FileData> file;
    std::shared_ptr<NodeData> node;
    std::vector<FieldCodec> fields;
    std::vector<SourceDestBuffer> buffers;
    std::vector<int> bufferOf;
    std::vector<BitWriter> streams;
    uint64_t sectionStart = 0, pos = 0, records = 0;
    bool open = true;

    void encode(size_t field, size_t count);
    void writePackets(bool all);
};

void CompressedVectorWriterImpl::encode(size_t fi, size_t count) {
    const FieldCodec &field = fields[fi];
    const SourceDestBuffer &buf = buffers[size_t(bufferOf[fi])];
    const NodeData &n = *field.node;
    BitWriter &s = streams[fi];
    for (size_t i = 0; i < count; ++i) {
        if (n.type == TypeFloat) {
            const double v = buf.getDouble(i);
            if (!(v >= n.floatMin && v <= n.floatMax) && !std::isnan(v))
                throw E57Exception(ErrorValueNotRepresentable, field.path + " outside its bounds");
            if (n.precision == PrecisionSingle) {
                const float x = float(v);
                uint32_t r;
                std::memcpy(&r, &x, 4);
                s.put(r, 32);
            } else {
                uint64_t r;
                std::memcpy(&r, &v, 8);
                s.put(r, 64);
            }
            continue;
        }
        int64_t value;
        if (n.type == TypeScaledInteger && buf.doScaling()) {
            const double raw = std::floor((buf.getDouble(i) - n.offset) / n.scale + 0.5);
            if (!(raw >= -9.2233720368547758e18 && raw < 9.2233720368547758e18))
                throw E57Exception(ErrorValueNotRepresentable, field.path + " outside its bounds");
            value = int64_t(raw);
        } else if (buf.isIntegerKind()) {
            value = buf.getInt(i);
        } else {
            const double d = buf.getDouble(i);
            if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18))
                throw E57Exception(ErrorValueNotRepresentable, field.path + " outside its bounds");
            value = int64_t(d);
        }
        if (value < n.intMin || value > n.intMax)
            throw E57Exception(ErrorValueNotRepresentable, field.path + " outside its bounds");
        s.put(uint64_t(value) - uint64_t(n.intMin), field.bits);
    }
}

void CompressedVectorWriterImpl::writePackets(bool all) {
    const size_t count = fields.size();
    const uint64_t headerSize = 6 + 2 * uint64_t(count);
    // Each stream gets an equal share of a packet, in whole bytes.
    const uint64_t share = std::max<uint64_t>(1, (MaxPacket - headerSize - 3) / std::max<size_t>(count, 1));
    const uint64_t threshold = all ? 1 : (MaxPacket - headerSize) / 2;
    for (;;) {
        uint64_t pending = 0;
        for (const auto &s : streams)
            pending += s.bytes.size();
        if (pending == 0 || pending < threshold)
            return;
        std::vector<uint64_t> take(count);
        uint64_t payload = 0;
        for (size_t i = 0; i < count; ++i) {
            take[i] = std::min<uint64_t>(streams[i].bytes.size(), std::min<uint64_t>(share, 65535));
            payload += take[i];
        }
        const uint64_t length = (headerSize + payload + 3) & ~uint64_t(3);
        std::vector<uint8_t> packet(static_cast<size_t>(length), 0);
        packet[0] = DataPacket;
        put(packet.data() + 2, length - 1, 2);
        put(packet.data() + 4, count, 2);
        uint64_t at = headerSize;
        for (size_t i = 0; i < count; ++i) {
            put(packet.data() + 6 + 2 * i, take[i], 2);
            std::memcpy(packet.data() + at, streams[i].bytes.data(), size_t(take[i]));
            streams[i].bytes.erase(streams[i].bytes.begin(), streams[i].bytes.begin() + ptrdiff_t(take[i]));
            at += take[i];
        }
        file->file->write(pos, packet.data(), length);
        pos += length;
    }
}

CompressedVectorWriter::CompressedVectorWriter(const CompressedVectorNode &node,
                                               const std::vector<SourceDestBuffer> &buffers)
    : d_(std::make_unique<CompressedVectorWriterImpl>()) {
    d_->node = node.impl();
    d_->file = openFile(*d_->node);
    if (!d_->file->writing)
        throw E57Exception(ErrorFileReadOnly, "writer on a file opened for reading");
    if (!d_->node->attached)
        throw E57Exception(ErrorBadAPIArgument, "the compressed vector is not in the tree");
    if (d_->file->openWriters > 0)
        throw E57Exception(ErrorBadAPIArgument, "another compressed-vector writer is open");
    d_->fields = prototypeFields(d_->node->prototype);
    d_->buffers = buffers;
    const std::vector<int> fieldOf = matchBuffers(d_->fields, buffers);
    if (fieldOf.size() != d_->fields.size())
        throw E57Exception(ErrorBadBuffer, "every field needs a buffer");
    d_->bufferOf.assign(d_->fields.size(), -1);
    for (size_t b = 0; b < buffers.size(); ++b)
        d_->bufferOf[size_t(fieldOf[b])] = int(b);
    d_->streams.resize(d_->fields.size());
    d_->sectionStart = d_->file->nextLogical;
    d_->pos = d_->sectionStart + SectionHeaderSize;
    ++d_->file->openWriters;
}

CompressedVectorWriter::~CompressedVectorWriter() {
    // An unclosed writer leaves the file unfinished; the file is then never
    // closed and removed with its handle.
    if (d_ && d_->open && d_->file)
        --d_->file->openWriters;
}
CompressedVectorWriter::CompressedVectorWriter(CompressedVectorWriter &&) noexcept = default;
CompressedVectorWriter &CompressedVectorWriter::operator=(CompressedVectorWriter &&) noexcept = default;

void CompressedVectorWriter::write(size_t recordCount) {
    if (!d_ || !d_->open)
        throw E57Exception(ErrorBadAPIArgument, "writer closed");
    openFile(*d_->node);
    if (recordCount > d_->buffers.front().capacity())
        throw E57Exception(ErrorBadAPIArgument, "more records than the buffers hold");
    for (size_t f = 0; f < d_->fields.size(); ++f)
        d_->encode(f, recordCount);
    d_->records += recordCount;
    d_->writePackets(false);
}

void CompressedVectorWriter::close() {
    if (!d_ || !d_->open)
        return;
    openFile(*d_->node);
    for (auto &s : d_->streams)
        s.finish();
    d_->writePackets(true);
    uint8_t h[SectionHeaderSize] = {};
    h[0] = 1;
    put(h + 8, d_->pos - d_->sectionStart, 8);
    put(h + 16, PagedFile::logicalToPhysical(d_->sectionStart + SectionHeaderSize), 8);
    d_->file->file->write(d_->sectionStart, h, SectionHeaderSize);
    d_->node->fileOffset = PagedFile::logicalToPhysical(d_->sectionStart);
    d_->node->length = d_->records;
    d_->file->nextLogical = d_->pos;
    --d_->file->openWriters;
    d_->open = false;
}

bool CompressedVectorWriter::isOpen() const { return d_ && d_->open; }

CompressedVectorWriter CompressedVectorNode::writer(std::vector<SourceDestBuffer> &buffers) {
    return CompressedVectorWriter(*this, buffers);
}

} // namespace e57
