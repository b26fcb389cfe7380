#pragma once

#include <cstddef>

#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <Eigen/Core>

// A raster placed in project coordinates: mappings between continuous pixel
// coordinates and world coordinates (in the image plane, or in 3-D).
class GeoreferencedImage
{
public:
    virtual ~GeoreferencedImage() = default;

    virtual QPointF worldToPixel(const QPointF &world) const = 0;
    virtual QPointF pixelToWorld(const QPointF &pixel) const = 0;
    virtual Eigen::Vector2d worldToPixel(const Eigen::Vector3d &point) const = 0;
    virtual Eigen::Vector3d pixelToWorld3D(const QPointF &pixel) const = 0;
    // -0.5 < x < width - 0.5 and -0.5 < y < height - 0.5; NaN fails.
    virtual bool containsPixel(const QPointF &pixel) const;
    // 0 <= x < width and 0 <= y < height.
    virtual bool containsPixel(const QPoint &pixel) const;
    virtual std::size_t width() const = 0;
    virtual std::size_t height() const = 0;
    virtual double worldWidth() const = 0;
    // Positive for north-up images.
    virtual double worldHeight() const = 0;
    virtual QRectF worldRect() const = 0;

protected:
    GeoreferencedImage() = default;
    GeoreferencedImage(const GeoreferencedImage &) = default;
    GeoreferencedImage &operator=(const GeoreferencedImage &) = default;
};
