#include "crs/CrsTransformations.h"

#include <Eigen/Core>
#include <Eigen/LU>

#include <stdexcept>

namespace crs {

SingleTransformOperation::SingleTransformOperation(int32_t code, const GeographicCoordinateSystem *source,
                                                   const GeographicCoordinateSystem *target, const Area *area,
                                                   const ParameterList &parameters, QString name,
                                                   EntityInfo info, bool deprecated)
    : TransformOperationBase(code, std::move(name), std::move(info), deprecated, source, target, area)
{
    const size_t count = parameters.size();
    if (count != 0 && count != 3 && count != 6 && count != 7)
        throw std::invalid_argument("Expected 0, 3, 6, or 7 parameters");
    auto cursor = parameters.cbegin();
    if (count >= 3) {
        double *const translations[] = {&mTx, &mTy, &mTz};
        takeParameters(cursor, parameters.cend(), translations, 3);
    }
    if (count >= 6) {
        double *const rotations[] = {&mRx, &mRy, &mRz};
        takeParameters(cursor, parameters.cend(), rotations, 3);
    }
    if (count == 7) {
        double *const scale[] = {&mScaleDifference};
        takeParameters(cursor, parameters.cend(), scale, 1);
    }
    computeMatrices();
}

SingleTransformOperation::SingleTransformOperation(int32_t code, const GeographicCoordinateSystem *source,
                                                   const GeographicCoordinateSystem *target, const Area *area,
                                                   const SingleTransformOperation &step, QString name,
                                                   EntityInfo info, bool deprecated)
    : TransformOperationBase(code, std::move(name), std::move(info), deprecated, source, target, area),
      mTx(step.mTx), mTy(step.mTy), mTz(step.mTz), mRx(step.mRx), mRy(step.mRy), mRz(step.mRz),
      mScaleDifference(step.mScaleDifference), mMatrix(step.mMatrix), mInverseMatrix(step.mInverseMatrix),
      mIdentity(step.mIdentity)
{
}

void SingleTransformOperation::computeMatrices()
{
    const double s = 1.0 + mScaleDifference;
    Eigen::Matrix4d m;
    m << s, -mRz * s, mRy * s, mTx, //
        mRz * s, s, -mRx * s, mTy, //
        -mRy * s, mRx * s, s, mTz, //
        0, 0, 0, 1;
    const Eigen::Matrix4d inverse = m.inverse();
    Eigen::Map<Eigen::Matrix4d>(mMatrix.data()) = m; // column-major, as stored
    Eigen::Map<Eigen::Matrix4d>(mInverseMatrix.data()) = inverse;
    mIdentity = mTx == 0 && mTy == 0 && mTz == 0 && mRx == 0 && mRy == 0 && mRz == 0 && mScaleDifference == 0;
}

ConcatTransformOperation::ConcatTransformOperation(int32_t code, const GeographicCoordinateSystem *source,
                                                   const GeographicCoordinateSystem *target, const Area *area,
                                                   std::vector<const SingleTransformOperation *> steps,
                                                   QString name, EntityInfo info, bool deprecated)
    : TransformOperationBase(code, std::move(name), std::move(info), deprecated, source, target, area),
      mSteps(std::move(steps))
{
    if (mSteps.empty())
        throw std::invalid_argument("Expected at least one step");
}

void applyTransformMatrix(bool identity, const TransformMatrix &matrix, double &x, double &y, double &z, double xIn,
                          double yIn, double zIn)
{
    if (identity) {
        x = xIn;
        y = yIn;
        z = zIn;
        return;
    }
    const auto m = [&matrix](int row, int column) { return matrix[static_cast<size_t>(column * 4 + row)]; };
    const double w = m(3, 0) * xIn + m(3, 1) * yIn + m(3, 2) * zIn + m(3, 3);
    x = (m(0, 0) * xIn + m(0, 1) * yIn + m(0, 2) * zIn + m(0, 3)) / w;
    y = (m(1, 0) * xIn + m(1, 1) * yIn + m(1, 2) * zIn + m(1, 3)) / w;
    z = (m(2, 0) * xIn + m(2, 1) * yIn + m(2, 2) * zIn + m(2, 3)) / w;
}

std::shared_ptr<const TransformOperationBase> cloneTransformation(const TransformOperationBase *transformation)
{
    if (auto single = dynamic_cast<const SingleTransformOperation *>(transformation))
        return std::make_shared<SingleTransformOperation>(*single);
    if (auto concat = dynamic_cast<const ConcatTransformOperation *>(transformation))
        return std::make_shared<ConcatTransformOperation>(*concat);
    return nullptr;
}

} // namespace crs
