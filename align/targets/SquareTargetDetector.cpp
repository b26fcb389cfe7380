#include "align/targets/SquareTargetDetector.h"

#include "align/targets/TargetDetectors.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <numeric>

namespace TargetDetectors {

namespace {

const cv::HOGDescriptor &hogDescriptor()
{
    static const cv::HOGDescriptor hog(cv::Size(16, 16), cv::Size(8, 8), cv::Size(4, 4), cv::Size(4, 4), 9);
    return hog;
}

std::vector<float> hogOf(const cv::Mat &grey)
{
    std::vector<float> values;
    hogDescriptor().compute(grey, values, cv::Size(), cv::Size(), std::vector<cv::Point>());
    return values;
}

int roundHalfAway(double v) { return static_cast<int>(std::round(v)); }

struct ContourOrientation
{
    double radians = 0.0;
    double degrees = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    cv::Point rounded;
};

ContourOrientation contourOrientation(const Contour &contour)
{
    ContourOrientation o;
    if (contour.empty())
        return o;
    double mx = 0.0;
    double my = 0.0;
    for (const cv::Point &p : contour) {
        mx += p.x;
        my += p.y;
    }
    mx /= static_cast<double>(contour.size());
    my /= static_cast<double>(contour.size());
    struct Mean
    {
        double x = 0.0, y = 0.0;
        int n = 0;
        void add(const cv::Point &p) { x += p.x, y += p.y, ++n; }
        cv::Point2d value() const { return n ? cv::Point2d(x / n, y / n) : cv::Point2d(0.0, 0.0); }
    } left, right, upper, lower;
    for (const cv::Point &p : contour) {
        if (p.x < mx)
            left.add(p);
        if (p.x > mx)
            right.add(p);
        if (p.y < my)
            upper.add(p);
        if (p.y > my)
            lower.add(p);
    }
    const cv::Point2d l = left.value(), r = right.value(), u = upper.value(), d = lower.value();
    if (cv::norm(d - u) > cv::norm(r - l))
        o.radians = std::atan2(d.x - u.x, d.y - u.y);
    else
        o.radians = std::atan2(r.x - l.x, r.y - l.y);
    o.degrees = o.radians * 180.0 / 3.14159265;
    o.cx = mx;
    o.cy = my;
    o.rounded = cv::Point(roundHalfAway(mx), roundHalfAway(my));
    return o;
}

const double smoothingFractions[] = {0,    0.0025, 0.005, 0.01, 0.015, 0.02, 0.03, 0.04, 0.05, 0.06,
                                     0.07, 0.08,   0.09,  0.1,  0.11,  0.12, 0.13, 0.14, 0.15, 0.16};

bool isWholeTargetProfile(const SquareTargetDetector::ProfileExtrema &e)
{
    if (e.peakValues.size() != 4 || e.valleyValues.size() != 4)
        return false;
    const auto &p = e.peakValues;
    const auto &v = e.valleyValues;
    return p[0] >= 0.2 && p[0] <= 0.5 && p[1] >= 0.2 && p[1] <= 0.5 && p[2] >= 0.81 && p[3] >= 0.81 && v[0] <= 0.19 &&
           v[1] <= 0.19 && v[2] >= 0.5 && v[2] <= 0.8 && v[3] >= 0.5 && v[3] <= 0.8;
}

bool isHalfTargetProfile(const SquareTargetDetector::ProfileExtrema &e)
{
    if (e.peakValues.size() != 2 || e.valleyValues.size() != 2)
        return false;
    const auto &p = e.peakValues;
    const auto &v = e.valleyValues;
    return p[0] > 0.35 && p[0] < 0.54 && p[1] >= 0.85 && v[0] <= 0.1 && v[1] > 0.45 && v[1] < 0.65;
}

struct RingTransitions
{
    std::vector<cv::Point> risingSamples;
    std::vector<cv::Point> fallingSamples;
};

// First arc that rises above 0.5, reaches 0.9 and falls below 0.5 again.
bool arcSearch(const std::vector<float> &values, int &rising, int &falling)
{
    rising = -1;
    bool bright = false;
    for (int k = 1; k < static_cast<int>(values.size()); ++k) {
        const float prev = values[k - 1];
        const float cur = values[k];
        if (rising < 0) {
            if (prev <= 0.5f && cur > 0.5f)
                rising = k;
            else
                continue;
        }
        if (cur >= 0.9f)
            bright = true;
        else if (bright && cur < 0.5f) {
            falling = k;
            return true;
        }
    }
    return false;
}

RingTransitions findRingTransitions(const cv::Mat &window, cv::Point ringCentre, int radius)
{
    RingTransitions t;
    cv::Mat ring = cv::Mat::zeros(window.size(), CV_8UC1);
    cv::circle(ring, ringCentre, radius, cv::Scalar(255), 2, cv::LINE_8, 0);
    std::vector<Contour> contours;
    cv::findContours(ring, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
    if (contours.size() != 1)
        return t;
    const Contour &points = contours[0];
    std::vector<float> values;
    values.reserve(points.size());
    for (const cv::Point &p : points) {
        const cv::Vec3b &c = window.at<cv::Vec3b>(p);
        values.push_back(static_cast<float>(c[0] + c[1] + c[2]) / 3.0f);
    }
    if (values.size() < 2)
        return t;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const float smallest = *lo;
    const float largest = *hi;
    if (largest == smallest)
        return t;
    for (float &v : values)
        v = (v - smallest) / (largest - smallest);

    int l = 0, f = 0;
    if (!arcSearch(values, l, f))
        return t;
    std::vector<float> second;
    std::vector<cv::Point> secondPoints;
    for (int k = f + 1; k < static_cast<int>(values.size()); ++k)
        second.push_back(values[k]), secondPoints.push_back(points[k]);
    for (int k = 0; k < l; ++k)
        second.push_back(values[k]), secondPoints.push_back(points[k]);
    int l2 = 0, f2 = 0;
    if (!arcSearch(second, l2, f2))
        return t;
    t.risingSamples = {points[l], points[l + 1], secondPoints[l2], secondPoints[l2 + 1], ringCentre};
    t.fallingSamples = {points[f - 1], points[f], secondPoints[f2 - 1], secondPoints[f2], ringCentre};
    return t;
}

bool finite(const cv::Point2d &p) { return std::isfinite(p.x) && std::isfinite(p.y); }

} // namespace

cv::Mat SquareTargetDetector::referencePattern()
{
    cv::Mat pattern(16, 16, CV_8UC3, cv::Scalar(255, 255, 255));
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            if ((c < r && r < 15 - c) || (16 - c <= r && r < c))
                pattern.at<cv::Vec3b>(r, c) = cv::Vec3b(0, 0, 0);
    return pattern;
}

SquareTargetDetector::SquareTargetDetector()
{
    cv::Mat grey;
    cv::cvtColor(referencePattern(), grey, cv::COLOR_RGB2GRAY);
    const std::vector<float> values = hogOf(grey);
    hogWindowSize = cv::Size(16, 16);
    referenceDescriptor = cv::Mat(values, true).reshape(1, static_cast<int>(values.size()));
}

float SquareTargetDetector::hogDistance(const cv::Mat &patch) const
{
    cv::Mat resized;
    cv::resize(patch, resized, hogWindowSize, 0, 0, cv::INTER_LINEAR);
    cv::Mat grey;
    cv::cvtColor(resized, grey, cv::COLOR_RGB2GRAY);
    const std::vector<float> values = hogOf(grey);
    const cv::Mat difference = referenceDescriptor - cv::Mat(values).reshape(1, static_cast<int>(values.size()));
    cv::Mat absolute;
    cv::sqrt(difference.mul(difference, 1), absolute);
    return static_cast<float>(cv::sum(absolute)[0]);
}

Contour SquareTargetDetector::rotateContour(const Contour &contour, double angle)
{
    Contour out;
    out.reserve(contour.size());
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    int minX = std::numeric_limits<int>::max();
    int minY = std::numeric_limits<int>::max();
    for (const cv::Point &p : contour) {
        const cv::Point q(roundHalfAway(p.x * c - p.y * s), roundHalfAway(p.x * s + p.y * c));
        minX = std::min(minX, q.x);
        minY = std::min(minY, q.y);
        out.push_back(q);
    }
    for (cv::Point &q : out)
        q -= cv::Point(minX, minY);
    return out;
}

std::vector<double> SquareTargetDetector::movingAverage(const std::vector<double> &values, int window, bool fromEnd)
{
    if (window <= 0)
        return values;
    std::vector<double> in = values;
    if (fromEnd)
        std::reverse(in.begin(), in.end());
    std::vector<double> out(in.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        sum += in[i];
        if (i >= static_cast<std::size_t>(window))
            sum -= in[i - window];
        out[i] = sum / static_cast<double>(std::min<std::size_t>(i + 1, static_cast<std::size_t>(window)));
    }
    if (fromEnd)
        std::reverse(out.begin(), out.end());
    return out;
}

void SquareTargetDetector::findProfileExtrema(int n, const std::vector<double> &values, int limit, ProfileExtrema &e)
{
    e = ProfileExtrema();
    if (n <= 0)
        return;
    const double a = values[0];
    int k = 1;
    while (k < n && values[k] == a)
        ++k;
    if (k >= n)
        return;
    auto peak = [&](int i) { e.peakValues.push_back(values[i]), e.peakIndices.push_back(i); };
    auto valley = [&](int i) { e.valleyValues.push_back(values[i]), e.valleyIndices.push_back(i); };
    bool lookingForValley = a > values[k];
    lookingForValley ? peak(0) : valley(0);
    int last = n - 1;
    for (int i = 0; i + 1 < n; ++i) {
        const double prev = values[i];
        const double next = values[i + 1];
        if (lookingForValley && prev < next) {
            valley(i);
            lookingForValley = false;
        } else if (!lookingForValley && prev > next) {
            peak(i);
            lookingForValley = true;
        }
        if (static_cast<int>(e.peakValues.size()) > limit || static_cast<int>(e.valleyValues.size()) > limit) {
            last = i + 1;
            break;
        }
    }
    if (lookingForValley) {
        e.valleyValues.push_back(values[last]);
        e.valleyIndices.push_back(n - 1);
    } else {
        e.peakValues.push_back(values[last]);
        e.peakIndices.push_back(n - 1);
    }
}

int SquareTargetDetector::classifyProfile(const ProfileExtrema &e)
{
    if (isWholeTargetProfile(e))
        return 1;
    if (isHalfTargetProfile(e))
        return 2;
    return 0;
}

std::shared_ptr<SquareTargetDetector::ObjectParameters> SquareTargetDetector::verifyContour(const Contour &contour,
                                                                                           const cv::Mat &blurredPatch) const
{
    auto record = std::make_shared<ObjectParameters>();
    record->contour = contour;
    record->boundingBox = cv::boundingRect(contour);
    const ContourOrientation o = contourOrientation(contour);
    const Contour rotated = rotateContour(contour, o.radians);
    if (rotated.empty())
        return nullptr;
    int maxX = 0, maxY = 0;
    for (const cv::Point &p : rotated)
        maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    record->mask = cv::Mat::zeros(maxY + 1, maxX + 1, CV_8UC1);
    cv::fillPoly(record->mask, std::vector<Contour>{rotated}, cv::Scalar(255), 4, 0, cv::Point());
    if (record->mask.cols < 7 || record->mask.rows < 7)
        return nullptr;

    std::vector<double> leftColumns, rightColumns;
    std::vector<cv::Point> leftPoints, rightPoints;
    for (int row = 0; row < record->mask.rows; ++row) {
        const unsigned char *line = record->mask.ptr<unsigned char>(row);
        int first = -1, last = -1;
        for (int col = 0; col < record->mask.cols; ++col) {
            if (line[col]) {
                if (first < 0)
                    first = col;
                last = col;
            }
        }
        if (first < 0)
            continue;
        leftColumns.push_back(first), leftPoints.emplace_back(first, row);
        rightColumns.push_back(last), rightPoints.emplace_back(last, row);
    }
    if (leftColumns.empty())
        return nullptr;
    std::vector<double> profile = leftColumns;
    profile.insert(profile.end(), rightColumns.begin(), rightColumns.end());
    std::vector<cv::Point> edgePoints = leftPoints;
    edgePoints.insert(edgePoints.end(), rightPoints.begin(), rightPoints.end());
    const auto [lo, hi] = std::minmax_element(profile.begin(), profile.end());
    const double smallest = *lo, largest = *hi;
    if (largest == smallest)
        return nullptr;
    for (double &v : profile)
        v = (v - smallest) / (largest - smallest);

    const int n = static_cast<int>(profile.size());
    for (const double t : smoothingFractions) {
        const int w = static_cast<int>(n * t);
        const std::vector<double> f = movingAverage(profile, w, false);
        const std::vector<double> b = movingAverage(profile, w, true);
        std::vector<double> s(profile.size());
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = (f[i] + b[i]) * 0.5;
        ProfileExtrema e;
        findProfileExtrema(n, s, 10, e);
        if (e.count() < 4)
            return nullptr;
        record->state = classifyProfile(e);
        record->profile = s;
        record->roundedCentroid = o.rounded;
        record->center = cv::Point2d(o.cx, o.cy);
        record->angle = o.degrees;
        record->peakValues = e.peakValues;
        record->peakIndices = e.peakIndices;
        record->valleyValues = e.valleyValues;
        record->valleyIndices = e.valleyIndices;
        record->score = 1.0 - t;
        if (record->state == 2)
            return record;
        if (record->state == 1 && confirmWholeTarget(*record, edgePoints, blurredPatch))
            return record;
    }
    return nullptr;
}

bool SquareTargetDetector::confirmWholeTarget(ObjectParameters &record, const std::vector<cv::Point> &edges,
                                              const cv::Mat &image) const
{
    const cv::Mat roi = image(record.boundingBox & cv::Rect(0, 0, image.cols, image.rows));
    if (roi.empty())
        return false;
    cv::Mat norm;
    cv::normalize(roi, norm, 0, 255, cv::NORM_MINMAX, -1, cv::noArray());

    const double rotation = 360.0 - record.angle;
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f((norm.cols - 1) * 0.5f, (norm.rows - 1) * 0.5f), rotation, 1.0);
    const cv::Rect2f bounds =
        cv::RotatedRect(cv::Point2f(0.0f, 0.0f), cv::Size2f(norm.cols, norm.rows), static_cast<float>(rotation)).boundingRect2f();
    m.at<double>(0, 2) += bounds.width * 0.5 - norm.cols * 0.5;
    m.at<double>(1, 2) += bounds.height * 0.5 - norm.rows * 0.5;
    cv::Mat rotated;
    const cv::Size rotatedSize(static_cast<int>(std::nearbyint(bounds.width)), static_cast<int>(std::nearbyint(bounds.height)));
    cv::warpAffine(norm, rotated, m, rotatedSize, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));

