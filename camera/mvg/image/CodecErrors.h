#pragma once

// Error handlers that carry fatal libjpeg and libpng errors out of the
// library as exceptions. Include only from .cpp files.

#include <cstdio>
#include <stdexcept>
#include <string>

#include <jpeglib.h>
#include <png.h>

namespace mvg::image {

// A fatal error raised inside libjpeg, libpng or libtiff.
class CodecError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Installs the standard libjpeg error manager with an error_exit that throws
// CodecError with the library's message (the default would end the process).
// Warnings are dropped, except a premature end of the data, which is fatal:
// libjpeg would otherwise fill the missing rows with grey.
jpeg_error_mgr *installThrowingJpegErrors(jpeg_error_mgr *manager);

// libpng error and warning functions: errors throw CodecError, warnings are dropped.
void pngThrowError(png_structp png, png_const_charp message);
void pngIgnoreWarning(png_structp png, png_const_charp message);

} // namespace mvg::image
