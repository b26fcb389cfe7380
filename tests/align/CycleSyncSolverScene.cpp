#include "tests/align/CycleSyncSolverScene.h"

#include "camera/mvg/cameras/PinholeIntrinsic.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace korvenda::test {

SolverScene makeSolverScene(const SolverSceneOptions &options)
{
    synthetic::ViewsOnlyOptions generator;
    generator.camera = synthetic::Intrinsics::make(synthetic::CameraType::RadialK1, 640, 480, 500.0);
    generator.camera.parameters[3] = options.k1;
    generator.flight.pattern = synthetic::FlightPattern::NadirGrid;
    generator.flight.count = options.views;
    generator.flight.strips = options.strips;
    generator.flight.positionJitter = options.positionJitter;
    generator.pointsPerView = options.pointsPerView;
    generator.pixelNoise = options.pixelNoise;
    generator.wrongMatchShare = options.wrongMatchShare;
    generator.wrongPairs = options.wrongPairs;
    generator.seed = options.seed;

    SolverScene out;
    out.source = synthetic::makeViewsOnlyScene(generator);
    const synthetic::Intrinsics &camera = out.source.truth.cameras.at(0);
    const std::vector<double> &p = camera.parameters;
    out.scene.intrinsics[0] = std::make_shared<mvg::cameras::Pinhole_Intrinsic_Radial_K1>(
        static_cast<std::uint32_t>(camera.width), static_cast<std::uint32_t>(camera.height), p[0], p[1], p[2], p[3]);

    std::mt19937 random(static_cast<std::uint32_t>(options.seed * 7919u + 13u));
    std::normal_distribution<double> normal(0.0, 1.0);
    const double noiseRad = options.rotationNoiseDeg * 3.14159265358979323846 / 180.0;
    for (std::size_t v = 0; v < out.source.truth.views.size(); ++v)
    {
        const auto id = static_cast<mvg::IndexT>(v);
        const synthetic::ViewTruth &view = out.source.truth.views[v];
        out.scene.views[id] = std::make_shared<mvg::sfm::View>(view.name, id, 0, id, camera.width, camera.height);
        Eigen::Matrix3d R = view.pose.rotation;
        if (noiseRad > 0.0)
        {
            const Eigen::Vector3d axis(normal(random), normal(random), normal(random));
            R = Eigen::AngleAxisd(noiseRad, axis.normalized()).toRotationMatrix() * R;
        }
        out.rotations[id] = R;
        out.trueCentres[id] = view.pose.centre;
        mvg::sfm::PointFeatures &features = out.features.feats_per_view[id];
        for (const synthetic::Keypoint &k : out.source.keypoints[v])
            features.emplace_back(static_cast<float>(k.position.x()), static_cast<float>(k.position.y()), 2.0f, 0.0f);
    }
    for (const auto &entry : out.source.matches)
    {
        const mvg::Pair pair(entry.first.first, entry.first.second);
        mvg::matching::IndMatches &list = out.matches.pairWise_matches_[pair];
        for (const synthetic::Match &m : entry.second)
            list.emplace_back(m.first, m.second);
        out.rotationResiduals[{std::min(pair.first, pair.second), std::max(pair.first, pair.second)}] = 0.1;
    }
    std::vector<double> nearest;
    for (const auto &a : out.trueCentres)
    {
        double best = std::numeric_limits<double>::infinity();
        for (const auto &b : out.trueCentres)
            if (a.first != b.first)
                best = std::min(best, (a.second - b.second).norm());
        nearest.push_back(best);
    }
    std::nth_element(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(nearest.size() / 2), nearest.end());
    out.spacing = nearest[nearest.size() / 2];
    return out;
}

double medianDirectionErrorDeg(const std::map<mvg::Pair, Eigen::Vector3d> &directions,
                               const std::map<mvg::IndexT, Eigen::Vector3d> &trueCentres)
{
    std::vector<double> errors;
    for (const auto &entry : directions)
    {
        const Eigen::Vector3d truth =
            (trueCentres.at(entry.first.second) - trueCentres.at(entry.first.first)).normalized();
        errors.push_back(std::acos(std::clamp(truth.dot(entry.second.normalized()), -1.0, 1.0)) * 180.0 /
                         3.14159265358979323846);
    }
    if (errors.empty())
        return std::numeric_limits<double>::infinity();
    std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2), errors.end());
    return errors[errors.size() / 2];
}

PlacementError placementErrors(const std::map<mvg::IndexT, Eigen::Vector3d> &centres,
                               const std::map<mvg::IndexT, Eigen::Vector3d> &trueCentres)
{
    PlacementError error;
    if (centres.size() < 3)
        return error;
    Eigen::Matrix3Xd from(3, static_cast<Eigen::Index>(centres.size()));
    Eigen::Matrix3Xd to(3, static_cast<Eigen::Index>(centres.size()));
    Eigen::Index column = 0;
    for (const auto &entry : centres)
    {
        from.col(column) = entry.second;
        to.col(column++) = trueCentres.at(entry.first);
    }
    const Eigen::Matrix4d similarity = Eigen::umeyama(from, to, true);
    const Eigen::Matrix3Xd carried =
        (similarity.topLeftCorner<3, 3>() * from).colwise() + similarity.topRightCorner<3, 1>();
    std::vector<double> errors(static_cast<std::size_t>(from.cols()));
    for (Eigen::Index c = 0; c < from.cols(); ++c)
        errors[static_cast<std::size_t>(c)] = (carried.col(c) - to.col(c)).norm();
    error.largest = *std::max_element(errors.begin(), errors.end());
    std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2), errors.end());
    error.median = errors[errors.size() / 2];
    return error;
}

double reprojectionRms(const mvg::sfm::SfM_Data &scene)
{
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto &[id, landmark] : scene.structure)
        for (const auto &[viewId, observation] : landmark.obs)
        {
            const mvg::sfm::View &view = *scene.views.at(viewId);
            const Eigen::Vector2d r = scene.intrinsics.at(view.id_intrinsic)
                                          ->residual(scene.poses.at(view.id_pose), landmark.X, observation.x);
            sum += r.squaredNorm();
            ++count;
        }
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

SolverScene makeSmallSolverScene()
{
    SolverSceneOptions options;
    options.views = 16;
    options.strips = 2;
    options.pointsPerView = 150;
    options.wrongPairs = 0;
    options.wrongMatchShare = 0.1;
    return makeSolverScene(options);
}

} // namespace korvenda::test
