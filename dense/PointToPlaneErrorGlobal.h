#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

// Signed distance of a posed source point from the plane through the posed
// target point with the posed target normal (not renormalised). Quaternions
// are stored x, y, z, w; both frames' poses are unknowns. Generic over the
// scalar, so automatic differentiation can evaluate it.
struct PointToPlaneErrorGlobal
{
    Eigen::Vector3d targetPoint;
    Eigen::Vector3d sourcePoint;
    Eigen::Vector3d targetNormal;

    template <typename T>
    bool operator()(const T *sourceQuaternion, const T *sourceTranslation, const T *targetQuaternion,
                    const T *targetTranslation, T *residual) const
    {
        using Vector = Eigen::Matrix<T, 3, 1>;
        const Eigen::Map<const Eigen::Quaternion<T>> qs(sourceQuaternion);
        const Eigen::Map<const Eigen::Quaternion<T>> qt(targetQuaternion);
        const Eigen::Map<const Vector> ts(sourceTranslation);
        const Eigen::Map<const Vector> tt(targetTranslation);
        const Vector n = qt * targetNormal.cast<T>();
        const Vector source = qs * sourcePoint.cast<T>() + ts;
        const Vector target = qt * targetPoint.cast<T>() + tt;
        residual[0] = n.dot(source - target);
        return true;
    }
};
