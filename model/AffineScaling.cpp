#include "model/AffineScaling.h"

#include <Eigen/Geometry>

Eigen::Matrix3d affineScaling(const Eigen::Matrix<double, 3, 4> &t)
{
    Eigen::Affine3d affine = Eigen::Affine3d::Identity();
    affine.matrix().topRows<3>() = t;
    Eigen::Matrix3d rotation;
    Eigen::Matrix3d scaling;
    affine.computeRotationScaling(&rotation, &scaling);
    return scaling;
}

double affineScaleFactor(const Eigen::Matrix<double, 3, 4> &t)
{
    return affineScaling(t).trace() / 3.0;
}
