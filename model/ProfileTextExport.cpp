#include "model/ProfileTextExport.h"

#include "model/HolmvarenTransverseProfile.h"

#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

const char kCodeAlphabet[] = "123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kCodeAlphabetSize = sizeof(kCodeAlphabet) - 1;

// A negative cloud id takes the character of its absolute value.
QChar codeCharacter(int cloudId)
{
    return QLatin1Char(kCodeAlphabet[std::abs(cloudId % kCodeAlphabetSize)]);
}

// Station and height right-aligned in 15 characters with 3 decimals (C locale).
QString pointLine(double station, double height, QChar code)
{
    return QStringLiteral("%1 %2 %3%4\n")
        .arg(QString::number(station, 'f', 3).rightJustified(15, QLatin1Char(' ')),
             QString::number(height, 'f', 3).rightJustified(15, QLatin1Char(' ')),
             QStringLiteral("00").rightJustified(6, QLatin1Char(' ')), QString(code));
}

void openForWriting(QFile &file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error(QStringLiteral("Can't open file %1").arg(file.fileName()).toStdString());
}

// Flushes the stream and the file; a short write (disk full) throws.
void finishWriting(QTextStream &stream, QFile &file)
{
    stream.flush();
    const bool streamFailed = stream.status() != QTextStream::Ok;
    if (streamFailed || !file.flush() || file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Can't write file %1").arg(file.fileName()).toStdString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Can't write file %1").arg(file.fileName()).toStdString());
}

// The first of name, "name (1)", "name (2)" ... not used yet.
QString uniqueName(const QString &name, std::set<QString> &used)
{
    QString chosen = name;
    for (int n = 1; used.count(chosen) != 0; ++n)
        chosen = QStringLiteral("%1 (%2)").arg(name, QString::number(n));
    used.insert(chosen);
    return chosen;
}

} // namespace

void exportProfilesLngQue(const QString &path, const std::vector<HolmvarenProfile::Ptr> &profiles)
{
    std::map<int, HolmvarenProfile::Ptr> longitudinal;
    std::map<int, std::vector<const HolmvarenTransverseProfile *>> transverse;
    for (const HolmvarenProfile::Ptr &profile : profiles) {
        if (const auto *cross = dynamic_cast<const HolmvarenTransverseProfile *>(profile.get()))
            transverse[cross->id()].push_back(cross);
        else
            longitudinal[profile->id()] = profile;
    }
    for (auto it = transverse.begin(); it != transverse.end();) {
        if (longitudinal.count(it->first) == 0)
            it = transverse.erase(it);
        else
            ++it;
    }

    const QFileInfo info(path);
    const QDir folder = info.dir();
    QFile lngFile(folder.filePath(info.completeBaseName() + QStringLiteral(".lng")));
    openForWriting(lngFile);
    QFile queFile(folder.filePath(info.completeBaseName() + QStringLiteral(".que")));
    openForWriting(queFile);

    std::set<QString> usedNames;
    std::map<const HolmvarenProfile *, QString> chosenNames;
    QTextStream lng(&lngFile);
    for (const auto &entry : longitudinal) {
        const HolmvarenProfile &profile = *entry.second;
        const QString chosen = uniqueName(profile.name, usedNames);
        chosenNames[&profile] = chosen;
        lng << chosen << '\n';
        const QChar code = codeCharacter(profile.cloudId);
        for (const QPointF &point : profile.line2d)
            lng << pointLine(point.x(), profile.origin.z() + point.y(), code);
    }
    finishWriting(lng, lngFile);

    QTextStream que(&queFile);
    for (const auto &entry : transverse) {
        const QString &longitudinalName = chosenNames.at(longitudinal.at(entry.first).get());
        for (const HolmvarenTransverseProfile *cross : entry.second) {
            que << QStringLiteral("%1+%2\n").arg(longitudinalName,
                                                  QString::number(cross->transverseDistanceStart, 'f', 2));
            const QChar code = codeCharacter(cross->cloudId);
            for (const QPointF &point : cross->line2d)
                que << pointLine(point.x() - cross->transverseDistanceLeft, cross->origin.z() + point.y(), code);
        }
    }
    finishWriting(que, queFile);
}
