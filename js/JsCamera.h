#pragma once

#include <QJSValue>
#include <QObject>

#include <cstdint>
#include <memory>

class Bundle;

namespace Holmvaren::js {

// One aligned camera of a JsBundle: reads the bundle's current pose and
// intrinsics by view id. Every read of a camera whose bundle is gone raises
// a ReferenceError. Owned by its JsBundle.
class JsCamera : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id)
    Q_PROPERTY(QJSValue center READ center)
    Q_PROPERTY(QJSValue rotation READ rotation)
    Q_PROPERTY(QJSValue parameters READ parameters)

public:
    JsCamera(const std::shared_ptr<Bundle> &bundle, std::uint64_t viewId, QObject *parent);

    int id() const;
    // A new object {x, y, z}; undefined without a pose.
    QJSValue center() const;
    // A new array of three rows of the world-to-camera rotation; undefined without a pose.
    QJSValue rotation() const;
    // A new object of the camera model's parameters (adjusted, else prior);
    // undefined without a camera model.
    QJSValue parameters() const;

private:
    std::shared_ptr<Bundle> lockOrRaise() const;

    std::weak_ptr<Bundle> mBundle;
    std::uint64_t mViewId;
};

} // namespace Holmvaren::js
