#include "io/e57/PagedFile.h"

#include "io/e57/Crc32c.h"
#include "io/e57/E57Exception.h"

#include <algorithm>
#include <cstring>

namespace e57 {

PagedFile::PagedFile(const std::string &fileName, bool write)
    : write_(write), page_(PageSize, 0) {
    file_ = std::fopen(fileName.c_str(), write ? "w+b" : "rb");
    if (!file_)
        throw E57Exception(ErrorOpenFailed, "cannot open " + fileName);
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    if (!write) {
        if (fseeko(file_, 0, SEEK_END) != 0) {
            std::fclose(file_);
            throw E57Exception(ErrorReadFailed, "cannot seek " + fileName);
        }
        const uint64_t physical = uint64_t(ftello(file_));
        if (physical % PageSize != 0) {
            std::fclose(file_);
            throw E57Exception(ErrorBadFileLength, "file length is not a whole number of pages");
        }
        logicalLength_ = physical / PageSize * LogicalPageSize;
    }
    position_ = UINT64_MAX;
}

PagedFile::~PagedFile() {
    if (file_)
        std::fclose(file_);
}

uint64_t PagedFile::logicalToPhysical(uint64_t logical) {
    return logical / LogicalPageSize * PageSize + logical % LogicalPageSize;
}

uint64_t PagedFile::physicalToLogical(uint64_t physical) {
    if (physical % PageSize >= LogicalPageSize)
        throw E57Exception(ErrorBadFileLength, "offset inside a page checksum");
    return physical / PageSize * LogicalPageSize + physical % PageSize;
}

void PagedFile::checkRange(uint64_t logicalOffset, uint64_t size) const {
    if (logicalOffset > logicalLength_ || size > logicalLength_ - logicalOffset)
        throw E57Exception(ErrorBadFileLength, "range past the end of the file");
}

void PagedFile::loadPage(uint64_t page) {
    if (page == pageIndex_)
        return;
    if (pageDirty_)
        storePage();
    pageIndex_ = page;
    const uint64_t pages = (logicalLength_ + LogicalPageSize - 1) / LogicalPageSize;
    if (write_ && page >= pages) {
        std::fill(page_.begin(), page_.end(), 0);
        return;
    }
    // Sequential reads keep the stdio buffer: seek only when the page is elsewhere.
    if ((position_ != page * PageSize && fseeko(file_, off_t(page * PageSize), SEEK_SET) != 0) ||
        (position_ = page * PageSize, std::fread(page_.data(), 1, PageSize, file_) != PageSize)) {
        position_ = UINT64_MAX;
        pageIndex_ = UINT64_MAX;
        throw E57Exception(ErrorReadFailed, "cannot read page " + std::to_string(page));
    }
    position_ += PageSize;
    const uint32_t stored = uint32_t(page_[1020]) << 24 | uint32_t(page_[1021]) << 16 |
                            uint32_t(page_[1022]) << 8 | uint32_t(page_[1023]);
    if (crc32c(page_.data(), LogicalPageSize) != stored) {
        pageIndex_ = UINT64_MAX;
        throw E57Exception(ErrorBadChecksum, "bad checksum of page " + std::to_string(page));
    }
}

void PagedFile::storePage() {
    const uint32_t crc = crc32c(page_.data(), LogicalPageSize);
    page_[1020] = uint8_t(crc >> 24);
    page_[1021] = uint8_t(crc >> 16);
    page_[1022] = uint8_t(crc >> 8);
    page_[1023] = uint8_t(crc);
    position_ = UINT64_MAX;
    if (fseeko(file_, off_t(pageIndex_ * PageSize), SEEK_SET) != 0 ||
        std::fwrite(page_.data(), 1, PageSize, file_) != PageSize)
        throw E57Exception(ErrorWriteFailed, "cannot write page " + std::to_string(pageIndex_));
    pageDirty_ = false;
}

void PagedFile::read(uint64_t logicalOffset, void *data, uint64_t size) {
    checkRange(logicalOffset, size);
    auto *out = static_cast<uint8_t *>(data);
    while (size > 0) {
        loadPage(logicalOffset / LogicalPageSize);
        const uint64_t in = logicalOffset % LogicalPageSize;
        const uint64_t n = std::min(size, LogicalPageSize - in);
        std::memcpy(out, page_.data() + in, n);
        out += n;
        logicalOffset += n;
        size -= n;
    }
}

void PagedFile::write(uint64_t logicalOffset, const void *data, uint64_t size) {
    if (!write_)
        throw E57Exception(ErrorFileReadOnly, "file opened for reading");
    const auto *in = static_cast<const uint8_t *>(data);
    while (size > 0) {
        loadPage(logicalOffset / LogicalPageSize);
        const uint64_t at = logicalOffset % LogicalPageSize;
        const uint64_t n = std::min(size, LogicalPageSize - at);
        std::memcpy(page_.data() + at, in, n);
        pageDirty_ = true;
        in += n;
        logicalOffset += n;
        size -= n;
        logicalLength_ = std::max(logicalLength_, logicalOffset);
    }
}

void PagedFile::flush() {
    if (pageDirty_)
        storePage();
    if (write_ && std::fflush(file_) != 0)
        throw E57Exception(ErrorWriteFailed, "cannot flush the file");
}

} // namespace e57
