#pragma once

#include <QVector3D>

// Three corners of a triangle, kept in the order given; a default value has
// every coordinate 0.
struct Triangle3D
{
    Triangle3D() = default;
    Triangle3D(const QVector3D &a, const QVector3D &b, const QVector3D &c) : a(a), b(b), c(c) {}

    QVector3D a;
    QVector3D b;
    QVector3D c;
};
