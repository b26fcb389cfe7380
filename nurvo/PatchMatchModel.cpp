#include "nurvo/PatchMatchModel.h"

#include "nurvo/View.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace nurvo {

namespace {

float clampUnit(float c)
{
    return std::max(-1.f, std::min(1.f, c));
}

Eigen::Vector3f unitRay(const Eigen::Matrix3f &Kinv, float x, float y)
{
    return (Kinv * Eigen::Vector3f(x, y, 1.f)).normalized();
}

} // namespace

ModelConstants::ModelConstants(const NURVOOptions &o)
    : PhotometricConsistency_ColorDispersionNormalization(1.f / (2.f * o.colorDispersion * o.colorDispersion))
    , PhotometricConsistency_SpatialDispersionNormalization(1.f / (2.f * o.spatialDispersion * o.spatialDispersion))
    , MessageCalculator_ColorSimilarityNormalization(1.f / (2.f * o.colorSimilaritySigma * o.colorSimilaritySigma))
    , MessageCalculator_VisibilityProbabilityNormalization(static_cast<float>(
          1.0 / (double(o.colorSimilaritySigma) * 1.2533141373155001 *
                 std::erf(1.4142135623730951 / double(o.colorSimilaritySigma)))))
    , Priors_IncidentPriorNormalization(1.f / (2.f * o.incidentPriorSigma * o.incidentPriorSigma))
    , Priors_TriangulationPriorNormalization(1.f / (o.minTriangulationAngle * o.minTriangulationAngle))
    , Priors_MinTriangulationPrior(o.minTriangulationAngle)
{
}

float MessageCalculator_visibilityProbability(const ModelConstants &k, float c)
{
    const float e = 1.f - c;
    return k.MessageCalculator_VisibilityProbabilityNormalization *
           std::exp(-k.MessageCalculator_ColorSimilarityNormalization * e * e);
}

float MessageCalculator_forwardMessage(const ModelConstants &k, float c, float alpha)
{
    const float e = MessageCalculator_visibilityProbability(k, c);
    const float p1 = kStayProbability * alpha + kSwitchProbability * (1.f - alpha);
    const float p0 = kSwitchProbability * alpha + kStayProbability * (1.f - alpha);
    return p1 * e / (p1 * e + kNotSelectedDensity * p0);
}

float MessageCalculator_backwardMessage(const ModelConstants &k, float c, float beta)
{
    const float e = MessageCalculator_visibilityProbability(k, c);
    const float a = beta * e;
    const float b = kNotSelectedDensity * (1.f - beta);
    const float p1 = kStayProbability * a + kSwitchProbability * b;
    const float p0 = kSwitchProbability * a + kStayProbability * b;
    return p1 / (p0 + p1);
}

float SelectionProbability(float forward, float backward, float previous, float t)
{
    const float both = forward * backward;
    const float q = both / (both + (1.f - forward) * (1.f - backward));
    return t * q + (1.f - t) * previous;
}

float filterThreshold(const ModelConstants &constants, const NURVOOptions &options)
{
    return MessageCalculator_visibilityProbability(constants, options.filterMinColorSimilarity);
}

float triangulationAngle(const Eigen::Vector3f &X, const Eigen::Vector3f &centre)
{
    const Eigen::Vector3f fromSource = X - centre;
    return std::acos(clampUnit(X.dot(fromSource) / (X.norm() * fromSource.norm())));
}

float triangulationPrior(const ModelConstants &k, float angle)
{
    const float d = std::min(angle, k.Priors_MinTriangulationPrior) - k.Priors_MinTriangulationPrior;
    return 1.f - k.Priors_TriangulationPriorNormalization * d * d;
}

float incidentAngle(const Eigen::Vector3f &X, const Eigen::Vector3f &normal, const Eigen::Vector3f &centre)
{
    const Eigen::Vector3f toSource = centre - X;
    return std::acos(clampUnit(normal.dot(toSource) / (normal.norm() * toSource.norm())));
}

float incidentPrior(const ModelConstants &k, float angle)
{
    return std::exp(-k.Priors_IncidentPriorNormalization * angle * angle);
}

