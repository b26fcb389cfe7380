#include "js/CoordinateReferenceSystem.h"

namespace Holmvaren::js {

CoordinateReferenceSystem::CoordinateReferenceSystem(const QString &userInput, QObject *parent)
    : QObject(parent), mCrs(HolmvarenCRS::fromUserInput(userInput))
{
}

CoordinateReferenceSystem::CoordinateReferenceSystem(const QString &authority, const QString &code,
                                                     QObject *parent)
    : QObject(parent), mCrs(HolmvarenCRS::fromAuthorityCode(authority, code))
{
}

CoordinateReferenceSystem::CoordinateReferenceSystem(const HolmvarenCRS &crs, QObject *parent)
    : QObject(parent), mCrs(crs)
{
}

QString CoordinateReferenceSystem::exportToWKT() const
{
    if (!mCrs.isValid())
        return QString(QLatin1String(""));
    const QString wkt = mCrs.exportToWkt(HolmvarenCRS::Wkt2_2019);
    return wkt.isNull() ? QString(QLatin1String("")) : wkt;
}

} // namespace Holmvaren::js
