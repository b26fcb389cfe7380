#include "tools/synthetic/SyntheticBundle.h"

#include "camera/Bundle.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeFisheye.h"
#include "camera/Shutter.h"
#include "camera/SphericalCamera.h"
#include "core/Rotations.h"

#include <Eigen/Geometry>

#include <stdexcept>

namespace synthetic {

namespace {

double at(const Intrinsics &camera, std::size_t index)
{
    return index < camera.parameters.size() ? camera.parameters[index] : 0.0;
}

CameraModel *newModel(const Intrinsics &c)
{
    const int w = c.width;
    const int h = c.height;
    switch (c.type) {
    case CameraType::Pinhole: return new Pinhole(w, h, nullptr, at(c, 0), at(c, 1), at(c, 2));
    case CameraType::RadialK1: return new PinholeRadialK1(w, h, nullptr, at(c, 0), at(c, 1), at(c, 2), at(c, 3));
    case CameraType::RadialK3:
        return new PinholeRadialK3(w, h, nullptr, at(c, 0), at(c, 1), at(c, 2), at(c, 3), at(c, 4), at(c, 5));
    case CameraType::BrownT2:
        return new PinholeBrownT2(w, h, nullptr, at(c, 0), at(c, 1), at(c, 2), at(c, 3), at(c, 4), at(c, 5),
                                  at(c, 6), at(c, 7));
    case CameraType::Fisheye:
        return new PinholeFisheye(w, h, nullptr, at(c, 0), at(c, 1), at(c, 2), at(c, 3), at(c, 4), at(c, 5),
                                  at(c, 6));
    case CameraType::Spherical: return new SphericalCamera(w, h);
    }
    throw std::invalid_argument("unknown camera type");
}

CameraIntrinsicParameters parametersOf(const Intrinsics &camera)
{
    CameraIntrinsicParameters parameters;
    parameters.camera_make = QStringLiteral("Korvenda");
    parameters.camera_model = QStringLiteral("Synthetic %1").arg(QString::fromStdString(typeName(camera.type)));
    parameters.image_size = QSize(camera.width, camera.height);
    parameters.camera = makeCameraModel(camera);
    return parameters;
}

::Pose toPose(const synthetic::Pose &truth)
{
    ::Pose pose(truth.rotation, truth.centre);
    const double angle = truth.motionRotation.norm();
    const Eigen::Vector3d axis = angle > 0.0 ? Eigen::Vector3d(truth.motionRotation / angle) : Eigen::Vector3d::UnitX();
    pose.motion() = ::Pose::Motion(Eigen::AngleAxisd(angle, axis), truth.motionCentre);
    return pose;
}

} // namespace

std::shared_ptr<CameraModel> makeCameraModel(const Intrinsics &camera)
{
    std::shared_ptr<CameraModel> model(newModel(camera));
    if (camera.rollingShutter)
        model->setShutter(new RollingShutter);
    model->updateIntrinsic();
    return model;
}

std::unique_ptr<Bundle> makeBundle(const SceneTruth &truth, const BundleOptions &options)
{
    auto bundle = std::make_unique<Bundle>();
    for (std::size_t i = 0; i < truth.cameras.size(); ++i) {
        Intrinsics prior = truth.cameras[i];
        if (prior.parameters.size() >= 3) {
            prior.parameters[0] *= 1.0 + options.focalError;
            prior.parameters[1] += options.principalPointError;
            prior.parameters[2] += options.principalPointError;
            if (!options.keepDistortion)
                std::fill(prior.parameters.begin() + 3, prior.parameters.end(), 0.0);
        }
        bundle->intrinsics_prior[i] = parametersOf(prior);
        if (options.truePoses)
            bundle->intrinsics[i] = parametersOf(truth.cameras[i]);
    }
    for (std::size_t i = 0; i < truth.views.size(); ++i) {
        const ViewTruth &view = truth.views[i];
        Bundle::View entry;
        entry.id_view = i;
        entry.id_pose = i;
        entry.id_intrinsic = static_cast<Bundle::Id>(view.camera);
        const QString name = QString::fromStdString(view.name);
        entry.image_path = options.imageFolder.isEmpty() ? name : options.imageFolder + QLatin1Char('/') + name;
        bundle->views[i] = entry;
        if (options.truePoses)
            bundle->poses[i] = toPose(view.pose);
        if (options.posePriors) {
            const Telemetry &t = view.telemetry;
            PosePrior prior(i);
            prior.position = t.position;
            prior.setPositionPrecision(t.horizontalSigma, t.verticalSigma);
            // The telemetry's gimbal angles, in the priors' own angle convention.
            double yaw, pitch, roll;
            rotationToYawPitchRoll(rotationFromAngles(t.yaw, t.pitch, t.roll), yaw, pitch, roll);
            prior.setRotation(yaw, pitch, roll, t.angleSigma);
            prior.height_above_ground_level = t.relativeAltitude;
            const double readout = truth.cameras[view.camera].readoutTime;
            if (truth.cameras[view.camera].rollingShutter && readout > 0.0)
                prior.sensor_readout_time = readout;
            bundle->poses_prior[i] = prior;
        }
    }
    if (options.landmarks) {
        for (std::size_t p = 0; p < truth.points.size(); ++p) {
            const SurfacePoint &point = truth.points[p];
            if (point.observations.empty())
                continue;
            Bundle::Landmark landmark;
            landmark.position = point.position;
            landmark.color = point.colour;
            for (const Observation &observation : point.observations) {
                Bundle::Landmark::Observation entry;
                entry.position = observation.pixel;
                entry.scale = 1.0f;
                landmark.observations[static_cast<Bundle::Id>(observation.view)] = entry;
            }
            bundle->landmarks[p] = landmark;
        }
    }
    return bundle;
}

} // namespace synthetic
