// Blending and exposure compensation of orthophoto block pieces.
#include "model/DofManipulation.h"

#include "core/Approximator.h"
#include "core/PathHelpers.h"

#include <QCoreApplication>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching/detail/blenders.hpp>
#include <opencv2/stitching/detail/exposure_compensate.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace DofManipulation {
namespace {

QString tr(const char *key)
{
    return QCoreApplication::translate("DofManipulation", key);
}

void reportStatus(Approximator::Proxy &progress, const QString &text)
{
    progress.statusChanged(false, text);
}

cv::Mat readImage(const QString &path, int flags)
{
    return cv::imread(toRelativeStdPath(path), flags);
}

} // namespace

void applyGain(cv::Mat &image, double gain)
{
    if (gain == 1.0)
        return;
    cv::multiply(image, cv::Scalar::all(gain), image, 1.0, -1);
}

void blend(const std::vector<QString> &imagePaths, const std::vector<QString> &maskPaths,
           const std::vector<QPoint> &corners, const std::vector<QSize> &sizes, const std::vector<double> &gains,
           double featherWidth, bool useFeather, cv::Mat &result, Approximator::Proxy &progress)
{
    const std::size_t n = imagePaths.size();
    if (n == 0)
        return;
    const QString blending = tr("blending_images");
    reportStatus(progress, blending);

    std::vector<cv::Point> cvCorners;
    std::vector<cv::Size> cvSizes;
    for (std::size_t i = 0; i < n; ++i) {
        cvCorners.emplace_back(corners.at(i).x(), corners.at(i).y());
        cvSizes.emplace_back(sizes.at(i).width(), sizes.at(i).height());
    }
    cv::Ptr<cv::detail::Blender> blender =
        cv::detail::Blender::createDefault(useFeather ? cv::detail::Blender::FEATHER : cv::detail::Blender::MULTI_BAND,
                                           false);
    if (useFeather)
        static_cast<cv::detail::FeatherBlender *>(blender.get())->setSharpness(float(1.0 / featherWidth));
    blender->prepare(cvCorners, cvSizes);

    // The pieces are decoded a batch at a time on every core and fed in their
    // order, so the blend is the same as one read after the other; the masks
    // are kept for the alpha channel instead of being decoded twice.
    const auto stepper = progress.cast<Approximator::Stepper>(n);
    const std::size_t batch = std::size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
    std::vector<cv::Mat> images(batch);
    std::vector<cv::Mat> masks(n);
    for (std::size_t first = 0; first < n; first += batch) {
        progress.checkPoint();
        const std::size_t last = std::min(n, first + batch);
        tbb::parallel_for(first, last, [&](std::size_t i) {
            cv::Mat &image = images[i - first];
            image = readImage(imagePaths[i], cv::IMREAD_COLOR);
            if (useFeather)
                image.convertTo(image, CV_16SC3, 1.0, 0.0);
            applyGain(image, gains.at(i));
            masks[i] = readImage(maskPaths.at(i), cv::IMREAD_GRAYSCALE);
        });
        for (std::size_t i = first; i < last; ++i) {
            progress.checkPoint();
            reportStatus(progress, QStringLiteral("%1 %2/%3").arg(blending).arg(i + 1).arg(n));
            blender->feed(images[i - first], masks[i], cvCorners[i]);
            images[i - first].release();
            stepper->step(1);
        }
    }

    reportStatus(progress, tr("finalizing_orthophoto"));
    cv::Mat blended;
    cv::Mat blendedMask;
    blender->blend(blended, blendedMask);
    blended.convertTo(blended, CV_8U, 1.0, 0.0);

    // The blenders leave colour where no piece reached; the masks decide.
    cv::Mat alpha = cv::Mat::zeros(blended.size(), CV_8UC1);
    int minX = INT_MAX;
    int minY = INT_MAX;
    for (const cv::Point &corner : cvCorners) {
        minX = std::min(minX, corner.x);
        minY = std::min(minY, corner.y);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Mat &mask = masks[i];
        const cv::Point corner = cvCorners.at(i);
        const cv::Rect target(corner.x - minX, corner.y - minY, mask.cols, mask.rows);
        const cv::Rect inside = target & cv::Rect(0, 0, alpha.cols, alpha.rows);
        if (inside.empty())
            continue;
        alpha(inside).setTo(255, mask(inside - target.tl()));
    }
    cv::Mat bgra(blended.size(), CV_8UC4);
    const cv::Mat sources[] = {blended, alpha};
    const int pairs[] = {0, 0, 1, 1, 2, 2, 3, 3};
    cv::mixChannels(sources, 2, &bgra, 1, pairs, 4);
    // Pixels no piece covers are fully transparent and black.
    bgra.setTo(cv::Scalar::all(0), alpha == 0);
    result = bgra;
}

