#pragma once

#include "crs/CrsProjections.h"

#include <array>
#include <vector>

// Datum transformations of the legacy model.
namespace crs {

// A 4 x 4 matrix stored column by column.
using TransformMatrix = std::array<double, 16>;

// Small-angle Helmert transformation in the position-vector convention:
// translations in metres, rotations in radians, the scale difference as a ratio.
class SingleTransformOperation : public TransformOperationBase
{
public:
    // Takes 0, 3, 6 or 7 parameters (translations, rotations, scale difference),
    // else std::invalid_argument "Expected 0, 3, 6, or 7 parameters".
    SingleTransformOperation(int32_t code, const GeographicCoordinateSystem *source,
                             const GeographicCoordinateSystem *target, const Area *area,
                             const ParameterList &parameters, QString name, EntityInfo info, bool deprecated);
    // A transformation with another identity and the values of step.
    SingleTransformOperation(int32_t code, const GeographicCoordinateSystem *source,
                             const GeographicCoordinateSystem *target, const Area *area,
                             const SingleTransformOperation &step, QString name, EntityInfo info, bool deprecated);

    double tx() const { return mTx; }
    double ty() const { return mTy; }
    double tz() const { return mTz; }
    double rx() const { return mRx; }
    double ry() const { return mRy; }
    double rz() const { return mRz; }
    double scaleDifference() const { return mScaleDifference; }
    // The seven values in stored order.
    std::array<double, 7> parameters() const { return {mTx, mTy, mTz, mRx, mRy, mRz, mScaleDifference}; }
    // Source geocentric (X, Y, Z, 1) to target.
    const TransformMatrix &matrix() const { return mMatrix; }
    const TransformMatrix &inverseMatrix() const { return mInverseMatrix; }
    bool isIdentity() const override { return mIdentity; }

private:
    void computeMatrices();

    double mTx = 0, mTy = 0, mTz = 0;
    double mRx = 0, mRy = 0, mRz = 0;
    double mScaleDifference = 0;
    TransformMatrix mMatrix{};
    TransformMatrix mInverseMatrix{};
    bool mIdentity = true;
};

// A chain of single transformations, applied in order.
class ConcatTransformOperation : public TransformOperationBase
{
public:
    // Throws std::invalid_argument "Expected at least one step" for no step.
    ConcatTransformOperation(int32_t code, const GeographicCoordinateSystem *source,
                             const GeographicCoordinateSystem *target, const Area *area,
                             std::vector<const SingleTransformOperation *> steps, QString name, EntityInfo info,
                             bool deprecated);

    const std::vector<const SingleTransformOperation *> &steps() const { return mSteps; }
    bool isIdentity() const override { return false; }

private:
    std::vector<const SingleTransformOperation *> mSteps;
};

// Writes the point transformed by matrix (unchanged when identity is set);
// the outputs may be the variables of the inputs.
void applyTransformMatrix(bool identity, const TransformMatrix &matrix, double &x, double &y, double &z, double xIn,
                          double yIn, double zIn);

// A new copy of a single or concatenated transformation; null for any other.
std::shared_ptr<const TransformOperationBase> cloneTransformation(const TransformOperationBase *transformation);

} // namespace crs
