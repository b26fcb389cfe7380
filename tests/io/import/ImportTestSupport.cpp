#include "tests/io/import/ImportTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvenda::test {

QString writeTextFile(const TempDir &dir, const QString &name, const QString &text)
{
    const QString path = dir.filePath(name);
    writeFile(path, text.toUtf8());
    return path;
}

std::vector<GeographicPoint> berlinControlPoints()
{
    std::vector<GeographicPoint> points;
    const QString path = sharedDataPath(QStringLiteral("photos/berlin/ground_control_points.json"));
    if (path.isEmpty())
        return points;
    const QJsonDocument document = QJsonDocument::fromJson(readFile(path));
    for (const auto &entry : document.object().value(QStringLiteral("points")).toArray()) {
        const QJsonObject point = entry.toObject();
        if (!point.contains(QStringLiteral("position")))
            continue;
        const QJsonObject position = point.value(QStringLiteral("position")).toObject();
        points.push_back({point.value(QStringLiteral("id")).toString(),
                          position.value(QStringLiteral("latitude")).toDouble(),
                          position.value(QStringLiteral("longitude")).toDouble(),
                          position.value(QStringLiteral("altitude")).toDouble()});
    }
    return points;
}

} // namespace korvenda::test
