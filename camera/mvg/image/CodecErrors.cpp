#include "camera/mvg/image/CodecErrors.h"

#include <jerror.h>

namespace mvg::image {

namespace {

[[noreturn]] void jpegErrorExit(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, text);
    throw CodecError(text);
}

void jpegOutputMessage(j_common_ptr) {}

void jpegEmitMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        (*info->err->error_exit)(info);
}

} // namespace

jpeg_error_mgr *installThrowingJpegErrors(jpeg_error_mgr *manager)
{
    jpeg_std_error(manager);
    manager->error_exit = jpegErrorExit;
    manager->output_message = jpegOutputMessage;
    manager->emit_message = jpegEmitMessage;
    return manager;
}

void pngThrowError(png_structp, png_const_charp message)
{
    throw CodecError(message ? message : "libpng error");
}

void pngIgnoreWarning(png_structp, png_const_charp) {}

} // namespace mvg::image
