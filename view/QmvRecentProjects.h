#pragma once

#include <QString>
#include <QStringList>

// The project files opened last, most recent first, kept in the settings as a
// short list ("recent_projects", 10) and a long one ("recent_projects_long", 500).
namespace QmvUtils {

// At most min(limit, 500) paths, the limit read as unsigned (-1: 500).
QStringList recentProjects(int limit);
// Puts path (native separators) at the front, without a duplicate.
void addRecentProject(const QString &path);
// Removes path (native separators); always true.
bool removeRecentProject(const QString &path);
// Replaces both stored lists.
void saveRecentProjects(const QStringList &list);

} // namespace QmvUtils
