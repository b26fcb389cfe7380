#pragma once

namespace mvg::sfm {
struct SfM_Data;
}

// Drops observations in views without a pose and tie points left with fewer
// than two, then, until stable, poses seen by fewer than minPointsPerPose
// tie-point observations together with tie points left with fewer than two.
void removeUnstableContent(mvg::sfm::SfM_Data &scene, unsigned minPointsPerPose = 30);