    if (record.valleyIndices.size() < 2 || record.peakIndices.size() < 4)
        return false;
    const auto at = [&](int index) { return cv::Point2d(edges.at(static_cast<std::size_t>(index))); };
    const cv::Point2d src0 = at(record.valleyIndices[0]), src1 = at(record.peakIndices[2]),
                      src2 = at(record.peakIndices[3]), src3 = at(record.valleyIndices[1]);
    const double side = std::max(cv::norm(src1 - src0), cv::norm(src1 - src2));
    const std::vector<cv::Point2d> source{src0, src1, src2, src3};
    const cv::Point2f s0(src0);
    const std::vector<cv::Point2f> target{s0, s0 + cv::Point2f(side, 0), s0 + cv::Point2f(side, side),
                                          s0 + cv::Point2f(0, side)};
    const cv::Mat h = cv::findHomography(source, target, cv::RANSAC, 3.0, cv::noArray(), 2000, 0.995);
    // A degenerate quadrilateral has no homography: this candidate only is dropped.
    if (h.empty() || !std::isfinite(cv::determinant(h)) || std::fabs(cv::determinant(h)) < 1e-12)
        return false;
    cv::Mat rectified;
    cv::warpPerspective(rotated, rectified, h, rotated.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));

    const int nRows = static_cast<int>(rotated.rows - (side + 1));
    const int nCols = static_cast<int>(rotated.cols - (side + 1));
    if (nRows <= 0 || nCols <= 0)
        return false;
    const int w = static_cast<int>(side);
    float bestDistance = std::numeric_limits<float>::infinity();
    int bestX = 0, bestY = 0;
    for (int x = 0; x < nCols; ++x) {
        for (int y = 0; y < nRows; ++y) {
            const float d = hogDistance(rectified(cv::Rect(x, y, w, w)));
            if (d < bestDistance)
                bestDistance = d, bestX = x, bestY = y;
        }
    }
    if (!(bestDistance < maxHogDistance))
        return false;
    record.score = bestDistance;

    const cv::Mat window = rectified(cv::Rect(bestX, bestY, w, w));
    cv::Point2f centre;
    if (!refineCentre(window, cv::Point(static_cast<int>(w * 0.5), static_cast<int>(w * 0.5)), static_cast<int>(side * 0.5),
                      record.edgePoints, centre))
        return false;

    cv::Mat hf;
    h.convertTo(hf, CV_32F);
    cv::Mat hInverse;
    if (cv::invert(hf, hInverse, cv::DECOMP_LU) == 0.0)
        return false;
    cv::Mat mInverse;
    cv::invertAffineTransform(m, mInverse);
    mInverse.convertTo(mInverse, CV_32F);
    const auto toPatch = [&](cv::Point2f p) {
        p += cv::Point2f(bestX, bestY);
        const cv::Matx33f hi(hInverse);
        const cv::Vec3f q = hi * cv::Vec3f(p.x, p.y, 1.0f);
        const cv::Point2f r(q[0] / q[2], q[1] / q[2]);
        const cv::Matx23f mi(mInverse);
        return cv::Point2f(mi(0, 0) * r.x + mi(0, 1) * r.y + mi(0, 2) + record.boundingBox.x,
                           mi(1, 0) * r.x + mi(1, 1) * r.y + mi(1, 2) + record.boundingBox.y);
    };
    const cv::Point2d c(toPatch(centre));
    if (!finite(c))
        return false;
    record.center = c;
    for (cv::Point2f &e : record.edgePoints)
        e = toPatch(e);
    return true;
}

