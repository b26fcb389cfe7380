#include "model/cad/BezierCurves.h"

#include <Eigen/Dense>

QList<BezierCubicSegment> bezierSplineThroughPoints(const QList<QVector3D> &keyPoints)
{
    QList<BezierCubicSegment> chain;
    const int n = keyPoints.size() - 1;
    if (n <= 0)
        return chain;
    for (int i = 0; i < n; ++i)
        chain.append({keyPoints[i], keyPoints[i], keyPoints[i + 1], keyPoints[i + 1]});
    if (n == 1)
        return chain;

    Eigen::MatrixXf a = Eigen::MatrixXf::Zero(n, n);
    Eigen::MatrixXf b(n, 3);
    const auto key = [&](int i) { return Eigen::Vector3f(keyPoints[i].x(), keyPoints[i].y(), keyPoints[i].z()); };
    a(0, 0) = 2.0f;
    a(0, 1) = 1.0f;
    b.row(0) = key(0) + 2.0f * key(1);
    for (int j = 1; j <= n - 2; ++j) {
        a(j, j - 1) = 1.0f;
        a(j, j) = 4.0f;
        a(j, j + 1) = 1.0f;
        b.row(j) = 4.0f * key(j) + 2.0f * key(j + 1);
    }
    a(n - 1, n - 2) = 2.0f;
    a(n - 1, n - 1) = 7.0f;
    b.row(n - 1) = 8.0f * key(n - 1) + key(n);
    const Eigen::MatrixXf x = a.colPivHouseholderQr().solve(b);

    const auto toQt = [](const Eigen::Vector3f &v) { return QVector3D(v.x(), v.y(), v.z()); };
    for (int j = 0; j < n; ++j) {
        const Eigen::Vector3f p1 = x.row(j).transpose();
        chain[j].P1 = toQt(p1);
        if (j < n - 1)
            chain[j].P2 = toQt(2.0f * key(j + 1) - Eigen::Vector3f(x.row(j + 1).transpose()));
        else
            chain[j].P2 = toQt((key(n) + p1) / 2.0f);
    }
    return chain;
}

QList<QVector3D> bezierCubicPoints(const BezierCubicSegment &segment, int count, float &length)
{
    QList<QVector3D> samples;
    length = 0.0f;
    if (count < 1)
        return samples;
    samples.reserve(count + 1);
    for (int i = 0; i <= count; ++i) {
        const float t = float(i) / float(count);
        const float u = 1.0f - t;
        const QVector3D point = u * u * u * segment.P0 + 3.0f * (t - 2.0f * t * t + t * t * t) * segment.P1
                                + 3.0f * (t * t - t * t * t) * segment.P2 + t * t * t * segment.P3;
        if (!samples.isEmpty())
            length += (point - samples.last()).length();
        samples.append(point);
    }
    return samples;
}
