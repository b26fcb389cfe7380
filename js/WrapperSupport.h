#pragma once

#include "core/HolmvarenRenderedObject.h"
#include "js/Project.h"
#include "js/RawObject.h"
#include "js/ScriptErrors.h"
#include "js/Vector2.h"
#include "model/HolmvarenProject.h"

#include <QJSEngine>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

#include <map>
#include <memory>
#include <vector>

// What the data-object wrappers share: the reference check, the name, and
// the rebuild of a wrapper list in step with the project's objects.
namespace Holmvaren::js {

// The wrapper's object; null after raising the ReferenceError when it is gone.
template <typename T>
std::shared_ptr<T> lockOrRaise(const QObject *wrapper, const RawObject<T> &raw)
{
    std::shared_ptr<T> object = raw.lock();
    if (!object)
        raise(wrapper, QJSValue::ReferenceError, kNoLongerValid);
    return object;
}

// The object's name; empty, without an error, when it is gone.
template <typename T>
QString rawObjectName(const RawObject<T> &raw)
{
    const std::shared_ptr<T> object = raw.lock();
    return object ? static_cast<const HolmvarenRenderedObject &>(*object).name : QString();
}

// Renames the object and tells its listeners; nothing when it is gone.
template <typename T>
void renameObject(const RawObject<T> &raw, const QString &name)
{
    if (const std::shared_ptr<T> object = raw.lock()) {
        HolmvarenRenderedObject &rendered = *object;
        rendered.name = name;
        rendered.notifyNameChanged();
    }
}

// remove() of a wrapper: takes its object out of the project with the
// project's remove operation for the kind (Listed is T or a base of it, as
// for surface models, which leave through the mesh list). The refresh this
// causes retires the wrapper; nothing here touches it afterwards.
template <typename T, typename Listed>
void removeFromProject(const QObject *wrapper, const RawObject<T> &raw,
                       void (HolmvarenProject::*remove)(std::vector<std::shared_ptr<Listed>>))
{
    guarded(wrapper, [&] {
        std::shared_ptr<Listed> object = lockOrRaise(wrapper, raw);
        if (!object)
            return;
        const auto project = raw.project()->lock();
        ((*project).*remove)({std::move(object)});
    });
}

// Rebuilds list to hold one wrapper per object of objects, in their order:
// a wrapper keeps its identity while its object stays, new objects get a
// new wrapper (child of owner). A wrapper whose object left drops its
// reference at once, so a script holding it meets the ReferenceError, and is
// deleted later, never under the method that caused the change.
template <typename Wrapper, typename T>
void refreshWrappers(Project *owner, QList<Wrapper *> &list, const std::vector<std::shared_ptr<T>> &objects)
{
    std::map<const T *, Wrapper *> kept;
    const auto retire = [](Wrapper *wrapper) {
        wrapper->release();
        wrapper->deleteLater();
    };
    for (Wrapper *wrapper : list) {
        const std::shared_ptr<T> object = wrapper->lock();
        if (object && kept.emplace(object.get(), wrapper).second)
            continue;
        retire(wrapper);
    }
    list.clear();
    for (const std::shared_ptr<T> &object : objects) {
        const auto found = kept.find(object.get());
        if (found != kept.end()) {
            list.append(found->second);
            kept.erase(found);
        } else {
            list.append(new Wrapper(owner, object, owner));
        }
    }
    for (const auto &entry : kept)
        retire(entry.second);
}

// A new script array of new Vector2, one per point in order; the points
// have no parent, so they belong to the script engine.
inline QJSValue toVector2Array(QJSEngine &engine, const QVector<QPointF> &points)
{
    QJSValue array = engine.newArray(static_cast<uint>(points.size()));
    quint32 i = 0;
    for (const QPointF &point : points)
        array.setProperty(i++, engine.newQObject(new Vector2(point.x(), point.y())));
    return array;
}

// The first wrapper of list whose object is object; null when none is.
template <typename Wrapper, typename T>
Wrapper *findWrapper(const QList<Wrapper *> &list, const std::shared_ptr<T> &object)
{
    if (!object)
        return nullptr;
    for (Wrapper *wrapper : list) {
        if (wrapper->lock() == object)
            return wrapper;
    }
    return nullptr;
}

} // namespace Holmvaren::js
