#pragma once

// Residual functors of the bundle adjustment, for Ceres' automatic
// differentiation. Internal to align/ (and its tests): it includes Ceres.
// Each call operator is written once for double and ceres::Jet, takes its
// blocks in the order intrinsic, pose (12 doubles: r, c, m, v), point, and
// always returns true (no depth test, no guard against a zero scale).

#include <ceres/rotation.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>

namespace mvg::sfm {

// Multiplies residual i of the wrapped functor by weight[i]; owns the functor.
template <class F, int N>
class WeightedCostFunction
{
public:
    WeightedCostFunction(F *functor_, const std::array<double, N> &weight_) : functor(functor_), weight(weight_) {}

    template <typename... Args>
    bool operator()(Args... args) const
    {
        if (!(*functor)(args...))
            return false;
        auto *residual = std::get<sizeof...(Args) - 1>(std::forward_as_tuple(args...));
        for (int i = 0; i < N; ++i)
            residual[i] *= weight[i];
        return true;
    }

    std::unique_ptr<F> functor;
    std::array<double, N> weight;
};

// Camera coordinates of the world point X at shutter time t: the centre is
// c + t v, and the motion rotation t m acts before the rotation r.
template <typename T>
void transformPointAtTime(const T *pose, const T *X, const T &t, T *P)
{
    T d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = X[i] - (t * pose[9 + i] + pose[3 + i]);
    const T s = (t + T(1)) * T(0.5);
    T a[3];
    for (int i = 0; i < 3; ++i)
        a[i] = (T(1) - s) * (-pose[6 + i]) + s * pose[6 + i];
    T q[3];
    ceres::AngleAxisRotatePoint(a, d, q);
    ceres::AngleAxisRotatePoint(pose, q, P);
}

// Pulls the sensor position c + R(r)ᵀ sensor_offset towards prior_center
// (estimate minus prior).
struct PoseCenterConstraintCostFunction
{
    PoseCenterConstraintCostFunction(const std::array<double, 3> &prior_center_,
                                     const std::array<double, 3> &sensor_offset_)
        : prior_center(prior_center_), sensor_offset(sensor_offset_)
    {
    }

    template <typename T>
    bool operator()(const T *pose, T *residual) const
    {
        const T inverse[3] = {-pose[0], -pose[1], -pose[2]};
        const T offset[3] = {T(sensor_offset[0]), T(sensor_offset[1]), T(sensor_offset[2])};
        T world[3];
        ceres::AngleAxisRotatePoint(inverse, offset, world);
        for (int i = 0; i < 3; ++i)
            residual[i] = (pose[3 + i] + world[i]) - T(prior_center[i]);
        return true;
    }

    std::array<double, 3> prior_center;
    std::array<double, 3> sensor_offset;
};

// Pulls the motion centre (pose elements 9 to 11) towards prior_motion (prior minus estimate).
struct PoseCenterMotionConstraint
{
    explicit PoseCenterMotionConstraint(const std::array<double, 3> &prior_motion_) : prior_motion(prior_motion_) {}

    template <typename T>
    bool operator()(const T *pose, T *residual) const
    {
        for (int i = 0; i < 3; ++i)
            residual[i] = T(prior_motion[i]) - pose[9 + i];
        return true;
    }

    std::array<double, 3> prior_motion;
};

// Fields and residual shared by the pinhole family. observation points into
// the scene and must outlive the functor.
struct PinholeFamilyResidual
{
    PinholeFamilyResidual(const double *observation_, double scale_, double time_)
        : observation(observation_), scale(scale_), time(time_)
    {
    }

    // The point on the normalised image plane (P_x / P_z, P_y / P_z) at the observation's time.
    template <typename T>
    void normalisedPoint(const T *pose, const T *point, T &x, T &y) const
    {
        T P[3];
        transformPointAtTime(pose, point, T(time), P);
        x = P[0] / P[2];
        y = P[1] / P[2];
    }

    // (f xd + c - observation) / scale per axis.
    template <typename T>
    void pixelResidual(const T *K, const T &xd, const T &yd, T *residual) const
    {
        residual[0] = (K[0] * xd + K[1] - T(observation[0])) / T(scale);
        residual[1] = (K[0] * yd + K[2] - T(observation[1])) / T(scale);
    }

