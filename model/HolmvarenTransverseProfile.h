#pragma once

#include "model/HolmvarenProfile.h"

#include <memory>

// A cross-section cut across the longitudinal profile of the same id. Its
// profile x starts at the left end of the cross line.
class HolmvarenTransverseProfile : public HolmvarenProfile
{
    Q_OBJECT

public:
    using Ptr = std::shared_ptr<HolmvarenTransverseProfile>;

    HolmvarenTransverseProfile();
    ~HolmvarenTransverseProfile() override;

    bool isTransverse() const override;

    // Returns a cross-section of source: its definition line, origin, cloud
    // (shared), lines, name, id, group id and cloud id, with the given
    // widths and station; emits profileModelChanged(false) once.
    static Ptr fromProfile(const HolmvarenProfile::Ptr &source, float left, float right, float start);

    // Reach to the left and to the right of the longitudinal line.
    float transverseDistanceLeft = 0.0f;
    float transverseDistanceRight = 0.0f;
    // Station of the cross-section on the longitudinal line.
    float transverseDistanceStart = 0.0f;
};
