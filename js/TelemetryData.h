#pragma once

#include <QJSValue>
#include <QObject>

#include <cstdint>
#include <memory>

class Bundle;
struct PosePrior;

namespace Holmvaren::js {

// The telemetry pose prior of one photograph for scripts, read and written in
// place (writes emit nothing). A record whose prior is gone reads NaN and
// ignores writes. Made and deleted by the script project object, its parent.
class TelemetryData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(double x READ x WRITE setX)
    Q_PROPERTY(double y READ y WRITE setY)
    Q_PROPERTY(double z READ z WRITE setZ)
    Q_PROPERTY(double yaw READ yaw WRITE setYaw)
    Q_PROPERTY(double pitch READ pitch WRITE setPitch)
    Q_PROPERTY(double roll READ roll WRITE setRoll)
    Q_PROPERTY(double heightAboveGroundLevel READ heightAboveGroundLevel WRITE setHeightAboveGroundLevel)
    Q_PROPERTY(double targetDistance READ targetDistance WRITE setTargetDistance)

public:
    TelemetryData(const std::shared_ptr<Bundle> &bundle, int viewId, std::uint64_t poseId, QObject *parent);

    int id() const { return mViewId; }
    // Whether this record reads the prior poseId of bundle.
    bool reads(const Bundle &bundle, std::uint64_t poseId) const;
    double x() const;
    void setX(double value);
    double y() const;
    void setY(double value);
    double z() const;
    void setZ(double value);
    double yaw() const;
    void setYaw(double value);
    double pitch() const;
    void setPitch(double value);
    double roll() const;
    void setRoll(double value);
    double heightAboveGroundLevel() const;
    void setHeightAboveGroundLevel(double value);
    double targetDistance() const;
    void setTargetDistance(double value);

    // Sets the position precision from a Vector3; a TypeError otherwise.
    Q_INVOKABLE void setPrecision(const QJSValue &precision);
    // A new Vector3 of the position precision.
    Q_INVOKABLE QJSValue getPrecision() const;

private:
    PosePrior *prior() const;
    double read(double PosePrior::*field) const;
    void write(double PosePrior::*field, double value);

    std::weak_ptr<Bundle> mBundle;
    int mViewId;
    std::uint64_t mPoseId;
};

} // namespace Holmvaren::js
