#pragma once

#include "camera/AbstractImageContainer.h"
#include "model/HolmvarenDOF.h"

#include <QImage>
#include <QPoint>

#include <cmath>

namespace trueortho {

// The whole orthophoto as one ARGB32 image; pixels no tile holds are fill.
inline QImage composed(const HolmvarenDOF &dof, QRgb fill = 0x12345678u)
{
    QImage canvas(dof.imageSize(), QImage::Format_ARGB32);
    canvas.fill(fill);
    for (const HolmvarenDOF::Subimage &tile : dof.subimages()) {
        const QImage image = tile.container->image().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                canvas.setPixel(tile.offset.x() + x, tile.offset.y() + y, image.pixel(x, y));
    }
    return canvas;
}

// The pixel of dof's image that holds world (x, y) (pixel (i, j) covers [i, i + 1) x [j, j + 1)).
inline QPoint pixelOf(const HolmvarenDOF &dof, double x, double y)
{
    double px = 0.0, py = 0.0;
    dof.worldInfo().worldToPixel(x, y, px, py);
    return {int(std::floor(px)), int(std::floor(py))};
}

} // namespace trueortho