float resolutionPrior(const Eigen::Matrix3f &Kinv, const SrcView &source, int x, int y, int w,
                      const Eigen::Vector3f &normal, float planeConstant)
{
    const int cx[4] = {x - w, x + w, x + w, x - w};
    const int cy[4] = {y - w, y - w, y + w, y + w};
    Eigen::Vector2f corner[4];
    for (int i = 0; i < 4; ++i) {
        const Eigen::Vector3f ray = unitRay(Kinv, float(cx[i]), float(cy[i]));
        corner[i] = source.project(ray * (planeConstant / normal.dot(ray)));
    }
    float twiceArea = 0.f;
    for (int i = 0; i < 4; ++i) {
        const Eigen::Vector2f &a = corner[i];
        const Eigen::Vector2f &b = corner[(i + 1) % 4];
        twiceArea += a.x() * b.y() - b.x() * a.y();
    }
    const float area = std::abs(0.5f * twiceArea);
    const float side = float(2 * w + 1);
    const float reference = side * side;
    return area <= reference ? area / reference : reference / area;
}

float sweepPerturbation(float perturbation, int iteration, int direction)
{
    return static_cast<float>(double(perturbation) / std::pow(2.0, iteration + direction / 4.0));
}

float stateTransitionProbability(int sweep, int iterations)
{
    return 1.f - float(sweep) / float(4 * iterations);
}

float uniformFloat(std::uint32_t bits)
{
    const float u = float(bits) * 0x1p-32f;
    return u >= 1.f ? 0.99999994f : u;
}

double uniformDouble(std::uint32_t first, std::uint32_t second)
{
    const double u = (double(first) + double(second) * 0x1p32) * 0x1p-64;
    return u >= 1.0 ? 0.99999999999999989 : u;
}

Eigen::Vector3f perpendicularTo(const Eigen::Vector3f &a)
{
    const float ax = std::abs(a.x()), ay = std::abs(a.y()), az = std::abs(a.z());
    if (az > std::max(ax, ay))
        return Eigen::Vector3f(-a.z(), 0.f, a.x());
    if (ay > ax)
        return Eigen::Vector3f(0.f, a.z(), -a.y());
    return Eigen::Vector3f(a.y(), -a.x(), 0.f);
}

Eigen::Vector3f angleAxisRotate(const Eigen::Vector3f &v, const Eigen::Vector3f &axis, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + axis.cross(v) * s + axis * (axis.dot(v) * (1.f - c));
}

float RandomDepthGenerator::operator()(float depthMin, float depthMax, std::mt19937 &generator) const
{
    return depthMin + uniformFloat(generator) * (depthMax - depthMin);
}

float RandomDepthGenerator::perturb(float depth, float p, std::mt19937 &generator) const
{
    return (*this)((1.f - p) * depth, (1.f + p) * depth, generator);
}

Eigen::Vector3f RandomNormalGenerator::fromUniforms(const Eigen::Vector3f &a, float cosLimit, float u1, float u2)
{
    const float phi = static_cast<float>(2.0L * 3.14159265358979323846L * u1);
    const float cosTheta = cosLimit + u2 * (1.f - cosLimit);
    const float sinTheta = std::sin(std::acos(cosTheta));
    const Eigen::Vector3f e1 = perpendicularTo(a).normalized();
    const Eigen::Vector3f e2 = a.cross(e1).normalized();
    return cosTheta * a + sinTheta * (std::cos(phi) * e1 + std::sin(phi) * e2);
}

Eigen::Vector3f RandomNormalGenerator::operator()(const Eigen::Vector3f &a, float cosLimit,
                                                  std::mt19937 &generator) const
{
    const float u1 = uniformFloat(generator);
    const float u2 = uniformFloat(generator);
    return fromUniforms(a, cosLimit, u1, u2);
}

Eigen::Vector3f RandomNormalGenerator::perturb(const Eigen::Vector3f &normal, const Eigen::Vector3f &viewing, float p,
                                               std::mt19937 &generator) const
{
    Eigen::Vector3f n = (*this)(normal, std::cos(0.25f * kNormalLimitAngle * p), generator);
    const float c = clampUnit(n.dot(viewing));
    if (c < kNormalLimitCos) {
        const Eigen::Vector3f axis = n.cross(viewing).normalized();
        n = angleAxisRotate(n, axis, 2.f * (std::acos(c) - kNormalLimitAngle)).normalized();
    }
    return n;
}

float propagateDepth(const Eigen::Matrix3f &Kinv, int x, int y, int xPrevious, int yPrevious, float depth,
                     const Eigen::Vector3f &normal)
{
    const Eigen::Vector3f previousPoint = Kinv * Eigen::Vector3f(float(xPrevious), float(yPrevious), 1.f) * depth;
    const Eigen::Vector3f ray = unitRay(Kinv, float(x), float(y));
    const float t = normal.dot(previousPoint) / normal.dot(ray);
    const float propagated = t * ray.z();
    return propagated > 0.f ? propagated : depth;
}

