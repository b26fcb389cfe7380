#include "products/terrain/XrayTileEncoding.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "camera/JpegCodec.h"
#include "camera/PngCodec.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

// Qt's emit keyword clashes with a oneTBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#pragma pop_macro("emit")

namespace {

// A FILE* writing into memory; bytes() is valid once finished.
class MemoryStream
{
public:
    MemoryStream() : mStream(open_memstream(&mData, &mSize))
    {
        if (!mStream)
            throw std::runtime_error("Cannot open a memory stream");
    }
    ~MemoryStream()
    {
        if (mStream)
            std::fclose(mStream);
        std::free(mData);
    }
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;

    std::FILE *get() const { return mStream; }
    QByteArray finish()
    {
        std::fclose(mStream);
        mStream = nullptr;
        return QByteArray(mData, int(mSize));
    }

private:
    char *mData = nullptr;
    std::size_t mSize = 0;
    std::FILE *mStream;
};

// The byte order of a 32-bit QRgb in memory.
J_COLOR_SPACE rgb32ColourSpace()
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return JCS_EXT_BGRX;
#else
    return JCS_EXT_XRGB;
#endif
}

// Rows [first, first + rows) as one baseline JPEG; with restarts, a restart
// marker ends every row of MCUs but the last.
QByteArray encodeColourRows(const QImage &image, int first, int rows, bool restarts)
{
    MemoryStream stream;
    {
        JpegCompressor compressor(stream.get());
        jpeg_compress_struct *info = compressor.get();
        info->image_width = JDIMENSION(image.width());
        info->image_height = JDIMENSION(rows);
        info->input_components = 4;
        info->in_color_space = rgb32ColourSpace();
        jpeg_set_defaults(info);
        jpeg_set_quality(info, 98, TRUE);
        if (restarts)
            info->restart_in_rows = 1;
        jpeg_start_compress(info, TRUE);
        while (info->next_scanline < info->image_height)
        {
            JSAMPROW row = const_cast<uchar *>(image.constScanLine(first + int(info->next_scanline)));
            jpeg_write_scanlines(info, &row, 1);
        }
        jpeg_finish_compress(info);
    }
    return stream.finish();
}

// Offset of the entropy-coded data of a JPEG our encoder wrote (after the
// start-of-scan segment); sets the offset of the frame's height field.
int entropyStart(const QByteArray &jpeg, int &heightOffset)
{
    const auto *bytes = reinterpret_cast<const uchar *>(jpeg.constData());
    int pos = 2;
    while (pos + 4 <= jpeg.size() && bytes[pos] == 0xFF)
    {
        const int marker = bytes[pos + 1];
        const int length = (bytes[pos + 2] << 8) | bytes[pos + 3];
        if (marker == 0xC0)
            heightOffset = pos + 5;
        if (marker == 0xDA)
            return pos + 2 + length;
        pos += 2 + length;
    }
    throw std::runtime_error("Failed to compress an X-ray tile");
}

// Rows per strip of a tall tile: a whole number of 8 restart intervals of
// 16-row MCUs, so the markers of every strip are numbered as in one image.
constexpr int StripRows = 1024;

// A tall tile is encoded in strips at the same time, with a restart marker
// after every row of MCUs; the strips' entropy-coded data, joined by the
// restart marker due between them, make one baseline JPEG of the whole
// tile under the first strip's headers (with the whole height), which
// decodes to the same pixels as a single pass.
QByteArray encodeColour(const QImage &image)
{
    const int height = image.height();
    if (height <= StripRows)
        return encodeColourRows(image, 0, height, false);
    std::vector<QByteArray> strips(std::size_t((height + StripRows - 1) / StripRows));
    tbb::parallel_for(std::size_t(0), strips.size(), [&](std::size_t i) {
        const int first = int(i) * StripRows;
        strips[i] = encodeColourRows(image, first, std::min(StripRows, height - first), true);
    });

    int heightOffset = -1;
    const int headerEnd = entropyStart(strips.front(), heightOffset);
    if (heightOffset < 0)
        throw std::runtime_error("Failed to compress an X-ray tile");
    QByteArray joined = strips.front().left(headerEnd);
    joined[heightOffset] = char(height >> 8);
    joined[heightOffset + 1] = char(height & 0xFF);
    for (std::size_t i = 0; i < strips.size(); ++i)
    {
        int unused = -1;
        const int start = entropyStart(strips[i], unused);
        // Each strip ends with its end-of-image marker.
        joined.append(strips[i].constData() + start, strips[i].size() - start - 2);
        joined.append(i + 1 < strips.size() ? "\xFF\xD7" : "\xFF\xD9", 2);
    }
    return joined;
}

QByteArray encodeAlpha(const QImage &image)
{
    MemoryStream stream;
    {
        PngWriter writer(stream.get());
        if (!writer.isValid())
            throw std::runtime_error("PNG handler failed to initialize");
        png_structp png = writer.png();
        png_infop info = writer.info();
        png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_GRAY,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, Z_BEST_SPEED);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_write_info(png, info);
        std::vector<png_byte> row(std::size_t(image.width()));
        for (int y = 0; y < image.height(); ++y)
        {
            const QRgb *source = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[std::size_t(x)] = png_byte(qAlpha(source[x]));
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    return stream.finish();
}

} // namespace

std::unique_ptr<AbstractImageContainer> compressXrayTile(const QImage &image)
{
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        throw std::logic_error("X-ray tiles are ARGB32 or RGB32");
    const bool alpha = image.format() == QImage::Format_ARGB32;
    QByteArray colour;
    QByteArray alphaBytes;
    tbb::parallel_invoke([&] { colour = encodeColour(image); },
                         [&] {
                             if (alpha)
                                 alphaBytes = encodeAlpha(image);
                         });
    auto container = std::make_unique<CompressedRgbaImageContainer>();
    if (!container->setRgbData(colour.constData(), colour.size()) ||
        (alpha && !container->setAlphaData(alphaBytes.constData(), alphaBytes.size())))
        throw std::runtime_error("Failed to compress an X-ray tile");
    return container;
}
