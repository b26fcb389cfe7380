#include "js/Project.h"

#include "js/ScriptErrors.h"

namespace Holmvaren::js {

void Project::connectImageSet() {}

void Project::refreshImages()
{
    clearRecords();
}

void Project::loadImages(const QString &)
{
    raiseError(QJSValue::GenericError, QStringLiteral("Images cannot be loaded by this build"));
}

void Project::save()
{
    raiseError(QJSValue::GenericError, QStringLiteral("Projects cannot be saved by this build"));
}

void Project::save(const QString &)
{
    save();
}

} // namespace Holmvaren::js