double exposureWorkScale(const std::vector<QSize> &sizes)
{
    if (sizes.empty())
        return 1.0;
    std::uint64_t total = 0;
    for (const QSize &size : sizes)
        total += std::uint64_t(std::int64_t(size.width()) * size.height());
    const std::uint64_t mean = total / sizes.size();
    if (mean == 0)
        return 1.0;
    return std::min(1.0, std::sqrt(1e6 / double(mean)));
}

std::vector<double> compensateExposure(const std::vector<QString> &imagePaths, const std::vector<QString> &maskPaths,
                                       const std::vector<QPoint> &corners, const std::vector<QSize> &sizes,
                                       Approximator::Proxy &progress)
{
    reportStatus(progress, tr("compensating_exposure"));
    const std::size_t n = imagePaths.size();
    if (n == 0)
        return {};
    if (n == 1)
        return {1.0};
    std::vector<QSize> pieceSizes;
    for (std::size_t i = 0; i < n; ++i)
        pieceSizes.push_back(sizes.at(i));
    const double scale = exposureWorkScale(pieceSizes);

    // The pieces are read and reduced in parallel, each into its own slot.
    const std::size_t count = maskPaths.size();
    const auto stepper = progress.cast<Approximator::Stepper>(count);
    std::vector<cv::Point> scaledCorners(count);
    std::vector<cv::UMat> images(count);
    std::vector<std::pair<cv::UMat, std::uint8_t>> masks(count);
    const std::size_t batch = std::size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
    for (std::size_t first = 0; first < count; first += batch) {
        progress.checkPoint();
        const std::size_t last = std::min(count, first + batch);
        tbb::parallel_for(first, last, [&](std::size_t i) {
            const QPoint corner = corners.at(i);
            cv::UMat image;
            readImage(imagePaths.at(i), cv::IMREAD_COLOR).copyTo(image);
            cv::resize(image, images[i], cv::Size(), scale, scale, cv::INTER_LINEAR);
            cv::UMat mask;
            readImage(maskPaths[i], cv::IMREAD_GRAYSCALE).copyTo(mask);
            masks[i].second = std::uint8_t(255);
            cv::resize(mask, masks[i].first, cv::Size(), scale, scale, cv::INTER_NEAREST);
            scaledCorners[i] = cv::Point(int(corner.x() * scale), int(corner.y() * scale));
        });
        stepper->step(last - first);
    }
    cv::Ptr<cv::detail::ExposureCompensator> compensator =
        cv::detail::ExposureCompensator::createDefault(cv::detail::ExposureCompensator::GAIN);
    compensator->feed(scaledCorners, images, masks);
    return static_cast<cv::detail::GainCompensator *>(compensator.get())->gains();
}

void applyGainsToFiles(const std::vector<QString> &imagePaths, const std::vector<double> &gains)
{
    for (std::size_t i = 0; i < imagePaths.size(); ++i) {
        const std::string path = toRelativeStdPath(imagePaths[i]);
        cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
        if (image.empty())
            throw std::runtime_error("Can not read image " + imagePaths[i].toStdString());
        applyGain(image, gains.at(i));
        if (!cv::imwrite(path, image))
            throw std::runtime_error("Can not write image " + imagePaths[i].toStdString());
    }
}

} // namespace DofManipulation
