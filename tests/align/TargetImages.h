#pragma once

// Rendered ground-control targets with known centres for the detector tests:
// antialiased by supersampling, then optionally blurred, noised and passed
// through JPEG. Pixel centres at integer coordinates.

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <vector>

namespace targetimages {

// Grey level (0..255) at a point of the plane.
using Shade = std::function<double(double x, double y)>;

// Renders the pixels of region (clipped to the BGR image), each the mean of 8 x 8 samples.
inline void renderRegion(cv::Mat &image, const cv::Rect &region, const Shade &shade)
{
    const int s = 8;
    const cv::Rect clipped = region & cv::Rect(0, 0, image.cols, image.rows);
    for (int y = clipped.y; y < clipped.y + clipped.height; ++y) {
        for (int x = clipped.x; x < clipped.x + clipped.width; ++x) {
            double sum = 0.0;
            for (int i = 0; i < s; ++i)
                for (int j = 0; j < s; ++j)
                    sum += shade(x - 0.5 + (j + 0.5) / s, y - 0.5 + (i + 0.5) / s);
            const auto v = cv::saturate_cast<unsigned char>(sum / (s * s));
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(v, v, v);
        }
    }
}

// width x height BGR image, each pixel the mean of 8 x 8 samples.
inline cv::Mat render(int width, int height, const Shade &shade)
{
    cv::Mat image(height, width, CV_8UC3);
    renderRegion(image, cv::Rect(0, 0, width, height), shade);
    return image;
}

// A dark disc of the given diameter on a light square three diameters wide, on a mid-grey ground.
inline Shade circleTarget(double cx, double cy, double diameter, double dark = 30.0, double light = 220.0)
{
    return [=](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy <= diameter * diameter * 0.25)
            return dark;
        if (std::fabs(dx) <= 1.5 * diameter && std::fabs(dy) <= 1.5 * diameter)
            return light;
        return 120.0;
    };
}

// Camera effects: Gaussian blur, sensor noise of sigma grey levels and JPEG of the given quality.
inline cv::Mat degrade(const cv::Mat &image, double blur, double noise, int quality, unsigned seed)
{
    cv::Mat out = image.clone();
    if (blur > 0.0)
        cv::GaussianBlur(out, out, cv::Size(0, 0), blur);
    if (noise > 0.0) {
        cv::RNG rng(seed);
        cv::Mat n(out.size(), CV_32FC1);
        rng.fill(n, cv::RNG::NORMAL, 0.0, noise);
        cv::Mat grey;
        cv::extractChannel(out, grey, 0);
        grey.convertTo(grey, CV_32F);
        grey += n;
        grey.convertTo(grey, CV_8U);
        cv::Mat channels[] = {grey, grey, grey};
        cv::merge(channels, 3, out);
    }
    if (quality > 0) {
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", out, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
        out = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
    return out;
}

// A 2 x 2 checkerboard of the given side turned by angle (degrees,
// counter-clockwise): dark upper-left and lower-right squares, on a mid-grey ground.
inline Shade checkerboard(double cx, double cy, double side, double angle = 0.0)
{
    const double a = angle * CV_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return [=](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        const double u = c * dx - s * dy;
        const double v = s * dx + c * dy;
        if (std::fabs(u) > side * 0.5 || std::fabs(v) > side * 0.5)
            return 120.0;
        return (u < 0.0) == (v < 0.0) ? 25.0 : 230.0;
    };
}

} // namespace targetimages
