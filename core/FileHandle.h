#pragma once

#include <QString>

#include <cstdio>

// Owns one C-library FILE stream or nothing; closes it on destruction.
class FileHandle
{
public:
    FileHandle() = default;
    // Takes ownership of stream (may be null).
    explicit FileHandle(std::FILE *stream) noexcept;
    ~FileHandle();
    FileHandle(FileHandle &&other) noexcept;
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    bool isOpen() const { return mStream != nullptr; }
    // Returns the raw stream, null when empty; ownership stays here.
    std::FILE *get() const { return mStream; }
    // Closes a held stream and becomes empty.
    void close() noexcept;

private:
    std::FILE *mStream = nullptr;
};

// Opens path with fopen mode ("rb", "wb" ...), both passed in UTF-8; the
// handle is empty when fopen fails.
FileHandle openFile(const QString &path, const QString &mode);
