#include "products/terrain/AutomaticLineDetection.h"

#include "camera/AbstractImageContainer.h"
#include "camera/ImageUtils.h"
#include "core/Approximator.h"
#include "core/NumericHelpers.h"
#include "model/HolmvarenDOF.h"
#include "products/terrain/LineSegments.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

#include <QCoreApplication>
#include <QtDebug>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Steps one unit at a time, each after a check point; nothing without a stepper.
class Progress
{
public:
    Progress(Approximator::Proxy *proxy, std::size_t units, const char *statusKey)
    {
        if (!proxy)
            return;
        mStepper = proxy->cast<Approximator::Stepper>(units);
        emit mStepper->statusChanged(false, QCoreApplication::translate("AutomaticLineDetection", statusKey));
    }

    void step(std::size_t units = 1)
    {
        if (!mStepper)
            return;
        for (std::size_t i = 0; i < units; ++i)
        {
            mStepper->checkPoint();
            mStepper->step();
        }
    }

private:
    std::shared_ptr<Approximator::Stepper> mStepper;
};

} // namespace

cv::Mat AutomaticLineDetection::toGrayscale(const QImage &image)
{
    // A tile that failed to decode has no pixels: an empty raster.
    if (image.isNull())
        return cv::Mat();
    const cv::Mat mat = QImageToCvMat(image, true);
    cv::Mat gray;
    if (mat.channels() == 4)
        cv::extractChannel(mat, gray, 3);
    else
        cv::cvtColor(mat, gray, cv::COLOR_BGR2GRAY);
    return gray;
}

void AutomaticLineDetection::thinning(cv::Mat &image)
{
    image /= 255;
    cv::Mat previous = image.clone();
    cv::Mat marker(image.size(), CV_8UC1);
    for (;;)
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            marker.setTo(0);
            for (int y = 1; y + 1 < image.rows; ++y)
            {
                const uchar *above = image.ptr<uchar>(y - 1);
                const uchar *row = image.ptr<uchar>(y);
                const uchar *below = image.ptr<uchar>(y + 1);
                uchar *mark = marker.ptr<uchar>(y);
                for (int x = 1; x + 1 < image.cols; ++x)
                {
                    const int p2 = above[x], p3 = above[x + 1], p4 = row[x + 1], p5 = below[x + 1];
                    const int p6 = below[x], p7 = below[x - 1], p8 = row[x - 1], p9 = above[x - 1];
                    const int a = (p2 == 0 && p3 == 1) + (p3 == 0 && p4 == 1) + (p4 == 0 && p5 == 1) +
                                  (p5 == 0 && p6 == 1) + (p6 == 0 && p7 == 1) + (p7 == 0 && p8 == 1) +
                                  (p8 == 0 && p9 == 1) + (p9 == 0 && p2 == 1);
                    const int b = p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9;
                    const int m1 = pass == 0 ? p2 * p4 * p6 : p2 * p4 * p8;
                    const int m2 = pass == 0 ? p4 * p6 * p8 : p2 * p6 * p8;
                    if (a == 1 && b >= 2 && b <= 6 && m1 == 0 && m2 == 0)
                        mark[x] = 1;
                }
            }
            image &= ~marker & 1;
        }
        cv::Mat difference;
        cv::absdiff(image, previous, difference);
        if (cv::countNonZero(difference) == 0)
            break;
        image.copyTo(previous);
    }
    image *= 255;
}

double AutomaticLineDetection::pointToSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF d = b - a;
    const double t = QPointF::dotProduct(p - a, d) / QPointF::dotProduct(d, d);
    if (t < 0.0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    if (t > 1.0)
        return std::hypot(p.x() - b.x(), p.y() - b.y());
    const QPointF foot = a + t * d;
    return std::hypot(p.x() - foot.x(), p.y() - foot.y());
}

