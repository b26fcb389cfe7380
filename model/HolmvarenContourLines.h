#pragma once

#include "core/HolmvarenRenderedObject.h"

#include <memory>

#include <QDataStream>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>

#include <Eigen/Core>

// Contour lines of a surface at a fixed interval: polylines grouped by level
// index k (the level lies at height k * equidistance), in coordinates local
// to origin. Levels divisible by 5 are the main contours.
class HolmvarenContourLines : public QObject, public HolmvarenRenderedObject
{
    Q_OBJECT
    Q_INTERFACES(HolmvarenRenderedObject)

public:
    using Ptr = std::shared_ptr<HolmvarenContourLines>;
    using Point = Eigen::Vector3f;
    using Polyline = QList<Point>;
    using LineMap = QMap<int, QList<Polyline>>;

    // Named "contours_name"; no lines, interval 0, origin 0.
    HolmvarenContourLines();
    // Named "contours_name" + "_" + the interval with six significant digits.
    HolmvarenContourLines(const LineMap &lines, double equidistance, const Eigen::Vector3d &origin);
    ~HolmvarenContourLines() override;

    LineMap &lines() { return mLines; }
    const LineMap &lines() const { return mLines; }
    // The setters emit nothing.
    void setLines(const LineMap &lines);
    double equidistance() const { return mEquidistance; }
    void setEquidistance(double equidistance) { mEquidistance = equidistance; }
    Eigen::Vector3d origin() const { return mOrigin; }
    void setOrigin(const Eigen::Vector3d &origin) { mOrigin = origin; }

    // Fills the box of every point (local coordinates) and returns its
    // centre. Without points min stays at +max double and max at -max
    // double, and the centre is (0, 0, 0).
    Eigen::Vector3d boundingBox(Eigen::Vector3d &min, Eigen::Vector3d &max) const;

    // Emits contourLinesModelChanged(false).
    void notifyNameChanged() override;
    // Emits contourLinesRenderChanged(false).
    void notifyRenderChanged() override;

signals:
    void contourLinesRenderChanged(bool reset_view = false);
    void contourLinesModelChanged(bool reset_view = false);

private:
    LineMap mLines;
    double mEquidistance = 0.0;
    Eigen::Vector3d mOrigin = Eigen::Vector3d::Zero();
};

// Write and read nothing: they let the pointer type be a streamable meta-type.
QDataStream &operator<<(QDataStream &stream, const HolmvarenContourLines::Ptr &lines);
QDataStream &operator>>(QDataStream &stream, HolmvarenContourLines::Ptr &lines);

Q_DECLARE_METATYPE(HolmvarenContourLines::Ptr)
