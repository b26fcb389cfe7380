#include "model/HolmvarenProfile.h"

#include "crs/CsHandler.h"
#include "model/HolmvarenPointCloud.h"

#include <stdexcept>

#include <QCoreApplication>

HolmvarenProfile::HolmvarenProfile()
{
    name = QCoreApplication::translate("HolmvarenProfile", "new_profile");
}

HolmvarenProfile::~HolmvarenProfile() = default;

void HolmvarenProfile::notifyNameChanged()
{
    Q_EMIT profileModelChanged(false);
}

void HolmvarenProfile::notifyRenderChanged()
{
    Q_EMIT profileRenderChanged(false);
}

bool HolmvarenProfile::isTransverse() const
{
    return false;
}

LoadSaveResult writeProfilesFile(const std::shared_ptr<LoadSaveFormat<std::vector<HolmvarenProfile::Ptr>>> &format,
                                 const std::vector<HolmvarenProfile::Ptr> &profiles, const QString &path,
                                 Approximator::Proxy *progress, const CsHandler &coordinates)
{
    LoadSaveOptions options{path, progress, std::make_shared<CsHandler>(coordinates)};
    LoadSaveResult result = format->save(options, profiles);
    if (isLoadSaveError(result))
        throw std::invalid_argument(result.messages.join(QLatin1Char(' ')).toStdString());
    return result;
}
