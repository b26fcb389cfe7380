#include "camera/mvg/image/ImageIo.h"

#include "camera/mvg/image/CodecErrors.h"
#include "camera/mvg/image/ImageConvert.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include <tiffio.h>

namespace mvg::image {

namespace {

// Largest raster the readers allocate: a header that declares more is refused
// before any allocation, so a damaged size field cannot exhaust memory.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 29;

bool sizeAcceptable(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width * height <= kMaxPixels;
}

bool endsWith(const std::string &text, const char *suffix)
{
    const std::size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    return std::equal(text.end() - static_cast<std::ptrdiff_t>(n), text.end(), suffix,
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

struct FileCloser
{
    void operator()(std::FILE *file) const
    {
        if (file)
            std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool validDepth(int depth)
{
    return depth == 1 || depth == 3 || depth == 4;
}

bool bufferMatches(const std::vector<unsigned char> &pixels, int width, int height, int depth)
{
    return width > 0 && height > 0 && pixels.size() == std::size_t(width) * std::size_t(height) * std::size_t(depth);
}

// Hands a decoded raster and its size to the caller's outputs; returns true.
bool deliver(std::vector<unsigned char> &buffer, std::uint32_t w, std::uint32_t h, int channels,
             std::vector<unsigned char> *pixels, int *width, int *height, int *depth)
{
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    *depth = channels;
    pixels->swap(buffer);
    return true;
}

int tiffQuietHandler(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

TIFF *openTiffQuietly(const std::string &path, const char *mode)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuietHandler, nullptr);
    TIFF *tiff = TIFFOpenExt(path.c_str(), mode, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

struct TiffCloser
{
    void operator()(TIFF *tiff) const
    {
        if (tiff)
            TIFFClose(tiff);
    }
};

void createJpeg(jpeg_decompress_struct *info)
{
    jpeg_create_decompress(info);
}

void createJpeg(jpeg_compress_struct *info)
{
    jpeg_create_compress(info);
}

// A libjpeg compressor or decompressor whose errors throw CodecError,
// destroyed with the object.
template <typename Info>
struct JpegSession
{
    JpegSession()
    {
        std::memset(&info, 0, sizeof info);
        std::memset(&errors, 0, sizeof errors);
        info.err = installThrowingJpegErrors(&errors);
        createJpeg(&info);
    }

    ~JpegSession() { jpeg_destroy(reinterpret_cast<j_common_ptr>(&info)); }

    JpegSession(const JpegSession &) = delete;
    JpegSession &operator=(const JpegSession &) = delete;

    Info info;
    jpeg_error_mgr errors;
};

// Reads the next PNM header token, skipping white space and comments.
bool readPnmNumber(std::FILE *file, int *value)
{
    int c = std::fgetc(file);
    for (;;) {
        if (c == '#') {
            while (c != '\n' && c != EOF)
                c = std::fgetc(file);
        } else if (std::isspace(c)) {
            c = std::fgetc(file);
        } else {
            break;
        }
    }
    if (!std::isdigit(c))
        return false;
    long number = 0;
    while (std::isdigit(c)) {
        number = number * 10 + (c - '0');
        if (number > 1000000)
            return false;
        c = std::fgetc(file);
    }
    // One white-space character ends the token (the last one precedes the data).
    if (c != EOF && !std::isspace(c))
        return false;
    *value = static_cast<int>(number);
    return true;
}

} // namespace

Format GetFormat(const std::string &path)
{
    if (endsWith(path, ".png"))
        return Png;
    if (endsWith(path, ".ppm") || endsWith(path, ".pgm") || endsWith(path, ".pbm") || endsWith(path, ".pnm"))
        return Pnm;
    if (endsWith(path, ".jpg") || endsWith(path, ".jpeg"))
        return Jpg;
    if (endsWith(path, ".tif") || endsWith(path, ".tiff"))
        return Tiff;
    return Unknown;
}

bool ReadJpgStream(std::FILE *file, std::vector<unsigned char> *pixels, int *width, int *height, int *depth)
{
    if (!file)
        return false;
    try {
        JpegSession<jpeg_decompress_struct> session;
        jpeg_decompress_struct &info = session.info;
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        if (info.num_components != 1 && info.num_components != 3)
            throw CodecError("JPEG: unsupported colour space");
        info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        if (!sizeAcceptable(info.image_width, info.image_height))
            throw CodecError("JPEG: image too large");
        jpeg_start_decompress(&info);
        const std::size_t rowBytes = std::size_t(info.output_width) * std::size_t(info.output_components);
        std::vector<unsigned char> buffer(rowBytes * info.output_height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = buffer.data() + std::size_t(info.output_scanline) * rowBytes;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        return deliver(buffer, info.output_width, info.output_height, info.output_components, pixels, width, height,
                       depth);
    } catch (const std::exception &) {
        return false;
    }
}

bool ReadPngStream(std::FILE *file, std::vector<unsigned char> *pixels, int *width, int *height, int *depth)
{
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngThrowError, pngIgnoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    struct Release
    {
        png_structp *png;
        png_infop *info;
        ~Release() { png_destroy_read_struct(png, *info ? info : nullptr, nullptr); }
    } release{&png, &info};
    if (!info)
        return false;
    try {
        png_init_io(png, file);
        png_read_info(png, info);
        if (!sizeAcceptable(png_get_image_width(png, info), png_get_image_height(png, info)))
            return false;
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const png_uint_32 w = png_get_image_width(png, info);
        const png_uint_32 h = png_get_image_height(png, info);
        const int channels = png_get_channels(png, info);
        const std::size_t rowBytes = png_get_rowbytes(png, info);
        if (rowBytes != std::size_t(w) * std::size_t(channels))
            return false;
        std::vector<unsigned char> buffer(rowBytes * h);
        std::vector<png_bytep> rows(h);
        for (png_uint_32 y = 0; y < h; ++y)
            rows[y] = buffer.data() + std::size_t(y) * rowBytes;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        return deliver(buffer, w, h, channels, pixels, width, height, depth);
    } catch (const std::exception &) {
        return false;
    }
}

bool ReadPnmStream(std::FILE *file, std::vector<unsigned char> *pixels, int *width, int *height, int *depth)
{
    if (!file)
        return false;
    char magic[2] = {};
    if (std::fread(magic, 1, 2, file) != 2 || magic[0] != 'P' || (magic[1] != '5' && magic[1] != '6'))
        return false;
    int w = 0, h = 0, maxValue = 0;
    if (!readPnmNumber(file, &w) || !readPnmNumber(file, &h) || !readPnmNumber(file, &maxValue))
        return false;
    if (maxValue != 255 || !sizeAcceptable(std::uint64_t(w), std::uint64_t(h)))
        return false;
    const int channels = magic[1] == '5' ? 1 : 3;
    try {
        std::vector<unsigned char> buffer(std::size_t(w) * std::size_t(h) * channels);
        if (std::fread(buffer.data(), 1, buffer.size(), file) != buffer.size())
            return false;
        return deliver(buffer, w, h, channels, pixels, width, height, depth);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool ReadTiff(const std::string &path, std::vector<unsigned char> *pixels, int *width, int *height, int *depth)
{
    std::unique_ptr<TIFF, TiffCloser> tiff(openTiffQuietly(path, "r"));
    if (!tiff)
        return false;
    std::uint32_t w = 0, h = 0;
    std::uint16_t samples = 1, extra = 0;
    std::uint16_t *extraTypes = nullptr;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &h))
        return false;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    char message[1024] = {};
    if (!sizeAcceptable(w, h) || !TIFFRGBAImageOK(tiff.get(), message))
        return false;
    const int channels = extra > 0 ? (samples - extra >= 3 ? 4 : 2) : (samples >= 3 ? 3 : 1);
    if (channels == 2)
        return false;
    std::uint16_t bits = 0, planar = 0, photometric = 0;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    const bool plainScanlines = bits == 8 && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tiff.get()) &&
                                samples == channels &&
                                ((photometric == PHOTOMETRIC_MINISBLACK && channels == 1) ||
                                 (photometric == PHOTOMETRIC_RGB && channels >= 3));
    try {
        if (plainScanlines) {
            // 8-bit rows as stored: exact, and alpha stays unassociated.
            const std::size_t rowBytes = std::size_t(w) * std::size_t(channels);
            if (std::size_t(TIFFScanlineSize64(tiff.get())) != rowBytes)
                return false;
            std::vector<unsigned char> buffer(rowBytes * h);
            for (std::uint32_t y = 0; y < h; ++y)
                if (TIFFReadScanline(tiff.get(), buffer.data() + std::size_t(y) * rowBytes, y, 0) < 0)
                    return false;
            return deliver(buffer, w, h, channels, pixels, width, height, depth);
        }
        std::vector<std::uint32_t> raster(std::size_t(w) * std::size_t(h));
        if (!TIFFReadRGBAImageOriented(tiff.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 1))
            return false;
        std::vector<unsigned char> buffer(raster.size() * std::size_t(channels));
        unsigned char *out = buffer.data();
        for (const std::uint32_t value : raster) {
            if (channels == 1) {
                *out++ = static_cast<unsigned char>(TIFFGetR(value));
                continue;
            }
            *out++ = static_cast<unsigned char>(TIFFGetR(value));
            *out++ = static_cast<unsigned char>(TIFFGetG(value));
            *out++ = static_cast<unsigned char>(TIFFGetB(value));
            if (channels == 4)
                *out++ = static_cast<unsigned char>(TIFFGetA(value));
        }
        return deliver(buffer, w, h, channels, pixels, width, height, depth);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool ReadImage(const std::string &path, std::vector<unsigned char> *pixels, int *width, int *height, int *depth)
{
    const Format format = GetFormat(path);
    if (format == Tiff)
        return ReadTiff(path, pixels, width, height, depth);
    if (format == Unknown)
        return false;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    switch (format) {
    case Jpg:
        return ReadJpgStream(file.get(), pixels, width, height, depth);
    case Png:
        return ReadPngStream(file.get(), pixels, width, height, depth);
    default:
        return ReadPnmStream(file.get(), pixels, width, height, depth);
    }
}

bool WriteJpgStream(std::FILE *file, const std::vector<unsigned char> &pixels, int width, int height, int depth,
                    int quality)
{
    if (!file || (depth != 1 && depth != 3) || !bufferMatches(pixels, width, height, depth))
        return false;
    try {
        JpegSession<jpeg_compress_struct> session;
        jpeg_compress_struct &info = session.info;
        jpeg_stdio_dest(&info, file);
        info.image_width = static_cast<JDIMENSION>(width);
        info.image_height = static_cast<JDIMENSION>(height);
        info.input_components = depth;
        info.in_color_space = depth == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
        jpeg_start_compress(&info, TRUE);
        const std::size_t rowBytes = std::size_t(width) * std::size_t(depth);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<unsigned char *>(pixels.data()) + std::size_t(info.next_scanline) * rowBytes;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        return std::fflush(file) == 0 && !std::ferror(file);
    } catch (const std::exception &) {
        return false;
    }
}

bool WritePngStream(std::FILE *file, const std::vector<unsigned char> &pixels, int width, int height, int depth)
{
    if (!file || !validDepth(depth) || !bufferMatches(pixels, width, height, depth))
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngThrowError, pngIgnoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    struct Release
    {
        png_structp *png;
        png_infop *info;
        ~Release() { png_destroy_write_struct(png, *info ? info : nullptr); }
    } release{&png, &info};
    if (!info)
        return false;
    try {
        png_init_io(png, file);
        const int colourType =
            depth == 1 ? PNG_COLOR_TYPE_GRAY : (depth == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colourType,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const std::size_t rowBytes = std::size_t(width) * std::size_t(depth);
        for (int y = 0; y < height; ++y)
            png_write_row(png, pixels.data() + std::size_t(y) * rowBytes);
        png_write_end(png, nullptr);
        return std::fflush(file) == 0 && !std::ferror(file);
    } catch (const std::exception &) {
        return false;
    }
}

bool WritePnmStream(std::FILE *file, const std::vector<unsigned char> &pixels, int width, int height, int depth)
{
    if (!file || (depth != 1 && depth != 3) || !bufferMatches(pixels, width, height, depth))
        return false;
    if (std::fprintf(file, "P%c\n%d %d\n255\n", depth == 1 ? '5' : '6', width, height) < 0)
        return false;
    return std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size() && std::fflush(file) == 0;
}

bool WriteTiff(const std::string &path, const std::vector<unsigned char> &pixels, int width, int height, int depth)
{
    if (!validDepth(depth) || !bufferMatches(pixels, width, height, depth))
        return false;
    std::unique_ptr<TIFF, TiffCloser> tiff(openTiffQuietly(path, "w"));
    if (!tiff)
        return false;
    TIFF *t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(depth));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, depth == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    if (depth == 4) {
        std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &alpha);
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    const std::size_t rowBytes = std::size_t(width) * std::size_t(depth);
    std::vector<unsigned char> row(rowBytes);
    for (int y = 0; y < height; ++y) {
        std::copy_n(pixels.data() + std::size_t(y) * rowBytes, rowBytes, row.data());
        if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0)
            return false;
    }
    return TIFFFlush(t) == 1;
}

bool WriteImage(const std::string &path, const std::vector<unsigned char> &pixels, int width, int height, int depth,
                int jpegQuality)
{
    const Format format = GetFormat(path);
    if (format == Unknown)
        return false;
    // Written beside the target and renamed on success, so a failed write
    // never leaves a damaged file in place of a good one.
    const std::string partial = path + ".part";
    bool written = false;
    if (format == Tiff) {
        written = WriteTiff(partial, pixels, width, height, depth);
    } else {
        FilePtr file(std::fopen(partial.c_str(), "wb"));
        if (!file)
            return false;
        if (format == Jpg)
            written = WriteJpgStream(file.get(), pixels, width, height, depth, jpegQuality);
        else if (format == Png)
            written = WritePngStream(file.get(), pixels, width, height, depth);
        else
            written = WritePnmStream(file.get(), pixels, width, height, depth);
        written = (std::fclose(file.release()) == 0) && written;
    }
    if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

namespace {

template <typename T>
T pixelFrom(const unsigned char *p, int depth);

template <>
unsigned char pixelFrom<unsigned char>(const unsigned char *p, int depth)
{
    switch (depth) {
    case 1:
        return p[0];
    case 3:
        return rgbToGrey(RGBColor(p[0], p[1], p[2]));
    default:
        return rgbToGrey(rgbaToRgb(RGBAColor(p[0], p[1], p[2], p[3])));
    }
}

template <>
RGBColor pixelFrom<RGBColor>(const unsigned char *p, int depth)
{
    switch (depth) {
    case 1:
        return RGBColor(p[0]);
    case 3:
        return RGBColor(p[0], p[1], p[2]);
    default:
        return rgbaToRgb(RGBAColor(p[0], p[1], p[2], p[3]));
    }
}

template <>
RGBAColor pixelFrom<RGBAColor>(const unsigned char *p, int depth)
{
    switch (depth) {
    case 1:
        return RGBAColor(p[0], p[0], p[0], 255);
    case 3:
        return RGBAColor(p[0], p[1], p[2], 255);
    default:
        return RGBAColor(p[0], p[1], p[2], p[3]);
    }
}

void storePixel(unsigned char value, unsigned char *out) { out[0] = value; }
void storePixel(const RGBColor &value, unsigned char *out) { std::copy_n(value.data(), 3, out); }
void storePixel(const RGBAColor &value, unsigned char *out) { std::copy_n(value.data(), 4, out); }

} // namespace

template <typename T>
bool pixelsToImage(const std::vector<unsigned char> &pixels, int width, int height, int sourceDepth, Image<T> *image)
{
    if (!validDepth(sourceDepth) || !bufferMatches(pixels, width, height, sourceDepth))
        return false;
    image->resize(width, height, false);
    const unsigned char *p = pixels.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += sourceDepth)
            (*image)(y, x) = pixelFrom<T>(p, sourceDepth);
    return true;
}

template <typename T>
void imageToPixels(const Image<T> &image, std::vector<unsigned char> *pixels)
{
    constexpr int depth = PixelChannels<T>::value;
    pixels->resize(std::size_t(image.Width()) * std::size_t(image.Height()) * depth);
    unsigned char *out = pixels->data();
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x, out += depth)
            storePixel(image(y, x), out);
}

template bool pixelsToImage(const std::vector<unsigned char> &, int, int, int, Image<unsigned char> *);
template bool pixelsToImage(const std::vector<unsigned char> &, int, int, int, Image<RGBColor> *);
template bool pixelsToImage(const std::vector<unsigned char> &, int, int, int, Image<RGBAColor> *);
template void imageToPixels(const Image<unsigned char> &, std::vector<unsigned char> *);
template void imageToPixels(const Image<RGBColor> &, std::vector<unsigned char> *);
template void imageToPixels(const Image<RGBAColor> &, std::vector<unsigned char> *);

} // namespace mvg::image
