#include "products/terrain/XraySection.h"

#include "camera/AbstractImageContainer.h"
#include "camera/Pose.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Qt's emit keyword clashes with a oneTBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/blocked_range2d.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#pragma pop_macro("emit")

namespace {

Eigen::Vector3d unitOrZero(const Eigen::Vector3d &v)
{
    const double length = v.norm();
    return length > 0.0 ? Eigen::Vector3d(v / length) : Eigen::Vector3d::Zero();
}

int addSaturated(int value, int increment)
{
    return std::min(value + std::max(increment, 0), 255);
}

QRgb sumSaturated(QRgb a, QRgb b)
{
    return qRgba(addSaturated(qRed(a), qRed(b)), addSaturated(qGreen(a), qGreen(b)), addSaturated(qBlue(a), qBlue(b)),
                 addSaturated(qAlpha(a), qAlpha(b)));
}

// Adds one point to image (of the tile's size) when it lies in the box and the tile.
void drawPoint(const PointXYZRGBL &point, const Origin &origin, const XraySectionGeometry &geometry,
               const XrayDrawing &drawing, const HolmvarenDOF::Subimage &tile, QImage &image)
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
    if (!(pixel.x() > -1.0 && pixel.x() < double(image.width()) && pixel.y() > -1.0 &&
          pixel.y() < double(image.height())))
        return;
    const int column = int(pixel.x());
    const int row = int(pixel.y());

    double weight = drawing.weight;
    if (drawing.useNormals)
    {
        const Eigen::Vector3d normal =
            drawing.boxTransform.topLeftCorner<3, 3>() * Eigen::Vector3d(point.normalX, point.normalY, point.normalZ);
        const double across = 1.0 - std::abs(normal.dot(geometry.u2));
        weight *= across * across;
    }

    QRgb &value = reinterpret_cast<QRgb *>(image.scanLine(row))[column];
    const int alpha = drawing.transparent ? addSaturated(qAlpha(value), int(weight * 255.0)) : 255;
    value = qRgba(addSaturated(qRed(value), int(weight * point.red)),
                  addSaturated(qGreen(value), int(weight * point.green)),
                  addSaturated(qBlue(value), int(weight * point.blue)), alpha);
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
    const QImage::Format format = xrayImageFormat(drawing.transparent);
    const QRgb background = xrayBackground(drawing.transparent);
    auto blank = [&] {
        QImage image(size, format);
        image.fill(background);
        return image;
    };
    const std::size_t count = cloud.size();
    if (count == 0)
        return blank();

    tbb::enumerable_thread_specific<QImage> images(blank);
    const Origin origin = cloud.origin();
    tbb::task_arena arena(4, 1);
    arena.execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), [&](const tbb::blocked_range<std::size_t> &r) {
            QImage &image = images.local();
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                drawPoint(cloud.point(i), origin, geometry, drawing, tile, image);
        });
    });

    auto it = images.begin();
    QImage merged = std::move(*it);
    for (++it; it != images.end(); ++it)
    {
        const QImage &part = *it;
        uchar *bits = merged.bits();
        const qsizetype stride = merged.bytesPerLine();
        arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range2d<int>(0, size.height(), 1, 0, size.width(), 1),
                              [&](const tbb::blocked_range2d<int> &r) {
                                  for (int y = r.rows().begin(); y != r.rows().end(); ++y)
                                  {
                                      QRgb *target = reinterpret_cast<QRgb *>(bits + y * stride);
                                      const QRgb *source = reinterpret_cast<const QRgb *>(part.constScanLine(y));
                                      for (int x = r.cols().begin(); x != r.cols().end(); ++x)
                                          target[x] = sumSaturated(target[x], source[x]);
                                  }
                              });
        });
        *it = QImage();
    }
    return merged;
}
