#pragma once

#include "camera/mvg/cameras/IntrinsicBase.h"

#include <Eigen/Core>

namespace mvg::cameras {

// Pinhole camera: pixel = focal * (x/z, y/z) + principal point.
class Pinhole_Intrinsic : public IntrinsicBase
{
public:
    Pinhole_Intrinsic(std::uint32_t width = 0, std::uint32_t height = 0, double focal = 0.0, double ppx = 0.0,
                      double ppy = 0.0);

    EINTRINSIC getType() const override { return PINHOLE_CAMERA; }
    std::vector<double> getParams() const override;
    bool updateFromParams(const std::vector<double> &params) override;
    IntrinsicBase *clone() const override { return new Pinhole_Intrinsic(*this); }
    // Focal length (index 0), principal point (1, 2) and the distortion
    // coefficients (3 on) are constant unless their bit is adjusted.
    std::vector<int> subsetParameterization(IntrinsicParameterType adjusted) const override;

    Eigen::Vector2d cam2ima(const Eigen::Vector2d &p) const override { return focal() * p + principal_point(); }
    Eigen::Vector2d ima2cam(const Eigen::Vector2d &p) const override { return (p - principal_point()) / focal(); }

    double focal() const { return mK(0, 0); }
    Eigen::Vector2d principal_point() const { return Eigen::Vector2d(mK(0, 2), mK(1, 2)); }
    const Eigen::Matrix3d &K() const { return mK; }
    const Eigen::Matrix3d &Kinv() const { return mKinv; }

protected:
    void setK(double focal, double ppx, double ppy);
    // Parameters after the first three of a distorted model's vector.
    static bool splitParams(const std::vector<double> &params, std::size_t count, double *focal, double *ppx,
                            double *ppy);

private:
    Eigen::Matrix3d mK;
    Eigen::Matrix3d mKinv;
};

// Radial distortion with one coefficient: p * (1 + k1 r^2).
class Pinhole_Intrinsic_Radial_K1 : public Pinhole_Intrinsic
{
public:
    Pinhole_Intrinsic_Radial_K1(std::uint32_t width = 0, std::uint32_t height = 0, double focal = 0.0,
                                double ppx = 0.0, double ppy = 0.0, double k1 = 0.0);

    EINTRINSIC getType() const override { return PINHOLE_CAMERA_RADIAL1; }
    std::vector<double> getParams() const override;
    bool updateFromParams(const std::vector<double> &params) override;
    IntrinsicBase *clone() const override { return new Pinhole_Intrinsic_Radial_K1(*this); }
    bool have_disto() const override { return true; }
    Eigen::Vector2d add_disto(const Eigen::Vector2d &p) const override;
    Eigen::Vector2d remove_disto(const Eigen::Vector2d &p) const override;

private:
    double mK1;
};

// Radial distortion: p * (1 + k1 r^2 + k2 r^4 + k3 r^6).
class Pinhole_Intrinsic_Radial_K3 : public Pinhole_Intrinsic
{
public:
    Pinhole_Intrinsic_Radial_K3(std::uint32_t width = 0, std::uint32_t height = 0, double focal = 0.0,
                                double ppx = 0.0, double ppy = 0.0, double k1 = 0.0, double k2 = 0.0,
                                double k3 = 0.0);

    EINTRINSIC getType() const override { return PINHOLE_CAMERA_RADIAL3; }
    std::vector<double> getParams() const override;
    bool updateFromParams(const std::vector<double> &params) override;
    IntrinsicBase *clone() const override { return new Pinhole_Intrinsic_Radial_K3(*this); }
    bool have_disto() const override { return true; }
    Eigen::Vector2d add_disto(const Eigen::Vector2d &p) const override;
    Eigen::Vector2d remove_disto(const Eigen::Vector2d &p) const override;

private:
    double mK[3];
};

// Brown-Conrady: radial k1..k3 and tangential t1, t2:
// x' = x R + 2 t1 x y + t2 (r^2 + 2 x^2), y' = y R + t1 (r^2 + 2 y^2) + 2 t2 x y.
class Pinhole_Intrinsic_Brown_T2 : public Pinhole_Intrinsic
{
public:
    Pinhole_Intrinsic_Brown_T2(std::uint32_t width = 0, std::uint32_t height = 0, double focal = 0.0,
                               double ppx = 0.0, double ppy = 0.0, double k1 = 0.0, double k2 = 0.0,
                               double k3 = 0.0, double t1 = 0.0, double t2 = 0.0);

    EINTRINSIC getType() const override { return PINHOLE_CAMERA_BROWN; }
    std::vector<double> getParams() const override;
    bool updateFromParams(const std::vector<double> &params) override;
    IntrinsicBase *clone() const override { return new Pinhole_Intrinsic_Brown_T2(*this); }
    bool have_disto() const override { return true; }
    Eigen::Vector2d add_disto(const Eigen::Vector2d &p) const override;
    Eigen::Vector2d remove_disto(const Eigen::Vector2d &p) const override;

private:
    double mK[3];
    double mT[2];
};

// Equidistant fisheye: with theta = atan(r), the distorted radius is
// theta (1 + k1 theta^2 + k2 theta^4 + k3 theta^6 + k4 theta^8).
class Pinhole_Intrinsic_Fisheye : public Pinhole_Intrinsic
{
public:
    Pinhole_Intrinsic_Fisheye(std::uint32_t width = 0, std::uint32_t height = 0, double focal = 0.0,
                              double ppx = 0.0, double ppy = 0.0, double k1 = 0.0, double k2 = 0.0,
                              double k3 = 0.0, double k4 = 0.0);

    EINTRINSIC getType() const override { return PINHOLE_CAMERA_FISHEYE; }
    std::vector<double> getParams() const override;
    bool updateFromParams(const std::vector<double> &params) override;
    IntrinsicBase *clone() const override { return new Pinhole_Intrinsic_Fisheye(*this); }
    bool have_disto() const override { return true; }
    Eigen::Vector2d add_disto(const Eigen::Vector2d &p) const override;
    Eigen::Vector2d remove_disto(const Eigen::Vector2d &p) const override;

private:
    double mK[4];
};

} // namespace mvg::cameras
