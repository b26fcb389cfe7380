#include "model/HolmvarenTransverseProfile.h"

HolmvarenTransverseProfile::HolmvarenTransverseProfile() = default;

HolmvarenTransverseProfile::~HolmvarenTransverseProfile() = default;

bool HolmvarenTransverseProfile::isTransverse() const
{
    return true;
}

HolmvarenTransverseProfile::Ptr HolmvarenTransverseProfile::fromProfile(const HolmvarenProfile::Ptr &source,
                                                                        float left, float right, float start)
{
    auto profile = std::make_shared<HolmvarenTransverseProfile>();
    profile->definitionLine = source->definitionLine;
    profile->origin = source->origin;
    profile->transverseDistanceLeft = left;
    profile->transverseDistanceRight = right;
    profile->transverseDistanceStart = start;
    profile->points3d = source->points3d;
    profile->points2d = source->points2d;
    profile->line3d = source->line3d;
    profile->line2d = source->line2d;
    profile->name = source->name;
    profile->notifyNameChanged();
    profile->setId(source->id());
    profile->groupId = source->groupId;
    profile->cloudId = source->cloudId;
    return profile;
}
