#include "camera/CompressedRgbaImageContainer.h"

#include "camera/mvg/image/CodecErrors.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

struct CompressedRgbaImageContainer::Private
{
    Component rgb{"JPG"};
    Component alpha{"PNG"};
};

namespace {

// Grey level = alpha value of each pixel.
QImage alphaImage(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage grey(argb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *source = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        uchar *target = grey.scanLine(y);
        for (int x = 0; x < argb.width(); ++x)
            target[x] = uchar(qAlpha(source[x]));
    }
    return grey;
}

// A premature end of the data is only a warning to libjpeg, which then fills
// the rest with grey; a truncated tile must fail instead.
void jpegEmitMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        (*info->err->error_exit)(info);
}

void decodeColour(const QByteArray &bytes, QImage &result)
{
    if (bytes.isEmpty())
        return;
    if (result.isNull())
        throw std::logic_error("Image not initialized");
    const int bytesPerPixel = result.format() == QImage::Format_RGB888    ? 3
                              : result.format() == QImage::Format_RGBA8888 ? 4
                                                                           : 0;
    if (bytesPerPixel == 0)
        throw std::logic_error("Invalid image format");

    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    std::memset(&info, 0, sizeof(info));
    std::memset(&errors, 0, sizeof(errors));
    info.err = mvg::image::installThrowingJpegErrors(&errors);
    errors.emit_message = jpegEmitMessage;
    jpeg_create_decompress(&info);
    struct Release
    {
        jpeg_decompress_struct *info;
        ~Release() { jpeg_destroy_decompress(info); }
    } release{&info};

    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.out_color_space != JCS_RGB)
        throw std::logic_error("RGB component format invalid");
    if (int(info.output_width) != result.width() || int(info.output_height) != result.height())
        throw std::logic_error("RGB component size invalid");

    if (bytesPerPixel == 3) {
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = result.scanLine(int(info.output_scanline));
            jpeg_read_scanlines(&info, &row, 1);
        }
    } else {
        std::vector<unsigned char> buffer(std::size_t(result.width()) * 3 + 1, 0);
        while (info.output_scanline < info.output_height) {
            uchar *target = result.scanLine(int(info.output_scanline));
            JSAMPROW row = buffer.data();
            jpeg_read_scanlines(&info, &row, 1);
            for (int x = 0; x < result.width(); ++x) {
                target[4 * x] = buffer[3 * x];
                target[4 * x + 1] = buffer[3 * x + 1];
                target[4 * x + 2] = buffer[3 * x + 2];
                target[4 * x + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&info);
}

struct PngSource
{
    const QByteArray *bytes;
    std::size_t offset = 0;
};

void readPngData(png_structp png, png_bytep target, png_size_t length)
{
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (std::size_t(source->bytes->size()) - source->offset < length)
        png_error(png, "Read error in read_data_fn");
    std::memcpy(target, source->bytes->constData() + source->offset, length);
    source->offset += length;
}

void decodeAlpha(const QByteArray &bytes, bool hasAlpha, QImage &result)
{
    if (bytes.isEmpty() || !hasAlpha)
        return;
    if (result.isNull())
        throw std::logic_error("Image not initialized");
    if (result.format() == QImage::Format_RGB888)
        throw std::logic_error("Image bytes-per-pixel invalid");
    if (result.format() != QImage::Format_RGBA8888)
        throw std::logic_error("Invalid image format");

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, mvg::image::pngThrowError,
                                             mvg::image::pngIgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    struct Release
    {
        png_structp *png;
        png_infop *info;
        ~Release()
        {
            if (*png)
                png_destroy_read_struct(png, *info ? info : nullptr, nullptr);
        }
    } release{&png, &info};
    if (!png || !info)
        throw std::logic_error("PNG handler failed to initialize");

    PngSource source{&bytes, 0};
    png_set_read_fn(png, &source, readPngData);
    png_read_info(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_GRAY)
        throw std::logic_error("Alpha component format invalid");
    if (int(png_get_image_width(png, info)) != result.width() || int(png_get_image_height(png, info)) != result.height())
        throw std::logic_error("Alpha component size invalid");
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        throw std::logic_error("Alpha component format invalid");

    std::vector<unsigned char> row(png_get_rowbytes(png, info));
    for (int y = 0; y < result.height(); ++y) {
        png_read_row(png, row.data(), nullptr);
        uchar *target = result.scanLine(y);
        for (int x = 0; x < result.width(); ++x)
            target[4 * x + 3] = row[std::size_t(x)];
    }
    png_read_end(png, nullptr);
}

} // namespace

CompressedRgbaImageContainer::Component::Component(const char *formatName)
    : format(formatName)
{
}

bool CompressedRgbaImageContainer::Component::encodeImage(const QImage &image, bool isColour)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        clear();
        return false;
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(isColour && qstrcmp(format, "JPG") == 0 ? 98 : -1);
    if (!writer.write(image)) {
        clear();
        return false;
    }
    bytes = encoded;
    width = image.width();
    height = image.height();
    return true;
}

