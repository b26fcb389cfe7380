#include "js/TelemetryData.h"

#include "camera/Bundle.h"
#include "js/ScriptErrors.h"
#include "js/Vector3.h"

#include <limits>

namespace Holmvaren::js {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TelemetryData::TelemetryData(const std::shared_ptr<Bundle> &bundle, int viewId, std::uint64_t poseId,
                             QObject *parent)
    : QObject(parent), mBundle(bundle), mViewId(viewId), mPoseId(poseId)
{
}

bool TelemetryData::reads(const Bundle &bundle, std::uint64_t poseId) const
{
    return mBundle.lock().get() == &bundle && mPoseId == poseId;
}

PosePrior *TelemetryData::prior() const
{
    const auto bundle = mBundle.lock();
    if (!bundle)
        return nullptr;
    const auto found = bundle->poses_prior.find(mPoseId);
    return found == bundle->poses_prior.end() ? nullptr : &found->second;
}

double TelemetryData::read(double PosePrior::*field) const
{
    const PosePrior *p = prior();
    return p ? p->*field : kNaN;
}

void TelemetryData::write(double PosePrior::*field, double value)
{
    if (PosePrior *p = prior())
        p->*field = value;
}

double TelemetryData::x() const
{
    const PosePrior *p = prior();
    return p ? p->position.x() : kNaN;
}

void TelemetryData::setX(double value)
{
    if (PosePrior *p = prior())
        p->position.x() = value;
}

double TelemetryData::y() const
{
    const PosePrior *p = prior();
    return p ? p->position.y() : kNaN;
}

void TelemetryData::setY(double value)
{
    if (PosePrior *p = prior())
        p->position.y() = value;
}

double TelemetryData::z() const
{
    const PosePrior *p = prior();
    return p ? p->position.z() : kNaN;
}

void TelemetryData::setZ(double value)
{
    if (PosePrior *p = prior())
        p->position.z() = value;
}

double TelemetryData::yaw() const { return read(&PosePrior::yaw); }
void TelemetryData::setYaw(double value) { write(&PosePrior::yaw, value); }
double TelemetryData::pitch() const { return read(&PosePrior::pitch); }
void TelemetryData::setPitch(double value) { write(&PosePrior::pitch, value); }
double TelemetryData::roll() const { return read(&PosePrior::roll); }
void TelemetryData::setRoll(double value) { write(&PosePrior::roll, value); }

double TelemetryData::heightAboveGroundLevel() const
{
    return read(&PosePrior::height_above_ground_level);
}

void TelemetryData::setHeightAboveGroundLevel(double value)
{
    write(&PosePrior::height_above_ground_level, value);
}

double TelemetryData::targetDistance() const { return read(&PosePrior::target_distance); }
void TelemetryData::setTargetDistance(double value) { write(&PosePrior::target_distance, value); }

void TelemetryData::setPrecision(const QJSValue &precision)
{
    const auto *vector = qobject_cast<Vector3 *>(precision.toQObject());
    if (!vector) {
        raise(this, QJSValue::TypeError, QStringLiteral("'precision' is not a Vector3"));
        return;
    }
    if (PosePrior *p = prior())
        p->setPositionPrecision(vector->x, vector->y, vector->z);
}

QJSValue TelemetryData::getPrecision() const
{
    QJSEngine *engine = qjsEngine(this);
    const PosePrior *p = prior();
    if (!engine || !p)
        return QJSValue();
    return engine->newQObject(new Vector3(p->position_precision.x(), p->position_precision.y(),
                                          p->position_precision.z()));
}

} // namespace Holmvaren::js
