#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/robust/ACKernelAdaptor.h"
#include "camera/mvg/robust/ACRANSAC.h"
#include "camera/mvg/robust/EssentialEstimation.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/eigen.hpp>

#include <memory>
#include <random>

using namespace mvg;

namespace {

double angleDegrees(const Eigen::Matrix3d &a, const Eigen::Matrix3d &b)
{
    return Eigen::AngleAxisd(a.transpose() * b).angle() * 180.0 / M_PI;
}

double directionDegrees(const Eigen::Vector3d &a, const Eigen::Vector3d &b)
{
    return std::acos(std::clamp(a.normalized().dot(b.normalized()), -1.0, 1.0)) * 180.0 / M_PI;
}

struct TwoViews
{
    robust::Mat2X pixels1, pixels2;
    std::vector<bool> inlier;
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
};

// n points in front of two cameras (x2 = R x1 + t), a share of them replaced
// by random pixel pairs, the rest observed with 0.3 px noise.
TwoViews makeTwoViews(const cameras::IntrinsicBase &camera, int n, double outliers, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), u01(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.3);
    TwoViews v;
    v.R = Eigen::AngleAxisd(0.2, Eigen::Vector3d(0.1, 1.0, 0.2).normalized()).toRotationMatrix();
    v.t = Eigen::Vector3d(-1.0, 0.1, 0.15);
    v.pixels1.resize(2, n);
    v.pixels2.resize(2, n);
    for (int i = 0; i < n;) {
        const Eigen::Vector3d X(unit(random) * 6, unit(random) * 5, 5 + 12 * u01(random));
        const Eigen::Vector3d X2 = v.R * X + v.t;
        const Eigen::Vector2d p1 = camera.project(X), p2 = camera.project(X2);
        auto inside = [&](const Eigen::Vector2d &p) { return p.x() > 0 && p.y() > 0 && p.x() < camera.w() && p.y() < camera.h(); };
        if (X2.z() <= 0 || !inside(p1) || !inside(p2))
            continue;
        const bool isInlier = u01(random) >= outliers;
        v.inlier.push_back(isInlier);
        v.pixels1.col(i) = p1 + Eigen::Vector2d(noise(random), noise(random));
        v.pixels2.col(i) = isInlier ? Eigen::Vector2d(p2 + Eigen::Vector2d(noise(random), noise(random)))
                                    : Eigen::Vector2d(u01(random) * camera.w(), u01(random) * camera.h());
        ++i;
    }
    return v;
}

} // namespace

TEST(ACRansac, EssentialOnEveryPinholeModelBeatsOrMatchesOpenCv)
{
    const std::uint32_t w = 1600, h = 1200;
    std::vector<std::pair<const char *, std::shared_ptr<cameras::IntrinsicBase>>> models = {
        {"pinhole", std::make_shared<cameras::Pinhole_Intrinsic>(w, h, 1400, 790, 610)},
        {"radial k1", std::make_shared<cameras::Pinhole_Intrinsic_Radial_K1>(w, h, 1400, 790, 610, -0.08)},
        {"radial k3", std::make_shared<cameras::Pinhole_Intrinsic_Radial_K3>(w, h, 1400, 790, 610, -0.1, 0.03, -0.01)},
        {"brown t2", std::make_shared<cameras::Pinhole_Intrinsic_Brown_T2>(w, h, 1400, 790, 610, -0.1, 0.03, 0.0, 0.001, -0.0005)},
        {"fisheye", std::make_shared<cameras::Pinhole_Intrinsic_Fisheye>(w, h, 1200, 800, 600, 0.02, -0.01, 0.003, 0.0)},
    };
    for (const auto &[name, camera] : models) {
        SCOPED_TRACE(name);
        const TwoViews v = makeTwoViews(*camera, 800, 0.4, 7);
        robust::RelativePoseInfo pose;
        ASSERT_TRUE(robust::robustEssential(*camera, *camera, v.pixels1, v.pixels2, 4096, 4.0, 1, &pose));
        const double ourR = angleDegrees(pose.rotation, v.R);
        const double ourT = directionDegrees(pose.translation, v.t);
        EXPECT_LT(ourR, 0.1);
        EXPECT_LT(ourT, 0.1);
        std::size_t wrong = 0;
        for (std::uint32_t i : pose.inliers)
            wrong += !v.inlier[i];
        EXPECT_LE(wrong, 3u);

        // OpenCV on the same undistorted pixels.
        std::vector<cv::Point2d> a, b;
        for (Eigen::Index i = 0; i < v.pixels1.cols(); ++i) {
            const Eigen::Vector2d ua = camera->get_ud_pixel(v.pixels1.col(i));
            const Eigen::Vector2d ub = camera->get_ud_pixel(v.pixels2.col(i));
            a.emplace_back(ua.x(), ua.y());
            b.emplace_back(ub.x(), ub.y());
        }
        const auto &K = static_cast<const cameras::Pinhole_Intrinsic &>(*camera).K();
        cv::Mat cvK;
        cv::eigen2cv(K, cvK);
        cv::Mat mask;
        const cv::Mat E = cv::findEssentialMat(a, b, cvK, cv::RANSAC, 0.999, 1.0, mask);
        cv::Mat cvR, cvT;
        cv::recoverPose(E, a, b, cvK, cvR, cvT, mask);
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        cv::cv2eigen(cvR, R);
        cv::cv2eigen(cvT, t);
        EXPECT_LE(ourR, angleDegrees(R, v.R) + 0.02);
        EXPECT_LE(ourT, directionDegrees(t, v.t) + 0.05);
    }
}

