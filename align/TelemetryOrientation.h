#pragma once

#include <Eigen/Core>
#include <QMap>

#include <cstdint>
#include <memory>

class Bundle;
class HolmvarenImageSet;
namespace Approximator {
class Proxy;
}

// Refines an aligned block against its telemetry: a clone of the image set's
// bundle is moved onto the pose priors and adjusted once (intrinsics except the
// locked ones, poses, the rolling-shutter centre velocity of poses whose
// telemetry gives one, tie points) with the telemetry camera positions and
// velocities as priors and no ground control points. The result stays in
// the working bundle until applyTelemetryOrientation. Runs on the caller's
// thread; the image set's bundle must not change during a run.
class TelemetryOrientation
{
public:
    // imageSet is shared, not copied.
    explicit TelemetryOrientation(const std::shared_ptr<HolmvarenImageSet> &imageSet);

    // Runs orientateImpl with proxy (may be null).
    bool orientateWithTelemetry(Approximator::Proxy *proxy = nullptr);
    // Returns true when the adjustment succeeded and the run was not halted;
    // the working bundle then holds the result. With a proxy its stepper of 50
    // units advances once per solver iteration and is completed on success.
    // Throws "Approximator mutliple cast" for a proxy already turned into a Main.
    bool orientateImpl(Approximator::Proxy *proxy);
    // Copies the working bundle into the image set's bundle (no backup; one
    // bundleChanged). Throws std::logic_error unless the last run succeeded,
    // so a failed or stopped run never reaches the project.
    void applyTelemetryOrientation();

    // The working bundle: null before the first run.
    std::shared_ptr<Bundle> bundle() const { return mBundle; }
    // Per view of the working bundle with pose, intrinsic and telemetry: the
    // telemetry camera position minus the adjusted camera centre.
    QMap<std::uint64_t, Eigen::Vector3d> cameraPositionErrors() const;

private:
    std::shared_ptr<HolmvarenImageSet> mImageSet;
    std::shared_ptr<Bundle> mBundle;
    bool mSucceeded = false;
};
