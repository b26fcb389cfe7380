#include "camera/mvg/image/CodecErrors.h"

namespace mvg::image {

namespace {

[[noreturn]] void jpegErrorExit(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, text);
    throw CodecError(std::string("JPEG: ") + text);
}

void jpegOutputMessage(j_common_ptr) {}

} // namespace

jpeg_error_mgr *installThrowingJpegErrors(jpeg_error_mgr *manager)
{
    jpeg_std_error(manager);
    manager->error_exit = jpegErrorExit;
    manager->output_message = jpegOutputMessage;
    return manager;
}

void pngThrowError(png_structp, png_const_charp message)
{
    throw CodecError(std::string("PNG: ") + (message ? message : "error"));
}

void pngIgnoreWarning(png_structp, png_const_charp) {}

} // namespace mvg::image
