#include "js/Orthophoto.h"

#include "js/Project.h"
#include "js/WrapperSupport.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenProject.h"

#include <QJSEngine>

#include <cmath>

namespace Holmvaren::js {

Orthophoto::Orthophoto(Project *project, const std::shared_ptr<HolmvarenDOF> &orthophoto, QObject *parent)
    : QObject(parent)
    , RawObject<HolmvarenDOF>(project, orthophoto)
{
}

QString Orthophoto::getName() const
{
    return rawObjectName(*this);
}

void Orthophoto::setName(const QString &name)
{
    renameObject(*this, name);
}

QJSValue Orthophoto::getSize() const
{
    const auto orthophoto = lockOrRaise(this, *this);
    QJSEngine *engine = qjsEngine(this);
    if (!orthophoto || !engine)
        return QJSValue();
    QJSValue size = engine->newObject();
    size.setProperty(QStringLiteral("width"), static_cast<double>(orthophoto->width()));
    size.setProperty(QStringLiteral("height"), static_cast<double>(orthophoto->height()));
    return size;
}

QJSValue Orthophoto::getResolution() const
{
    const auto orthophoto = lockOrRaise(this, *this);
    return orthophoto ? QJSValue(std::abs(orthophoto->worldInfo().scale.x())) : QJSValue();
}

QJSValue Orthophoto::getRect() const
{
    const auto orthophoto = lockOrRaise(this, *this);
    QJSEngine *engine = qjsEngine(this);
    if (!orthophoto || !engine)
        return QJSValue();
    const OrthophotoWorldInfo &info = orthophoto->worldInfo();
    // The origin is the centre of the top-left pixel: the edges lie half a pixel out.
    const double xPerColumn = info.scale.x(), yPerRow = info.scale.y();
    const double xPerRow = info.skew.x(), yPerColumn = info.skew.y();
    QJSValue rect = engine->newObject();
    rect.setProperty(QStringLiteral("x"), info.position.x() - 0.5 * std::hypot(xPerColumn, xPerRow));
    rect.setProperty(QStringLiteral("y"), info.position.y() + 0.5 * std::hypot(yPerRow, yPerColumn));
    rect.setProperty(QStringLiteral("width"), xPerColumn * static_cast<double>(orthophoto->width()));
    rect.setProperty(QStringLiteral("height"), -yPerRow * static_cast<double>(orthophoto->height()));
    return rect;
}

void Orthophoto::remove()
{
    guarded(this, [&] {
        auto orthophoto = lockOrRaise(this, *this);
        if (!orthophoto)
            return;
        const auto owner = project()->lock();
        // The refresh this causes retires the wrapper; nothing here touches it afterwards.
        owner->removeDofs({std::move(orthophoto)});
    });
}

} // namespace Holmvaren::js
