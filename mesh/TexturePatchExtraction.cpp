// oneTBB before Qt: TBB declares members named emit.
#include "mesh/TexturePatchExtraction.h"

#include "mesh/TextureGutter.h"
#include "model/HolmvarenMesh.h"

#include <algorithm>
#include <cmath>

namespace {

unsigned char clampChannel(float c)
{
    if (c >= 255.0f)
        return 255;
    if (c <= 0.0f)
        return 0;
    return (unsigned char)(c);
}

} // namespace

TexturePatch renderPatchTexture(const Patch &patch, const HolmvarenMesh &mesh, const PatchProjection &projection,
                                const TextureRgbImage &photograph, const VertexColorAdjustments *adjustments,
                                std::uint64_t margin)
{
    const auto bounds = patchPixelBounds(projection);
    const auto m = std::int32_t(margin);
    const std::int32_t left = bounds[0] - m, top = bounds[1] - m;
    const std::int32_t width = bounds[2] - bounds[0] + 2 * m + 1, height = bounds[3] - bounds[1] + 2 * m + 1;
    TexturePatch result;
    result.image = QImage(width, height, QImage::Format_ARGB32);
    result.image.fill(0);
    const float invW = 1.0f / float(width), invH = 1.0f / float(height);
    for (const auto &[vertex, p] : projection)
        result.textureCoordinates.emplace(
            vertex, std::array<float, 2>{((p[0] + 0.5f) - float(left)) * invW,
                                         1.0f - ((p[1] + 0.5f) - float(top)) * invH});

    const int photoW = photograph.Width(), photoH = photograph.Height();
    for (const std::uint32_t face : patch.faces) {
        const auto &corners = mesh.triangle(face);
        const std::array<float, 2> p0 = projection.at(corners[0]), p1 = projection.at(corners[1]),
                                   p2 = projection.at(corners[2]);
        std::array<std::array<float, 3>, 3> a{};
        if (adjustments)
            for (int k = 0; k < 3; ++k) {
                const auto &adj = adjustments->at(corners[std::size_t(k)]);
                a[std::size_t(k)] = {float(adj[0]), float(adj[1]), float(adj[2])};
            }
        const float x0 = p0[0], y0 = p0[1], x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1];
        const int xs = int(std::min({x0, x1, x2}) + 0.5f), xe = int(std::max({x0, x1, x2}) + 0.5f);
        const int ys = int(std::min({y0, y1, y2}) + 0.5f), ye = int(std::max({y0, y1, y2}) + 0.5f);
        const float d = (y1 - y2) * (x0 - x2) - (y0 - y2) * (x1 - x2);
        for (int y = ys; y <= ye; ++y) {
            if (y < 0 || y >= photoH)
                continue;
            QRgb *row = reinterpret_cast<QRgb *>(result.image.scanLine(y - top));
            for (int x = xs; x <= xe; ++x) {
                if (x < 0 || x >= photoW)
                    continue;
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                const float e01 = (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
                const float e12 = (x2 - x1) * (py - y1) - (y2 - y1) * (px - x1);
                const float e20 = (x0 - x2) * (py - y2) - (y0 - y2) * (px - x2);
                const bool covered = (e01 <= 0 && e12 <= 0 && e20 <= 0) || (e01 >= 0 && e12 >= 0 && e20 >= 0);
                if (!covered)
                    continue;
                const auto &pixel = photograph(y, x);
                float c[3] = {float(pixel.r()), float(pixel.g()), float(pixel.b())};
                if (adjustments) {
                    float l0 = 1.0f / 3.0f, l1 = 1.0f / 3.0f, l2 = 1.0f / 3.0f;
                    if (d != 0.0f) {
                        l0 = ((y1 - y2) * (px - x2) - (x1 - x2) * (py - y2)) / d;
                        l1 = ((x0 - x2) * (py - y2) - (y0 - y2) * (px - x2)) / d;
                        l2 = 1.0f - l0 - l1;
                    }
                    for (int k = 0; k < 3; ++k)
                        c[k] += l0 * a[0][std::size_t(k)] + l1 * a[1][std::size_t(k)] + l2 * a[2][std::size_t(k)];
                }
                row[x - left] = qRgba(clampChannel(c[0]), clampChannel(c[1]), clampChannel(c[2]), 255);
            }
        }
    }
    addGutter(result.image, m);
    return result;
}