void WindowWeights::compute(const ModelConstants &k, const Image<float> &image, int x, int y, int w)
{
    radius = w;
    const int side = 2 * w + 1;
    weights.resize(std::size_t(side) * side);
    intensities.resize(weights.size());
    const float centre = image(y, x);
    const float colourNorm = k.PhotometricConsistency_ColorDispersionNormalization;
    const float spatialNorm = k.PhotometricConsistency_SpatialDispersionNormalization;
    float total = 0.f;
    std::size_t index = 0;
    for (int dy = -w; dy <= w; ++dy) {
        const float *row = &image(y + dy, x - w);
        for (int dx = -w; dx <= w; ++dx, ++index) {
            const float value = row[dx + w];
            const float difference = centre - value;
            const float weight =
                std::exp(-colourNorm * difference * difference - spatialNorm * float(dx * dx + dy * dy));
            weights[index] = weight;
            intensities[index] = value;
            total += weight;
        }
    }
    sum = total;
}

namespace {

// The bilinear sample of four neighbours known to lie inside the image.
inline float sampleInside(const float *data, int width, float u, float v)
{
    const int u0 = int(u), v0 = int(v);
    const float fx = u - float(u0), fy = v - float(v0);
    const float *top = data + std::size_t(v0) * std::size_t(width) + std::size_t(u0);
    const float *bottom = top + width;
    const float upper = top[0] + fx * (top[1] - top[0]);
    const float lower = bottom[0] + fx * (bottom[1] - bottom[0]);
    return upper + fy * (lower - upper);
}

// The bilinear sample near or beyond the border: the inside neighbours only.
float sampleAtBorder(const Image<float> &image, float u, float v)
{
    const int width = image.Width(), height = image.Height();
    // Also rejects not-a-number and positions too far out to convert.
    if (!(u > -1.f && v > -1.f && u < float(width) && v < float(height)))
        return 0.f;
    const float u0f = std::floor(u), v0f = std::floor(v);
    const int u0 = int(u0f), v0 = int(v0f);
    const float fx = u - u0f, fy = v - v0f;
    const int xs[4] = {u0, u0 + 1, u0, u0 + 1};
    const int ys[4] = {v0, v0, v0 + 1, v0 + 1};
    const float ws[4] = {(1.f - fx) * (1.f - fy), fx * (1.f - fy), (1.f - fx) * fy, fx * fy};
    float weight = 0.f, value = 0.f;
    for (int i = 0; i < 4; ++i) {
        if (xs[i] < 0 || ys[i] < 0 || xs[i] >= width || ys[i] >= height)
            continue;
        weight += ws[i];
        value += ws[i] * image(ys[i], xs[i]);
    }
    if (weight <= 0.2f)
        return 0.f;
    return weight == 1.f ? value : value / weight;
}

inline float sample(const Image<float> &image, float u, float v)
{
    if (u >= 0.f && v >= 0.f && u < float(image.Width() - 1) && v < float(image.Height() - 1))
        return sampleInside(image.data(), image.Width(), u, v);
    return sampleAtBorder(image, u, v);
}

// Accumulates the weighted source samples of the window through H; Inside
// skips the border test when the whole window maps inside the source. The
// positions of a window row are computed first, in a loop the compiler
// vectorises, then sampled.
template <bool Inside>
void accumulateWindow(const Eigen::Matrix3f &H, const WindowWeights &window, int x, int y, const Image<float> &image,
                      float &sumS, float &sumSS, float &sumSR)
{
    constexpr int kMaxSide = 2 * 64 + 1;
    const int w = window.radius;
    const int side = 2 * w + 1;
    const float sx = H(0, 0), sy = H(1, 0), sz = H(2, 0);
    const float *weight = window.weights.data();
    const float *reference = window.intensities.data();
    const float *data = image.data();
    const int width = image.Width();
    float us[kMaxSide], vs[kMaxSide];
    float s1 = 0.f, s2 = 0.f, s3 = 0.f;
    for (int dy = -w; dy <= w; ++dy) {
        const Eigen::Vector3f h0 = H * Eigen::Vector3f(float(x - w), float(y + dy), 1.f);
        for (int i = 0; i < side; ++i) {
            const float step = float(i);
            const float inverse = 1.f / (h0.z() + step * sz);
            us[i] = (h0.x() + step * sx) * inverse;
            vs[i] = (h0.y() + step * sy) * inverse;
        }
        for (int i = 0; i < side; ++i, ++weight, ++reference) {
            const float S = Inside ? sampleInside(data, width, us[i], vs[i]) : sample(image, us[i], vs[i]);
            const float ws = *weight * S;
            s1 += ws;
            s2 += ws * S;
            s3 += ws * *reference;
        }
    }
    sumS = s1;
    sumSS = s2;
    sumSR = s3;
}

// Returns whether the four window corners map strictly inside the source's
// sampling area with positive depth; the window's image is then convex and inside.
bool windowInside(const Eigen::Matrix3f &H, int x, int y, int w, int width, int height)
{
    const int cx[4] = {x - w, x + w, x + w, x - w};
    const int cy[4] = {y - w, y - w, y + w, y + w};
    for (int i = 0; i < 4; ++i) {
        const Eigen::Vector3f h = H * Eigen::Vector3f(float(cx[i]), float(cy[i]), 1.f);
        if (!(h.z() > 0.f))
            return false;
        const float u = h.x() / h.z(), v = h.y() / h.z();
        if (!(u >= 0.5f && v >= 0.5f && u < float(width) - 1.5f && v < float(height) - 1.5f))
            return false;
    }
    return true;
}

} // namespace

