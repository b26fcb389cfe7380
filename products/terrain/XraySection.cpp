#include "products/terrain/XraySection.h"

#include "camera/AbstractImageContainer.h"
#include "camera/Pose.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Qt's emit keyword clashes with a oneTBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#pragma pop_macro("emit")

namespace {

constexpr int ArenaThreads = 4;

Eigen::Vector3d unitOrZero(const Eigen::Vector3d &v)
{
    const double length = v.norm();
    return length > 0.0 ? Eigen::Vector3d(v / length) : Eigen::Vector3d::Zero();
}

// One point's contribution to one pixel of a tile: its row, column and
// per-channel increments (each clamped to 0..255, which leaves a saturating
// sum unchanged).
struct XrayHit
{
    std::uint16_t row;
    std::uint16_t column;
    QRgb increment;
};

// Clamped before the conversion: the weight comes from stored settings and
// may be huge or not a number.
int clampedIncrement(double value)
{
    if (!(value > 0.0))
        return 0;
    return value >= 255.0 ? 255 : int(value);
}

QRgb sumSaturated(QRgb a, QRgb b)
{
    return qRgba(std::min(qRed(a) + qRed(b), 255), std::min(qGreen(a) + qGreen(b), 255),
                 std::min(qBlue(a) + qBlue(b), 255), std::min(qAlpha(a) + qAlpha(b), 255));
}

// Appends the hit of one point when it lies in the box and the tile.
void hitPoint(const PointXYZRGBL &point, const Origin &origin, const XraySectionGeometry &geometry,
              const XrayDrawing &drawing, const HolmvarenDOF::Subimage &tile, const QSize &size,
              std::vector<XrayHit> &hits)
{
    if (!drawing.classes(point))
        return;
    const Eigen::Vector4d world(origin.x + point.x, origin.y + point.y, origin.z + point.z, 1.0);
    const Eigen::Vector4d mapped = drawing.boxTransform * world;
    const Eigen::Vector3d p = mapped.head<3>() / mapped.w();
    if (!geometry.contains(p))
        return;
    const Eigen::Vector2d pixel = tile.worldToPixel(p);
    // Truncation toward zero: anything above -1 lands on column or row 0.
    if (!(pixel.x() > -1.0 && pixel.x() < double(size.width()) && pixel.y() > -1.0 &&
          pixel.y() < double(size.height())))
        return;

    double weight = drawing.weight;
    if (drawing.useNormals)
    {
        const Eigen::Vector3d normal =
            drawing.boxTransform.topLeftCorner<3, 3>() * Eigen::Vector3d(point.normalX, point.normalY, point.normalZ);
        const double across = 1.0 - std::abs(normal.dot(geometry.u2));
        weight *= across * across;
    }
    // Without transparency the background's alpha is already 255.
    const int alpha = drawing.transparent ? clampedIncrement(weight * 255.0) : 255;
    hits.push_back({std::uint16_t(int(pixel.y())), std::uint16_t(int(pixel.x())),
                    qRgba(clampedIncrement(weight * point.red), clampedIncrement(weight * point.green),
                          clampedIncrement(weight * point.blue), alpha)});
}

} // namespace

XraySectionGeometry XraySectionGeometry::fromTransform(const Eigen::Matrix4d &section, double resolution)
{
    const Eigen::Vector3d a0 = section.block<3, 1>(0, 0);
    const Eigen::Vector3d a1 = section.block<3, 1>(0, 1);
    const Eigen::Vector3d a2 = section.block<3, 1>(0, 2);
    const Eigen::Vector3d o = section.block<3, 1>(0, 3);

    XraySectionGeometry g;
    g.u0 = unitOrZero(a0);
    g.u1 = unitOrZero(a1);
    g.u2 = unitOrZero(a2);
    g.extent = Eigen::Vector3d(2.0 * a0.norm(), 2.0 * a1.norm(), a2.norm());
    Eigen::Matrix3d rotation;
    rotation.row(0) = g.u0.transpose();
    rotation.row(1) = g.u1.transpose();
    rotation.row(2) = g.u2.transpose();
    g.toSection = Pose(rotation, o - a0 - a1).asMatrix();
    g.farTopLeft = o - a0 + a1 + a2;
    g.imageSize = QSize(int(std::llround(g.extent.x() / resolution)), int(std::llround(g.extent.y() / resolution)));

    const Eigen::Vector3d normal = g.u0.cross(g.u1);
    OrthophotoWorldInfo &info = g.worldInfo;
    info.scale = Eigen::Vector2d(resolution, -resolution);
    info.skew = Eigen::Vector2d::Zero();
    info.position = Eigen::Vector2d(g.u0.dot(g.farTopLeft) + resolution / 2.0,
                                    g.u1.dot(g.farTopLeft) - resolution / 2.0);
    info.planeU = g.u0;
    info.planeV = g.u1;
    info.planeNormal = normal;
    info.planeOffset = -normal.dot(g.farTopLeft);
    return g;
}

bool XraySectionGeometry::contains(const Eigen::Vector3d &p) const
{
    const Eigen::Vector3d s = toSection * p.homogeneous();
    return s.x() >= 0.0 && s.x() <= extent.x() && s.y() >= 0.0 && s.y() <= extent.y() && s.z() >= 0.0 &&
           s.z() <= extent.z();
}

QImage::Format xrayImageFormat(bool transparent)
{
    return transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

QRgb xrayBackground(bool transparent)
{
    return transparent ? 0x00000000u : 0xFF000000u;
}

QImage renderXrayTile(const HolmvarenPointCloud &cloud, const XraySectionGeometry &geometry,
                      const XrayDrawing &drawing, const HolmvarenDOF::Subimage &tile)
{
    const QSize size = tile.container->size();
    const QRgb background = xrayBackground(drawing.transparent);
    QImage image(size, xrayImageFormat(drawing.transparent));
    const std::size_t count = cloud.size();

    // Each thread collects the hits of its points; the hits are then added
    // into the one image in row bands. A saturating sum of non-negative
    // increments does not depend on their order, so the image is the same
    // for any split of the points over the threads. Each band fills its own
    // rows first, so the pages of a large tile are touched in parallel.
    tbb::enumerable_thread_specific<std::vector<XrayHit>> hits;
    const Origin origin = cloud.origin();
    tbb::task_arena arena(ArenaThreads, 1);
    arena.execute([&] {
        if (count == 0)
            return;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), [&](const tbb::blocked_range<std::size_t> &r) {
            std::vector<XrayHit> &local = hits.local();
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                hitPoint(cloud.point(i), origin, geometry, drawing, tile, size, local);
        });
    });

    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int bandRows = std::max(1, (size.height() + ArenaThreads - 1) / ArenaThreads);
    arena.execute([&] {
        tbb::parallel_for(0, size.height(), bandRows, [&](int first) {
            const int last = std::min(first + bandRows, size.height());
            for (int y = first; y < last; ++y)
            {
                QRgb *row = reinterpret_cast<QRgb *>(bits + y * stride);
                std::fill(row, row + size.width(), background);
            }
            for (const std::vector<XrayHit> &part : hits)
                for (const XrayHit &hit : part)
                    if (hit.row >= first && hit.row < last)
                    {
                        QRgb &value = reinterpret_cast<QRgb *>(bits + hit.row * stride)[hit.column];
                        value = sumSaturated(value, hit.increment);
                    }
        });
    });
    return image;
}
