#pragma once

#include <QObject>
#include <QString>

// The mixin of every drawable data object, inherited second after QObject.
// It has no virtual destructor: objects are destroyed through their own class.
class HolmvarenRenderedObject
{
public:
    // Display name; whoever assigns it calls notifyNameChanged right after.
    QString name;
    // Whether the views draw the object.
    bool rendered = false;

    // Called after name changed; the object emits its own model signal.
    virtual void notifyNameChanged() {}
    // Called after the way the object is drawn changed.
    virtual void notifyRenderChanged() {}

protected:
    HolmvarenRenderedObject() = default;
    explicit HolmvarenRenderedObject(const QString &objectName) : name(objectName) {}
    ~HolmvarenRenderedObject() = default;
    HolmvarenRenderedObject(const HolmvarenRenderedObject &) = default;
    HolmvarenRenderedObject &operator=(const HolmvarenRenderedObject &) = default;
};

Q_DECLARE_INTERFACE(HolmvarenRenderedObject, "HolmvarenRenderedObject")