float sampleBilinear(const Image<float> &image, float u, float v)
{
    return sample(image, u, v);
}

float computeColorSimilarity(const Eigen::Matrix3f &Kinv, const WindowWeights &window, float mean, float meanSquares,
                             int x, int y, float depth, const Eigen::Vector3f &normal, const SrcView &source)
{
    const double varianceRef = double(meanSquares) - double(mean) * double(mean);
    const Eigen::Vector3f X = Kinv * Eigen::Vector3f(float(x), float(y), 1.f) * depth;
    const Eigen::Matrix3f P3 = source.P.leftCols<3>();
    const Eigen::Vector3f P4 = source.P.col(3);
    const Eigen::Vector3f h = P3 * X + P4;
    const float u = h.x() / h.z(), v = h.y() / h.z();
    if (!(h.z() > 0.f) || !(u >= 0.f && u < float(source.width - 1) && v >= 0.f && v < float(source.height - 1)))
        return -1.f;
    if (varianceRef < kVarianceFloor)
        return -1.f;
    // The window's plane maps reference pixels to source pixels through one
    // homography, stepped along each window row. Its overall sign and scale
    // do not change the pixels.
    const float q = normal.dot(X);
    Eigen::Matrix3f H = (q * P3 + P4 * normal.transpose()) * Kinv;
    if ((H.row(2) * Eigen::Vector3f(float(x), float(y), 1.f)).value() < 0.f)
        H = -H;
    float sumS, sumSS, sumSR;
    const int w = window.radius;
    if (windowInside(H, x, y, w, source.image.Width(), source.image.Height()))
        accumulateWindow<true>(H, window, x, y, source.image, sumS, sumSS, sumSR);
    else
        accumulateWindow<false>(H, window, x, y, source.image, sumS, sumSS, sumSR);
    const double total = window.sum;
    const double meanS = sumS / total;
    const double varianceS = sumSS / total - meanS * meanS;
    if (varianceS < kVarianceFloor)
        return -1.f;
    const double ncc = (sumSR / total - double(mean) * meanS) / std::sqrt(varianceS * varianceRef);
    if (ncc >= 1.0)
        return 1.f;
    return static_cast<float>(std::max(-1.0, ncc));
}

float reprojectionError(const RefView &reference, const SrcView &source, int x, int y, float depth, float maxError)
{
    if (source.depth.size() == 0)
        return maxError;
    const Eigen::Vector3f X = reference.Kinv * Eigen::Vector3f(float(x), float(y), 1.f) * depth;
    float z = 0.f;
    const Eigen::Vector2f uv = source.project(X, &z);
    if (!(uv.x() >= 0.f && uv.x() < float(source.width - 1) && uv.y() >= 0.f && uv.y() < float(source.height - 1) &&
          z > 0.f))
        return maxError;
    const int column = int(std::round(uv.x())), row = int(std::round(uv.y()));
    if (row >= source.depth.Height() || column >= source.depth.Width())
        return maxError;
    const Eigen::Vector3f Y = source.unproject(uv, source.depth(row, column));
    const float error = (reference.project(Y) - Eigen::Vector2f(float(x), float(y))).norm();
    return std::isnan(error) ? maxError : std::min(error, maxError);
}

int drawSource(const std::vector<double> &cumulative, double u)
{
    const auto found = std::lower_bound(cumulative.begin(), cumulative.end(), u);
    if (found == cumulative.end())
        return int(cumulative.size()) - 1;
    return int(found - cumulative.begin());
}

} // namespace nurvo
