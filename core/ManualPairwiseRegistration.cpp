#include "core/ManualPairwiseRegistration.h"

#include <Eigen/LU>
#include <Eigen/SVD>

#include <stdexcept>

namespace {

double pathLength(const Eigen::Matrix3Xd &points)
{
    double length = 0.0;
    for (Eigen::Index c = 0; c + 1 < points.cols(); ++c)
        length += (points.col(c + 1) - points.col(c)).norm();
    return length;
}

// Best proper rotation R with R * source ~ target for the cross-covariance
// C = source * target^T; the mirror fix reverses the weakest direction.
template<int Size>
Eigen::Matrix<double, Size, Size> bestRotation(const Eigen::Matrix<double, Size, Size> &covariance)
{
    using Matrix = Eigen::Matrix<double, Size, Size>;
    const Eigen::JacobiSVD<Matrix> svd(covariance, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Matrix v = svd.matrixV();
    const Matrix u = svd.matrixU();
    Eigen::Matrix<double, Size, 1> signs = Eigen::Matrix<double, Size, 1>::Ones();
    signs(Size - 1) = (v * u.transpose()).determinant() > 0.0 ? 1.0 : -1.0;
    return v * signs.asDiagonal() * u.transpose();
}

} // namespace

Eigen::Affine3d Find3DAffineTransform(Eigen::Matrix3Xd in, Eigen::Matrix3Xd out, bool fixedScale, bool fixedZAxis)
{
    Eigen::Affine3d transform = Eigen::Affine3d::Identity();
    if (in.cols() != out.cols())
        throw std::logic_error("Find3DAffineTransform(): input data mis-match");
    if (in.cols() <= 1)
        return transform;

    const double sourceLength = pathLength(in);
    const double targetLength = pathLength(out);
    if (!(sourceLength > 0.0) || !(targetLength > 0.0))
        return transform;

    const double scale = fixedScale ? 1.0 : targetLength / sourceLength;
    out /= scale;

    const Eigen::Vector3d sourceCentroid = in.rowwise().sum() / static_cast<double>(in.cols());
    const Eigen::Vector3d targetCentroid = out.rowwise().sum() / static_cast<double>(out.cols());
    in.colwise() -= sourceCentroid;
    out.colwise() -= targetCentroid;

    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    if (fixedZAxis) {
        // Solved in the horizontal plane alone, so a mirrored plan is answered
        // by the best turn about Z instead of a half turn that reverses Z.
        const Eigen::Matrix2d covariance = in.topRows<2>() * out.topRows<2>().transpose();
        rotation.topLeftCorner<2, 2>() = bestRotation<2>(covariance);
    } else {
        const Eigen::Matrix3d covariance = in * out.transpose();
        rotation = bestRotation<3>(covariance);
    }

    transform.linear() = scale * rotation;
    transform.translation() = scale * (targetCentroid - rotation * sourceCentroid);
    return transform;
}

void ManualPairwiseRegistration::setSourcePoints(const Eigen::Matrix3Xd &points)
{
    mSourcePoints = points;
}

const Eigen::Matrix3Xd &ManualPairwiseRegistration::sourcePoints() const
{
    return mSourcePoints;
}

void ManualPairwiseRegistration::setTargetPoints(const Eigen::Matrix3Xd &points)
{
    mTargetPoints = points;
}

const Eigen::Matrix3Xd &ManualPairwiseRegistration::targetPoints() const
{
    return mTargetPoints;
}

void ManualPairwiseRegistration::setFixedScale(bool fixed)
{
    mFixedScale = fixed;
}

bool ManualPairwiseRegistration::fixedScale() const
{
    return mFixedScale;
}

void ManualPairwiseRegistration::setFixedZAxis(bool fixed)
{
    mFixedZAxis = fixed;
}

bool ManualPairwiseRegistration::fixedZAxis() const
{
    return mFixedZAxis;
}

Eigen::Affine3d ManualPairwiseRegistration::estimateSimilarityTransform() const
{
    return Find3DAffineTransform(mSourcePoints, mTargetPoints, mFixedScale, mFixedZAxis);
}

Eigen::Matrix3Xd ManualPairwiseRegistration::residuals() const
{
    const Eigen::Affine3d transform = estimateSimilarityTransform();
    Eigen::Matrix3Xd moved = (transform.linear() * mSourcePoints).colwise() + transform.translation();
    return (mTargetPoints - moved).cwiseAbs();
}
