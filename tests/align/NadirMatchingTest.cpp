#include "align/FeatureExtractionEngine.h"
#include "align/FeatureMatchingEngine.h"

#include "camera/CameraIntrinsicParameters.h"
#include "camera/FeatureFileNames.h"
#include "camera/Pinhole.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"

#include "tests/common/TestHelpers.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using korvenda::test::TempDir;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kFocal = 520, kMetresPerTexel = 0.1;

struct NadirView
{
    Eigen::Matrix3d R; // camera from world
    Eigen::Vector3d C;
};

NadirView nadirView(double x, double y, double height, double yaw, double tilt)
{
    const Eigen::Matrix3d down = Eigen::Vector3d(1, -1, -1).asDiagonal();
    const Eigen::Matrix3d turn = (Eigen::AngleAxisd(tilt, Eigen::Vector3d::UnitX()) *
                                  Eigen::AngleAxisd(yaw, Eigen::Vector3d::UnitZ())).toRotationMatrix();
    return {turn * down, Eigen::Vector3d(x, y, height)};
}

Eigen::Matrix3d intrinsics()
{
    Eigen::Matrix3d K;
    K << kFocal, 0, kWidth / 2.0, 0, kFocal, kHeight / 2.0, 0, 0, 1;
    return K;
}

// Renders the ground Z = 0, textured with texture (one texel per 0.1 m).
cv::Mat renderView(const cv::Mat &texture, const NadirView &view)
{
    cv::Mat mapX(kHeight, kWidth, CV_32F), mapY(kHeight, kWidth, CV_32F);
    const Eigen::Matrix3d Kinv = intrinsics().inverse();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Eigen::Vector3d ray = view.R.transpose() * (Kinv * Eigen::Vector3d(x, y, 1));
            const Eigen::Vector3d ground = view.C - view.C.z() / ray.z() * ray;
            mapX.at<float>(y, x) = float(ground.x() / kMetresPerTexel);
            mapY.at<float>(y, x) = float(ground.y() / kMetresPerTexel);
        }
    cv::Mat image;
    cv::remap(texture, image, mapX, mapY, cv::INTER_CUBIC, cv::BORDER_CONSTANT);
    return image;
}

double epipolarDistance(const NadirView &a, const NadirView &b, const Eigen::Vector2d &pa, const Eigen::Vector2d &pb)
{
    const Eigen::Matrix3d R = b.R * a.R.transpose();
    const Eigen::Vector3d t = b.R * (a.C - b.C);
    Eigen::Matrix3d tx;
    tx << 0, -t.z(), t.y(), t.z(), 0, -t.x(), -t.y(), t.x(), 0;
    const Eigen::Matrix3d Kinv = intrinsics().inverse();
    const Eigen::Matrix3d F = Kinv.transpose() * tx * R * Kinv;
    const Eigen::Vector3d line = F * pa.homogeneous();
    return std::abs(line.dot(pb.homogeneous())) / line.head<2>().norm();
}

} // namespace

// Nadir views of a textured ground with known poses: verified matches lie on
// the true epipolar lines, and a view over other ground gets no pair.
TEST(NadirMatching, VerifiedMatchesFollowTheTrueGeometry)
{
    const QString photo = korvenda::test::sharedDataPath("photos/brighton_beach/images/DJI_0018.JPG");
    if (photo.isEmpty())
        GTEST_SKIP() << "shared photo brighton_beach/DJI_0018.JPG is missing";
    const cv::Mat texture = cv::imread(photo.toStdString(), cv::IMREAD_REDUCED_COLOR_4); // 1000 x 562 texels
    ASSERT_FALSE(texture.empty());

    std::vector<NadirView> views;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            views.push_back(nadirView(20 + 8 * column, 18 + 7 * row, 22 + row, 0.05 * column - 0.04 * row, 0.03 * row));
    views.push_back(nadirView(85, 40, 22, 0.1, 0.0)); // over other ground

    TempDir images, features;
    auto set = std::make_shared<HolmvarenImageSet>();
    set->setDirectory(QDir(images.path()));
    CameraIntrinsicParameters parameters;
    parameters.camera = std::make_shared<Pinhole>(kWidth, kHeight, nullptr, kFocal, kWidth / 2.0, kHeight / 2.0);
    parameters.camera->updateIntrinsic();
    set->bundle()->intrinsics[0] = parameters;
    for (std::size_t i = 0; i < views.size(); ++i) {
        const QString name = QStringLiteral("v%1.jpg").arg(i);
        ASSERT_TRUE(cv::imwrite(images.filePath(name).toStdString(), renderView(texture, views[i]),
                                {cv::IMWRITE_JPEG_QUALITY, 95}));
        set->bundle()->views[i] = Bundle::View{name, i, i, 0};
    }
    set->syncMetadata();

    FeatureExtractionEngine extraction(set.get(), QDir(features.path()));
    extraction.setCpuExtractorCount(4);
    extraction.setMaxFeatures(20000);
    extraction.setFeaturesLevel(1);
    Approximator::RunControl control;
    Approximator::Keys keys(control);
    Approximator::Proxy proxy(&keys);
    ASSERT_TRUE(extraction.run(&proxy).empty());

    std::vector<std::pair<unsigned long, unsigned long>> pairs;
    for (unsigned long a = 0; a < views.size(); ++a)
        for (unsigned long b = a + 1; b < views.size(); ++b)
            pairs.emplace_back(a, b);
    FeatureMatchingEngine matching(set->bundle().get());
    matching.setFeaturesDir(QDir(features.path()));
    Approximator::RunControl control2;
    Approximator::Keys keys2(control2);
    Approximator::Proxy proxy2(&keys2);
    const auto result = matching.run(pairs, &proxy2);

    const RegionsLoadContext context{set->bundle().get(), QDir(features.path()), nullptr};
    std::size_t total = 0, close = 0;
    for (const auto &[pair, matches] : result) {
        EXPECT_NE(pair.second, views.size() - 1) << "the isolated view was matched with " << pair.first;
        const auto a = loadViewRegions(context, pair.first);
        const auto b = loadViewRegions(context, pair.second);
        for (const auto &m : matches) {
            const double d = epipolarDistance(views[pair.first], views[pair.second],
                                              a->GetRegionPosition(m.i_), b->GetRegionPosition(m.j_));
            ++total;
            close += d <= 1.0;
        }
    }
    // Neighbouring views of the grid overlap and must be verified.
    for (const auto &pair : {std::pair<unsigned, unsigned>{0, 1}, {1, 2}, {0, 3}, {1, 4}, {2, 5}})
        EXPECT_EQ(result.count({pair.first, pair.second}), 1u) << pair.first << "-" << pair.second;
    ASSERT_GT(total, 500u);
    EXPECT_GE(close, 0.99 * total) << close << " of " << total;
}
