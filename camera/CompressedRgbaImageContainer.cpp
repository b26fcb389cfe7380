#include "camera/CompressedRgbaImageContainer.h"

#include "camera/JpegCodec.h"
#include "camera/PngCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QVector>

#include <jpeglib.h>
#include <png.h>

#include <stdexcept>
#include <vector>

bool CompressedRgbaImageContainer::Component::encodeImage(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        clear();
        return false;
    }
    mBytes = QByteArray("");
    QBuffer buffer(&mBytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        clear();
        return false;
    }
    QImageWriter writer(&buffer, mFormat);
    writer.setQuality(qstrcmp(mFormat, "JPG") == 0 ? 98 : -1);
    if (!writer.write(image)) {
        clear();
        return false;
    }
    mWidth = image.width();
    mHeight = image.height();
    return true;
}

void CompressedRgbaImageContainer::Component::clear()
{
    mBytes = QByteArray();
    mWidth = 0;
    mHeight = 0;
}

bool CompressedRgbaImageContainer::Component::loadData(const char *data, int length)
{
    const QByteArray wrapped = QByteArray::fromRawData(data, length);
    QBuffer buffer;
    buffer.setData(wrapped);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return false;
    const QSize size = reader.size();
    QByteArray format = reader.format().toLower();
    if (format == "jpeg")
        format = "jpg";
    if (format == QByteArray(mFormat).toLower()) {
        mWidth = size.width();
        mHeight = size.height();
        mBytes = QByteArray(data, length);
        return true;
    }
    mWidth = size.width();
    mHeight = size.height();
    return encodeImage(reader.read());
}

QImage CompressedRgbaImageContainer::Component::toImage() const
{
    QImage image;
    if (isValid())
        image.loadFromData(mBytes);
    return image;
}

struct CompressedRgbaImageContainer::Private
{
    explicit Private(CompressedRgbaImageContainer *owner_) : owner(owner_) {}

    void decodeColour(QImage &result) const;
    void decodeAlpha(QImage &result) const;

    CompressedRgbaImageContainer *owner;
    Component colour{"JPG"};
    Component alpha{"PNG"};
};

