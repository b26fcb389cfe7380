#include "camera/mvg/SimilarityFromCorrespondences.h"

#include "camera/mvg/geometry/RigidTransformationSrt.h"

Eigen::Matrix4d similarityFromCorrespondences(const Eigen::Matrix3Xd &source, const Eigen::Matrix3Xd &target,
                                              bool refine, bool *ok)
{
    const Eigen::MatrixXd x1 = source;
    const Eigen::MatrixXd x2 = target;
    double scale = 1.0;
    Eigen::Vector3d translation;
    Eigen::Matrix3d rotation;
    if (!mvg::geometry::FindRTS(x1, x2, &scale, &translation, &rotation)) {
        if (ok)
            *ok = false;
        return Eigen::Matrix4d::Identity();
    }
    if (refine)
        mvg::geometry::Refine_RTS(x1, x2, &scale, &translation, &rotation);
    Eigen::Matrix4d result = Eigen::Matrix4d::Identity();
    result.topLeftCorner<3, 3>() = scale * rotation;
    result.topRightCorner<3, 1>() = translation;
    return result;
}
