#pragma once

#include "camera/mvg/image/Image.h"
#include "camera/mvg/image/Pixel.h"

#include <cstdio>
#include <string>
#include <vector>

// Reading and writing raster files by suffix over libjpeg, libpng and libtiff,
// and PNM (P5, P6). Every function reports failure through its result: a
// corrupt or truncated file, a library error or a failed allocation gives
// false, never an exception or a process exit. Pixel buffers are row-major,
// 8 bits per channel, channels interleaved.
namespace mvg::image {

enum Format
{
    Pnm,
    Png,
    Jpg,
    Tiff,
    Unknown
};

// Returns the format named by the end of path (case-insensitive).
Format GetFormat(const std::string &path);

// Reads a file of any supported format into pixels with its size and channel count.
bool ReadImage(const std::string &path, std::vector<unsigned char> *pixels, int *width, int *height, int *depth);

bool ReadJpgStream(std::FILE *file, std::vector<unsigned char> *pixels, int *width, int *height, int *depth);
bool ReadPngStream(std::FILE *file, std::vector<unsigned char> *pixels, int *width, int *height, int *depth);
bool ReadPnmStream(std::FILE *file, std::vector<unsigned char> *pixels, int *width, int *height, int *depth);
bool ReadTiff(const std::string &path, std::vector<unsigned char> *pixels, int *width, int *height, int *depth);

// Writes pixels (depth 1, 3 or 4 channels; PNM and JPEG take 1 or 3). The
// file appears only when writing succeeded; an existing file is replaced then.
bool WriteImage(const std::string &path, const std::vector<unsigned char> &pixels, int width, int height, int depth,
                int jpegQuality = 90);

bool WriteJpgStream(std::FILE *file, const std::vector<unsigned char> &pixels, int width, int height, int depth,
                    int quality = 90);
bool WritePngStream(std::FILE *file, const std::vector<unsigned char> &pixels, int width, int height, int depth);
bool WritePnmStream(std::FILE *file, const std::vector<unsigned char> &pixels, int width, int height, int depth);
bool WriteTiff(const std::string &path, const std::vector<unsigned char> &pixels, int width, int height, int depth);

// Converts interleaved pixels of sourceDepth channels into an image of T
// (grey, RGB or RGBA); alpha is weighted into RGB and grey, grey is spread.
template <typename T>
bool pixelsToImage(const std::vector<unsigned char> &pixels, int width, int height, int sourceDepth, Image<T> *image);
template <typename T>
void imageToPixels(const Image<T> &image, std::vector<unsigned char> *pixels);

template <typename T>
bool ReadImage(const std::string &path, Image<T> *image)
{
    std::vector<unsigned char> pixels;
    int width = 0, height = 0, depth = 0;
    return ReadImage(path, &pixels, &width, &height, &depth) && pixelsToImage(pixels, width, height, depth, image);
}

template <typename T>
bool WriteImage(const std::string &path, const Image<T> &image, int jpegQuality = 90)
{
    std::vector<unsigned char> pixels;
    imageToPixels(image, &pixels);
    return WriteImage(path, pixels, image.Width(), image.Height(), PixelChannels<T>::value, jpegQuality);
}

extern template bool pixelsToImage(const std::vector<unsigned char> &, int, int, int, Image<unsigned char> *);
extern template bool pixelsToImage(const std::vector<unsigned char> &, int, int, int, Image<RGBColor> *);
extern template bool pixelsToImage(const std::vector<unsigned char> &, int, int, int, Image<RGBAColor> *);
extern template void imageToPixels(const Image<unsigned char> &, std::vector<unsigned char> *);
extern template void imageToPixels(const Image<RGBColor> &, std::vector<unsigned char> *);
extern template void imageToPixels(const Image<RGBAColor> &, std::vector<unsigned char> *);

} // namespace mvg::image