void CompressedRgbaImageContainer::Component::clear()
{
    bytes = QByteArray();
    width = 0;
    height = 0;
}

bool CompressedRgbaImageContainer::Component::loadData(const char *data, int length)
{
    if (!data || length <= 0)
        return false;
    const QByteArray view = QByteArray::fromRawData(data, length);
    QBuffer buffer;
    buffer.setData(view);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return false;
    QByteArray readFormat = reader.format().toLower();
    if (readFormat == "jpeg")
        readFormat = "jpg";
    if (readFormat == QByteArray(format).toLower()) {
        const QSize readSize = reader.size();
        if (!readSize.isValid())
            return false;
        bytes = QByteArray(data, length);
        width = readSize.width();
        height = readSize.height();
        return true;
    }
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    return encodeImage(image, qstrcmp(format, "JPG") == 0);
}

bool CompressedRgbaImageContainer::Component::isValid() const
{
    return !bytes.isNull() && width != 0 && height != 0;
}

QImage CompressedRgbaImageContainer::Component::toImage() const
{
    if (!isValid())
        return QImage();
    return QImage::fromData(bytes);
}

CompressedRgbaImageContainer::CompressedRgbaImageContainer()
    : d(std::make_unique<Private>())
{
}

CompressedRgbaImageContainer::CompressedRgbaImageContainer(const QImage &image)
    : CompressedRgbaImageContainer()
{
    setImage(image);
}

CompressedRgbaImageContainer::~CompressedRgbaImageContainer() = default;

CompressedRgbaImageContainer *CompressedRgbaImageContainer::clone() const
{
    // Components copy member by member; the bytes stay shared and unchanged.
    auto *copy = new CompressedRgbaImageContainer();
    copy->d->rgb = d->rgb;
    copy->d->alpha = d->alpha;
    return copy;
}

bool CompressedRgbaImageContainer::isValid() const
{
    return d->rgb.isValid();
}

bool CompressedRgbaImageContainer::hasAlphaChannel() const
{
    return d->alpha.isValid();
}

int CompressedRgbaImageContainer::width() const
{
    return int(d->rgb.width);
}

int CompressedRgbaImageContainer::height() const
{
    return int(d->rgb.height);
}

bool CompressedRgbaImageContainer::setImage(const QImage &image)
{
    if (!image.hasAlphaChannel()) {
        d->alpha.clear();
    } else if (!d->alpha.encodeImage(alphaImage(image), false)) {
        d->rgb.clear();
        return false;
    }
    if (!d->rgb.encodeImage(image.convertToFormat(QImage::Format_RGB888), true)) {
        d->alpha.clear();
        return false;
    }
    return true;
}

QImage CompressedRgbaImageContainer::image() const
{
    QImage result;
    const bool alpha = hasAlphaChannel();
    if (!d->rgb.bytes.isEmpty()) {
        if (alpha && d->alpha.size() != d->rgb.size())
            throw std::runtime_error("RGB and Alpha components differ in size");
        result = QImage(d->rgb.size(), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        if (result.isNull())
            throw std::bad_alloc();
    }
    decodeColour(d->rgb.bytes, result);
    decodeAlpha(d->alpha.bytes, alpha, result);
    return result;
}

const char *CompressedRgbaImageContainer::rgbFormat() const
{
    return d->rgb.format;
}

const char *CompressedRgbaImageContainer::alphaFormat() const
{
    return d->alpha.format;
}

const QByteArray &CompressedRgbaImageContainer::rgbData() const
{
    return d->rgb.bytes;
}

const QByteArray &CompressedRgbaImageContainer::alphaData() const
{
    return d->alpha.bytes;
}

bool CompressedRgbaImageContainer::setRgbData(const char *data, int length)
{
    return d->rgb.loadData(data, length);
}

bool CompressedRgbaImageContainer::setAlphaData(const char *data, int length)
{
    return d->alpha.loadData(data, length);
}
