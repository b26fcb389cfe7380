#include "tests/align/AdjustmentTestScene.h"

#include "align/BundleAdjustmentCostFunction.h"
#include "align/PoseBlock.h"
#include "camera/Bundle.h"
#include "camera/BundleToSfmData.h"
#include "camera/mvg/geometry/RigidTransformationSrt.h"
#include "tools/synthetic/SyntheticBundle.h"

#include <ceres/cost_function.h>

#include <QDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace korvenda::test {

namespace {

std::vector<double> distortedParameters(synthetic::CameraType type)
{
    using synthetic::CameraType;
    switch (type) {
    case CameraType::RadialK1:
        return {-0.06};
    case CameraType::RadialK3:
        return {-0.06, 0.02, -0.003};
    case CameraType::BrownT2:
        return {-0.06, 0.02, -0.003, 0.001, -0.0008};
    case CameraType::Fisheye:
        return {0.02, -0.01, 0.002, -0.0005};
    default:
        return {};
    }
}

} // namespace

AdjustmentScene makeAdjustmentScene(const AdjustmentSceneOptions &options)
{
    synthetic::ViewsOnlyOptions generator;
    const bool spherical = options.type == synthetic::CameraType::Spherical;
    generator.camera = synthetic::Intrinsics::make(options.type, spherical ? 1600 : 800, spherical ? 800 : 600,
                                                   options.type == synthetic::CameraType::Fisheye ? 400.0 : 700.0);
    const std::vector<double> distortion = distortedParameters(options.type);
    std::copy(distortion.begin(), distortion.end(), generator.camera.parameters.begin() + 3);
    if (options.rollingShutter) {
        generator.camera.rollingShutter = true;
        generator.camera.readoutTime = 0.03;
        generator.flight.speed = 10.0;
        generator.flight.turnRate = 8.0;
    }
    generator.flight.count = options.views;
    if (options.ring) {
        generator.flight.pattern = synthetic::FlightPattern::ObliqueRing;
        generator.flight.radius = 40.0;
        generator.flight.height = 30.0;
    } else {
        generator.flight.strips = std::max(2, options.views / 6);
    }
    generator.pointsPerView = options.pointsPerView;
    generator.telemetry = synthetic::TelemetryNoise::rtkGps();
    generator.wrongMatchShare = 0.0;
    generator.seed = options.seed;

    AdjustmentScene scene;
    scene.source = synthetic::makeViewsOnlyScene(generator);
    synthetic::BundleOptions bundleOptions;
    bundleOptions.truePoses = true;
    bundleOptions.landmarks = true;
    bundleOptions.keepDistortion = true;
    bundleOptions.posePriors = options.posePriors;
    const std::unique_ptr<Bundle> bundle = synthetic::makeBundle(scene.source.truth, bundleOptions);
    std::set<mvg::IndexT> locked;
    bundleToSfmData(QDir("/images"), *bundle, nullptr, scene.truth, locked, false, true, true);
    return scene;
}

mvg::sfm::SfM_Data deepCopy(const mvg::sfm::SfM_Data &scene)
{
    return mvg::sfm::DeepCopy(scene);
}

void perturb(mvg::sfm::SfM_Data &scene, const Perturbation &p)
{
    std::mt19937_64 random(p.seed);
    std::normal_distribution<double> normal;
    const auto vector = [&](double sigma) -> Eigen::Vector3d {
        return Eigen::Vector3d(normal(random), normal(random), normal(random)) * sigma;
    };
    for (auto &[id, landmark] : scene.structure) {
        landmark.X += vector(p.pointMetres);
        for (auto &[viewId, observation] : landmark.obs)
            observation.x += Eigen::Vector2d(normal(random), normal(random)) * p.pixelNoise;
    }
    for (auto &[id, pose] : scene.poses) {
        const Eigen::Vector3d w = vector(p.rotationDegrees * M_PI / 180.0);
        pose.rotation() = pose.rotation() * Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix();
        pose.center() += vector(p.centreMetres);
    }
    for (auto &[id, intrinsic] : scene.intrinsics) {
        std::vector<double> params = intrinsic->getParams();
        if (params.size() < 3)
            continue;
        params[0] *= 1.0 + p.focalShare;
        params[1] += p.principalPixels;
        params[2] -= p.principalPixels;
        for (std::size_t i = 3; i < params.size(); ++i)
            params[i] *= 1.0 - p.distortionShare;
        intrinsic->updateFromParams(params);
    }
}

void addMotionPriors(mvg::sfm::SfM_Data &scene, const mvg::sfm::SfM_Data &truth, double sigma, std::uint64_t seed)
{
    std::mt19937_64 random(seed + 1);
    std::normal_distribution<double> normal;
    for (auto &[id, view] : scene.views)
        if (auto *priors = dynamic_cast<mvg::sfm::ViewPriors *>(view.get())) {
            priors->use_motion_prior = true;
            priors->motion_center = truth.poses.at(priors->id_pose).motion().center +
                                    sigma * Eigen::Vector3d(normal(random), normal(random), normal(random));
            priors->motion_center_weight = Eigen::Vector3d::Constant(sigma);
        }
}

