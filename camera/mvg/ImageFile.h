#pragma once

#include "camera/mvg/image/Image.h"
#include "camera/mvg/image/Pixel.h"

#include <QString>

#include <vector>

class QImage;

namespace Approximator {
class Proxy;
}

// Image files for the processing code: raw 8-bit buffers and RGB images read
// and written by suffix (PNG, JPEG, PNM), and QImages saved with progress.

enum class ImageFileType
{
    Pnm = 0,
    Png = 1,
    Jpeg = 2,
    Tiff = 3,
    Other = 4
};

// Returns the type named by the end of path, ignoring case.
ImageFileType imageFileTypeOf(const QString &path);

// Reads a PNG, JPEG or PNM file into interleaved 8-bit pixels; false for
// other types and for unreadable or corrupt files.
bool readImageFile(const QString &path, std::vector<unsigned char> &pixels, int &width, int &height, int &channels);
// Reads an RGB or RGBA file (alpha weighted into the colour); false, with
// image unchanged, for other channel counts.
bool readImageRgb(const QString &path, mvg::image::Image<mvg::image::RGBColor> &image);
// Writes PNG, JPEG (quality 90) or PNM; false for other types, creating nothing.
// The file is replaced only when the whole image was written.
bool writeRgbImage(const QString &path, const mvg::image::Image<mvg::image::RGBColor> &image);
// Saves image in the format named by the suffix through writeFileBytes, with
// progress and the stop check point of proxy.
bool writeQImageFile(const QString &path, const QImage &image, Approximator::Proxy &proxy);
