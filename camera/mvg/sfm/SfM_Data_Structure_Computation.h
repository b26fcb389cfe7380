#pragma once

#include "camera/mvg/multiview/Triangulation.h"
#include "camera/mvg/sfm/SfM_Data.h"
#include "camera/mvg/system/C_Progress.h"

namespace mvg::sfm {

// Triangulates every landmark of a scene from its observations, robustly: two-view hypotheses
// (by the chosen method) are scored by the observations they reproject within the maximum
// error in front of their camera; the best is refined linearly over its inliers. A landmark
// keeps its inlier observations only, or is removed when fewer than minInliers agree.
// Landmarks with at most minSampleIndex observations are triangulated from all of them and
// must agree wholly. Observations of views without pose or intrinsic are dropped. Landmarks run
// in parallel; the hypotheses of a landmark are drawn from its index, so the result does not
// depend on the thread count. The progress is incremented once per landmark, never restarted.
class SfM_Data_Structure_Computation_Robust
{
public:
    explicit SfM_Data_Structure_Computation_Robust(
        double maxReprojectionError = 4.0, IndexT minInliers = 3, IndexT minSampleIndex = 3,
        multiview::ETriangulationMethod method = multiview::ETriangulationMethod::DEFAULT, bool verbose = false);

    void triangulate(SfM_Data &scene, system::C_Progress *progress = nullptr) const;

    // Triangulates one landmark (index seeds the hypotheses); returns false when it fails.
    bool robust_triangulation(const SfM_Data &scene, IndexT index, Landmark &landmark) const;

private:
    double mMaxReprojectionError;
    IndexT mMinInliers;
    IndexT mMinSampleIndex;
    multiview::ETriangulationMethod mMethod;
    bool mVerbose;
};

} // namespace mvg::sfm
