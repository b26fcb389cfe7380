#include "camera/JpegCodec.h"

#include "camera/mvg/image/CodecErrors.h"

#include <cstring>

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
