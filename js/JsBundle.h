#pragma once

#include <QJSValue>
#include <QList>
#include <QObject>

#include <memory>

class Bundle;

namespace Holmvaren::js {

class JsCamera;

// A snapshot of which views of a bundle were aligned at construction: one
// camera per view in ascending view id, null for a view without pose or
// intrinsic. Owned by the script engine.
class JsBundle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJSValue cameras READ cameras)
    Q_PROPERTY(QJSValue groundControlPoints READ groundControlPoints)

public:
    explicit JsBundle(const std::shared_ptr<Bundle> &bundle, QObject *parent = nullptr);

    // A new array of the cameras, null entries included.
    QJSValue cameras() const;
    // A new array of the bundle's GCPs, read now, in id order: plain objects
    // {id, name, control (true for a validation point), surveyed {x, y, z},
    // estimated {x, y, z}, undefined while the GCP has no finite estimate}.
    // A ReferenceError once the bundle is gone.
    QJSValue groundControlPoints() const;

private:
    std::weak_ptr<Bundle> mBundle;
    QList<JsCamera *> mCameras;
};

} // namespace Holmvaren::js
