#include "model/HolmvarenContourLines.h"

#include <limits>

#include <QCoreApplication>

HolmvarenContourLines::HolmvarenContourLines()
{
    name = QCoreApplication::translate("HolmvarenContourLines", "contours_name");
}

HolmvarenContourLines::HolmvarenContourLines(const LineMap &lines, double equidistance, const Eigen::Vector3d &origin)
    : mLines(lines)
    , mEquidistance(equidistance)
    , mOrigin(origin)
{
    name = QCoreApplication::translate("HolmvarenContourLines", "contours_name") + QLatin1Char('_')
           + QString::number(equidistance, 'g', 6);
}

HolmvarenContourLines::~HolmvarenContourLines() = default;

void HolmvarenContourLines::setLines(const LineMap &lines)
{
    mLines = lines;
}

Eigen::Vector3d HolmvarenContourLines::boundingBox(Eigen::Vector3d &min, Eigen::Vector3d &max) const
{
    const double limit = std::numeric_limits<double>::max();
    min = Eigen::Vector3d::Constant(limit);
    max = Eigen::Vector3d::Constant(-limit);
    for (const QList<Polyline> &level : mLines) {
        for (const Polyline &line : level) {
            for (const Point &point : line) {
                const Eigen::Vector3d p = point.cast<double>();
                min = min.cwiseMin(p);
                max = max.cwiseMax(p);
            }
        }
    }
    return (min + max) / 2.0;
}

void HolmvarenContourLines::notifyNameChanged()
{
    Q_EMIT contourLinesModelChanged(false);
}

void HolmvarenContourLines::notifyRenderChanged()
{
    Q_EMIT contourLinesRenderChanged(false);
}

QDataStream &operator<<(QDataStream &stream, const HolmvarenContourLines::Ptr &)
{
    return stream;
}

QDataStream &operator>>(QDataStream &stream, HolmvarenContourLines::Ptr &)
{
    return stream;
}
