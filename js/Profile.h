#pragma once

#include "js/RawObject.h"

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class HolmvarenProfile;

namespace Holmvaren::js {

// A profile of the project as scripts see it. Made, kept and deleted by the
// script project object (its parent), which also refills the list of the
// wrappers of a main profile's transverse profiles on every profile refresh.
class Profile : public QObject, public RawObject<HolmvarenProfile>
{
    Q_OBJECT
    // Empty once the profile is gone; writing then does nothing.
    Q_PROPERTY(QString name READ getName WRITE setName)
    // A new array of new Vector2, the plan line in order; empty once the profile is gone.
    Q_PROPERTY(QJSValue definitionLine READ getDefinitionLine)
    // A new array of the transverse profiles' wrappers; empty for a transverse profile.
    Q_PROPERTY(QJSValue transverseProfiles READ getTransverseProfiles)

public:
    Profile(Project *project, const std::shared_ptr<HolmvarenProfile> &profile, QObject *parent);

    QString getName() const;
    void setName(const QString &name);
    QJSValue getDefinitionLine() const;
    QJSValue getTransverseProfiles() const;

    // Refills the transverse list from profiles (the project's profile
    // wrappers, in order): for a live main profile, the live transverse
    // profiles of the same id and source cloud.
    void refreshTransverseProfiles(const QList<Profile *> &profiles);

public slots:
    // Takes the profile and its live transverse profiles out of the project;
    // no error when the profile itself is gone.
    void remove();

private:
    // Guarded: a retired main wrapper is no longer refilled.
    QList<QPointer<Profile>> mTransverseProfiles;
};

} // namespace Holmvaren::js
