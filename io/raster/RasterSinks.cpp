// The codecs behind the JPEG, PNG and GeoTIFF orthophoto writers.
#include "io/raster/RasterWriter.h"

#include "camera/JpegCodec.h"
#include "camera/PngCodec.h"
#include "camera/TiffHandler.h"
#include "camera/mvg/image/CodecErrors.h"
#include "core/FileHandle.h"
#include "core/RgbColor.h"
#include "crs/CsHandler.h"
#include "io/raster/GeoKeys.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The save dialog keeps the choice in combo-box items.
const int dofExtrasMetaType =
    qRegisterMetaType<ImageLoadSaveFormatUtils::DofExtras>("ImageLoadSaveFormatUtils::DofExtras");

// Runs a codec call: a fatal library error becomes the detail key reason.
template <typename Call> const char *guardedCodecCall(const char *reason, const Call &call)
{
    try {
        return call();
    } catch (const mvg::image::CodecError &) {
        return reason;
    }
}

// Flushes and closes the stream; false when a byte did not reach the file.
bool closeChecked(FileHandle &file)
{
    std::FILE *stream = file.get();
    const bool ok = std::fflush(stream) == 0 && std::ferror(stream) == 0;
    file.close();
    return ok;
}

class JpegSink : public RasterSink
{
public:
    explicit JpegSink(QRgb background) : mBackground(background) {}

    const char *open(const QString &path, QSize size, const OrthophotoWorldInfo &, const CsHandler &, bool) override
    {
        mFile = openFile(path, QStringLiteral("wb"));
        if (!mFile.isOpen())
            return "file_error";
        return guardedCodecCall("write_error", [&]() -> const char * {
            mCompressor = std::make_unique<JpegCompressor>(mFile.get());
            jpeg_compress_struct *cinfo = mCompressor->get();
            cinfo->image_width = JDIMENSION(size.width());
            cinfo->image_height = JDIMENSION(size.height());
            cinfo->input_components = 3;
            cinfo->in_color_space = JCS_RGB;
            jpeg_set_defaults(cinfo);
            jpeg_start_compress(cinfo, TRUE);
            return nullptr;
        });
    }

    // Blends each pixel over the background by its alpha.
    void convertPixels(const unsigned char *rgba, int count, unsigned char *out) const override
    {
        for (int i = 0; i < count; ++i, rgba += 4, out += 3) {
            if (rgba[3] == 255) {
                std::memcpy(out, rgba, 3);
                continue;
            }
            const QRgb mixed = mixColors(mBackground, qRgba(rgba[0], rgba[1], rgba[2], rgba[3]), rgba[3] / 255.0);
            out[0] = static_cast<unsigned char>(qRed(mixed));
            out[1] = static_cast<unsigned char>(qGreen(mixed));
            out[2] = static_cast<unsigned char>(qBlue(mixed));
        }
    }

    int bytesPerPixel() const override { return 3; }

    void clearRow(unsigned char *row, int width) const override
    {
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<unsigned char>(qRed(mBackground));
            row[3 * x + 1] = static_cast<unsigned char>(qGreen(mBackground));
            row[3 * x + 2] = static_cast<unsigned char>(qBlue(mBackground));
        }
    }

    const char *writeRow(unsigned char *row, int) override
    {
        return guardedCodecCall("write_error", [&]() -> const char * {
            JSAMPROW rows[1] = {row};
            return jpeg_write_scanlines(mCompressor->get(), rows, 1) == 1 ? nullptr : "write_error";
        });
    }

    const char *finish() override
    {
        const char *reason = guardedCodecCall("write_error", [&]() -> const char * {
            jpeg_finish_compress(mCompressor->get());
            return nullptr;
        });
        mCompressor.reset();
        if (!closeChecked(mFile) && !reason)
            reason = "write_error";
        return reason;
    }

private:
    QRgb mBackground;
    FileHandle mFile;
    std::unique_ptr<JpegCompressor> mCompressor;
};

