#include "app/ScriptProject.h"

#include "js/ScriptProgress.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"

#include <QDir>

bool isProjectFileName(const QString &path)
{
    return path.endsWith(QStringLiteral("Kvproject"), Qt::CaseInsensitive)
        || path.endsWith(QStringLiteral("Kvp"), Qt::CaseInsensitive);
}

std::shared_ptr<HolmvarenProject> loadScriptProject(const QString &path)
{
    Holmvaren::js::ScriptProgress loading;
    std::shared_ptr<HolmvarenProject> project = HolmvarenProject::load(path, &loading.proxy);
    // Scripts start in the project's image folder (project.workingDirectory).
    if (project)
        QDir::setCurrent(project->imageSet()->directory().absolutePath());
    if (project && !project->imageSet()->hasAllImageInfo()) {
        Holmvaren::js::ScriptProgress reading;
        project->imageSet()->readImageMetadata(reading.proxy);
    }
    return project;
}
