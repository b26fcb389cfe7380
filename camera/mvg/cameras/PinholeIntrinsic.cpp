#include "camera/mvg/cameras/PinholeIntrinsic.h"

#include "camera/mvg/cameras/Distortion.h"

#include <cmath>

namespace mvg::cameras {

namespace {

double radialFactor(const double *k, int count, double r2)
{
    double factor = 1.0;
    double power = r2;
    for (int i = 0; i < count; ++i, power *= r2)
        factor += k[i] * power;
    return factor;
}

// Removes a purely radial distortion by solving for the undistorted radius.
template <typename Factor>
Eigen::Vector2d removeRadial(const Eigen::Vector2d &p, const Factor &factor)
{
    const double rd = p.norm();
    if (rd == 0.0 || !std::isfinite(rd))
        return p;
    const double ru = solveScalar([&](double r) { return r * factor(r * r); }, rd, rd);
    return p * (ru / rd);
}

} // namespace

Pinhole_Intrinsic::Pinhole_Intrinsic(std::uint32_t width, std::uint32_t height, double focal, double ppx,
                                     double ppy)
    : IntrinsicBase(width, height)
{
    setK(focal, ppx, ppy);
}

void Pinhole_Intrinsic::setK(double focal, double ppx, double ppy)
{
    mK << focal, 0.0, ppx, 0.0, focal, ppy, 0.0, 0.0, 1.0;
    mKinv << 1.0 / focal, 0.0, -ppx / focal, 0.0, 1.0 / focal, -ppy / focal, 0.0, 0.0, 1.0;
}

bool Pinhole_Intrinsic::splitParams(const std::vector<double> &params, std::size_t count, double *focal,
                                    double *ppx, double *ppy)
{
    if (params.size() != count)
        return false;
    *focal = params[0];
    *ppx = params[1];
    *ppy = params[2];
    return true;
}

std::vector<double> Pinhole_Intrinsic::getParams() const
{
    return {focal(), mK(0, 2), mK(1, 2)};
}

bool Pinhole_Intrinsic::updateFromParams(const std::vector<double> &params)
{
    double f, x, y;
    if (!splitParams(params, 3, &f, &x, &y))
        return false;
    setK(f, x, y);
    return true;
}

std::vector<int> Pinhole_Intrinsic::subsetParameterization(IntrinsicParameterType adjusted) const
{
    std::vector<int> constant;
    if (!isAdjusted(adjusted, IntrinsicParameterType::ADJUST_FOCAL_LENGTH))
        constant.push_back(0);
    if (!isAdjusted(adjusted, IntrinsicParameterType::ADJUST_PRINCIPAL_POINT)) {
        constant.push_back(1);
        constant.push_back(2);
    }
    if (!isAdjusted(adjusted, IntrinsicParameterType::ADJUST_DISTORTION)) {
        const int count = static_cast<int>(getParams().size());
        for (int i = 3; i < count; ++i)
            constant.push_back(i);
    }
    return constant;
}

Pinhole_Intrinsic_Radial_K1::Pinhole_Intrinsic_Radial_K1(std::uint32_t width, std::uint32_t height, double focal,
                                                         double ppx, double ppy, double k1)
    : Pinhole_Intrinsic(width, height, focal, ppx, ppy), mK1(k1)
{
}

std::vector<double> Pinhole_Intrinsic_Radial_K1::getParams() const
{
    auto params = Pinhole_Intrinsic::getParams();
    params.push_back(mK1);
    return params;
}

bool Pinhole_Intrinsic_Radial_K1::updateFromParams(const std::vector<double> &params)
{
    double f, x, y;
    if (!splitParams(params, 4, &f, &x, &y))
        return false;
    setK(f, x, y);
    mK1 = params[3];
    return true;
}

Eigen::Vector2d Pinhole_Intrinsic_Radial_K1::add_disto(const Eigen::Vector2d &p) const
{
    return p * radialFactor(&mK1, 1, p.squaredNorm());
}

Eigen::Vector2d Pinhole_Intrinsic_Radial_K1::remove_disto(const Eigen::Vector2d &p) const
{
    return removeRadial(p, [this](double r2) { return radialFactor(&mK1, 1, r2); });
}

Pinhole_Intrinsic_Radial_K3::Pinhole_Intrinsic_Radial_K3(std::uint32_t width, std::uint32_t height, double focal,
                                                         double ppx, double ppy, double k1, double k2, double k3)
    : Pinhole_Intrinsic(width, height, focal, ppx, ppy), mK{k1, k2, k3}
{
}

std::vector<double> Pinhole_Intrinsic_Radial_K3::getParams() const
{
    auto params = Pinhole_Intrinsic::getParams();
    params.insert(params.end(), mK, mK + 3);
    return params;
}

bool Pinhole_Intrinsic_Radial_K3::updateFromParams(const std::vector<double> &params)
{
    double f, x, y;
    if (!splitParams(params, 6, &f, &x, &y))
        return false;
    setK(f, x, y);
    std::copy(params.begin() + 3, params.end(), mK);
    return true;
}

Eigen::Vector2d Pinhole_Intrinsic_Radial_K3::add_disto(const Eigen::Vector2d &p) const
{
    return p * radialFactor(mK, 3, p.squaredNorm());
}

Eigen::Vector2d Pinhole_Intrinsic_Radial_K3::remove_disto(const Eigen::Vector2d &p) const
{
    return removeRadial(p, [this](double r2) { return radialFactor(mK, 3, r2); });
}

Pinhole_Intrinsic_Brown_T2::Pinhole_Intrinsic_Brown_T2(std::uint32_t width, std::uint32_t height, double focal,
                                                       double ppx, double ppy, double k1, double k2, double k3,
                                                       double t1, double t2)
    : Pinhole_Intrinsic(width, height, focal, ppx, ppy), mK{k1, k2, k3}, mT{t1, t2}
{
}

std::vector<double> Pinhole_Intrinsic_Brown_T2::getParams() const
{
    auto params = Pinhole_Intrinsic::getParams();
    params.insert(params.end(), mK, mK + 3);
    params.insert(params.end(), mT, mT + 2);
    return params;
}

bool Pinhole_Intrinsic_Brown_T2::updateFromParams(const std::vector<double> &params)
{
    double f, x, y;
    if (!splitParams(params, 8, &f, &x, &y))
        return false;
    setK(f, x, y);
    std::copy(params.begin() + 3, params.begin() + 6, mK);
    std::copy(params.begin() + 6, params.end(), mT);
    return true;
}

Eigen::Vector2d Pinhole_Intrinsic_Brown_T2::add_disto(const Eigen::Vector2d &p) const
{
    const double x = p.x(), y = p.y();
    const double r2 = x * x + y * y;
    const double radial = radialFactor(mK, 3, r2);
    return Eigen::Vector2d(x * radial + 2.0 * mT[0] * x * y + mT[1] * (r2 + 2.0 * x * x),
                           y * radial + mT[0] * (r2 + 2.0 * y * y) + 2.0 * mT[1] * x * y);
}

Eigen::Vector2d Pinhole_Intrinsic_Brown_T2::remove_disto(const Eigen::Vector2d &p) const
{
    if (!p.allFinite())
        return p;
    return invertDistortion([this](const Eigen::Vector2d &u) { return add_disto(u); }, p);
}

Pinhole_Intrinsic_Fisheye::Pinhole_Intrinsic_Fisheye(std::uint32_t width, std::uint32_t height, double focal,
                                                     double ppx, double ppy, double k1, double k2, double k3,
                                                     double k4)
    : Pinhole_Intrinsic(width, height, focal, ppx, ppy), mK{k1, k2, k3, k4}
{
}

std::vector<double> Pinhole_Intrinsic_Fisheye::getParams() const
{
    auto params = Pinhole_Intrinsic::getParams();
    params.insert(params.end(), mK, mK + 4);
    return params;
}

bool Pinhole_Intrinsic_Fisheye::updateFromParams(const std::vector<double> &params)
{
    double f, x, y;
    if (!splitParams(params, 7, &f, &x, &y))
        return false;
    setK(f, x, y);
    std::copy(params.begin() + 3, params.end(), mK);
    return true;
}

Eigen::Vector2d Pinhole_Intrinsic_Fisheye::add_disto(const Eigen::Vector2d &p) const
{
    const double r = p.norm();
    if (r < 1e-12)
        return p;
    const double theta = std::atan(r);
    const double thetaD = theta * radialFactor(mK, 4, theta * theta);
    return p * (thetaD / r);
}

Eigen::Vector2d Pinhole_Intrinsic_Fisheye::remove_disto(const Eigen::Vector2d &p) const
{
    const double thetaD = p.norm();
    if (thetaD < 1e-12 || !std::isfinite(thetaD))
        return p;
    const double theta = solveScalar([this](double t) { return t * radialFactor(mK, 4, t * t); }, thetaD, thetaD);
    return p * (std::tan(theta) / thetaD);
}

} // namespace mvg::cameras
