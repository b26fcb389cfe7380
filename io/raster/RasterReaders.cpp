// The JPEG, PNG and TIFF orthophoto readers: rows stream from the codec into
// 16384-pixel tiles, and each band of tiles is compressed as soon as its last
// row has been read.
#include "io/raster/RasterFormats.h"

#include "camera/JpegCodec.h"
#include "camera/PngCodec.h"
#include "camera/TiffHandler.h"
#include "camera/mvg/image/CodecErrors.h"
#include "core/FileHandle.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "model/DofManipulation.h"
#include "model/HolmvarenDOF.h"

#include <QFileInfo>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cstring>
#include <map>
#include <set>
#include <new>
#include <vector>

namespace {

using Subimage = HolmvarenDOF::Subimage;

// Raised inside a reader for a file that does not decode; becomes "image_error".
struct ImageError
{
};

// The tiles of a strip image on the 16384 grid, filled row by row.
class StripTiles
{
public:
    StripTiles(QSize size, QImage::Format format, bool keepAll)
        : mRects(DofManipulation::tileGrid(size)), mImages(mRects.size()), mFormat(format), mKeepAll(keepAll)
    {
    }

    // Copies row y (bytesPerPixel bytes a pixel, from pixel 0) into every tile covering it.
    void putRow(int y, const unsigned char *row, int bytesPerPixel)
    {
        for (std::size_t i = 0; i < mRects.size(); ++i) {
            const QRect &rect = mRects[i];
            if (y < rect.top() || y > rect.bottom())
                continue;
            QImage &image = tileImage(i);
            std::memcpy(image.scanLine(y - rect.top()), row + std::size_t(rect.left()) * bytesPerPixel,
                        std::size_t(rect.width()) * bytesPerPixel);
            if (y == rect.bottom() && !mKeepAll)
                compress(i);
        }
    }

    // The tile's current row y (absolute), for readers that combine passes.
    unsigned char *rowOf(std::size_t i, int y) { return tileImage(i).scanLine(y - mRects[i].top()); }
    const std::vector<QRect> &rects() const { return mRects; }

    std::vector<Subimage> finish()
    {
        for (std::size_t i = 0; i < mRects.size(); ++i) {
            if (!mDone.count(i))
                compress(i);
        }
        std::vector<Subimage> tiles;
        tiles.reserve(mRects.size());
        for (std::size_t i = 0; i < mRects.size(); ++i)
            tiles.push_back(std::move(mTiles.at(i)));
        return tiles;
    }

private:
    QImage &tileImage(std::size_t i)
    {
        if (mImages[i].isNull()) {
            mImages[i] = QImage(mRects[i].size(), mFormat);
            if (mImages[i].isNull())
                throw std::bad_alloc();
            mImages[i].fill(0);
        }
        return mImages[i];
    }

    void compress(std::size_t i)
    {
        mTiles.emplace(i, Subimage(tileImage(i), mRects[i].topLeft(), nullptr, nullptr));
        mImages[i] = QImage();
        mDone.insert(i);
    }

    std::vector<QRect> mRects;
    std::vector<QImage> mImages;
    std::map<std::size_t, Subimage> mTiles;
    std::set<std::size_t> mDone;
    QImage::Format mFormat;
    bool mKeepAll;
};

LoadSaveResult finishLoad(std::vector<Subimage> &&tiles, const OrthophotoWorldInfo &fileInfo,
                          const FileCoordinates &coordinates, const QString &fileName,
                          std::shared_ptr<HolmvarenDOF> &orthophoto)
{
    orthophoto = std::make_shared<HolmvarenDOF>(std::move(tiles), convertWorldInfo(fileInfo, coordinates.handler(), false),
                                                QFileInfo(fileName).completeBaseName());
    return LoadSaveResult{};
}

// Runs a reader; a codec failure or an ImageError gives the label's "image_error".
template <typename Read> LoadSaveResult guardedRead(const QString &label, const Read &read)
{
    try {
        return read();
    } catch (const ImageError &) {
    } catch (const std::bad_alloc &) {
    } catch (const mvg::image::CodecError &) {
    }
    return loadSaveError("load_dof_error", label, "image_error");
}

} // namespace

LoadSaveResult JPGLoadSaveFormat::load(LoadSaveOptions &options, std::shared_ptr<HolmvarenDOF> &orthophoto) const
{
    return guardedRead(QStringLiteral("JPG"), [&]() -> LoadSaveResult {
        const FileCoordinates coordinates(options);
        FileHandle file = openFile(options.fileName, QStringLiteral("rb"));
        if (!file.isOpen())
            throw ImageError();
        JpegDecompressor decompressor(file.get());
        jpeg_decompress_struct *cinfo = decompressor.get();
        jpeg_read_header(cinfo, TRUE);
        jpeg_start_decompress(cinfo);
        if (cinfo->output_components != 3 || cinfo->out_color_space != JCS_RGB)
            throw ImageError();
        const QSize size(int(cinfo->output_width), int(cinfo->output_height));
        StripTiles tiles(size, QImage::Format_RGB888, false);
        FormatProgress progress(options, std::size_t(size.height()));
        std::vector<unsigned char> row(std::size_t(size.width()) * 3);
        while (cinfo->output_scanline < cinfo->output_height) {
            progress.unit();
            const int y = int(cinfo->output_scanline);
            JSAMPROW rows[1] = {row.data()};
            if (jpeg_read_scanlines(cinfo, rows, 1) != 1)
                throw ImageError();
            tiles.putRow(y, row.data(), 3);
        }
        jpeg_finish_decompress(cinfo);
        return finishLoad(tiles.finish(), worldInfo, coordinates, options.fileName, orthophoto);
    });
}