TEST(ACRansac, HomographyWithOutliers)
{
    Eigen::Matrix3d H;
    H << 0.9, 0.1, 30, -0.05, 1.1, -20, 1e-4, -5e-5, 1;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> u(0, 1000);
    std::normal_distribution<double> noise(0, 0.3);
    const int n = 300;
    robust::Mat2X x1(2, n), x2(2, n);
    std::vector<bool> inlier(n);
    for (int i = 0; i < n; ++i) {
        x1.col(i) = Eigen::Vector2d(u(random), u(random));
        inlier[std::size_t(i)] = i % 5 >= 2; // 40 % outliers
        x2.col(i) = inlier[std::size_t(i)] ? Eigen::Vector2d((H * x1.col(i).homogeneous()).hnormalized() +
                                                             Eigen::Vector2d(noise(random), noise(random)))
                                           : Eigen::Vector2d(u(random), u(random));
    }
    const robust::ACKernelAdaptorHomography kernel(x1, x2, 1000, 1000);
    std::vector<std::uint32_t> inliers;
    Eigen::Matrix3d found;
    const auto [error, nfa] = robust::ACRANSAC(kernel, inliers, 1024, &found, 4.0, 3);
    ASSERT_LT(nfa, 0.0);
    robust::robustHomographyRefit(x1, x2, inliers, &found);
    EXPECT_GE(inliers.size(), std::size_t(0.58 * n));
    for (std::uint32_t i : inliers)
        EXPECT_TRUE(inlier[i]);
    EXPECT_LT(std::sqrt(error), 2.0);
    // Corner transfer error against the truth, beside OpenCV's RANSAC on the same data.
    std::vector<cv::Point2d> a, b;
    for (int i = 0; i < n; ++i) {
        a.emplace_back(x1(0, i), x1(1, i));
        b.emplace_back(x2(0, i), x2(1, i));
    }
    Eigen::Matrix3d cvH;
    cv::cv2eigen(cv::findHomography(a, b, cv::RANSAC, 3.0), cvH);
    auto cornerError = [&](const Eigen::Matrix3d &model) {
        double worst = 0;
        for (const Eigen::Vector2d &p : {Eigen::Vector2d(0, 0), Eigen::Vector2d(1000, 0), Eigen::Vector2d(0, 1000),
                                         Eigen::Vector2d(1000, 1000)})
            worst = std::max(worst, ((model * p.homogeneous()).hnormalized() - (H * p.homogeneous()).hnormalized()).norm());
        return worst;
    };
    EXPECT_LT(cornerError(found), 0.5);
    EXPECT_LE(cornerError(found), cornerError(cvH) + 0.05) << cornerError(found) << " vs " << cornerError(cvH);

    // The same data with the same seed give the same answer.
    std::vector<std::uint32_t> again;
    Eigen::Matrix3d foundAgain;
    robust::ACRANSAC(kernel, again, 1024, &foundAgain, 4.0, 3);
    robust::robustHomographyRefit(x1, x2, again, &foundAgain);
    EXPECT_EQ(again, inliers);
    EXPECT_EQ(foundAgain, found);
}

TEST(ACRansac, PureNoiseIsNotMeaningful)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<double> u(0, 1000);
    const int n = 60;
    robust::Mat2X x1(2, n), x2(2, n);
    for (int i = 0; i < n; ++i) {
        x1.col(i) = Eigen::Vector2d(u(random), u(random));
        x2.col(i) = Eigen::Vector2d(u(random), u(random));
    }
    const robust::ACKernelAdaptorHomography kernel(x1, x2, 1000, 1000);
    std::vector<std::uint32_t> inliers;
    Eigen::Matrix3d found;
    const auto result = robust::ACRANSAC(kernel, inliers, 1024, &found, 4.0, 1);
    EXPECT_GE(result.second, 0.0);
    EXPECT_TRUE(inliers.empty());
}
