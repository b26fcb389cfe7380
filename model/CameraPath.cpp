#include "model/CameraPath.h"

#include <Eigen/LU>
#include <Eigen/SVD>

CameraPath::CameraPath()
    : mCreated(QDateTime::currentDateTime())
    , mModified(mCreated)
{
}

void CameraPath::setDescription(const QString &description)
{
    mDescription = description;
    touch();
}

void CameraPath::setDuration(int32_t duration)
{
    mDuration = duration;
    touch();
}

void CameraPath::addPosition(const CameraPathPosition &position)
{
    mPositions.push_back(position);
    touch();
}

void CameraPath::setPosition(std::size_t index, const CameraPathPosition &position)
{
    mPositions[index] = position;
    touch();
}

void CameraPath::removePosition(std::size_t index)
{
    mPositions.erase(mPositions.begin() + std::ptrdiff_t(index));
    touch();
}

void CameraPath::touch()
{
    mModified = QDateTime::currentDateTime();
}

void CameraPath::transform(const Eigen::Matrix<double, 3, 4> &m)
{
    const Eigen::Matrix3d linear = m.leftCols<3>();
    // The rotation of L's polar decomposition: L itself when L is a rotation.
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(linear, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d rotation = svd.matrixU() * svd.matrixV().transpose();
    if (rotation.determinant() < 0.0) {
        Eigen::Matrix3d u = svd.matrixU();
        u.col(2) = -u.col(2);
        rotation = u * svd.matrixV().transpose();
    }
    for (CameraPathPosition &position : mPositions) {
        position.center = linear * position.center + m.col(3);
        position.rotation = rotation * position.rotation;
    }
}

void CameraPath::setStoredValues(const QString &description, int32_t duration, const QDateTime &created,
                                 const QDateTime &modified)
{
    mDescription = description;
    mDuration = duration;
    mCreated = created;
    mModified = modified;
}
