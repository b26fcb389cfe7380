#include "align/PosePriorAlignment.h"

#include "camera/Bundle.h"

#include <Eigen/Geometry>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// World frame of the telemetry from the bundle's frame: X_world = s R (X - C).
struct Frame
{
    Eigen::Matrix3d rotation =
        (Eigen::AngleAxisd(1.1, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitY()))
            .toRotationMatrix();
    Eigen::Vector3d centre{4.0, -2.0, 1.0};
    double scale = 40.0;
    Eigen::Vector3d offset{600000.0, 5100000.0, 200.0};

    Eigen::Vector3d operator()(const Eigen::Vector3d &x) const { return scale * rotation * (x - centre) + offset; }
};

// Twelve oriented views on a grid; priors are the true centres in the world frame, two of
// them precise and exact, ten imprecise with errors of a few metres. View 13 has a pose but
// no intrinsic (not oriented), view 14 no prior.
void fill(Bundle &bundle, const Frame &frame, int precise = 2)
{
    bundle.intrinsics[1] = CameraIntrinsicParameters();
    for (Bundle::Id id = 1; id <= 14; ++id) {
        const Eigen::Vector3d centre(static_cast<double>(id % 4), static_cast<double>(id / 4), 0.1 * (id % 3));
        bundle.views[id] = Bundle::View{QString("img%1.jpg").arg(id), id, id, id == 13 ? Bundle::Id(9) : 1};
        bundle.poses[id] = Pose(Eigen::AngleAxisd(0.1 * id, Eigen::Vector3d::UnitX()).toRotationMatrix(), centre);
        if (id == 14)
            continue;
        PosePrior prior;
        const bool isPrecise = static_cast<int>(id) <= precise;
        const double error = isPrecise ? 0.0 : 0.5 * std::sin(3.0 * id);
        prior.position = frame(centre) + Eigen::Vector3d(error, -error, 2.0 * error);
        if (isPrecise)
            prior.position_precision = Eigen::Vector3d(0.02, 0.02, 0.03);
        bundle.poses_prior[id] = prior;
    }
    bundle.poses[2].motion() = Pose::Motion(Eigen::AngleAxisd(0.01, Eigen::Vector3d::UnitZ()),
                                            Eigen::Vector3d(0.1, 0.0, 0.0));
    bundle.landmarks[5].position = Eigen::Vector3d(1.0, 1.0, -3.0);
    bundle.ground_control_points[7].position = Eigen::Vector3d(2.0, 0.5, -2.0);
}

TEST(AlignToPosePriors, MovesBundleOntoTelemetry)
{
    const Frame frame;
    for (const int precise : {2, 5}) { // too few precise priors, then enough of them
        SCOPED_TRACE(precise);
        Bundle bundle;
        fill(bundle, frame, precise);
        const Bundle::Landmark landmark = bundle.landmarks[5];
        const Pose before2 = bundle.poses[2];
        const Pose before13 = bundle.poses[13];
        QSignalSpy changed(&bundle, &Bundle::bundleChanged);
        ASSERT_TRUE(alignToPosePriors(bundle, true));
        EXPECT_EQ(changed.count(), 0);
        // Gross shape: the priors' errors are 0.5 m at most against 40 m per unit.
        for (Bundle::Id id = 1; id <= 12; ++id)
            EXPECT_LT((bundle.poses[id].center() - bundle.poses_prior[id].cameraCenter()).norm(), 2.0) << id;
        // The tie point and the unoriented view move with the block.
        EXPECT_LT((bundle.landmarks[5].position - frame(landmark.position)).norm(), 2.0);
        EXPECT_LT((bundle.ground_control_points[7].position - frame(Eigen::Vector3d(2.0, 0.5, -2.0))).norm(), 2.0);
        EXPECT_LT((bundle.poses[13].center() - frame(before13.center())).norm(), 2.0);
        // Rotations turn with the world: R' = R R_S^T.
        const Eigen::Matrix3d expected = before2.rotation() * frame.rotation.transpose();
        EXPECT_LT((bundle.poses[2].rotation() - expected).norm(), 0.03); // priors err by up to 0.5 m
        // Motion: velocity scaled and turned, rotation angle kept.
        EXPECT_NEAR(bundle.poses[2].motion().center.norm(), 0.1 * frame.scale, 0.1);
        EXPECT_NEAR(bundle.poses[2].motion().rotation.angle(), 0.01, 1e-9);
        // Angles and distance ratios are kept.
        const Eigen::Vector3d a = bundle.poses[1].center() - bundle.poses[3].center();
        const Eigen::Vector3d b = bundle.poses[6].center() - bundle.poses[3].center();
        const Eigen::Vector3d a0 = frame(Eigen::Vector3d(1, 0, 0.1)) - frame(Eigen::Vector3d(3, 0, 0));
        const Eigen::Vector3d b0 = frame(Eigen::Vector3d(2, 1, 0)) - frame(Eigen::Vector3d(3, 0, 0));
        EXPECT_NEAR(a.norm() / b.norm(), a0.norm() / b0.norm(), 1e-2);
        EXPECT_NEAR(a.normalized().dot(b.normalized()), a0.normalized().dot(b0.normalized()), 1e-3);
        // Priors are not changed.
        EXPECT_EQ(bundle.poses_prior[1].position, frame(Eigen::Vector3d(1, 0, 0.1)));
    }
}