LoadSaveResult PNGLoadSaveFormat::load(LoadSaveOptions &options, std::shared_ptr<HolmvarenDOF> &orthophoto) const
{
    return guardedRead(QStringLiteral("PNG"), [&]() -> LoadSaveResult {
        const FileCoordinates coordinates(options);
        FileHandle file = openFile(options.fileName, QStringLiteral("rb"));
        if (!file.isOpen())
            throw ImageError();
        PngReader reader(file.get());
        if (!reader.isValid())
            throw ImageError();
        png_structp png = reader.png();
        png_infop info = reader.info();
        png_read_info(png, info);
        const int colourType = png_get_color_type(png, info);
        png_set_strip_16(png);
        png_set_palette_to_rgb(png);
        png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        else if (!(colourType & PNG_COLOR_MASK_ALPHA))
            png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        if (!(colourType & PNG_COLOR_MASK_COLOR))
            png_set_gray_to_rgb(png);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const QSize size(int(png_get_image_width(png, info)), int(png_get_image_height(png, info)));
        if (png_get_rowbytes(png, info) != std::size_t(size.width()) * 4)
            throw ImageError();
        // An interlaced image is read in several passes over all rows, so its tiles stay whole until the end.
        StripTiles tiles(size, QImage::Format_RGBA8888, passes > 1);
        FormatProgress progress(options, std::size_t(size.height()) * std::size_t(passes));
        std::vector<unsigned char> row(png_get_rowbytes(png, info));
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = 0; y < size.height(); ++y) {
                progress.unit();
                if (passes > 1) {
                    // libpng merges the pass into the row read so far.
                    for (std::size_t i = 0; i < tiles.rects().size(); ++i) {
                        const QRect &rect = tiles.rects()[i];
                        if (y >= rect.top() && y <= rect.bottom())
                            std::memcpy(row.data() + std::size_t(rect.left()) * 4, tiles.rowOf(i, y),
                                        std::size_t(rect.width()) * 4);
                    }
                }
                png_read_row(png, row.data(), nullptr);
                tiles.putRow(y, row.data(), 4);
            }
        }
        return finishLoad(tiles.finish(), worldInfo, coordinates, options.fileName, orthophoto);
    });
}

