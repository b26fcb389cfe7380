#include "align/global/RotationInformation.h"

#include "camera/mvg/multiview/Triangulation.h"
#include "camera/mvg/numeric/DampedPseudoInverse3.h"

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mvg::sfm {
namespace {

Eigen::Matrix3d sym(const Eigen::Matrix3d &m)
{
    return 0.5 * (m + m.transpose());
}

// Steps 1-6 of the conditioning: the reduced Hessian's eigenvectors and raised eigenvalues.
bool reducedEigen(const Matrix6d &H, Eigen::Matrix3d *vectors, Eigen::Vector3d *values)
{
    const Eigen::Matrix3d A = H.topLeftCorner<3, 3>();
    const Eigen::Matrix3d Bt = H.bottomLeftCorner<3, 3>();
    const Eigen::Matrix3d C = H.bottomRightCorner<3, 3>();
    const double mu = 1e-6 * std::max(1.0, C.diagonal().cwiseAbs().maxCoeff());
    const Eigen::Matrix3d S = sym(A - Bt.transpose() * DampedPseudoInverse3(C, mu) * Bt);
    if (!S.allFinite())
        return false;
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(S);
    const Eigen::Vector3d lambda = solver.eigenvalues();
    if (!lambda.allFinite())
        return false;
    const double largest = lambda.maxCoeff();
    if (lambda.minCoeff() < -0.001 * std::max(largest, 1.0))
        return false;
    *values = lambda.cwiseMax(1e-8);
    if (!(values->maxCoeff() > 1e-8))
        return false;
    *vectors = solver.eigenvectors();
    return true;
}

Eigen::Matrix3d expRotation(const Eigen::Vector3d &omega)
{
    const double angle = omega.norm();
    if (angle < std::numeric_limits<double>::epsilon())
        return Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(angle, omega / angle).toRotationMatrix();
}

double shutterTime(const cameras::IntrinsicBase &camera, const Eigen::Vector2d &pixel)
{
    return camera.shutter() ? camera.shutter()->timeAtPixel(pixel) : 0.0;
}

} // namespace

bool ConditionRotationHessian(const Matrix6d &H, Eigen::Matrix3d *rotation)
{
    Eigen::Matrix3d V;
    Eigen::Vector3d lambda;
    if (!reducedEigen(H, &V, &lambda))
        return false;
    const Eigen::Matrix3d result = sym(V * lambda.asDiagonal() * V.transpose());
    if (!result.allFinite())
        return false;
    *rotation = result;
    return true;
}

TwoViewObservations::TwoViewObservations(const cameras::IntrinsicBase &cameraI_,
                                         const cameras::IntrinsicBase &cameraJ_,
                                         const Eigen::Matrix<double, 2, Eigen::Dynamic> &u1,
                                         const Eigen::Matrix<double, 2, Eigen::Dynamic> &u2,
                                         const std::vector<std::uint32_t> &kept)
    : cameraI(&cameraI_), cameraJ(&cameraJ_)
{
    for (const std::uint32_t k : kept)
    {
        pixelsI.push_back(u1.col(k));
        pixelsJ.push_back(u2.col(k));
        bearingsI.push_back(cameraI_.ima2cam(u1.col(k)).homogeneous().normalized());
        bearingsJ.push_back(cameraJ_.ima2cam(u2.col(k)).homogeneous().normalized());
    }
}

double TwoViewReprojectionCost(const Vector6d &delta, const geometry::Pose3 &pose,
                               const TwoViewObservations &observations, double depthFloor)
{
    const geometry::Pose3 moved(pose.rotation() * expRotation(delta.head<3>()), pose.center() + delta.tail<3>(),
                                pose.motion());
    const geometry::Pose3 first;
    Eigen::Matrix<double, 3, 4> P1, P2;
    P1 << Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero();
    P2 << moved.rotation(), moved.translation();

    const auto residual = [depthFloor](const cameras::IntrinsicBase &camera, const geometry::Pose3 &p,
                                       const Eigen::Vector3d &X, const Eigen::Vector2d &pixel) {
        const Eigen::Vector3d x = p.transformAt(X, shutterTime(camera, pixel));
        const double depth = std::max(depthFloor, x.z());
        return (camera.cam2ima(Eigen::Vector2d(x.x() / depth, x.y() / depth)) - pixel).squaredNorm();
    };
    double sum = 0.0;
    for (std::size_t i = 0; i < observations.pixelsI.size(); ++i)
    {
        Eigen::Vector3d X;
        multiview::TriangulateDLT(P1, observations.bearingsI[i], P2, observations.bearingsJ[i], &X);
        sum += residual(*observations.cameraI, first, X, observations.pixelsI[i]);
        sum += residual(*observations.cameraJ, moved, X, observations.pixelsJ[i]);
    }
    return sum;
}

void NumericHessianSteps(double r, double *positionStep, double *depthFloor)
{
    if (r > 0.001)
    {
        *depthFloor = 1e-6 * r;
        *positionStep = 0.01 * r;
    }
    else
    {
        *depthFloor = 1e-9;
        *positionStep = 1e-5;
    }
}

bool NumericRotationHessian(const geometry::Pose3 &pose, const TwoViewObservations &observations,
                            Eigen::Matrix3d *out)
{
    *out = Eigen::Matrix3d::Identity();
    double positionStep = 0.0, depthFloor = 0.0;
    NumericHessianSteps(pose.center().norm(), &positionStep, &depthFloor);
    Vector6d h;
    h << 0.001, 0.001, 0.001, positionStep, positionStep, positionStep;
    const auto f = [&](const Vector6d &delta) {
        return TwoViewReprojectionCost(delta, pose, observations, depthFloor);
    };
    const double f0 = f(Vector6d::Zero());
    Matrix6d H;
    for (int i = 0; i < 6; ++i)
    {
        const Vector6d ei = Vector6d::Unit(i) * h[i];
        H(i, i) = (f(ei) + f(-ei) - 2.0 * f0) / (h[i] * h[i]);
        for (int j = i + 1; j < 6; ++j)
        {
            const Vector6d ej = Vector6d::Unit(j) * h[j];
            H(i, j) = H(j, i) = (f(ei + ej) + f(-ei - ej) - f(ei - ej) - f(-ei + ej)) / (4.0 * h[i] * h[j]);
        }
    }
    Eigen::Matrix3d V;
    Eigen::Vector3d lambda;
    if (!reducedEigen(H, &V, &lambda))
        return false;
    *out = sym(V * lambda.asDiagonal() * V.transpose());
    return out->allFinite();
}

} // namespace mvg::sfm