bool SquareTargetDetector::refineCentre(const cv::Mat &window, cv::Point ringCentre, int radius, cv::Point2f edgePoints[4],
                                        cv::Point2f &centre)
{
    centre = cv::Point2f(0.0f, 0.0f);
    const RingTransitions t = findRingTransitions(window, ringCentre, radius);
    if (t.risingSamples.empty())
        return false;
    const cv::Point c = ringCentre;
    const std::pair<cv::Point, cv::Point> wedges[4] = {{t.risingSamples[0], t.risingSamples[1]},
                                                       {t.risingSamples[2], t.risingSamples[3]},
                                                       {t.fallingSamples[0], t.fallingSamples[1]},
                                                       {t.fallingSamples[2], t.fallingSamples[3]}};
    cv::Point2f e[4];
    for (int k = 0; k < 4; ++k) {
        cv::Mat drawn = cv::Mat::zeros(window.size(), CV_8UC1);
        cv::line(drawn, wedges[k].first, c, cv::Scalar(255), 2, cv::LINE_AA, 0);
        cv::line(drawn, wedges[k].second, c, cv::Scalar(255), 2, cv::LINE_AA, 0);
        double sx = 0.0, sy = 0.0;
        long count = 0;
        for (int row = 0; row < drawn.rows; ++row)
            for (int col = 0; col < drawn.cols; ++col)
                if (drawn.at<unsigned char>(row, col))
                    sx += col, sy += row, ++count;
        if (count == 0)
            return false;
        e[k] = cv::Point2f(static_cast<float>(sx / count), static_cast<float>(sy / count));
        edgePoints[k] = e[k];
    }
    const cv::Point2f d1 = e[1] - e[0];
    const cv::Point2f d2 = e[3] - e[2];
    const float cross = d1.x * d2.y - d1.y * d2.x;
    if (std::fabs(cross) < 1e-8f)
        return false;
    const float u = ((e[2].x - e[0].x) * d2.y - (e[2].y - e[0].y) * d2.x) / cross;
    centre = e[0] + u * d1;
    return true;
}

