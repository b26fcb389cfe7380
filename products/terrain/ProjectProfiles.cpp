#include "products/terrain/ProjectProfiles.h"

#include "core/Approximator.h"
#include "model/HolmvarenProject.h"

#include <QCoreApplication>
#include <QThread>

std::vector<HolmvarenProfile::Ptr> calculateProfilesForClouds(HolmvarenProject &project,
                                                              const std::vector<HolmvarenPointCloud::Ptr> &clouds,
                                                              const ProfileCalculation::Options &options,
                                                              Approximator::Proxy &proxy)
{
    const auto main = proxy.cast<Approximator::Main>(clouds.size());
    const std::int32_t groupStart = project.nextProfileGroupId();
    QThread *appThread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    std::vector<HolmvarenProfile::Ptr> result;
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        project.setNextProfileGroupId(groupStart);
        const std::vector<HolmvarenProfile::Ptr> profiles =
            ProfileCalculation::calculate(clouds[i], options, main->proxy(i));
        if (profiles.empty()) {
            project.setNextProfileId(project.nextProfileId() + 1);
            continue;
        }
        project.setProfileCounter(project.profileCounter() + 1);
        const QString base = QStringLiteral("Profile %1").arg(project.profileCounter());
        for (std::size_t k = 0; k < profiles.size(); ++k) {
            const HolmvarenProfile::Ptr &profile = profiles[k];
            if (!profile->points2d.isEmpty()) {
                if (appThread)
                    profile->moveToThread(appThread);
                profile->groupId = project.nextProfileGroupId();
                profile->setId(project.nextProfileId());
                if (k == 0) {
                    profile->name = base;
                } else {
                    const float station = float(k - 1) * options.transverseDistance;
                    profile->name = QStringLiteral("%1 (%2 %3)")
                                        .arg(base, QCoreApplication::translate("HolmvarenProject", "profile_distance"),
                                             QString::number(double(station), 'f', 2));
                }
                profile->notifyNameChanged();
                result.push_back(profile);
            }
            project.setNextProfileGroupId(project.nextProfileGroupId() + 1);
        }
        project.setNextProfileId(project.nextProfileId() + 1);
    }
    project.addProfiles(result);
    return result;
}

std::vector<HolmvarenProfile::Ptr> calculateProfiles(HolmvarenProject &project,
                                                     const ProfileCalculation::Options &options,
                                                     Approximator::Proxy &proxy)
{
    return calculateProfilesForClouds(project, project.renderedPointClouds(), options, proxy);
}
