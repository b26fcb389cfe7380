#include "model/GeoreferencedImage.h"

bool GeoreferencedImage::containsPixel(const QPointF &pixel) const
{
    return -0.5 < pixel.x() && pixel.x() < double(width()) - 0.5 && -0.5 < pixel.y()
           && pixel.y() < double(height()) - 0.5;
}

bool GeoreferencedImage::containsPixel(const QPoint &pixel) const
{
    return pixel.x() >= 0 && std::size_t(pixel.x()) < width() && pixel.y() >= 0
           && std::size_t(pixel.y()) < height();
}
