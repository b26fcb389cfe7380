#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace e57 {

// The paged physical file: 1024-byte pages of 1020 logical bytes and a
// big-endian CRC-32C. Reading checks the checksum of every page it touches.
class PagedFile {
public:
    static constexpr uint64_t PageSize = 1024;
    static constexpr uint64_t LogicalPageSize = 1020;

    PagedFile(const std::string &fileName, bool write);
    ~PagedFile();
    PagedFile(const PagedFile &) = delete;
    PagedFile &operator=(const PagedFile &) = delete;

    static uint64_t logicalToPhysical(uint64_t logical);
    // Throws ErrorBadFileLength when the offset lies in a page's checksum.
    static uint64_t physicalToLogical(uint64_t physical);

    uint64_t logicalLength() const { return logicalLength_; }
    // Throws ErrorBadFileLength unless [offset, offset + size) lies in the file.
    void checkRange(uint64_t logicalOffset, uint64_t size) const;
    void read(uint64_t logicalOffset, void *data, uint64_t size);

    // Writing appends or overwrites logical bytes; pages are checksummed
    // when flushed.
    void write(uint64_t logicalOffset, const void *data, uint64_t size);
    void flush();

private:
    void loadPage(uint64_t page);
    void storePage();

    std::FILE *file_ = nullptr;
    bool write_ = false;
    uint64_t logicalLength_ = 0;
    std::vector<uint8_t> page_;
    uint64_t pageIndex_ = UINT64_MAX;
    bool pageDirty_ = false;
    uint64_t position_ = UINT64_MAX; // stdio position while reading in order
};

} // namespace e57
