#include "products/orthophoto/TrueOrthophotoCleanUp.h"

#include "camera/ImageUtils.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

// Qt's emit keyword clashes with a oneTBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

#include <cmath>
#include <cstdint>
#include <mutex>

namespace TrueOrthophotoCleanUp {

cv::Mat coverage(const cv::Mat &colour)
{
    cv::Mat empty;
    cv::inRange(colour, cv::Scalar(0, 0, 0, 0), cv::Scalar(1, 0, 0, 0), empty);
    cv::Mat covered;
    cv::bitwise_not(empty, covered);
    return covered;
}

void morphology(const cv::Mat &coverage, int radius, cv::Mat &closed, cv::Mat &opened)
{
    const cv::Mat element =
        cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1), cv::Point(-1, -1));
    cv::morphologyEx(coverage, closed, cv::MORPH_CLOSE, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                     cv::morphologyDefaultBorderValue());
    cv::morphologyEx(closed, opened, cv::MORPH_OPEN, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                     cv::morphologyDefaultBorderValue());
}

namespace {

// The quadratic mean of the covered neighbours weighted by 1 / distance²;
// false with fewer than 4 of them.
bool neighbourMean(const QImage &copy, const cv::Mat &coverage, int c, int r, int radius, QRgb &result)
{
    const int w = coverage.cols, h = coverage.rows;
    int count = 0;
    std::int32_t red = 0, green = 0, blue = 0;
    double weights = 0.0;
    for (int dy = -radius; dy <= radius; ++dy) {
        const int y = r + dy;
        if (y < 0 || y >= h)
            continue;
        const uchar *covered = coverage.ptr<uchar>(y);
        const QRgb *line = reinterpret_cast<const QRgb *>(copy.constScanLine(y));
        for (int dx = -radius; dx <= radius; ++dx) {
            const int x = c + dx;
            const int d2 = dx * dx + dy * dy;
            if (x < 0 || x >= w || d2 > radius * radius || covered[x] != 255)
                continue;
            const double weight = 1.0 / double(d2);
            const QRgb p = line[x];
            red = std::int32_t(red + weight * qRed(p) * qRed(p));
            green = std::int32_t(green + weight * qGreen(p) * qGreen(p));
            blue = std::int32_t(blue + weight * qBlue(p) * qBlue(p));
            weights += weight;
            ++count;
        }
    }
    if (count < 4)
        return false;
    result = qRgba(int(std::round(std::sqrt(red / weights))), int(std::round(std::sqrt(green / weights))),
                   int(std::round(std::sqrt(blue / weights))), 255);
    return true;
}

} // namespace

void fill(QImage &image, const QImage &copy, const cv::Mat &coverage, const cv::Mat &opened, const cv::Mat &holes,
          int radius, const std::function<void()> &checkPoint, const std::function<void(std::size_t)> &step)
{
    std::mutex stepLock;
    // The rows are taken once here: scanLine() detaches, which writes the
    // image's shared data and must not run on several workers at once.
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const tbb::blocked_range2d<int> all(0, image.height(), 1, 0, image.width(), 1);
    tbb::parallel_for(all, [&](const tbb::blocked_range2d<int> &range) {
        checkPoint();
        for (int r = range.rows().begin(); r != range.rows().end(); ++r) {
            QRgb *line = reinterpret_cast<QRgb *>(bits + r * stride);
            const uchar *hole = holes.ptr<uchar>(r);
            const uchar *open = opened.ptr<uchar>(r);
            for (int c = range.cols().begin(); c != range.cols().end(); ++c) {
                QRgb filled = 0;
                if (hole[c] == 255 && neighbourMean(copy, coverage, c, r, radius, filled))
                    line[c] = filled;
                if (open[c] == 0)
                    line[c] &= 0x00FFFFFFu;
            }
        }
        std::lock_guard<std::mutex> guard(stepLock);
        step(range.rows().size() * range.cols().size());
    });
}

QImage cleanUp(const QImage &rendered, int radius, const std::function<void()> &checkPoint,
               const std::function<void(std::size_t)> &step)
{
    const cv::Mat colour = QImageToCvMat(rendered, true);
    const cv::Mat covered = coverage(colour);
    cv::Mat closed, opened, holes;
    morphology(covered, radius, closed, opened);
    cv::subtract(opened, covered, holes);
    QImage image = ImageUtils::cvMatToQImage(colour);
    const QImage copy = image.copy();
    fill(image, copy, covered, opened, holes, radius, checkPoint, step);
    return image;
}

} // namespace TrueOrthophotoCleanUp
