#include "camera/Bundle.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

bool Bundle::importGcpObservations(const QString &path, std::vector<int> *skippedLines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    if (skippedLines)
        skippedLines->clear();

    const auto gcpIdOf = [this](const QString &name, Id &id) {
        for (const auto &entry : ground_control_points_prior)
            if (entry.second.name == name) {
                id = entry.first;
                return true;
            }
        return false;
    };
    const auto viewIdOf = [this](const QString &image, Id &id) {
        for (const auto &entry : views)
            if (QFileInfo(entry.second.image_path).completeBaseName() == image) {
                id = entry.first;
                return true;
            }
        return false;
    };

    // Built aside, so a file without usable lines leaves the bundle as it was.
    std::map<Id, GroundControlPoint> points;
    QTextStream in(&file);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNumber;
        const QStringList parts = line.split(QLatin1Char(';'), Qt::KeepEmptyParts);
        Id gcpId = 0;
        Id viewId = 0;
        bool xOk = false;
        bool yOk = false;
        const double x = parts.size() == 5 ? parts[2].toDouble(&xOk) : 0.0;
        const double y = parts.size() == 5 ? parts[3].toDouble(&yOk) : 0.0;
        if (parts.size() != 5 || !xOk || !yOk || !gcpIdOf(parts[0], gcpId) || !viewIdOf(parts[1], viewId)) {
            if (skippedLines)
                skippedLines->push_back(lineNumber);
            continue;
        }
        GroundControlPoint::Observation &observation = points[gcpId].observations[viewId];
        observation.position = Eigen::Vector2d(x, y);
        observation.enabled = parts[4] != QLatin1String("0");
        observation.automatic = false;
    }
    if (points.empty())
        return false;
    ground_control_points = std::move(points);
    return true;
}
