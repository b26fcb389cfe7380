#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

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

// 8-bit samples of a decoded image: rows top to bottom, samples interleaved,
// rows of width x components bytes packed back to back.
struct JpegPixels
{
    std::vector<unsigned char> samples;
    int width = 0;
    int height = 0;
    int components = 0;
};

// Decodes JPEG data held in memory at full resolution with the library's
// default output. Data not starting with the JPEG signature FF D8 FF, or
// failing before decompression starts, gives false and a 0 x 0 image. Once
// decompression has started the size is kept and the samples are zero-filled
// first, so a later failure leaves the rows decoded so far and zeros below
// (false, with "Error JPG: Failed to decompress." on standard error). An
// image above 2^29 pixels is refused before anything is allocated.
bool decodeJpegMemory(const unsigned char *data, std::size_t size, JpegPixels &pixels);
