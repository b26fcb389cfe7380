#pragma once

#include <cstdint>
#include <vector>

class CameraModel;
class HolmvarenImageSet;
class Pose;

// A photograph that takes part in an orthophoto: oriented (pose and camera
// known) and enabled. The pointers borrow from the image set's bundle.
struct DofView
{
    std::uint64_t id = 0;
    const Pose *pose = nullptr;
    const CameraModel *camera = nullptr;
};

// The qualifying views of the set in the bundle's view order; a view whose
// image has no metadata record counts as enabled.
std::vector<DofView> qualifyingDofViews(const HolmvarenImageSet &imageSet);
