#include "js/Profile.h"

#include "js/Project.h"
#include "js/ScriptErrors.h"
#include "js/WrapperSupport.h"
#include "model/HolmvarenProfile.h"
#include "model/HolmvarenProject.h"

#include <QJSEngine>

#include <vector>

namespace Holmvaren::js {

Profile::Profile(Project *project, const std::shared_ptr<HolmvarenProfile> &profile, QObject *parent)
    : QObject(parent)
    , RawObject<HolmvarenProfile>(project, profile)
{
}

QString Profile::getName() const
{
    return rawObjectName(*this);
}

void Profile::setName(const QString &name)
{
    renameObject(*this, name);
}

QJSValue Profile::getDefinitionLine() const
{
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    const auto profile = lock();
    if (!profile)
        return engine->newArray(0);
    return toVector2Array(*engine, profile->definitionLine);
}

QJSValue Profile::getTransverseProfiles() const
{
    QJSEngine *engine = qjsEngine(this);
    return engine ? toScriptArray(*engine, mTransverseProfiles) : QJSValue();
}

void Profile::refreshTransverseProfiles(const QList<Profile *> &profiles)
{
    mTransverseProfiles.clear();
    const auto profile = lock();
    if (!profile || profile->isTransverse())
        return;
    for (Profile *wrapper : profiles) {
        const auto other = wrapper->lock();
        if (other && other->isTransverse() && other->id() == profile->id() && other->cloudId == profile->cloudId)
            mTransverseProfiles.append(wrapper);
    }
}

void Profile::remove()
{
    guarded(this, [&] {
        std::vector<std::shared_ptr<HolmvarenProfile>> gone;
        if (auto profile = lock())
            gone.push_back(std::move(profile));
        for (const QPointer<Profile> &wrapper : mTransverseProfiles) {
            if (!wrapper)
                continue;
            if (auto transverse = wrapper->lock())
                gone.push_back(std::move(transverse));
        }
        if (gone.empty())
            return;
        const auto project = this->project()->lock();
        project->removeProfiles(std::move(gone));
    });
}

} // namespace Holmvaren::js
