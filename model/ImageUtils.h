#pragma once

#include <QImage>

namespace cv {
class Mat;
}

namespace ImageUtils {

// A new image that owns its pixels: CV_8UC4 (blue, green, red, alpha) gives
// Format_ARGB32, CV_8UC3 (blue, green, red) Format_RGB888, CV_8UC1
// Format_Indexed8 with the grey colour table. Any other type logs a warning
// and gives a null image.
QImage cvMatToQImage(const cv::Mat &mat);

} // namespace ImageUtils

// The pixels of image as a matrix: Indexed8 -> CV_8UC1, RGB32 and ARGB32 ->
// CV_8UC4, sharing the image's memory unless deepCopy (the caller keeps the
// image alive and unchanged and only reads the matrix); premultiplied ARGB32
// and RGBA8888 -> CV_8UC4 and RGB888 -> CV_8UC3 (blue, green, red), always
// copied. Other formats throw std::runtime_error "Unsupported image format".
cv::Mat QImageToCvMat(const QImage &image, bool deepCopy);