namespace {

// Every tie-point residual with the given pose blocks and landmark positions.
Eigen::VectorXd residualsOf(const mvg::sfm::SfM_Data &scene, const std::map<mvg::IndexT, mvg::sfm::PoseBlock> &poses,
                            const std::map<mvg::IndexT, Eigen::Vector3d> &points, double weight)
{
    std::vector<double> all;
    for (const auto &[id, landmark] : scene.structure)
        for (const auto &[viewId, observation] : landmark.obs) {
            const mvg::sfm::View &view = *scene.views.at(viewId);
            const auto &intrinsic = scene.intrinsics.at(view.id_intrinsic);
            std::unique_ptr<ceres::CostFunction> cost(
                mvg::sfm::makeCostFunction(intrinsic.get(), observation.x.data(), 1.0, weight));
            const std::vector<double> params = intrinsic->getParams();
            std::vector<const double *> blocks;
            if (!params.empty())
                blocks.push_back(params.data());
            blocks.push_back(poses.at(view.id_pose).data());
            blocks.push_back(points.at(id).data());
            double residual[2];
            cost->Evaluate(blocks.data(), residual, nullptr);
            all.push_back(residual[0]);
            all.push_back(residual[1]);
        }
    return Eigen::Map<Eigen::VectorXd>(all.data(), static_cast<Eigen::Index>(all.size()));
}

} // namespace

Eigen::MatrixXd numericJacobian(const mvg::sfm::SfM_Data &scene, std::uint32_t extrinsics, bool withStructure)
{
    std::map<mvg::IndexT, mvg::sfm::PoseBlock> poses;
    for (const auto &[id, pose] : scene.poses)
        poses[id] = mvg::sfm::poseBlockOf(pose);
    std::map<mvg::IndexT, Eigen::Vector3d> points;
    for (const auto &[id, landmark] : scene.structure)
        points[id] = landmark.X;
    std::vector<double *> columns;
    for (auto &[id, block] : poses)
        for (int triple = 0; triple < 4; ++triple)
            if (extrinsics & (2u << triple))
                for (int i = 0; i < 3; ++i)
                    columns.push_back(&block[3 * triple + i]);
    if (withStructure)
        for (auto &[id, X] : points)
            for (int i = 0; i < 3; ++i)
                columns.push_back(&X[i]);
    const Eigen::Index rows = residualsOf(scene, poses, points, 1.0).size();
    Eigen::MatrixXd J(rows, static_cast<Eigen::Index>(columns.size()));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        double &value = *columns[c];
        const double original = value;
        const double h = 1e-6 * std::max(1.0, std::abs(original));
        value = original + h;
        const Eigen::VectorXd plus = residualsOf(scene, poses, points, 1.0);
        value = original - h;
        const Eigen::VectorXd minus = residualsOf(scene, poses, points, 1.0);
        value = original;
        J.col(static_cast<Eigen::Index>(c)) = (plus - minus) / (2 * h);
    }
    return J;
}

double residualRms(const mvg::sfm::SfM_Data &scene)
{
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto &[id, landmark] : scene.structure)
        for (const auto &[viewId, observation] : landmark.obs) {
            const mvg::sfm::View &view = *scene.views.at(viewId);
            const auto &intrinsic = scene.intrinsics.at(view.id_intrinsic);
            std::unique_ptr<ceres::CostFunction> cost(
                mvg::sfm::makeCostFunction(intrinsic.get(), observation.x.data(), 1.0, 0.0));
            const std::vector<double> params = intrinsic->getParams();
            const mvg::sfm::PoseBlock pose = mvg::sfm::poseBlockOf(scene.poses.at(view.id_pose));
            std::vector<const double *> blocks;
            if (!params.empty())
                blocks.push_back(params.data());
            blocks.push_back(pose.data());
            blocks.push_back(landmark.X.data());
            double residual[2];
            cost->Evaluate(blocks.data(), residual, nullptr);
            sum += residual[0] * residual[0] + residual[1] * residual[1];
            count += 2;
        }
    return count ? std::sqrt(sum / count) : 0.0;
}

GaugeFreeError errorUpToSimilarity(const mvg::sfm::SfM_Data &scene, const mvg::sfm::SfM_Data &truth)
{
    Eigen::MatrixXd from(3, scene.poses.size()), to(3, scene.poses.size());
    int column = 0;
    for (const auto &[id, pose] : scene.poses) {
        from.col(column) = pose.center();
        to.col(column++) = truth.poses.at(id).center();
    }
    GaugeFreeError error;
    double s;
    Eigen::Vector3d t;
    Eigen::Matrix3d R;
    if (!mvg::geometry::FindRTS(from, to, &s, &t, &R))
        return error;
    error.ok = true;
    for (const auto &[id, pose] : scene.poses) {
        const mvg::geometry::Pose3 &expected = truth.poses.at(id);
        error.centre = std::max(error.centre, (s * R * pose.center() + t - expected.center()).norm());
        const Eigen::Matrix3d carried = pose.rotation() * R.transpose();
        error.rotation =
            std::max(error.rotation, Eigen::AngleAxisd(carried * expected.rotation().transpose()).angle());
    }
    return error;
}

double largestCentreError(const mvg::sfm::SfM_Data &scene, const mvg::sfm::SfM_Data &truth)
{
    double largest = 0.0;
    for (const auto &[id, pose] : scene.poses)
        largest = std::max(largest, (pose.center() - truth.poses.at(id).center()).norm());
    return largest;
}

} // namespace korvenda::test
