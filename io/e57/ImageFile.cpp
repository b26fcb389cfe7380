#include "io/e57/ImageFile.h"

#include "io/e57/PagedFile.h"
#include "io/e57/XmlTree.h"

#include <cstdio>
#include <cstring>

namespace e57 {
namespace {

constexpr uint64_t HeaderSize = 48;

uint64_t le64(const uint8_t *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}
uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void put64(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

FileData::~FileData() {
    if (writing && open) {
        // Never closed: the partial file is removed.
        file.reset();
        std::remove(fileName.c_str());
    }
}

ImageFile::ImageFile(const std::string &fileName, const std::string &mode, int)
    : d_(std::make_shared<FileData>()) {
    if (mode != "r" && mode != "w")
        throw E57Exception(ErrorBadAPIArgument, "mode " + mode);
    d_->fileName = fileName;
    d_->writing = mode == "w";
    d_->file = std::make_unique<PagedFile>(fileName, d_->writing);
    if (d_->writing) {
        d_->open = true;
        d_->root = std::make_shared<NodeData>();
        d_->root->file = d_;
        d_->root->attached = true;
        d_->nextLogical = HeaderSize;
        return;
    }
    PagedFile &f = *d_->file;
    uint8_t h[HeaderSize];
    f.read(0, h, HeaderSize);
    if (std::memcmp(h, "ASTM-E57", 8) != 0)
        throw E57Exception(ErrorBadFileSignature, "not an E57 file");
    if (le32(h + 8) != 1)
        throw E57Exception(ErrorBadFileSignature, "unknown major version");
    const uint64_t physicalLength = le64(h + 16);
    const uint64_t xmlOffset = le64(h + 24);
    const uint64_t xmlLength = le64(h + 32);
    const uint64_t pageSize = le64(h + 40);
    if (pageSize != PagedFile::PageSize)
        throw E57Exception(ErrorBadFileSignature, "page size " + std::to_string(pageSize));
    if (physicalLength != f.logicalLength() / PagedFile::LogicalPageSize * PagedFile::PageSize)
        throw E57Exception(ErrorBadFileLength, "header length differs from the file length");
    const uint64_t xmlLogical = PagedFile::physicalToLogical(xmlOffset);
    f.checkRange(xmlLogical, xmlLength);
    std::string xml(size_t(xmlLength), '\0');
    f.read(xmlLogical, xml.data(), xmlLength);
    d_->open = true;
    d_->root = parseXmlTree(xml, d_, d_->extensions);
}

StructureNode ImageFile::root() const {
    if (!d_->open)
        throw E57Exception(ErrorImageFileNotOpen, "root of a closed file");
    return StructureNode(Node(d_->root));
}

bool ImageFile::extensionsLookupPrefix(const std::string &prefix, std::string &uri) const {
    for (const auto &e : d_->extensions)
        if (e.first == prefix) {
            uri = e.second;
            return true;
        }
    return false;
}

void ImageFile::extensionsAdd(const std::string &prefix, const std::string &uri) {
    std::string known;
    if (prefix.empty() || extensionsLookupPrefix(prefix, known))
        throw E57Exception(ErrorBadAPIArgument, "prefix " + prefix + " already known");
    d_->extensions.emplace_back(prefix, uri);
}

void ImageFile::close() {
    if (!d_->open)
        return;
    if (d_->writing) {
        if (d_->openWriters > 0)
            throw E57Exception(ErrorBadAPIArgument, "a compressed-vector writer is still open");
        const std::string xml = writeXmlTree(*d_->root, d_->extensions);
        const uint64_t xmlLogical = d_->nextLogical;
        d_->file->write(xmlLogical, xml.data(), xml.size());
        // Pad the last page with zeros so that every page is whole.
        const uint64_t end = xmlLogical + xml.size();
        const uint64_t padded = (end + PagedFile::LogicalPageSize - 1) /
                                PagedFile::LogicalPageSize * PagedFile::LogicalPageSize;
        const std::string zeros(size_t(padded - end), '\0');
        d_->file->write(end, zeros.data(), zeros.size());
        uint8_t h[HeaderSize] = {};
        std::memcpy(h, "ASTM-E57", 8);
        h[8] = 1; // version 1.0
        put64(h + 16, padded / PagedFile::LogicalPageSize * PagedFile::PageSize);
        put64(h + 24, PagedFile::logicalToPhysical(xmlLogical));
        put64(h + 32, xml.size());
        put64(h + 40, PagedFile::PageSize);
        d_->file->write(0, h, HeaderSize);
        d_->file->flush();
    }
    d_->file.reset();
    d_->open = false;
}

} // namespace e57
