#include "app/services/TransformModel.h"

#include "core/Rotations.h"

#include <Eigen/SVD>

#include <cmath>
#include <stdexcept>

namespace {

const double kDegree = M_PI / 180.0;

bool isPositiveFactor(double f)
{
    return std::isfinite(f) && f > 0.0;
}

Eigen::Vector3d anglesOf(const Eigen::Matrix3d &rotation)
{
    Eigen::Vector3d angles;
    rotationToOmegaPhiKappa(rotation, angles.x(), angles.y(), angles.z());
    return angles;
}

} // namespace

TransformModel::TransformModel(QObject *parent)
    : QObject(parent)
{
}

Eigen::Matrix3d TransformModel::rotationMatrix() const
{
    return omegaPhiKappaToRotation(mRotation.x(), mRotation.y(), mRotation.z());
}

Eigen::Affine3d TransformModel::affine() const
{
    const Eigen::Matrix3d linear = mScale * rotationMatrix();
    Eigen::Affine3d result = Eigen::Affine3d::Identity();
    result.linear() = linear;
    result.translation() = mPoint + mOffset - linear * mPoint;
    return result;
}

void TransformModel::notify()
{
    emit changed(affine());
}

void TransformModel::setOffset(double x, double y, double z)
{
    mOffset = Vector(x, y, z);
    notify();
}

void TransformModel::setTransformationPoint(double x, double y, double z)
{
    mPoint = Vector(x, y, z);
    notify();
}

void TransformModel::setRotation(double omega, double phi, double kappa)
{
    mRotation = Vector(omega, phi, kappa);
    notify();
}

void TransformModel::setScale(double scale)
{
    if (!isPositiveFactor(scale))
        throw std::runtime_error("Invalid scale factor");
    mScale = scale;
    notify();
}

TransformModel::Vector TransformModel::offsetForPivot(const Vector &v) const
{
    const Eigen::Matrix3d linear = mScale * rotationMatrix();
    return mOffset + (Eigen::Matrix3d::Identity() - linear) * (mPoint - v);
}

void TransformModel::movePivot(const Vector &v)
{
    mOffset = offsetForPivot(v);
    mPoint = v;
    notify();
}

void TransformModel::translate(const Vector &d, const Vector &v)
{
    mOffset = offsetForPivot(v) + d;
    mPoint = v;
    notify();
}

void TransformModel::rotate(const Vector &axis, double theta, const Vector &v)
{
    const double length = axis.norm();
    if (!std::isfinite(length) || length == 0.0 || !std::isfinite(theta))
        throw std::runtime_error("Invalid rotation axis");
    const Eigen::Matrix3d turn = Eigen::AngleAxisd(theta * kDegree, axis / length).toRotationMatrix();
    const Eigen::Vector3d angles = anglesOf(turn * rotationMatrix());
    mOffset = offsetForPivot(v);
    mPoint = v;
    mRotation = angles;
    notify();
}

void TransformModel::scaleBy(const Vector &v, double f)
{
    if (!isPositiveFactor(f) || !isPositiveFactor(mScale * f))
        throw std::runtime_error("Invalid scale factor");
    mOffset = offsetForPivot(v);
    mPoint = v;
    mScale *= f;
    notify();
}

void TransformModel::setAffine(const Eigen::Affine3d &a, const Vector &v)
{
    const Eigen::Matrix3d linear = a.linear();
    const Eigen::Vector3d t = a.translation();
    if (!linear.allFinite() || !t.allFinite() || !v.allFinite())
        throw std::runtime_error("Invalid transformation matrix");
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(linear, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Vector3d sigma = svd.singularValues();
    if (!(sigma(2) > sigma(0) * 1e-12))
        throw std::runtime_error("Invalid transformation matrix");
    Eigen::Matrix3d u = svd.matrixU();
    const Eigen::Matrix3d w = svd.matrixV();
    if ((u * w.transpose()).determinant() < 0.0) {
        sigma(2) = -sigma(2);
        u.col(2) = -u.col(2);
    }
    const Eigen::Matrix3d stretch = w * sigma.asDiagonal() * w.transpose();
    mRotation = anglesOf(u * w.transpose());
    mScale = stretch.trace() / 3.0;
    mPoint = v;
    mOffset = t + (linear - Eigen::Matrix3d::Identity()) * v;
    notify();
}
