#pragma once

#include <QString>

// The file of piece `number` of a split export, beside fileName:
// "<complete base name>-<number>.<suffix>", with the complete suffix
// ("a.tar.gz" keeps "tar.gz") or only the last one.
QString pieceFileName(const QString &fileName, int number, bool completeSuffix);
