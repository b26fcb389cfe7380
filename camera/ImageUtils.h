#pragma once

#include <QImage>

namespace cv {
class Mat;
}

namespace ImageUtils {

// 8-bit BGRA as ARGB32, 8-bit BGR as RGB888 (channels swapped), 8-bit grey as
// an indexed image with a grey table; other types give a null image and a
// warning.
QImage cvMatToQImage(const cv::Mat &mat);

} // namespace ImageUtils

// Indexed8 as one channel; RGB32/ARGB32 as four channels over the image's rows
// (copied when clone is set, else sharing the image's memory); premultiplied
// ARGB and RGBA8888 converted to ARGB32 and copied; RGB888 copied as BGR.
// Throws std::runtime_error("Unsupported image format") for other formats.
cv::Mat QImageToCvMat(const QImage &image, bool clone);
