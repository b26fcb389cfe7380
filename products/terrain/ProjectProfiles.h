#pragma once

#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProfile.h"
#include "products/terrain/ProfileCalculation.h"

#include <vector>

class HolmvarenProject;

namespace Approximator {
class Proxy;
}

// The project's profile command: calculates the profiles of each cloud, one
// progress phase per cloud, numbers and names the profiles with at least
// one 2-D point ("Profile n", transverse ones "Profile n (distance s)"),
// moves them to the application's thread and adds them to the project.
// The profiles of one cloud share an id; the profiles at one place along
// the line share a group id across clouds; a dropped profile still uses its
// group id. Returns the profiles added. Runs on the caller's thread (a
// worker); the project must not change meanwhile.
std::vector<HolmvarenProfile::Ptr> calculateProfilesForClouds(HolmvarenProject &project,
                                                              const std::vector<HolmvarenPointCloud::Ptr> &clouds,
                                                              const ProfileCalculation::Options &options,
                                                              Approximator::Proxy &proxy);
// calculateProfilesForClouds over the project's rendered point clouds.
std::vector<HolmvarenProfile::Ptr> calculateProfiles(HolmvarenProject &project,
                                                     const ProfileCalculation::Options &options,
                                                     Approximator::Proxy &proxy);
