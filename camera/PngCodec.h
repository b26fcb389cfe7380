#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdio>

struct png_struct_def;
struct png_info_def;

// Owning wrappers of libpng objects. A fatal libpng error throws
// std::runtime_error out of the library call (the default handler would
// jump to a recovery point the users do not set); warnings are dropped.
// Not copyable; used by one thread.

// A PNG stream in memory for PngReader: the array (not owned, unchanged while
// it is read) and the read offset.
struct PngReadBuffer
{
    const QByteArray *data = nullptr;
    std::size_t offset = 0;
};

// libpng read function over the PngReadBuffer of png's I/O pointer: copies
// length bytes and advances; raises "Read error in read_data_fn" (copying
// nothing) when fewer bytes are left.
void read_data_fn(png_struct_def *png, unsigned char *destination, std::size_t length);

class PngWriter
{
public:
    explicit PngWriter(std::FILE *stream);
    ~PngWriter();
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;

    bool isValid() const { return mPng && mInfo; }
    png_struct_def *png() const { return mPng; }
    png_info_def *info() const { return mInfo; }

private:
    png_struct_def *mPng = nullptr;
    png_info_def *mInfo = nullptr;
};

class PngReader
{
public:
    explicit PngReader(std::FILE *stream);
    // Reads from buffer, whose offset is reset to 0.
    explicit PngReader(PngReadBuffer *buffer);
    ~PngReader();
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;

    bool isValid() const { return mPng && mInfo; }
    png_struct_def *png() const { return mPng; }
    png_info_def *info() const { return mInfo; }

private:
    void create();

    png_struct_def *mPng = nullptr;
    png_info_def *mInfo = nullptr;
};
