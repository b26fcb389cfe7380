#pragma once

#include "tests/common/TestHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace raster_test {

// gdalinfo -json of path; an empty object when gdalinfo fails.
inline QJsonObject gdalInfo(const QString &gdalinfo, const QString &path)
{
    QByteArray out;
    if (korvenda::test::runTool(gdalinfo, {QStringLiteral("-json"), path}, &out) != 0)
        return {};
    return QJsonDocument::fromJson(out).object();
}

inline std::vector<double> geoTransform(const QJsonObject &info)
{
    std::vector<double> values;
    for (const QJsonValue &v : info.value(QStringLiteral("geoTransform")).toArray())
        values.push_back(v.toDouble());
    return values;
}

// The band values of pixel (x, y) as gdallocationinfo reads them.
inline std::vector<int> pixelValues(const QString &tool, const QString &path, int x, int y)
{
    QByteArray out;
    korvenda::test::runTool(tool, {QStringLiteral("-valonly"), path, QString::number(x), QString::number(y)}, &out);
    std::vector<int> values;
    for (const QString &line : QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts))
        values.push_back(int(line.trimmed().toDouble()));
    return values;
}

} // namespace raster_test
