#include "align/targets/CircleTarget.h"

#include "align/targets/ImagePatch.h"

#include <Eigen/Dense>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace TargetDetectors {

CircleTemplateSizes CircleTemplateSizes::of(double d)
{
    CircleTemplateSizes s;
    s.r = d * 0.5;
    s.w = s.r * 0.25;
    s.rin = static_cast<int>(s.r - s.w * 0.5);
    s.side = 3 * s.rin + ((s.rin + 1) % 2);
    s.half = (s.side - 1) / 2;
    s.sigmaWide = s.r / 1.4;
    s.sigmaNarrow = s.sigmaWide / 1.6;
    s.searchSide = 2 * s.side;
    return s;
}

Eigen::MatrixXf circleTemplate(const CircleTemplateSizes &s)
{
    Eigen::MatrixXf t(s.side, s.side);
    for (int i = 0; i < s.side; ++i) {
        for (int j = 0; j < s.side; ++j) {
            const double di = i - s.half;
            const double dj = j - s.half;
            const double v = (std::sqrt(di * di + dj * dj) - s.rin) * 255.0 / s.w;
            t(i, j) = v <= 0.0 ? 0.0f : (v >= 255.0 ? 255.0f : static_cast<float>(static_cast<int>(v)));
        }
    }
    return t;
}

Eigen::MatrixXf shiftDesignMatrix(const Eigen::MatrixXf &t)
{
    const int n = static_cast<int>(t.rows());
    Eigen::MatrixXf a(n * n, 4);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            float gy;
            float gx;
            if (n < 2) {
                gy = gx = 0.0f;
            } else {
                gy = i == 0 ? t(1, j) - t(0, j)
                            : (i == n - 1 ? t(n - 1, j) - t(n - 2, j) : (t(i + 1, j) - t(i - 1, j)) * 0.5f);
                gx = j == 0 ? t(i, 1) - t(i, 0)
                            : (j == n - 1 ? t(i, n - 1) - t(i, n - 2) : (t(i, j + 1) - t(i, j - 1)) * 0.5f);
            }
            a.row(i * n + j) << gy, gx, t(i, j), 1.0f;
        }
    }
    return a;
}

PatchDetection findCircleTarget(const cv::Mat &patch, double d)
{
    PatchDetection out;
    const CircleTemplateSizes s = CircleTemplateSizes::of(d);
    if (patch.empty() || !(s.r >= 2.0))
        return out;

    cv::Mat grey;
    cv::cvtColor(patch, grey, cv::COLOR_BGR2GRAY);

    cv::Mat blurWide;
    cv::Mat blurNarrow;
    cv::GaussianBlur(grey, blurWide, cv::Size(0, 0), s.sigmaWide, 0, cv::BORDER_DEFAULT);
    cv::GaussianBlur(grey, blurNarrow, cv::Size(0, 0), s.sigmaNarrow, 0, cv::BORDER_DEFAULT);
    const cv::Mat band = blurWide - blurNarrow;

    double m = 0.0;
    cv::Point peak;
    cv::minMaxLoc(band, nullptr, &m, nullptr, &peak);
    out.x = peak.x;
    out.y = peak.y;

    const int t = static_cast<int>(0.8 * m);
    const cv::Mat mask = band > t;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));

    const int h = s.half;
    const bool inside = peak.x >= h && peak.x < patch.cols - h && peak.y >= h && peak.y < patch.rows - h;
    if (contours.size() != 1 || m < 20.0 || !inside)
        return out;

    // The search window: the window rule of extractPatch around the peak.
    const int wh = (s.searchSide - 1) / 2;
    const cv::Rect window = cv::Rect(peak.x - wh, peak.y - wh, s.searchSide, s.searchSide) & cv::Rect(0, 0, grey.cols, grey.rows);
    if (window.width < s.side || window.height < s.side)
        return out;

    const Eigen::MatrixXf templ = circleTemplate(s);
    cv::Mat templImage(s.side, s.side, CV_8UC1);
    for (int i = 0; i < s.side; ++i)
        for (int j = 0; j < s.side; ++j)
            templImage.at<unsigned char>(i, j) = static_cast<unsigned char>(templ(i, j));

    cv::Mat correlation;
    cv::matchTemplate(grey(window), templImage, correlation, cv::TM_CCORR_NORMED);
    cv::Point best;
    cv::minMaxLoc(correlation, nullptr, nullptr, nullptr, &best);
    const int xm = window.x + best.x;
    const int ym = window.y + best.y;

    const Eigen::MatrixXf a = shiftDesignMatrix(templ);
    Eigen::VectorXf b(s.side * s.side);
    for (int i = 0; i < s.side; ++i)
        for (int j = 0; j < s.side; ++j)
            b(i * s.side + j) = grey.at<unsigned char>(ym + i, xm + j);

    const Eigen::Matrix4f normal = a.transpose() * a;
    const Eigen::Matrix4f inverse = normal.fullPivHouseholderQr().solve(Eigen::Matrix4f::Identity());
    const Eigen::MatrixXf projector = inverse * a.transpose();
    const Eigen::Vector4f p = projector * b;

    // The linearised shift holds only for a clear template response and
    // sub-pixel shifts; anything else is no detection.
    const double p2 = p(2);
    if (!(p2 > 0.05))
        return out;
    const double dx = -static_cast<double>(p(1)) / p2;
    const double dy = -static_cast<double>(p(0)) / p2;
    if (!(std::fabs(dx) <= 1.0 && std::fabs(dy) <= 1.0))
        return out;
    out.x = xm + h + dx;
    out.y = ym + h + dy;
    out.valid = std::isfinite(out.x) && std::isfinite(out.y);
    return out;
}

PatchDetection CircleDetector::detectInPatch(const cv::Mat &patch, double size) const
{
    return findCircleTarget(patch, size);
}

} // namespace TargetDetectors
