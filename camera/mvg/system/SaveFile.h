#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace mvg::system {

// A file written through a temporary sibling that replaces the file at path
// only on commit, so a failed write leaves an existing file intact. Where the
// folder allows no temporary file but the file itself is writable, it is
// written in place. Never throws; one object per thread.
class SaveFile
{
public:
    // Opens the temporary file; path is UTF-8.
    explicit SaveFile(const std::string &path);
    // Discards the temporary file unless commit succeeded.
    ~SaveFile();
    SaveFile(const SaveFile &) = delete;
    SaveFile &operator=(const SaveFile &) = delete;

    // Returns false when the file could not be opened or a write failed.
    bool good() const;
    // Appends bytes; a failure makes good() false and later writes do nothing.
    void write(std::string_view bytes);
    // Replaces the file at path by what was written; returns false (and
    // replaces nothing) when anything failed.
    bool commit();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace mvg::system
