#pragma once

#include "dense/RegionObjectExtractor.h"
#include "js/Project.h"
#include "js/RawObject.h"
#include "js/ScriptErrors.h"
#include "js/WrapperSupport.h"
#include "model/HolmvarenProject.h"

#include <QJSEngine>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPolygonF>

#include <memory>

// clip(boundary) of the data-object wrappers: cuts the object to plan
// outlines and adds the cut to the project.
namespace Holmvaren::js {

// The plane outlines of boundary, a Polygon or an array of Polygons, in
// order. Raises the TypeError and returns false for anything else.
bool clipOutlines(const QObject *wrapper, const QJSValue &boundary, QList<QPolygonF> &outlines);

// Cuts the wrapper's object to boundary (odd-even); the cut, named after the
// source, joins the project through add. Returns the cut's wrapper, or
// undefined when nothing lies inside, after an error, or when the object is gone.
template <typename T>
QJSValue clipObject(const QObject *wrapper, const RawObject<T> &raw, const QJSValue &boundary,
                    void (HolmvarenProject::*add)(const std::shared_ptr<T> &))
{
    return guarded(wrapper, [&]() -> QJSValue {
        const std::shared_ptr<T> object = lockOrRaise(wrapper, raw);
        RegionObjectExtractor extractor;
        if (!object || !clipOutlines(wrapper, boundary, extractor.polygons))
            return QJSValue();
        const std::shared_ptr<T> cut = extractor.run(*object, nullptr);
        if (!cut)
            return QJSValue();
        HolmvarenRenderedObject &rendered = *cut;
        rendered.name = static_cast<const HolmvarenRenderedObject &>(*object).name;
        rendered.notifyNameChanged();
        ((*raw.project()->lock()).*add)(cut);
        QObject *cutWrapper = raw.project()->getFromRawData(cut);
        QJSEngine *engine = qjsEngine(wrapper);
        return cutWrapper && engine ? engine->newQObject(cutWrapper) : QJSValue();
    });
}

} // namespace Holmvaren::js
