#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/sfm/SfM_Data_Structure_Computation.h"
#include "camera/mvg/sfm/SfM_Filters.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <memory>

using namespace mvg::sfm;
using mvg::IndexT;

namespace {

// Views 0..count-1 with poses of the same ids at x = id * spacing, looking along +z, one pinhole
// camera (1000 x 1000, focal 1000).
SfM_Data rowOfCameras(int count, double spacing = 1.0)
{
    SfM_Data scene;
    scene.intrinsics[0] = std::make_shared<mvg::cameras::Pinhole_Intrinsic>(1000, 1000, 1000.0, 500.0, 500.0);
    for (int i = 0; i < count; ++i)
    {
        const auto id = static_cast<IndexT>(i);
        scene.views[id] = std::make_shared<View>("", id, 0, id, 1000, 1000);
        scene.poses[id] = mvg::geometry::Pose3(Eigen::Matrix3d::Identity(), Eigen::Vector3d(i * spacing, 0, 0));
    }
    return scene;
}

// A landmark at X observed exactly by the given views (its position left at the origin).
Landmark seen(const SfM_Data &scene, const Eigen::Vector3d &X, std::initializer_list<IndexT> views)
{
    Landmark landmark;
    for (const IndexT v : views)
        landmark.obs[v] = Observation(scene.intrinsics.at(0)->project(scene.poses.at(v), X), 0);
    return landmark;
}

} // namespace

TEST(SfmStructureTest, RobustTriangulationKeepsAgreeingObservations)
{
    SfM_Data scene = rowOfCameras(6);
    const Eigen::Vector3d X(2.5, 0.3, 8.0);
    scene.structure[0] = seen(scene, X, {0, 1, 2, 3, 4, 5});
    scene.structure[0].obs[4].x += Eigen::Vector2d(30.0, 0.0); // outlier observation
    scene.structure[1] = seen(scene, X, {0, 1, 2});              // all of three: used whole
    scene.structure[2] = seen(scene, X, {0, 1, 2});
    scene.structure[2].obs[1].x += Eigen::Vector2d(0.0, 30.0); // three with one bad: removed
    scene.structure[3] = seen(scene, X, {0, 5});                 // two only: removed
    scene.structure[4] = seen(scene, X, {1, 2, 3, 4});
    scene.structure[4].obs[2].x += Eigen::Vector2d(-25.0, 10.0);
    scene.structure[4].obs[3].x += Eigen::Vector2d(25.0, 10.0); // two of four agree: removed

    SfM_Data single = scene;
    mvg::system::C_Progress progress(100);
    const SfM_Data_Structure_Computation_Robust robust(4.0, 3, 3, mvg::multiview::ETriangulationMethod::DEFAULT);
    robust.triangulate(scene, &progress);
    EXPECT_EQ(progress.count(), 5u);
    EXPECT_EQ(progress.expectedCount(), 100u);

    ASSERT_EQ(scene.structure.size(), 2u);
    ASSERT_TRUE(scene.structure.count(0));
    EXPECT_LT((scene.structure[0].X - X).norm(), 1e-6);
    EXPECT_EQ(scene.structure[0].obs.size(), 5u);
    EXPECT_FALSE(scene.structure[0].obs.count(4));
    ASSERT_TRUE(scene.structure.count(1));
    EXPECT_LT((scene.structure[1].X - X).norm(), 1e-6);

    // Every method; one thread gives the same result.
    for (const int method : {0, 1, 2})
    {
        SfM_Data copy = single;
        SfM_Data_Structure_Computation_Robust(4.0, 3, 3, static_cast<mvg::multiview::ETriangulationMethod>(method))
            .triangulate(copy);
        EXPECT_EQ(copy.structure.size(), 2u) << method;
    }
    {
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        robust.triangulate(single);
    }
    ASSERT_EQ(single.structure.size(), 2u);
    EXPECT_EQ(single.structure[0].X, scene.structure[0].X);
}

TEST(SfmStructureTest, PixelResidualAndAngleFilters)
{
    SfM_Data scene = rowOfCameras(3);
    const Eigen::Vector3d near(1.0, 0.0, 5.0), far(1.0, 0.0, 1000.0);
    scene.structure[0] = seen(scene, near, {0, 1, 2});
    scene.structure[0].X = near;
    scene.structure[0].obs[2].x += Eigen::Vector2d(3.0, 4.0); // exactly 5 px off
    scene.structure[1] = seen(scene, near, {0, 1});
    scene.structure[1].X = near;
    scene.structure[1].obs[1].x += Eigen::Vector2d(4.5, 0.0);
    scene.structure[2] = seen(scene, far, {0, 2});
    scene.structure[2].X = far;

    SfM_Data angles = scene;
    EXPECT_EQ(RemoveOutliers_PixelResidualError(scene, 5.001, 2), 0u);
    EXPECT_EQ(RemoveOutliers_PixelResidualError(scene, 4.0, 2), 2u);
    ASSERT_EQ(scene.structure.size(), 2u); // landmark 1 kept one observation only: removed
    EXPECT_EQ(scene.structure[0].obs.size(), 2u);

    // The far point's rays (2 apart, 1000 away) meet at about 0.11 degrees.
    EXPECT_EQ(RemoveOutliers_AngleError(angles, 0.1), 0u);
    EXPECT_EQ(RemoveOutliers_AngleError(angles, 0.2), 1u);
    EXPECT_FALSE(angles.structure.count(2));
    EXPECT_EQ(angles.structure.size(), 2u);
}

TEST(SfmStructureTest, UnstablePosesAndLargestViewComponent)
{
    SfM_Data scene = rowOfCameras(6);
    const Eigen::Vector3d X(1.0, 0.0, 5.0);
    IndexT id = 0;
    for (int k = 0; k < 6; ++k)
        scene.structure[id++] = seen(scene, X, {0, 1, 2});
    scene.structure[id++] = seen(scene, X, {2, 3}); // pose 3 seen once
    for (int k = 0; k < 6; ++k)
        scene.structure[id++] = seen(scene, X, {4, 5}); // a second view component

    SfM_Data components = scene;
    // Pose 3 goes, then landmark 6 keeps one observation and goes too.
    EXPECT_TRUE(eraseUnstablePosesAndObservations(scene, 6, 2));
    EXPECT_FALSE(scene.poses.count(3));
    EXPECT_EQ(scene.poses.size(), 5u);
    EXPECT_FALSE(scene.structure.count(6));
    EXPECT_FALSE(eraseUnstablePosesAndObservations(scene, 6, 2));

    // Views {0, 1, 2, 3} form the larger component; {4, 5} loses its landmarks.
    EXPECT_TRUE(KeepLargestViewCCTracks(components));
    EXPECT_EQ(components.structure.size(), 7u);
    for (const auto &entry : components.structure)
        EXPECT_FALSE(entry.second.obs.count(4));
    EXPECT_FALSE(KeepLargestViewCCTracks(components));
}
