#include "camera/JpegCodec.h"

#include "camera/mvg/image/CodecErrors.h"

#include <QByteArray>

#include <climits>
#include <cstring>
#include <iostream>

// The library object is destroyed with Private, so also when a constructor
// of the wrapper throws after creating it.
struct JpegCompressor::Private
{
    Private()
    {
        std::memset(&object, 0, sizeof object);
        std::memset(&errors, 0, sizeof errors);
        object.err = mvg::image::installThrowingJpegErrors(&errors);
        jpeg_CreateCompress(&object, 62, sizeof(jpeg_compress_struct));
    }
    ~Private() { jpeg_destroy_compress(&object); }

    jpeg_compress_struct object;
    jpeg_error_mgr errors;
};

JpegCompressor::JpegCompressor(std::FILE *stream) : d(new Private)
{
    jpeg_stdio_dest(&d->object, stream);
}

JpegCompressor::~JpegCompressor() = default;

jpeg_compress_struct *JpegCompressor::get()
{
    return &d->object;
}

struct JpegDecompressor::Private
{
    Private()
    {
        std::memset(&object, 0, sizeof object);
        std::memset(&errors, 0, sizeof errors);
        object.err = mvg::image::installThrowingJpegErrors(&errors);
        jpeg_CreateDecompress(&object, 62, sizeof(jpeg_decompress_struct));
    }
    ~Private() { jpeg_destroy_decompress(&object); }

    jpeg_decompress_struct object;
    jpeg_error_mgr errors;
};

JpegDecompressor::JpegDecompressor(std::FILE *stream) : d(new Private)
{
    jpeg_stdio_src(&d->object, stream);
}

// An empty array is refused by the library at once (std::runtime_error).
JpegDecompressor::JpegDecompressor(const QByteArray &bytes) : d(new Private)
{
    jpeg_mem_src(&d->object, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
}

JpegDecompressor::~JpegDecompressor() = default;

jpeg_decompress_struct *JpegDecompressor::get()
{
    return &d->object;
}

bool decodeJpegMemory(const unsigned char *data, std::size_t size, JpegPixels &pixels)
{
    pixels = JpegPixels();
    if (size < 3 || size > std::size_t(INT_MAX) || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
        return false;
    bool started = false;
    try {
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
        JpegDecompressor decompressor(bytes);
        jpeg_decompress_struct *info = decompressor.get();
        jpeg_read_header(info, TRUE);
        // A damaged header can declare any size: refuse more than 2^29 pixels.
        if (std::uint64_t(info->image_width) * std::uint64_t(info->image_height) > (std::uint64_t(1) << 29))
            return false;
        jpeg_start_decompress(info);
        started = true;
        pixels.width = int(info->output_width);
        pixels.height = int(info->output_height);
        pixels.components = info->output_components;
        const std::size_t rowBytes = std::size_t(pixels.width) * std::size_t(pixels.components);
        pixels.samples.assign(rowBytes * std::size_t(pixels.height), 0);
        while (info->output_scanline < info->output_height) {
            JSAMPROW row = pixels.samples.data() + rowBytes * info->output_scanline;
            jpeg_read_scanlines(info, &row, 1);
        }
        jpeg_finish_decompress(info);
        return true;
    } catch (const std::exception &) {
        if (started)
            std::cerr << "Error JPG: Failed to decompress." << std::endl;
        else
            pixels = JpegPixels();
        return false;
    }
}
