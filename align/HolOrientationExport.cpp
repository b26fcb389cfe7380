// The GCP image-position export of HolOrientation.
#include "align/HolOrientation.h"

#include "model/HolmvarenImageSet.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

namespace {

// A field that would split the line or the record when read back.
bool breaksRecord(const QString &field)
{
    return field.contains(QLatin1Char(';')) || field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
}

} // namespace

bool HolOrientation::exportGcpImagePositions(const QString &path) const
{
    const Bundle &bundle = projectBundle();
    QStringList lines;
    for (const auto &[gcpId, record] : m_combinedGcps) {
        const QString name = gcpPriors().at(gcpId).name;
        for (const auto &[viewId, observation] : record.observations) {
            const QString image = QFileInfo(bundle.views.at(viewId).image_path).completeBaseName();
            if (breaksRecord(name) || breaksRecord(image))
                return false;
            lines << QStringList{name, image, QString::number(observation.position.x(), 'f', 2),
                                 QString::number(observation.position.y(), 'f', 2),
                                 observation.enabled ? QStringLiteral("1") : QStringLiteral("0")}
                         .join(QLatin1Char(';'));
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    for (const QString &line : lines)
        out << line << '\n';
    out.flush();
    if (out.status() != QTextStream::Ok)
        return false;
    return file.commit();
}