    const double *observation;
    double scale;
    double time;
};

// Lens models of the pinhole family: each distorts the normalised point
// (x, y) in place with the coefficients K[3...] of the intrinsic block.
struct NoDistortion
{
    template <typename T>
    static void distort(const T *, T &, T &)
    {
    }
};

struct RadialK1Distortion
{
    template <typename T>
    static void distort(const T *K, T &x, T &y)
    {
        const T r2 = x * x + y * y;
        const T radial = T(1) + K[3] * r2;
        x = x * radial;
        y = y * radial;
    }
};

// Radial factor ((1 + k1 r2) + k2 r4) + k3 r6 of K[3..5].
template <typename T>
T radialK3Factor(const T *K, const T &r2)
{
    const T r4 = r2 * r2;
    const T r6 = r4 * r2;
    return ((T(1) + K[3] * r2) + K[4] * r4) + K[5] * r6;
}

struct RadialK3Distortion
{
    template <typename T>
    static void distort(const T *K, T &x, T &y)
    {
        const T radial = radialK3Factor(K, T(x * x + y * y));
        x = x * radial;
        y = y * radial;
    }
};

// Brown-Conrady with tangential t1 = K[6], t2 = K[7] (OpenCV's p1, p2).
struct BrownT2Distortion
{
    template <typename T>
    static void distort(const T *K, T &x, T &y)
    {
        const T r2 = x * x + y * y;
        const T radial = radialK3Factor(K, r2);
        const T &t1 = K[6], &t2 = K[7];
        const T tx = t2 * (r2 + T(2) * x * x) + T(2) * t1 * x * y;
        const T ty = t1 * (r2 + T(2) * y * y) + T(2) * t2 * x * y;
        const T xd = tx + x * radial;
        y = ty + y * radial;
        x = xd;
    }
};

// Equidistant fisheye; points within 1e-8 of the axis stay as they are.
struct FisheyeDistortion
{
    template <typename T>
    static void distort(const T *K, T &x, T &y)
    {
        using std::atan;
        using std::sqrt;
        const T rho = sqrt(x * x + y * y);
        if (!(rho > T(1e-8)))
            return;
        const T theta = atan(rho);
        const T theta2 = theta * theta;
        const T theta3 = theta * theta2;
        const T theta4 = theta2 * theta2;
        const T theta5 = theta * theta4;
        const T theta7 = (theta3 * theta3) * theta;
        const T theta9 = (theta4 * theta4) * theta;
        const T thetaD = theta + K[3] * theta3 + K[4] * theta5 + K[5] * theta7 + K[6] * theta9;
        const T factor = thetaD * (T(1) / rho);
        x = x * factor;
        y = y * factor;
    }
};

// Reprojection residual of the pinhole family: transform at the observation's
// time, perspective division, the lens, then focal length and principal point.
template <class Lens>
struct PinholeFamilyFunctor : PinholeFamilyResidual
{
    using PinholeFamilyResidual::PinholeFamilyResidual;

    template <typename T>
    bool operator()(const T *K, const T *pose, const T *point, T *residual) const
    {
        T x, y;
        normalisedPoint(pose, point, x, y);
        Lens::distort(K, x, y);
        pixelResidual(K, x, y, residual);
        return true;
    }
};

using ResidualErrorFunctor_Pinhole_Intrinsic = PinholeFamilyFunctor<NoDistortion>;
using ResidualErrorFunctor_Pinhole_Intrinsic_Radial_K1 = PinholeFamilyFunctor<RadialK1Distortion>;
using ResidualErrorFunctor_Pinhole_Intrinsic_Radial_K3 = PinholeFamilyFunctor<RadialK3Distortion>;
using ResidualErrorFunctor_Pinhole_Intrinsic_Brown_T2 = PinholeFamilyFunctor<BrownT2Distortion>;
using ResidualErrorFunctor_Pinhole_Intrinsic_Fisheye = PinholeFamilyFunctor<FisheyeDistortion>;

// Equirectangular panorama, always at shutter time 0.
struct ResidualErrorFunctor_Intrinsic_Spherical
{
    ResidualErrorFunctor_Intrinsic_Spherical(const double *observation_, double scale_, std::uint64_t imageWidth_,
                                             std::uint64_t imageHeight_)
        : observation(observation_), scale(scale_), imageWidth(imageWidth_), imageHeight(imageHeight_)
    {
    }

    template <typename T>
    bool operator()(const T *pose, const T *point, T *residual) const
    {
        using std::atan2;
        using std::sqrt;
        T P[3];
        transformPointAtTime(pose, point, T(0), P);
        const T lon = atan2(P[0], P[2]);
        const T lat = atan2(-P[1], sqrt(P[2] * P[2] + P[0] * P[0]));
        const double size = static_cast<double>(std::max(imageWidth, imageHeight));
        const T twoPi(6.283185307179586);
        const T u = T(size) * (lon / twoPi) - T(0.5) + T(double(imageWidth)) * T(0.5);
        const T v = T(size) * (-lat / twoPi) - T(0.5) + T(double(imageHeight)) * T(0.5);
        // A full turn of longitude is size pixels: across the seam the
        // horizontal difference is taken the short way round.
        T du = u - T(observation[0]);
        if (du > T(0.5 * size))
            du -= T(size);
        else if (du < T(-0.5 * size))
            du += T(size);
        residual[0] = du / T(scale);
        residual[1] = (v - T(observation[1])) / T(scale);
        return true;
    }

    const double *observation;
    double scale;
    std::uint64_t imageWidth;
    std::uint64_t imageHeight;
};

} // namespace mvg::sfm
