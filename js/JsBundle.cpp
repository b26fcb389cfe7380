#include "js/JsBundle.h"

#include "camera/Bundle.h"
#include "js/JsCamera.h"
#include "js/ScriptErrors.h"

#include <QJSEngine>

namespace Holmvaren::js {

namespace {

QJSValue point(QJSEngine &engine, const Eigen::Vector3d &position)
{
    QJSValue object = engine.newObject();
    object.setProperty(QStringLiteral("x"), position.x());
    object.setProperty(QStringLiteral("y"), position.y());
    object.setProperty(QStringLiteral("z"), position.z());
    return object;
}

} // namespace

JsBundle::JsBundle(const std::shared_ptr<Bundle> &bundle, QObject *parent) : QObject(parent), mBundle(bundle)
{
    if (!bundle)
        return;
    for (const auto &[id, view] : bundle->views)
        mCameras.append(bundle->isPoseAndIntrinsicDefined(view) ? new JsCamera(bundle, id, this) : nullptr);
}

QJSValue JsBundle::cameras() const
{
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    QJSValue array = engine->newArray(static_cast<uint>(mCameras.size()));
    for (int i = 0; i < mCameras.size(); ++i)
        array.setProperty(static_cast<quint32>(i),
                          mCameras.at(i) ? engine->newQObject(mCameras.at(i)) : QJSValue(QJSValue::NullValue));
    return array;
}

QJSValue JsBundle::groundControlPoints() const
{
    const auto bundle = mBundle.lock();
    if (!bundle)
        return raise(this, QJSValue::ReferenceError, kNoLongerValid);
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    QJSValue array = engine->newArray(static_cast<uint>(bundle->ground_control_points_prior.size()));
    quint32 i = 0;
    for (const auto &[id, prior] : bundle->ground_control_points_prior) {
        QJSValue gcp = engine->newObject();
        gcp.setProperty(QStringLiteral("id"), static_cast<double>(id));
        gcp.setProperty(QStringLiteral("name"), prior.name);
        gcp.setProperty(QStringLiteral("control"), prior.control);
        gcp.setProperty(QStringLiteral("surveyed"), point(*engine, prior.position));
        const auto record = bundle->ground_control_points.find(id);
        if (record != bundle->ground_control_points.end() && record->second.position.allFinite())
            gcp.setProperty(QStringLiteral("estimated"), point(*engine, record->second.position));
        array.setProperty(i++, gcp);
    }
    return array;
}

} // namespace Holmvaren::js