class PngSink : public RasterSink
{
public:
    const char *open(const QString &path, QSize size, const OrthophotoWorldInfo &, const CsHandler &, bool alpha) override
    {
        mAlpha = alpha;
        mFile = openFile(path, QStringLiteral("wb"));
        if (!mFile.isOpen())
            return "write_error";
        return guardedCodecCall("write_error", [&]() -> const char * {
            mWriter = std::make_unique<PngWriter>(mFile.get());
            if (!mWriter->isValid())
                return "write_error";
            png_set_IHDR(mWriter->png(), mWriter->info(), png_uint_32(size.width()), png_uint_32(size.height()), 8,
                         alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_compression_level(mWriter->png(), 4);
            png_write_info(mWriter->png(), mWriter->info());
            png_set_packing(mWriter->png());
            return nullptr;
        });
    }

    void convertPixels(const unsigned char *rgba, int count, unsigned char *out) const override
    {
        if (mAlpha) {
            std::memcpy(out, rgba, std::size_t(count) * 4);
            return;
        }
        for (int i = 0; i < count; ++i)
            std::memcpy(out + 3 * i, rgba + 4 * i, 3);
    }

    int bytesPerPixel() const override { return mAlpha ? 4 : 3; }

    void clearRow(unsigned char *row, int width) const override
    {
        std::memset(row, 0, std::size_t(width) * std::size_t(bytesPerPixel()));
    }

    const char *writeRow(unsigned char *row, int) override
    {
        return guardedCodecCall("write_error", [&]() -> const char * {
            png_write_row(mWriter->png(), row);
            return nullptr;
        });
    }

    const char *finish() override
    {
        const char *reason = guardedCodecCall("write_error", [&]() -> const char * {
            png_write_end(mWriter->png(), nullptr);
            return nullptr;
        });
        mWriter.reset();
        if (!closeChecked(mFile) && !reason)
            reason = "write_error";
        return reason;
    }

private:
    bool mAlpha = false;
    FileHandle mFile;
    std::unique_ptr<PngWriter> mWriter;
};

class TiffSink : public RasterSink
{
public:
    const char *open(const QString &path, QSize size, const OrthophotoWorldInfo &info, const CsHandler &handler,
                     bool) override
    {
        const double raw = double(size.width()) * double(size.height()) * 4.0 + 500.0;
        const bool big = raw >= 4294967296.0;
        mHandle = std::make_unique<TIFFWriteHandler>(path, true, big ? "w8" : "w");
        if (!mHandle->isValid())
            return "file_error";
        TIFF *tif = mHandle->tiff();
        const double a = info.scale.x(), e = info.scale.y(), b = info.skew.x(), d = info.skew.y();
        const double scale[3] = {std::abs(a), std::abs(e), 0.0};
        const double tie[6] = {0.0, 0.0, 0.0, info.position.x() - 0.5 * std::sqrt(a * a + b * b),
                               info.position.y() + 0.5 * std::sqrt(e * e + d * d), 0.0};
        const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3);
        TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
        TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
        mFactor = handler.horizontalUnit().factor;
        return nullptr;
    }

    // Associated alpha: colours premultiplied, rounded.
    void convertPixels(const unsigned char *rgba, int count, unsigned char *out) const override
    {
        for (int i = 0; i < count; ++i, rgba += 4, out += 4) {
            const unsigned alpha = rgba[3];
            for (int k = 0; k < 3; ++k)
                out[k] = alpha == 255 ? rgba[k] : static_cast<unsigned char>((rgba[k] * alpha + 127) / 255);
            out[3] = rgba[3];
        }
    }

    int bytesPerPixel() const override { return 4; }

    void clearRow(unsigned char *row, int width) const override { std::memset(row, 0, std::size_t(width) * 4); }

    const char *writeRow(unsigned char *row, int y) override
    {
        return TIFFWriteScanline(mHandle->tiff(), row, uint32_t(y), 0) < 0 ? "write_error" : nullptr;
    }

    const char *finish() override
    {
        const bool written = writeProjectedGeoKeys(mHandle->tiff(), mHandle->gtif(), mFactor);
        mHandle->close();
        return written ? nullptr : "write_error";
    }

private:
    std::unique_ptr<TIFFWriteHandler> mHandle;
    double mFactor = 1.0;
};

} // namespace

LoadSaveResult JPGLoadSaveFormat::save(LoadSaveOptions &options, const HolmvarenDOF &orthophoto) const
{
    const RasterSaveSettings settings{QStringLiteral("JPG"), split, cellSize, maxTileSize, extras, false, 65534};
    const QRgb colour = background;
    return saveRaster(settings, options, orthophoto, [colour] { return std::make_unique<JpegSink>(colour); });
}

LoadSaveResult PNGLoadSaveFormat::save(LoadSaveOptions &options, const HolmvarenDOF &orthophoto) const
{
    const RasterSaveSettings settings{QStringLiteral("PNG"), split, cellSize, maxTileSize, extras, true, 0};
    return saveRaster(settings, options, orthophoto, [] { return std::make_unique<PngSink>(); });
}

LoadSaveResult TIFLoadSaveFormat<HolmvarenDOF>::save(LoadSaveOptions &options, const HolmvarenDOF &orthophoto) const
{
    const RasterSaveSettings settings{QStringLiteral("TIFF"), split, cellSize, maxTileSize, extras, true, 0};
    return saveRaster(settings, options, orthophoto, [] { return std::make_unique<TiffSink>(); });
}