void CompressedRgbaImageContainer::Private::decodeColour(QImage &result) const
{
    if (colour.bytes().isEmpty())
        return;
    if (result.isNull())
        throw std::logic_error("Image not initialized");
    int bytesPerPixel = 0;
    if (result.format() == QImage::Format_RGB888)
        bytesPerPixel = 3;
    else if (result.format() == QImage::Format_RGBA8888)
        bytesPerPixel = 4;
    else
        throw std::logic_error("Invalid image format");
    JpegDecompressor decompressor(colour.bytes());
    jpeg_decompress_struct *info = decompressor.get();
    jpeg_read_header(info, TRUE);
    jpeg_start_decompress(info);
    if (info->output_components != 3 || info->out_color_space != JCS_RGB)
        throw std::logic_error("RGB component format invalid");
    if (int(info->output_width) != result.width() || int(info->output_height) != result.height())
        throw std::logic_error("RGB component size invalid");
    if (bytesPerPixel == 3) {
        while (info->output_scanline < info->output_height) {
            JSAMPROW row = result.scanLine(int(info->output_scanline));
            jpeg_read_scanlines(info, &row, 1);
        }
    } else {
        std::vector<unsigned char> line(std::size_t(result.width()) * 3 + 1, 0);
        while (info->output_scanline < info->output_height) {
            unsigned char *target = result.scanLine(int(info->output_scanline));
            JSAMPROW row = line.data();
            jpeg_read_scanlines(info, &row, 1);
            for (int x = 0; x < result.width(); ++x) {
                target[4 * x] = line[3 * x];
                target[4 * x + 1] = line[3 * x + 1];
                target[4 * x + 2] = line[3 * x + 2];
                target[4 * x + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(info);
}

void CompressedRgbaImageContainer::Private::decodeAlpha(QImage &result) const
{
    if (alpha.bytes().isEmpty() || !owner->hasAlphaChannel())
        return;
    if (result.isNull())
        throw std::logic_error("Image not initialized");
    if (result.format() == QImage::Format_RGB888)
        throw std::logic_error("Image bytes-per-pixel invalid");
    if (result.format() != QImage::Format_RGBA8888)
        throw std::logic_error("Invalid image format");
    PngReadBuffer buffer{&alpha.bytes(), 0};
    PngReader reader(&buffer);
    if (!reader.isValid())
        throw std::logic_error("PNG handler failed to initialize");
    png_structp png = reader.png();
    png_infop info = reader.info();
    png_read_info(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_GRAY)
        throw std::logic_error("Alpha component format invalid");
    if (int(png_get_image_width(png, info)) != result.width() ||
        int(png_get_image_height(png, info)) != result.height())
        throw std::logic_error("Alpha component size invalid");
    std::vector<unsigned char> row(png_get_rowbytes(png, info));
    if (row.size() < std::size_t(result.width()))
        throw std::logic_error("Alpha component format invalid");
    for (int y = 0; y < result.height(); ++y) {
        png_read_row(png, row.data(), nullptr);
        unsigned char *target = result.scanLine(y);
        for (int x = 0; x < result.width(); ++x)
            target[4 * x + 3] = row[std::size_t(x)];
    }
    png_read_end(png, nullptr);
}

CompressedRgbaImageContainer::CompressedRgbaImageContainer() : d(new Private(this)) {}

CompressedRgbaImageContainer::CompressedRgbaImageContainer(const QImage &image) : CompressedRgbaImageContainer()
{
    setImage(image);
}

CompressedRgbaImageContainer::~CompressedRgbaImageContainer() = default;

AbstractImageContainer *CompressedRgbaImageContainer::clone() const
{
    auto *copy = new CompressedRgbaImageContainer;
    copy->setRgbData(d->colour.bytes().constData(), d->colour.bytes().size());
    copy->setAlphaData(d->alpha.bytes().constData(), d->alpha.bytes().size());
    return copy;
}

bool CompressedRgbaImageContainer::isValid() const
{
    return d->colour.isValid();
}

bool CompressedRgbaImageContainer::hasAlphaChannel() const
{
    return d->alpha.isValid();
}

int CompressedRgbaImageContainer::width() const
{
    return d->colour.size().width();
}

int CompressedRgbaImageContainer::height() const
{
    return d->colour.size().height();
}

bool CompressedRgbaImageContainer::setImage(const QImage &image)
{
    if (!image.hasAlphaChannel()) {
        d->alpha.clear();
    } else {
        // An 8-bit indexed image whose index is the alpha value, with a grey
        // table, which the PNG writer stores as 8-bit greyscale.
        QImage alphaImage = image.convertToFormat(QImage::Format_Alpha8);
        QVector<QRgb> greys(256);
        for (int i = 0; i < 256; ++i)
            greys[i] = qRgba(i, i, i, 255);
        if (alphaImage.isNull() || !alphaImage.reinterpretAsFormat(QImage::Format_Indexed8)) {
            d->alpha.clear();
            d->colour.clear();
            return false;
        }
        alphaImage.setColorTable(greys);
        if (!d->alpha.encodeImage(alphaImage)) {
            d->colour.clear();
            return false;
        }
    }
    if (!d->colour.encodeImage(image.convertToFormat(QImage::Format_RGB888))) {
        d->alpha.clear();
        d->colour.clear();
        return false;
    }
    return true;
}

QImage CompressedRgbaImageContainer::image() const
{
    QImage result;
    if (!d->colour.bytes().isEmpty()) {
        const bool alpha = hasAlphaChannel();
        if (alpha && d->alpha.size() != d->colour.size())
            throw std::runtime_error("RGB and Alpha components differ in size");
        result = QImage(d->colour.size(), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    }
    d->decodeColour(result);
    d->decodeAlpha(result);
    return result;
}

const char *CompressedRgbaImageContainer::rgbFormat() const
{
    return d->colour.format();
}

const char *CompressedRgbaImageContainer::alphaFormat() const
{
    return d->alpha.format();
}

const QByteArray &CompressedRgbaImageContainer::rgbData() const
{
    return d->colour.bytes();
}

const QByteArray &CompressedRgbaImageContainer::alphaData() const
{
    return d->alpha.bytes();
}

bool CompressedRgbaImageContainer::setRgbData(const char *data, int length)
{
    return d->colour.loadData(data, length);
}

bool CompressedRgbaImageContainer::setAlphaData(const char *data, int length)
{
    return d->alpha.loadData(data, length);
}
