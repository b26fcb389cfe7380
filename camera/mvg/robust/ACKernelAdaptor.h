#pragma once

#include "camera/mvg/robust/Solvers.h"

#include <Eigen/Core>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace mvg::robust {

// Essential matrix kernel for ACRANSAC. Data are pairs of undistorted pixels
// (x1 in the first image, x2 in the second) with their bearing vectors; the
// residual is the squared distance (pixels) of x2 to the epipolar line of x1
// under F = K2^-T E K1^-1, and alpha0 = 2 D / A for the diagonal D and area A
// of the second image (a point falls near a line by chance).
class ACKernelAdaptorEssential
{
public:
    using Model = Eigen::Matrix3d;
    enum
    {
        MINIMUM_SAMPLES = 5,
        MAX_MODELS = 10
    };

    ACKernelAdaptorEssential(const Mat2X &x1, const Mat3X &bearings1, const Mat2X &x2, const Mat3X &bearings2,
                             const Eigen::Matrix3d &K1, const Eigen::Matrix3d &K2, double width2, double height2)
        : mX1(x1), mX2(x2), mB1(bearings1), mB2(bearings2), mK1Inverse(K1.inverse()),
          mK2InverseT(K2.inverse().transpose())
    {
        const double diagonal = std::hypot(width2, height2);
        mLogAlpha0 = std::log10(2.0 * diagonal / (width2 * height2));
    }

    std::size_t NumSamples() const { return std::size_t(mX1.cols()); }

    void Fit(const std::vector<std::uint32_t> &sample, std::vector<Model> *models) const
    {
        Mat3X b1(3, sample.size()), b2(3, sample.size());
        for (std::size_t i = 0; i < sample.size(); ++i) {
            b1.col(Eigen::Index(i)) = mB1.col(sample[i]);
            b2.col(Eigen::Index(i)) = mB2.col(sample[i]);
        }
        essentialFivePoint(b1, b2, models);
    }

    void Errors(const Model &E, std::vector<double> *errors) const
    {
        const Eigen::Matrix3d F = mK2InverseT * E * mK1Inverse;
        for (Eigen::Index i = 0; i < mX1.cols(); ++i) {
            const Eigen::Vector3d line = F * mX1.col(i).homogeneous();
            const double distance = line.dot(mX2.col(i).homogeneous());
            const double norm2 = line.head<2>().squaredNorm();
            (*errors)[std::size_t(i)] = norm2 > 0 ? distance * distance / norm2 : std::numeric_limits<double>::infinity();
        }
    }

    double logalpha0() const { return mLogAlpha0; }
    double multError() const { return 0.5; }

private:
    const Mat2X &mX1;
    const Mat2X &mX2;
    const Mat3X &mB1;
    const Mat3X &mB2;
    Eigen::Matrix3d mK1Inverse;
    Eigen::Matrix3d mK2InverseT;
    double mLogAlpha0 = 0.0;
};

// Homography kernel for ACRANSAC: x2 ~ H x1 from 4 pairs; the residual is the
// squared transfer distance |x2 - H x1|^2 (pixels of the second image) and
// alpha0 = pi / A for the area A of the second image.
class ACKernelAdaptorHomography
{
public:
    using Model = Eigen::Matrix3d;
    enum
    {
        MINIMUM_SAMPLES = 4,
        MAX_MODELS = 1
    };

    ACKernelAdaptorHomography(const Mat2X &x1, const Mat2X &x2, double width2, double height2)
        : mX1(x1), mX2(x2), mLogAlpha0(std::log10(M_PI / (width2 * height2)))
    {
    }

    std::size_t NumSamples() const { return std::size_t(mX1.cols()); }

    void Fit(const std::vector<std::uint32_t> &sample, std::vector<Model> *models) const
    {
        Mat2X a(2, sample.size()), b(2, sample.size());
        for (std::size_t i = 0; i < sample.size(); ++i) {
            a.col(Eigen::Index(i)) = mX1.col(sample[i]);
            b.col(Eigen::Index(i)) = mX2.col(sample[i]);
        }
        homographyFourPoint(a, b, models);
    }

    void Errors(const Model &H, std::vector<double> *errors) const
    {
        for (Eigen::Index i = 0; i < mX1.cols(); ++i) {
            const Eigen::Vector3d p = H * mX1.col(i).homogeneous();
            (*errors)[std::size_t(i)] = std::abs(p.z()) < 1e-12 ? std::numeric_limits<double>::infinity()
                                                                 : (mX2.col(i) - p.hnormalized()).squaredNorm();
        }
    }

    double logalpha0() const { return mLogAlpha0; }
    double multError() const { return 1.0; }

private:
    const Mat2X &mX1;
    const Mat2X &mX2;
    double mLogAlpha0;
};

} // namespace mvg::robust
