#include "view/QmvRecentProjects.h"

#include <QDir>
#include <QSettings>

#include <algorithm>

namespace QmvUtils {

namespace {

const QString kShort = QStringLiteral("recent_projects");
const QString kLong = QStringLiteral("recent_projects_long");
const QString kPath = QStringLiteral("path");
constexpr int kShortCount = 10;
constexpr int kLongCount = 500;

QStringList readArray(QSettings &settings, const QString &name)
{
    QStringList result;
    const int size = settings.beginReadArray(name);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        result << settings.value(kPath).toString();
    }
    settings.endArray();
    return result;
}

void writeArray(QSettings &settings, const QString &name, const QStringList &list, int count)
{
    settings.remove(name);
    settings.beginWriteArray(name);
    for (int i = 0; i < std::min(count, int(list.size())); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(kPath, list[i]);
    }
    settings.endArray();
}

} // namespace

QStringList recentProjects(int limit)
{
    QSettings settings;
    const QStringList shortList = readArray(settings, kShort);
    QStringList result = shortList;
    for (const QString &path : readArray(settings, kLong)) {
        if (!shortList.contains(path))
            result << path;
    }
    const unsigned cut = std::min(unsigned(limit), unsigned(kLongCount));
    if (unsigned(result.size()) > cut)
        result.erase(result.begin() + int(cut), result.end());
    return result;
}

void addRecentProject(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    QStringList list = recentProjects(-1);
    list.removeAll(native);
    list.prepend(native);
    saveRecentProjects(list);
}

bool removeRecentProject(const QString &path)
{
    QStringList list = recentProjects(-1);
    list.removeAll(QDir::toNativeSeparators(path));
    saveRecentProjects(list);
    return true;
}

void saveRecentProjects(const QStringList &list)
{
    QSettings settings;
    writeArray(settings, kShort, list, kShortCount);
    writeArray(settings, kLong, list, kLongCount);
}

} // namespace QmvUtils
