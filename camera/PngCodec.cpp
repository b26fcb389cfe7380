#include "camera/PngCodec.h"

#include "camera/mvg/image/CodecErrors.h"

#include <cstring>

void read_data_fn(png_struct_def *png, unsigned char *destination, std::size_t length)
{
    auto *buffer = static_cast<PngReadBuffer *>(png_get_io_ptr(png));
    const std::size_t size = buffer && buffer->data ? std::size_t(buffer->data->size()) : 0;
    if (!buffer || buffer->offset > size || size - buffer->offset < length)
        png_error(png, "Read error in read_data_fn");
    std::memcpy(destination, buffer->data->constData() + buffer->offset, length);
    buffer->offset += length;
}

PngWriter::PngWriter(std::FILE *stream)
{
    mPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, mvg::image::pngThrowError,
                                   mvg::image::pngIgnoreWarning);
    if (!mPng)
        return;
    mInfo = png_create_info_struct(mPng);
    png_init_io(mPng, stream);
}

PngWriter::~PngWriter()
{
    if (mPng)
        png_destroy_write_struct(&mPng, mInfo ? &mInfo : nullptr);
}

void PngReader::create()
{
    mPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, mvg::image::pngThrowError,
                                  mvg::image::pngIgnoreWarning);
    if (mPng)
        mInfo = png_create_info_struct(mPng);
}

PngReader::PngReader(std::FILE *stream)
{
    create();
    if (mPng)
        png_init_io(mPng, stream);
}

PngReader::PngReader(PngReadBuffer *buffer)
{
    create();
    if (buffer)
        buffer->offset = 0;
    if (mPng)
        png_set_read_fn(mPng, buffer, read_data_fn);
}

PngReader::~PngReader()
{
    if (mPng)
        png_destroy_read_struct(&mPng, mInfo ? &mInfo : nullptr, nullptr);
}
