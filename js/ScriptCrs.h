#pragma once

#include "crs/HolmvarenCRS.h"
#include "crs/HolmvarenCRSOperation.h"

#include <QJSValue>

namespace Holmvaren::js {

// The CRS a script gives as a value: a CoordinateReferenceSystem object, or
// a number taken as an EPSG code (its integer value, as unsigned). False for
// any other value; crs is then left alone. A code without an entry gives an
// invalid CRS.
bool crsOfValue(const QJSValue &value, HolmvarenCRS *crs);

// The first operation the program would offer from source to target
// (default list context); invalid when there is none.
HolmvarenCRS::Operation firstCrsOperation(const HolmvarenCRS &source, const HolmvarenCRS &target);

} // namespace Holmvaren::js
