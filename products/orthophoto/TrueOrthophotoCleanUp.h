#pragma once

#include <cstddef>
#include <functional>

#include <QImage>

namespace cv {
class Mat;
}

// The clean-up of a rendered point-cloud tile: gaps between points are
// filled from the points around them, points outside the region that a
// morphological closing and opening of the covered pixels keep become
// transparent. Only the tile's own pixels are read.
namespace TrueOrthophotoCleanUp {

// 255 where a point was drawn (the pixel is not (0, 0, 0, 0) or
// (1, 0, 0, 0) in blue, green, red, alpha), 0 elsewhere.
cv::Mat coverage(const cv::Mat &colour);

// closed = closing of coverage, opened = opening of closed, both with an
// elliptic element of (2 radius + 1) pixels a side.
void morphology(const cv::Mat &coverage, int radius, cv::Mat &closed, cv::Mat &opened);

// For every pixel of image (ARGB32) in parallel: where holes is 255 and at
// least 4 covered pixels lie within radius (Euclidean), the pixel becomes
// opaque with the inverse-square-distance weighted quadratic mean of their
// colours in copy; where opened is 0 its alpha becomes 0. checkPoint runs
// before every piece of work, step after it with its pixel count (steps
// never run at once).
void fill(QImage &image, const QImage &copy, const cv::Mat &coverage, const cv::Mat &opened, const cv::Mat &holes,
          int radius, const std::function<void()> &checkPoint, const std::function<void(std::size_t)> &step);

// The whole clean-up of a rendered tile (ARGB32), as the calculation runs it.
QImage cleanUp(const QImage &rendered, int radius, const std::function<void()> &checkPoint,
               const std::function<void(std::size_t)> &step);

} // namespace TrueOrthophotoCleanUp
