#pragma once

#include <QByteArray>

#include <cstdio>
#include <memory>

struct jpeg_compress_struct;
struct jpeg_decompress_struct;

// Owning wrappers of libjpeg (API 62) objects. Users set the parameters and
// call the library on the exposed object. A fatal library error, and a
// premature end of compressed data, throws std::runtime_error out of the
// library call instead of ending the process; the destructor releases the
// object on every path. Not copyable; used by one thread.
class JpegCompressor
{
public:
    // Compresses into stream (not owned, must stay open).
    explicit JpegCompressor(std::FILE *stream);
    ~JpegCompressor();
    JpegCompressor(const JpegCompressor &) = delete;
    JpegCompressor &operator=(const JpegCompressor &) = delete;

    jpeg_compress_struct *get();
    jpeg_compress_struct *operator->() { return get(); }

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class JpegDecompressor
{
public:
    // Decompresses from stream (not owned).
    explicit JpegDecompressor(std::FILE *stream);
    // Decompresses from memory; bytes must outlive the decompressor unchanged.
    // Throws std::runtime_error for an empty array.
    explicit JpegDecompressor(const QByteArray &bytes);
    ~JpegDecompressor();
    JpegDecompressor(const JpegDecompressor &) = delete;
    JpegDecompressor &operator=(const JpegDecompressor &) = delete;

    jpeg_decompress_struct *get();
    jpeg_decompress_struct *operator->() { return get(); }

private:
    struct Private;
    std::unique_ptr<Private> d;
};
