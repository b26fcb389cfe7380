#pragma once

#include <QObject>
#include <QString>

// Mixin of every drawable data object, inherited second after QObject. It has
// no virtual destructor: objects are destroyed through their own class.
class HolmvarenRenderedObject
{
public:
    QString name;
    // Whether the object is drawn.
    bool rendered = false;

    // Called by whoever assigns name, right after the assignment.
    virtual void notifyNameChanged() {}
    // Announces a change of how the object is drawn.
    virtual void notifyRenderChanged() {}

protected:
    HolmvarenRenderedObject() = default;
    HolmvarenRenderedObject(const HolmvarenRenderedObject &) = default;
    HolmvarenRenderedObject &operator=(const HolmvarenRenderedObject &) = default;
    ~HolmvarenRenderedObject() = default;
};

Q_DECLARE_INTERFACE(HolmvarenRenderedObject, "HolmvarenRenderedObject")