std::vector<AutomaticLineDetection::Polyline> AutomaticLineDetection::detectLines(Approximator::Proxy *proxy) const
{
    const std::vector<HolmvarenDOF::Subimage> &tiles = mImage->subimages();
    Progress progress(proxy, 4 * tiles.size() + 2, QT_TRANSLATE_NOOP("AutomaticLineDetection", "title"));

    const int kernel = int(std::uint32_t(mBlurKernelSize));
    std::vector<LineSegment> segments;
    for (const HolmvarenDOF::Subimage &tile : tiles)
    {
        progress.step();
        const cv::Mat gray = toGrayscale(tile.container->image());
        if (gray.empty())
        {
            progress.step(3);
            const QString message = QStringLiteral("Failed to load image: ") + mImage->name;
            std::cerr << message.toStdString() << std::endl;
            qWarning().noquote() << message;
            continue;
        }
        progress.step();
        cv::Mat blurred;
        cv::GaussianBlur(gray, blurred, cv::Size(kernel, kernel), 1.0, 0.0, cv::BORDER_DEFAULT);
        progress.step();
        cv::Mat levels;
        cv::threshold(blurred, levels, mBinaryThreshold, 255, cv::THRESH_BINARY);
        thinning(levels);
        progress.step();
        std::vector<cv::Vec4i> found;
        cv::HoughLinesP(levels, found, mHoughRho, degreesToRadians(mHoughTheta), mHoughThreshold, mMinLineLength,
                        mMaxLineGap);
        const double dx = tile.offset.x();
        const double dy = tile.offset.y();
        for (const cv::Vec4i &l : found)
            segments.push_back({l[0] + dx, l[1] + dy, l[2] + dx, l[3] + dy});
    }

    progress.step();
    segments = mergeLineSegments(std::move(segments), degreesToRadians(mMergeAngle), mMergeDistance);
    progress.step();
    joinLineCorners(segments, degreesToRadians(mJoinAngle), mJoinDistance);

    std::vector<Polyline> lines;
    lines.reserve(segments.size());
    for (const LineSegment &s : segments)
        lines.push_back({QPointF(s[0] + 0.5, s[1] + 0.5), QPointF(s[2] + 0.5, s[3] + 0.5)});
    return lines;
}

double AutomaticLineDetection::calculateOptimalThreshold(Approximator::Proxy *proxy) const
{
    Progress progress(proxy, 3, QT_TRANSLATE_NOOP("AutomaticLineDetection", "calculating_optimal_threshold"));
    std::vector<float> values;
    for (const HolmvarenDOF::Subimage &tile : mImage->subimages())
    {
        const cv::Mat gray = toGrayscale(tile.container->image());
        for (int y = 0; y < gray.rows; ++y)
        {
            const uchar *row = gray.ptr<uchar>(y);
            values.insert(values.end(), row, row + gray.cols);
        }
    }
    progress.step();
    if (values.size() <= 1)
    {
        progress.step(2);
        return 0.0;
    }

    // A fixed seed makes the proposal repeat from run to run.
    cv::setRNGSeed(0x5eed);
    cv::Mat samples(int(values.size()), 1, CV_32F, values.data());
    cv::Mat labels;
    cv::Mat centres;
    cv::kmeans(samples, 2, labels, cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.3), 1,
               cv::KMEANS_PP_CENTERS, centres);
    progress.step();
    const int bright = centres.at<float>(0) <= centres.at<float>(1) ? 1 : 0;
    const double centre = centres.at<float>(bright);
    double sum = 0.0;
    double sumSquares = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (labels.at<int>(int(i)) == bright)
        {
            sum += values[i];
            sumSquares += double(values[i]) * values[i];
            ++count;
        }
    const double mean = sum / double(count);
    const double sigma = std::sqrt(std::max(0.0, sumSquares / double(count) - mean * mean));
    progress.step();
    return std::isfinite(sigma) ? std::max(0.0, std::round(centre - sigma / 2.0)) : 0.0;
}