namespace {

// A tile of a tiled TIFF, split at 16384 and compressed at once.
void addTiffTile(std::vector<Subimage> &tiles, const unsigned char *buffer, int stride, QSize valid, QPoint at,
                 QImage::Format format, int bytesPerPixel)
{
    for (const QRect &rect : DofManipulation::tileGrid(valid)) {
        QImage image(rect.size(), format);
        if (image.isNull())
            throw std::bad_alloc();
        for (int y = 0; y < rect.height(); ++y)
            std::memcpy(image.scanLine(y),
                        buffer + std::size_t(rect.top() + y) * std::size_t(stride) +
                            std::size_t(rect.left()) * bytesPerPixel,
                        std::size_t(rect.width()) * bytesPerPixel);
        tiles.emplace_back(image, at + rect.topLeft(), nullptr, nullptr);
    }
}

// Reads samples as stored: 8-bit RGB or RGBA, contiguous.
std::vector<Subimage> readTiffDirect(TIFF *tif, QSize size, int samples, QImage::Format format,
                                     LoadSaveOptions &options)
{
    if (!TIFFIsTiled(tif)) {
        StripTiles tiles(size, format, false);
        const tmsize_t lineSize = TIFFScanlineSize(tif);
        if (lineSize < tmsize_t(size.width()) * samples)
            throw ImageError();
        std::vector<unsigned char> line(static_cast<std::size_t>(lineSize));
        FormatProgress progress(options, std::size_t(size.height()));
        for (int y = 0; y < size.height(); ++y) {
            progress.unit();
            if (TIFFReadScanline(tif, line.data(), uint32_t(y), 0) < 0)
                throw ImageError();
            tiles.putRow(y, line.data(), samples);
        }
        return tiles.finish();
    }
    uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    const tmsize_t tileSize = TIFFTileSize(tif);
    if (tileWidth == 0 || tileLength == 0 || tileSize < tmsize_t(tileWidth) * tileLength * samples)
        throw ImageError();
    std::vector<unsigned char> buffer(static_cast<std::size_t>(tileSize));
    std::vector<Subimage> tiles;
    FormatProgress progress(options, std::size_t(TIFFNumberOfTiles(tif)) + 1);
    for (uint32_t y = 0; y < uint32_t(size.height()); y += tileLength) {
        for (uint32_t x = 0; x < uint32_t(size.width()); x += tileWidth) {
            progress.unit();
            if (TIFFReadTile(tif, buffer.data(), x, y, 0, 0) < 0)
                throw ImageError();
            const QSize valid(int(std::min(tileWidth, uint32_t(size.width()) - x)),
                              int(std::min(tileLength, uint32_t(size.height()) - y)));
            addTiffTile(tiles, buffer.data(), int(tileWidth) * samples, valid, QPoint(int(x), int(y)), format, samples);
        }
    }
    progress.unit();
    return tiles;
}

// Any other layout libtiff can turn into RGBA (grey, palette, YCbCr, CMYK,
// planar, unassociated alpha): 8-bit premultiplied RGBA tiles.
std::vector<Subimage> readTiffRgba(TIFF *tif, QSize size, LoadSaveOptions &options)
{
    const QImage::Format format = QImage::Format_RGBA8888_Premultiplied;
    if (!TIFFIsTiled(tif)) {
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::max<uint32_t>(1, std::min<uint32_t>(rowsPerStrip, uint32_t(size.height())));
        std::vector<uint32_t> raster(std::size_t(size.width()) * rowsPerStrip);
        StripTiles tiles(size, format, false);
        FormatProgress progress(options, std::size_t(size.height()));
        for (uint32_t top = 0; top < uint32_t(size.height()); top += rowsPerStrip) {
            if (!TIFFReadRGBAStrip(tif, top, raster.data()))
                throw ImageError();
            const uint32_t rows = std::min(rowsPerStrip, uint32_t(size.height()) - top);
            // The strip comes bottom row first.
            for (uint32_t i = 0; i < rows; ++i) {
                progress.unit();
                const auto *row = reinterpret_cast<const unsigned char *>(raster.data() +
                                                                         std::size_t(rows - 1 - i) * size.width());
                tiles.putRow(int(top + i), row, 4);
            }
        }
        return tiles.finish();
    }
    uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    if (tileWidth == 0 || tileLength == 0)
        throw ImageError();
    std::vector<uint32_t> raster(std::size_t(tileWidth) * tileLength);
    std::vector<unsigned char> flipped(raster.size() * 4);
    std::vector<Subimage> tiles;
    FormatProgress progress(options, std::size_t(TIFFNumberOfTiles(tif)) + 1);
    for (uint32_t y = 0; y < uint32_t(size.height()); y += tileLength) {
        for (uint32_t x = 0; x < uint32_t(size.width()); x += tileWidth) {
            progress.unit();
            if (!TIFFReadRGBATile(tif, x, y, raster.data()))
                throw ImageError();
            // Row i from the top is row tileLength - 1 - i of the raster.
            for (uint32_t i = 0; i < tileLength; ++i)
                std::memcpy(flipped.data() + std::size_t(i) * tileWidth * 4,
                            raster.data() + std::size_t(tileLength - 1 - i) * tileWidth, std::size_t(tileWidth) * 4);
            const QSize valid(int(std::min(tileWidth, uint32_t(size.width()) - x)),
                              int(std::min(tileLength, uint32_t(size.height()) - y)));
            addTiffTile(tiles, flipped.data(), int(tileWidth) * 4, valid, QPoint(int(x), int(y)), format, 4);
        }
    }
    progress.unit();
    return tiles;
}

} // namespace

LoadSaveResult TIFLoadSaveFormat<HolmvarenDOF>::load(LoadSaveOptions &options,
                                                     std::shared_ptr<HolmvarenDOF> &orthophoto) const
{
    return guardedRead(QStringLiteral("TIFF"), [&]() -> LoadSaveResult {
        const FileCoordinates coordinates(options);
        TIFFReadHandler handle(options.fileName, false, "r");
        if (!handle.isValid())
            throw ImageError();
        TIFF *tif = handle.tiff();
        uint32_t width = 0, length = 0;
        uint16_t samples = 0, bits = 0, photometric = 0, planar = PLANARCONFIG_CONTIG;
        if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length) ||
            !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
            !TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits))
            throw ImageError();
        if (width == 0 || length == 0 || width > 0x7fffffffu || length > 0x7fffffffu || bits > 8)
            throw ImageError();
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
        uint16_t extraCount = 0;
        uint16_t *extraTypes = nullptr;
        TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
        const bool unassociated = extraCount == 1 && extraTypes && extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
        const QSize size{int(width), int(length)};
        std::vector<Subimage> tiles;
        if (bits == 8 && (samples == 3 || (samples == 4 && !unassociated)) && photometric == PHOTOMETRIC_RGB &&
            planar == PLANARCONFIG_CONTIG) {
            tiles = readTiffDirect(tif, size, samples,
                                   samples == 4 ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGB888,
                                   options);
        } else {
            char message[1024] = {};
            if (!TIFFRGBAImageOK(tif, message))
                throw ImageError();
            tiles = readTiffRgba(tif, size, options);
        }
        return finishLoad(std::move(tiles), worldInfo, coordinates, options.fileName, orthophoto);
    });
}
