#include "app/ScriptProject.h"

#include "model/HolmvarenProject.h"

#include <stdexcept>

bool isProjectFileName(const QString &path)
{
    return path.endsWith(QStringLiteral("Kvproject"), Qt::CaseInsensitive)
        || path.endsWith(QStringLiteral("Kvp"), Qt::CaseInsensitive);
}

std::shared_ptr<HolmvarenProject> loadScriptProject(const QString &path)
{
    throw std::runtime_error(QStringLiteral("Project files cannot be opened by this build: %1").arg(path).toStdString());
}
