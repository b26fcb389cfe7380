#pragma once

#include <vector>

#include <QColor>
#include <QImage>
#include <QPointF>

namespace ReportImages {

// A white 1000 x 1000 plan (x east, y north) of the points as dots, the
// points' bounding box fitted with a margin and the aspect ratio kept;
// colours (when as many as points) colour the dots, else blue. Null for no points.
QImage planDots(const std::vector<QPointF> &points, const std::vector<QColor> &colours = {});

} // namespace ReportImages
