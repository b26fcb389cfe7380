#pragma once

#include "model/HolmvarenProfile.h"

#include <vector>

#include <QString>

// Writes the longitudinal profiles to <base>.lng and their cross-sections,
// each under the longitudinal profile of its id, to <base>.que, beside path
// (base: path's complete base name). Each point of line2d becomes one line:
// station, absolute height, "00" and the source cloud's code character.
// Throws std::runtime_error "Can't open file %1" when a file cannot be opened
// and "Can't write file %1" when writing fails (disk full).
void exportProfilesLngQue(const QString &path, const std::vector<HolmvarenProfile::Ptr> &profiles);
