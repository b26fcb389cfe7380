#include "align/FeatureMatchingEngine.h"

#include "camera/Bundle.h"
#include "camera/CameraIntrinsicParameters.h"
#include "camera/FeatureFileNames.h"
#include "camera/Pinhole.h"
#include "core/Approximator.h"

#include "tests/common/TestHelpers.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <random>

using mvg::features::SIFT_Regions;
using korvenda::test::TempDir;

namespace {

constexpr int kWidth = 1000, kHeight = 800;
constexpr double kFocal = 900;

Eigen::Vector2d project(const Eigen::Matrix3d &R, const Eigen::Vector3d &centre, const Eigen::Vector3d &X)
{
    const Eigen::Vector3d c = R * (X - centre);
    return kFocal * c.hnormalized() + Eigen::Vector2d(kWidth / 2.0, kHeight / 2.0);
}

// Views 0 to 3 of one scene: view 1 sees 30 of view 0's points, view 2 sees
// 29 others, view 3 sees none of them. Descriptors of one point are equal in
// every view; other descriptors are unrelated.
struct SyntheticMatchingScene
{
    Bundle bundle;
    TempDir folder;
    std::vector<std::pair<unsigned long, unsigned long>> pairs{{0, 1}, {0, 2}, {0, 3}, {1, 3}};

    SyntheticMatchingScene()
    {
        CameraIntrinsicParameters parameters;
        parameters.image_size = QSize(kWidth, kHeight);
        parameters.camera = std::make_shared<Pinhole>(kWidth, kHeight, nullptr, kFocal, kWidth / 2.0, kHeight / 2.0);
        parameters.camera->updateIntrinsic();
        bundle.intrinsics[0] = parameters;
        std::mt19937 random(8);
        std::uniform_real_distribution<double> unit(-1, 1);
        // Descriptor-like vectors (a few strong cells over a weak background),
        // so that hash buckets hold several candidates as with real features.
        std::uniform_int_distribution<int> weak(0, 30), strong(60, 200), cell(0, 127);
        auto randomDescriptor = [&] {
            mvg::features::SiftDescriptor d;
            for (auto &v : d)
                v = static_cast<unsigned char>(weak(random));
            for (int k = 0; k < 20; ++k)
                d[std::size_t(cell(random))] = static_cast<unsigned char>(strong(random));
            return d;
        };
        std::vector<Eigen::Vector3d> points;
        std::vector<mvg::features::SiftDescriptor> descriptors;
        for (int i = 0; i < 60; ++i) {
            points.emplace_back(unit(random) * 3, unit(random) * 2.5, 9 + 3 * unit(random));
            descriptors.push_back(randomDescriptor());
        }
        const Eigen::Matrix3d R[4] = {Eigen::Matrix3d::Identity(),
                                      Eigen::AngleAxisd(0.05, Eigen::Vector3d::UnitY()).toRotationMatrix(),
                                      Eigen::AngleAxisd(-0.04, Eigen::Vector3d::UnitX()).toRotationMatrix(),
                                      Eigen::Matrix3d::Identity()};
        const Eigen::Vector3d C[4] = {{0, 0, 0}, {1, 0.1, 0}, {-0.2, 0.8, 0.1}, {0.5, 0, 0}};
        const std::pair<int, int> seen[4] = {{0, 60}, {0, 30}, {30, 59}, {0, 0}};
        for (unsigned v = 0; v < 4; ++v) {
            Bundle::View view;
            view.image_path = QStringLiteral("images/v%1.jpg").arg(v);
            view.id_view = v;
            view.id_pose = v;
            view.id_intrinsic = 0;
            bundle.views[v] = view;
            SIFT_Regions regions;
            for (int i = seen[v].first; i < seen[v].second; ++i) {
                const Eigen::Vector2d p = project(R[v], C[v], points[std::size_t(i)]);
                regions.Features().emplace_back(float(p.x()), float(p.y()), 2.0f, 0.0f);
                regions.Descriptors().push_back(descriptors[std::size_t(i)]);
            }
            for (int i = 0; i < 400; ++i) {
                regions.Features().emplace_back(float(40 + (37 * i) % 900), float(30 + (29 * i) % 700), 2.0f, 0.0f);
                regions.Descriptors().push_back(randomDescriptor());
            }
            const FeatureFilePaths paths = featureFilePaths(bundle, QDir(folder.path()), v);
            EXPECT_TRUE(regions.Save(paths.features.toStdString(), paths.descriptors.toStdString()));
        }
    }
};

} // namespace

TEST(FeatureMatchingEngine, KeepsPairsWithThirtyVerifiedMatchesAcrossBatches)
{
    SyntheticMatchingScene scene;
    for (std::size_t batchViews : {2u, 200u}) {
        SCOPED_TRACE(batchViews);
        FeatureMatchingEngine engine(&scene.bundle);
        engine.setFeaturesDir(QDir(scene.folder.path()));
        engine.setMaxViewsPerBatch(batchViews);
        Approximator::RunControl control;
        Approximator::Keys keys(control);
        Approximator::Proxy proxy(&keys);
        const mvg::matching::PairWiseMatches result = engine.run(scene.pairs, &proxy);
        // (0, 1) has exactly 30 and stays; (0, 2) has 29 and goes; 3 shares nothing.
        ASSERT_EQ(result.size(), 1u);
        ASSERT_EQ(result.count({0, 1}), 1u);
        const auto &matches = result.at({0, 1});
        ASSERT_EQ(matches.size(), 30u);
        for (const auto &m : matches)
            EXPECT_EQ(m.i_, m.j_);
    }
}

TEST(FeatureMatchingEngine, StopAndSettings)
{
    SyntheticMatchingScene scene;
    FeatureMatchingEngine engine(&scene.bundle);
    EXPECT_THROW(engine.setMaxViewsPerBatch(1), std::invalid_argument);
    EXPECT_EQ(engine.maxViewsPerBatch(), 200u);
    EXPECT_FLOAT_EQ(engine.distanceRatio(), 0.75f);
    engine.setFeaturesDir(QDir(scene.folder.path()));
    Approximator::RunControl control;
    Approximator::Keys keys(control);
    Approximator::Proxy proxy(&keys);
    control.stop();
    try {
        engine.run(scene.pairs, &proxy);
        FAIL() << "a stopped run returned";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Process stopped by user");
    }

    Approximator::RunControl control2;
    Approximator::Keys keys2(control2);
    Approximator::Proxy proxy2(&keys2);
    EXPECT_TRUE(engine.run({}, &proxy2).empty());
}

TEST(FeatureMatchingEngine, DamagedFilesLeaveTheViewOut)
{
    SyntheticMatchingScene scene;
    const FeatureFilePaths paths = featureFilePaths(scene.bundle, QDir(scene.folder.path()), 1);
    QFile::resize(paths.descriptors, 8 + 128 * 10);
    FeatureMatchingEngine engine(&scene.bundle);
    engine.setFeaturesDir(QDir(scene.folder.path()));
    Approximator::RunControl control;
    Approximator::Keys keys(control);
    Approximator::Proxy proxy(&keys);
    EXPECT_TRUE(engine.run(scene.pairs, &proxy).empty());
}
