#include "js/ScriptCrs.h"

#include "js/CoordinateReferenceSystem.h"

#include <QString>

namespace Holmvaren::js {

bool crsOfValue(const QJSValue &value, HolmvarenCRS *crs)
{
    if (value.isNumber()) {
        *crs = HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"),
                                               QString::number(static_cast<unsigned>(value.toInt())));
        return true;
    }
    if (const auto *object = qobject_cast<const CoordinateReferenceSystem *>(value.toQObject())) {
        *crs = object->crs();
        return true;
    }
    return false;
}

HolmvarenCRS::Operation firstCrsOperation(const HolmvarenCRS &source, const HolmvarenCRS &target)
{
    const auto operations = HolmvarenCRS::Operation::list(source, target, HolmvarenCRS::Operation::ListContext());
    return operations.empty() ? HolmvarenCRS::Operation() : operations.front();
}

} // namespace Holmvaren::js
