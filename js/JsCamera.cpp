#include "js/JsCamera.h"

#include "camera/Bundle.h"
#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeFisheye.h"
#include "camera/PinholeRadialK1.h"
#include "camera/PinholeRadialK3.h"
#include "js/ScriptErrors.h"

#include <QJSEngine>

namespace Holmvaren::js {

namespace {

const Pose *poseOf(const Bundle &bundle, std::uint64_t viewId)
{
    const auto view = bundle.views.find(viewId);
    if (view == bundle.views.end())
        return nullptr;
    const auto pose = bundle.poses.find(view->second.id_pose);
    return pose == bundle.poses.end() ? nullptr : &pose->second;
}

const CameraModel *cameraOf(const Bundle &bundle, std::uint64_t viewId)
{
    const auto view = bundle.views.find(viewId);
    if (view == bundle.views.end())
        return nullptr;
    const Bundle::Id intrinsic = view->second.id_intrinsic;
    for (const auto *map : {&bundle.intrinsics, &bundle.intrinsics_prior}) {
        const auto found = map->find(intrinsic);
        if (found != map->end() && found->second.camera)
            return found->second.camera.get();
    }
    return nullptr;
}

} // namespace

JsCamera::JsCamera(const std::shared_ptr<Bundle> &bundle, std::uint64_t viewId, QObject *parent)
    : QObject(parent), mBundle(bundle), mViewId(viewId)
{
}

std::shared_ptr<Bundle> JsCamera::lockOrRaise() const
{
    auto bundle = mBundle.lock();
    if (!bundle)
        raise(this, QJSValue::ReferenceError, kNoLongerValid);
    return bundle;
}

int JsCamera::id() const
{
    return lockOrRaise() ? static_cast<int>(mViewId) : 0;
}

QJSValue JsCamera::center() const
{
    const auto bundle = lockOrRaise();
    QJSEngine *engine = qjsEngine(this);
    const Pose *pose = bundle ? poseOf(*bundle, mViewId) : nullptr;
    if (!pose || !engine)
        return QJSValue();
    QJSValue object = engine->newObject();
    object.setProperty(QStringLiteral("x"), pose->center().x());
    object.setProperty(QStringLiteral("y"), pose->center().y());
    object.setProperty(QStringLiteral("z"), pose->center().z());
    return object;
}

QJSValue JsCamera::rotation() const
{
    const auto bundle = lockOrRaise();
    QJSEngine *engine = qjsEngine(this);
    const Pose *pose = bundle ? poseOf(*bundle, mViewId) : nullptr;
    if (!pose || !engine)
        return QJSValue();
    QJSValue rows = engine->newArray(3);
    for (quint32 r = 0; r < 3; ++r) {
        QJSValue row = engine->newArray(3);
        for (quint32 c = 0; c < 3; ++c)
            row.setProperty(c, pose->rotation()(r, c));
        rows.setProperty(r, row);
    }
    return rows;
}

QJSValue JsCamera::parameters() const
{
    const auto bundle = lockOrRaise();
    QJSEngine *engine = qjsEngine(this);
    const CameraModel *camera = bundle ? cameraOf(*bundle, mViewId) : nullptr;
    if (!camera || !engine)
        return QJSValue();
    QJSValue object = engine->newObject();
    if (const auto *pinhole = dynamic_cast<const Pinhole *>(camera)) {
        object.setProperty(QStringLiteral("focalLength"), pinhole->focalLength());
        object.setProperty(QStringLiteral("ppx"), pinhole->principalPointX());
        object.setProperty(QStringLiteral("ppy"), pinhole->principalPointY());
    }
    if (const auto *k1 = dynamic_cast<const PinholeRadialK1 *>(camera))
        object.setProperty(QStringLiteral("k1"), k1->k1());
    if (const auto *k3 = dynamic_cast<const PinholeRadialK3 *>(camera)) {
        object.setProperty(QStringLiteral("k2"), k3->k2());
        object.setProperty(QStringLiteral("k3"), k3->k3());
    }
    if (const auto *fisheye = dynamic_cast<const PinholeFisheye *>(camera))
        object.setProperty(QStringLiteral("k4"), fisheye->k4());
    if (const auto *brown = dynamic_cast<const PinholeBrownT2 *>(camera)) {
        object.setProperty(QStringLiteral("t1"), brown->t1());
        object.setProperty(QStringLiteral("t2"), brown->t2());
    }
    return object;
}

} // namespace Holmvaren::js
