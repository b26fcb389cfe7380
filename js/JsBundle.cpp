#include "js/JsBundle.h"

#include "camera/Bundle.h"
#include "js/JsCamera.h"

#include <QJSEngine>

namespace Holmvaren::js {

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

} // namespace Holmvaren::js
