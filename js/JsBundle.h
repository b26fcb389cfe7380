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

public:
    explicit JsBundle(const std::shared_ptr<Bundle> &bundle, QObject *parent = nullptr);

    // A new array of the cameras, null entries included.
    QJSValue cameras() const;

private:
    std::weak_ptr<Bundle> mBundle;
    QList<JsCamera *> mCameras;
};

} // namespace Holmvaren::js
