#include "js/Project.h"

#include "js/ScriptErrors.h"
#include "js/ScriptProgress.h"
#include "model/HolmvarenProject.h"

namespace Holmvaren::js {

void Project::save()
{
    guarded(this, [&] {
        ScriptProgress progress;
        lock()->save(&progress.proxy);
    });
}

void Project::save(const QString &path)
{
    guarded(this, [&] {
        ScriptProgress progress;
        lock()->saveAs(path, &progress.proxy);
    });
}

} // namespace Holmvaren::js
