#include "js/ContourLines.h"

#include "js/WrapperSupport.h"
#include "model/HolmvarenContourLines.h"
#include "model/HolmvarenProject.h"

namespace Holmvaren::js {

ContourLines::ContourLines(Project *project, const std::shared_ptr<HolmvarenContourLines> &contours,
                           QObject *parent)
    : QObject(parent)
    , RawObject<HolmvarenContourLines>(project, contours)
{
}

QString ContourLines::getName() const
{
    return rawObjectName(*this);
}

void ContourLines::setName(const QString &name)
{
    renameObject(*this, name);
}

void ContourLines::remove()
{
    removeFromProject(this, *this, &HolmvarenProject::removeContourLines);
}

} // namespace Holmvaren::js
