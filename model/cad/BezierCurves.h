#pragma once

#include <QList>
#include <QVector3D>

// One cubic Bezier segment: end points P0, P3 and inner control points P1, P2.
struct BezierCubicSegment
{
    QVector3D P0;
    QVector3D P1;
    QVector3D P2;
    QVector3D P3;
};

// Returns the chain of segments through every key point with continuous first
// and second derivatives; one segment fewer than key points.
QList<BezierCubicSegment> bezierSplineThroughPoints(const QList<QVector3D> &keyPoints);
// Samples the segment at count + 1 evenly spaced parameters; length receives
// the length of the sampled polyline.
QList<QVector3D> bezierCubicPoints(const BezierCubicSegment &segment, int count, float &length);