std::vector<SquareTargetDetector::HalfPair> SquareTargetDetector::findHalfPairs(const std::vector<Contour> &halves)
{
    std::vector<HalfPair> out;
    struct Corner
    {
        int x, y, label;
    };
    struct CornerPair
    {
        Corner from, to;
        double distance;
    };
    for (int i = 0; i < static_cast<int>(halves.size()); ++i) {
        for (int j = 0; j < static_cast<int>(halves.size()); ++j) {
            if (i == j)
                continue;
            const cv::Rect ri = cv::boundingRect(halves[i]);
            const cv::Rect rj = cv::boundingRect(halves[j]);
            const cv::Rect overlap = ri & rj;
            if (overlap.width > 0 && overlap.height > 0)
                continue;
            const Corner corners[8] = {{ri.x, ri.y, 1},           {ri.x + ri.width, ri.y, 1},
                                       {ri.x, ri.y + ri.height, 1}, {ri.x + ri.width, ri.y + ri.height, 1},
                                       {rj.x, rj.y, 2},           {rj.x + rj.width, rj.y, 2},
                                       {rj.x, rj.y + rj.height, 2}, {rj.x + rj.width, rj.y + rj.height, 2}};
            std::vector<CornerPair> pairs;
            for (const Corner &from : corners) {
                CornerPair best{from, from, -1.0};
                for (const Corner &to : corners) {
                    if (to.label == from.label)
                        continue;
                    const double d = std::hypot(static_cast<double>(to.x - from.x), static_cast<double>(to.y - from.y));
                    if (d > best.distance)
                        best = {from, to, d};
                }
                pairs.push_back(best);
            }
            std::stable_sort(pairs.begin(), pairs.end(),
                             [](const CornerPair &a, const CornerPair &b) { return a.distance > b.distance; });
            const CornerPair &span = pairs.front();
            const int spanArea = std::abs(span.to.x - span.from.x) * std::abs(span.to.y - span.from.y);
            if (spanArea < 1)
                continue;

            HalfPair pair;
            pair.points = halves[i];
            pair.points.insert(pair.points.end(), halves[j].begin(), halves[j].end());
            pair.first = i;
            pair.second = j;
            pair.boxAreaFirst = ri.width * ri.height;
            pair.boxAreaSecond = rj.width * rj.height;
            pair.spanArea = spanArea;
            pair.areaFirst = static_cast<int>(cv::contourArea(halves[i]));
            pair.areaSecond = static_cast<int>(cv::contourArea(halves[j]));
            const cv::Moments mi = cv::moments(halves[i]);
            const cv::Moments mj = cv::moments(halves[j]);
            pair.centroidFirst = cv::Point2f(static_cast<float>(mi.m10 / mi.m00), static_cast<float>(mi.m01 / mi.m00));
            pair.centroidSecond = cv::Point2f(static_cast<float>(mj.m10 / mj.m00), static_cast<float>(mj.m01 / mj.m00));
            const cv::Point2d ci(mi.m10 / mi.m00, mi.m01 / mi.m00);
            const cv::Point2d cj(mj.m10 / mj.m00, mj.m01 / mj.m00);
            pair.middle = (ci + cj) * 0.5;
            pair.centroidDistance = cv::norm(ci - cj);
            for (const cv::Point &p : halves[i])
                pair.radiiFirst.push_back(cv::norm(cv::Point2d(p) - ci));
            for (const cv::Point &p : halves[j])
                pair.radiiSecond.push_back(cv::norm(cv::Point2d(p) - cj));
            const auto mean = [](const std::vector<double> &v) {
                return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
            };
            pair.meanRadiusFirst = mean(pair.radiiFirst);
            pair.meanRadiusSecond = mean(pair.radiiSecond);
            pair.gap = std::fabs(pair.centroidDistance - pair.meanRadiusSecond - pair.meanRadiusFirst);
            pair.gapByDistance = pair.gap / pair.centroidDistance;
            pair.gapRatio = pair.gap / (2.0 * pair.meanRadiusSecond + 2.0 * pair.meanRadiusFirst);
            pair.areaDissimilarity = 1.0 - static_cast<double>(std::min(pair.areaFirst, pair.areaSecond)) /
                                               static_cast<double>(std::max(pair.areaFirst, pair.areaSecond));
            out.push_back(std::move(pair));
        }
    }
    return out;
}

