#include "js/Volume.h"

#include "js/Project.h"
#include "js/WrapperSupport.h"
#include "model/HolmvarenProject.h"
#include "model/HolmvarenVolume.h"

#include <QJSEngine>

namespace Holmvaren::js {

Volume::Volume(Project *project, const std::shared_ptr<HolmvarenVolume> &volume, QObject *parent)
    : QObject(parent)
    , RawObject<HolmvarenVolume>(project, volume)
{
}

QString Volume::getName() const
{
    return rawObjectName(*this);
}

void Volume::setName(const QString &name)
{
    renameObject(*this, name);
}

double Volume::figure(double HolmvarenVolume::*field) const
{
    const auto volume = lockOrRaise(this, *this);
    return volume ? (*volume).*field : 0.0;
}

double Volume::getFill() const
{
    return figure(&HolmvarenVolume::fill);
}

double Volume::getCut() const
{
    return figure(&HolmvarenVolume::cut);
}

double Volume::getNet() const
{
    const auto volume = lockOrRaise(this, *this);
    return volume ? volume->fill - volume->cut : 0.0;
}

double Volume::getArea2D() const
{
    return figure(&HolmvarenVolume::area2D);
}

double Volume::getArea3D() const
{
    return figure(&HolmvarenVolume::area3D);
}

QJSValue Volume::getPerimeter() const
{
    const auto volume = lockOrRaise(this, *this);
    QJSEngine *engine = qjsEngine(this);
    if (!volume || !engine)
        return QJSValue(0);
    return toVector2Array(*engine, volume->selectionPolygon);
}

void Volume::remove()
{
    removeFromProject(this, *this, &HolmvarenProject::removeVolumes);
}

} // namespace Holmvaren::js
