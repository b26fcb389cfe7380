#pragma once

#include "crs/HolmvarenCRS.h"
#include "crs/HolmvarenCRSOperation.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace korvenda::test {

inline HolmvarenCRS epsg(const char *code)
{
    return HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"), QString::fromLatin1(code));
}

// The first listed operation whose name is exactly name, or the empty one.
HolmvarenCRS::Operation findOperation(const std::vector<HolmvarenCRS::Operation> &operations, const QString &name);

// Names of the candidate operations projinfo lists (its --summary), in its
// order; empty when projinfo is missing or fails.
QStringList projinfoOperationNames(const QStringList &arguments);

// Runs cs2cs on one line of input; returns the numbers it prints, or an
// empty list when it fails.
std::vector<double> cs2cs(const QStringList &arguments, const QString &input);

} // namespace korvenda::test