std::vector<SquareTargetDetector::Result> SquareTargetDetector::detect(const cv::Mat &patch, double size) const
{
    cv::Mat blurred;
    cv::medianBlur(patch, blurred, 5);
    cv::Mat grey;
    cv::cvtColor(blurred, grey, cv::COLOR_BGR2GRAY);
    const bool filterSize = size > 0.0;
    const double minSide = 0.4 * size;
    const double maxSide = 2.0 * size;

    std::vector<std::shared_ptr<ObjectParameters>> candidates;
    std::vector<Contour> halves;
    const auto addCandidate = [&candidates](const std::shared_ptr<ObjectParameters> &c) {
        const cv::Point2f centre(c->center);
        for (const auto &existing : candidates)
            if (cv::Point2f(existing->center) == centre)
                return;
        candidates.push_back(c);
    };

    // The same contour comes back at many thresholds; its verdict does not change.
    const auto less = [](const Contour &a, const Contour &b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const cv::Point &p, const cv::Point &q) {
            return p.x != q.x ? p.x < q.x : p.y < q.y;
        });
    };
    std::map<Contour, std::shared_ptr<ObjectParameters>, decltype(less)> verdicts(less);
    std::set<Contour, decltype(less)> knownHalves(less);
    const auto verify = [&](const Contour &contour) {
        const auto known = verdicts.find(contour);
        if (known != verdicts.end())
            return known->second;
        auto record = verifyContour(contour, blurred);
        verdicts.emplace(contour, record);
        return record;
    };

    cv::Mat mask;
    std::vector<Contour> contours;
    for (const int polarity : {cv::THRESH_BINARY, cv::THRESH_BINARY_INV}) {
        for (int t = 1; t <= 254; ++t) {
            cv::threshold(grey, mask, t, 255, polarity);
            cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
            for (const Contour &contour : contours) {
                if (filterSize) {
                    const cv::Rect box = cv::boundingRect(contour);
                    const int m = std::min(box.width, box.height);
                    if (!(minSide < m && m < maxSide))
                        continue;
                }
                const auto record = verify(contour);
                if (!record)
                    continue;
                // A half found again with the same points adds no new pair.
                if (record->state == 2 && knownHalves.insert(contour).second)
                    halves.push_back(contour);
                else if (record->state == 1)
                    addCandidate(record);
            }
        }
    }

    for (const HalfPair &pair : findHalfPairs(halves)) {
        if (!(pair.areaDissimilarity < 0.15 && pair.gapRatio > 0.0 && pair.gapRatio < 0.5) ||
            pair.centroidFirst == pair.centroidSecond)
            continue;
        const auto a = verify(halves[static_cast<std::size_t>(pair.first)]);
        const auto b = verify(halves[static_cast<std::size_t>(pair.second)]);
        const auto c = verify(pair.points);
        if (a && b && c && a->state == 2 && b->state == 2 && c->state == 1)
            addCandidate(c);
    }

    // Groups: every candidate opens one with the candidates whose boxes meet its box.
    const auto meets = [](const cv::Rect &a, const cv::Rect &b) {
        return (a & b).area() > 0 || a.contains(cv::Point(b.x + b.width, b.y + b.height)) ||
               b.contains(cv::Point(a.x + a.width, a.y + a.height));
    };
    // A HOG distance of exactly 0 would weigh infinitely; it weighs as a tiny one.
    const auto weightOf = [](const ObjectParameters &c) { return 100.0 / std::max(c.score, 1e-9); };
    std::vector<Result> results;
    std::vector<bool> placed(candidates.size(), false);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (placed[i])
            continue;
        std::vector<std::size_t> members{i};
        for (std::size_t j = 0; j < candidates.size(); ++j) {
            if (j != i && meets(candidates[i]->boundingBox, candidates[j]->boundingBox)) {
                members.push_back(j);
                placed[j] = true;
            }
        }
        Result result;
        cv::Point2d sum(0.0, 0.0);
        for (const std::size_t k : members) {
            const double w = weightOf(*candidates[k]);
            result.weight += w;
            sum += w * candidates[k]->center;
        }
        result.position = sum / result.weight;
        results.push_back(result);
    }
    std::stable_sort(results.begin(), results.end(), [](const Result &a, const Result &b) { return a.weight > b.weight; });
    return results;
}

PatchDetection SqaureDetector::detectInPatch(const cv::Mat &patch, double size) const
{
    PatchDetection out;
    if (patch.empty() || !(size >= 4.0))
        return out;
    SquareTargetDetector detector;
    detector.setMaxHogDistance(35.0);
    const std::vector<SquareTargetDetector::Result> results = detector.detect(patch, size);
    if (results.empty())
        return out;
    out.x = results.front().position.x;
    out.y = results.front().position.y;
    out.valid = results.size() == 1 && std::isfinite(out.x) && std::isfinite(out.y);
    return out;
}

} // namespace TargetDetectors
