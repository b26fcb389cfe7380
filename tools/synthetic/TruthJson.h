#pragma once

#include "tools/synthetic/Truth.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <map>

namespace synthetic {

// What a scene folder adds to the truth: where its files are.
struct TruthFiles
{
    QString preset;
    quint64 seed = 0;
    QString imageFolder = QStringLiteral("images"); // relative to the truth file
    std::map<int, QString> depthMaps;                // view index to a relative PFM path
    QDateTime start{QDate(2026, 6, 1), QTime(10, 0, 0), Qt::UTC};
};

// The truth as JSON (layout: tools/synthetic/TRUTH.md).
QJsonObject truthToJson(const SceneTruth &truth, const TruthFiles &files);
// Writes the truth file; false on a write error.
bool writeTruth(const QString &path, const SceneTruth &truth, const TruthFiles &files);
// Reads a truth file; throws std::runtime_error when it is missing or malformed.
SceneTruth readTruth(const QString &path, TruthFiles *files = nullptr);

} // namespace synthetic
