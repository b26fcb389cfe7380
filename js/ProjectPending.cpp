#include "js/Project.h"

namespace Holmvaren::js {

void Project::save()
{
    raiseError(QJSValue::GenericError, QStringLiteral("Projects cannot be saved by this build"));
}

void Project::save(const QString &)
{
    save();
}

} // namespace Holmvaren::js