TEST(AlignToPosePriors, PrecisePriorsWinOverImprecise)
{
    // With five exact precise priors the weighted fit reproduces them far better than
    // the imprecise ones' errors.
    const Frame frame;
    Bundle bundle;
    fill(bundle, frame, 5);
    ASSERT_TRUE(alignToPosePriors(bundle, false));
    for (Bundle::Id id = 1; id <= 5; ++id)
        EXPECT_LT((bundle.poses[id].center() - bundle.poses_prior[id].cameraCenter()).norm(), 0.05) << id;
}

TEST(AlignToPosePriors, TooFewPriorsLeaveBundleUntouched)
{
    const Frame frame;
    Bundle bundle;
    fill(bundle, frame);
    for (Bundle::Id id = 3; id <= 13; ++id)
        bundle.poses_prior.erase(id);
    const auto poses = bundle.poses;
    const auto landmark = bundle.landmarks[5].position;
    EXPECT_FALSE(alignToPosePriors(bundle, true));
    for (const auto &entry : poses) {
        EXPECT_EQ(bundle.poses[entry.first].center(), entry.second.center());
        EXPECT_EQ(bundle.poses[entry.first].rotation(), entry.second.rotation());
    }
    EXPECT_EQ(bundle.landmarks[5].position, landmark);
}

TEST(AlignToPosePriors, PriorOfViewWithoutPoseIsSkipped)
{
    Bundle bundle;
    fill(bundle, Frame());
    bundle.views[20] = Bundle::View{"x.jpg", 20, 20, 1};
    bundle.poses_prior[20] = PosePrior();
    // The view is not oriented (no pose), so it is skipped rather than looked up.
    EXPECT_TRUE(alignToPosePriors(bundle, true));
}

TEST(ApplySimilarity, MatchesDefinition)
{
    Bundle bundle;
    fill(bundle, Frame());
    const Pose original = bundle.poses[2];
    const Eigen::Vector3d landmark = bundle.landmarks[5].position;
    const Pose similarity(Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix(),
                          Eigen::Vector3d(1.0, -1.0, 0.5));
    const double scale = 2.5;
    QSignalSpy changed(&bundle, &Bundle::bundleChanged);
    applySimilarity(bundle, similarity, scale);
    EXPECT_EQ(changed.count(), 0);
    const Eigen::Vector3d expectedLandmark = scale * similarity(landmark);
    EXPECT_LT((bundle.landmarks[5].position - expectedLandmark).norm(), 1e-12);
    EXPECT_LT((bundle.poses[2].center() - scale * similarity(original.center())).norm(), 1e-12);
    EXPECT_LT((bundle.poses[2].rotation() - original.rotation() * similarity.rotation().transpose()).norm(), 1e-12);
    EXPECT_LT((bundle.poses[2].motion().center - scale * similarity.rotation() * Eigen::Vector3d(0.1, 0, 0)).norm(),
              1e-12);
}

} // namespace
