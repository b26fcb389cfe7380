#include "js/Project.h"

#include "js/ScriptErrors.h"
#include "js/ScriptProgress.h"
#include "model/HolmvarenProject.h"

#include <iostream>

namespace Holmvaren::js {

namespace {

// What the file's format could not hold goes to standard error.
void printWarnings(const QStringList &warnings)
{
    for (const QString &warning : warnings)
        std::cerr << warning.toLocal8Bit().constData() << std::endl;
}

} // namespace

void Project::save()
{
    guarded(this, [&] {
        ScriptProgress progress;
        printWarnings(lock()->save(&progress.proxy));
    });
}

void Project::save(const QString &path)
{
    guarded(this, [&] {
        ScriptProgress progress;
        printWarnings(lock()->saveAs(path, &progress.proxy));
    });
}

} // namespace Holmvaren::js
