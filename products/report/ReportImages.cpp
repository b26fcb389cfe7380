#include "products/report/ReportImages.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QRectF>

namespace ReportImages {

QImage planDots(const std::vector<QPointF> &points, const std::vector<QColor> &colours)
{
    std::vector<QPointF> finite;
    std::vector<QColor> finiteColours;
    const bool coloured = colours.size() == points.size();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (std::isfinite(points[i].x()) && std::isfinite(points[i].y())) {
            finite.push_back(points[i]);
            finiteColours.push_back(coloured ? colours[i] : QColor(Qt::blue));
        }
    }
    if (finite.empty())
        return QImage();
    constexpr int Side = 1000;
    constexpr double Margin = 50.0;
    double left = finite.front().x(), right = left, bottom = finite.front().y(), top = bottom;
    for (const QPointF &p : finite) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        bottom = std::min(bottom, p.y());
        top = std::max(top, p.y());
    }
    const double extent = std::max({right - left, top - bottom, 1e-9});
    const double scale = (Side - 2.0 * Margin) / extent;
    const QPointF centre((left + right) / 2.0, (bottom + top) / 2.0);
    QImage image(Side, Side, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.0));
    for (std::size_t i = 0; i < finite.size(); ++i) {
        const QPointF at(Side / 2.0 + (finite[i].x() - centre.x()) * scale,
                         Side / 2.0 - (finite[i].y() - centre.y()) * scale);
        painter.setBrush(finiteColours[i]);
        painter.drawEllipse(at, 5.0, 5.0);
    }
    return image;
}

} // namespace ReportImages
