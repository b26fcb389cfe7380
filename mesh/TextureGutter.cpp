// oneTBB before Qt: TBB declares members named emit.
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include "mesh/TextureGutter.h"

#include <QImage>

#include <cfloat>
#include <limits>
#include <vector>

namespace {

constexpr float Far = FLT_MAX;

// One-dimensional squared distance transform (lower envelope of parabolas)
// of f[0 .. n) into d; v and z are scratch of n and n + 1 entries.
void distanceTransform1d(const float *f, int n, float *d, std::vector<int> &v, std::vector<double> &z)
{
    const auto parabola = [&](int q, int p) {
        return ((double(f[q]) + double(q) * q) - (double(f[p]) + double(p) * p)) / (2.0 * q - 2.0 * p);
    };
    int k = 0;
    v[0] = 0;
    z[0] = -double(Far);
    z[1] = double(Far);
    for (int q = 1; q < n; ++q) {
        double s = parabola(q, v[std::size_t(k)]);
        while (k > 0 && s <= z[std::size_t(k)]) {
            --k;
            s = parabola(q, v[std::size_t(k)]);
        }
        ++k;
        v[std::size_t(k)] = q;
        z[std::size_t(k)] = s;
        z[std::size_t(k) + 1] = double(Far);
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[std::size_t(k) + 1] < q)
            ++k;
        const int p = v[std::size_t(k)];
        const double value = double(q - p) * (q - p) + double(f[p]);
        d[q] = value >= double(Far) ? Far : float(value);
    }
}

// Squared distance of every pixel to the nearest opaque one (Far when none).
std::vector<float> opaqueDistances(const QImage &image)
{
    const int w = image.width(), h = image.height();
    std::vector<float> field(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            field[std::size_t(y) * std::size_t(w) + std::size_t(x)] = qAlpha(row[x]) == 255 ? 0.0f : Far;
    }
    const int longest = std::max(w, h);
    std::vector<float> in(static_cast<std::size_t>(longest)), out(static_cast<std::size_t>(longest));
    std::vector<int> v(static_cast<std::size_t>(longest));
    std::vector<double> z(static_cast<std::size_t>(longest) + 1);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            in[std::size_t(y)] = field[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        distanceTransform1d(in.data(), h, out.data(), v, z);
        for (int y = 0; y < h; ++y)
            field[std::size_t(y) * std::size_t(w) + std::size_t(x)] = out[std::size_t(y)];
    }
    for (int y = 0; y < h; ++y) {
        float *row = field.data() + std::size_t(y) * std::size_t(w);
        std::copy(row, row + w, in.begin());
        distanceTransform1d(in.data(), w, row, v, z);
    }
    return field;
}

} // namespace

void addGutter(QImage &image, int gutter)
{
    if (image.width() <= 0 || image.height() <= 0 || gutter <= 0)
        return;
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    const std::vector<float> field = opaqueDistances(image);
    const QImage &source = image;
    QImage copy = image.copy();
    const float limit = float(gutter) * float(gutter);
    tbb::parallel_for(tbb::blocked_range2d<int, int>(0, h, 1, 0, w, 1), [&](const tbb::blocked_range2d<int, int> &r) {
        for (int y = r.rows().begin(); y < r.rows().end(); ++y) {
            QRgb *out = reinterpret_cast<QRgb *>(copy.scanLine(y));
            const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            for (int x = r.cols().begin(); x < r.cols().end(); ++x) {
                if (qAlpha(in[x]) == 255 || field[std::size_t(y) * std::size_t(w) + std::size_t(x)] > limit)
                    continue;
                int best = std::numeric_limits<int>::max();
                QRgb value = 0;
                for (int dy = -gutter; dy <= gutter; ++dy) {
                    const int sy = y + dy;
                    if (sy < 0 || sy >= h)
                        continue;
                    const QRgb *row = reinterpret_cast<const QRgb *>(source.constScanLine(sy));
                    for (int dx = -gutter; dx <= gutter; ++dx) {
                        const int sx = x + dx;
                        if (sx < 0 || sx >= w || qAlpha(row[sx]) != 255)
                            continue;
                        const int d = dx * dx + dy * dy;
                        if (d < best) {
                            best = d;
                            value = row[sx];
                        }
                    }
                }
                if (best != std::numeric_limits<int>::max())
                    out[x] = value;
            }
        }
    });
    image = copy;
}
