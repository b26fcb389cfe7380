#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/cameras/IntrinsicBase.h"
#include "camera/mvg/sfm/Features_Provider.h"
#include "camera/mvg/sfm/Matches_Provider.h"
#include "camera/mvg/sfm/ReconstructionEngine.h"
#include "camera/mvg/tracks/Tracks.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mvg::sfm {

// AC-RANSAC iterations of the relative pose of a view pair, as many as the matching stage spends:
// the weak pairs that hold a chain of views together need them.
constexpr std::size_t kPairIterations = 4096;

// The seed of the random draws of a view pair's estimations, from its ids.
inline std::uint32_t pairSeed(const Pair &pair)
{
    return pair.first * 73856093u ^ pair.second * 19349663u;
}

// What the sequential engines share: the tracks of the matches, the growth of the structure
// from the posed views, the a-contrario resection of the views that are not posed yet, and the
// repeated bundle adjustment with its outlier rejection (Moulon, Monasse, Marlet, "Adaptive
// structure from motion with a contrario model estimation", ACCV 2012). A landmark's id is the
// id of its track. Every step runs in a fixed order and seeds its draws from view ids, so a run
// repeats bitwise on the same input. With a report path, the destructor writes a short HTML
// report (title and statistics).
class SequentialSfMBase : public ReconstructionEngine
{
public:
    SequentialSfMBase(const SfM_Data &scene, const std::string &outputDirectory, const std::string &loggingFile,
                      const std::string &title);
    ~SequentialSfMBase() override;

    SequentialSfMBase(const SequentialSfMBase &) = delete;
    SequentialSfMBase &operator=(const SequentialSfMBase &) = delete;

    // Not owned; must outlive Process.
    void SetFeaturesProvider(const Features_Provider *provider) { features_provider_ = provider; }
    void SetMatchesProvider(const Matches_Provider *provider) { matches_provider_ = provider; }
    // The camera model given to views without an intrinsic (a pinhole type; 3 by default).
    void SetUnknownCameraType(cameras::EINTRINSIC type) { cam_type_ = type; }
    // Intrinsics every adjustment keeps constant, whatever the refinement type says.
    void SetLockedIntrinsics(const std::set<IndexT> &ids) { locked_intrinsics_ = ids; }

    // Outlier thresholds. Walking sequences see their points under small angles: rays 1 degree
    // apart still place a point well enough to resect the next view.
    double dPixelResidualThreshold_ = 4.0;
    double dMinTriangulationAngleDeg_ = 1.0;
    // Fewest 2-D / 3-D inliers that register a view (the a-contrario test guards the few).
    std::size_t iMinResectionInliers_ = 7;

protected:
    // Checks the providers (std::invalid_argument), gives the views without an intrinsic one of
    // the unknown camera type, verifies the matches and builds their tracks.
    void prepare(system::C_Progress *progress);
    // Keeps of every pair's matches the inliers of its robust relative pose (AC-RANSAC seeded by
    // the pair's ids) and the pose; a pair without one is dropped. Wrong matches would join the
    // tracks of different points, and such tracks are dropped whole.
    void verifyMatches();
    // The relative pose of view b in the frame of view a (|centre| = 1) from the verification;
    // false when the pair has none.
    bool pairPose(IndexT a, IndexT b, geometry::Pose3 &pose) const;

    // The ids of the tracks two views share, ascending.
    std::vector<IndexT> commonTracks(IndexT viewA, IndexT viewB) const;
    // The landmark observation of a track's feature in a view.
    Observation observationOf(IndexT viewId, IndexT featureId) const;
    bool isPosed(IndexT viewId) const;
    std::set<IndexT> posedViews() const;

    // Adds the observations of the posed views to the landmarks they reproject onto within the
    // pixel threshold, then triangulates every track without a landmark that two posed views
    // see (robustly; the rays at least the minimum angle apart). Returns the landmarks added.
    std::size_t growStructure();

    // Bundle adjustment of everything (intrinsics as refinement says, the locked ones constant)
    // followed by the pixel and angle outlier filters, repeated while the filters remove many
    // observations; then the poses and landmarks that became too weak are dropped. False when
    // the run was cancelled.
    bool adjust(cameras::IntrinsicParameterType refinement, system::C_Progress *progress);

    // Registers views one batch at a time (those that see at least three quarters of the best
    // candidate's landmarks), growing the structure and adjusting after each batch, until no view
    // can be added. Increments progress once per registered view, at most expected times. False
    // when cancelled.
    bool resectionLoop(system::C_Progress *progress, std::uint64_t expected);

    // Resects one view against the current structure; true when it is posed.
    bool resect(IndexT viewId);
    // Poses a view that sees too few landmarks for a resection from its relative pose to its
    // best matched posed neighbour (rotation and direction from the pair's essential matrix),
    // the distance along that direction from the landmarks it sees (at least three, most of
    // them agreeing). True when it is posed; a failure with a posed neighbour counts as an
    // attempt.
    bool resectFromNeighbour(IndexT viewId);
    // Refines a view's pose on its inlier 2-D / 3-D correspondences (points and camera fixed) and
    // stores it.
    void setRefinedPose(IndexT viewId, geometry::Pose3 pose, const std::vector<IndexT> &trackIds,
                        const std::vector<IndexT> &featureIds, const std::vector<std::uint32_t> &inliers);
    // The landmarks a view sees: their track ids and the view's feature ids, in track order.
    void seenLandmarks(IndexT viewId, std::vector<IndexT> &trackIds, std::vector<IndexT> &featureIds) const;

    const Features_Provider *features_provider_ = nullptr;
    const Matches_Provider *matches_provider_ = nullptr;
    cameras::EINTRINSIC cam_type_ = cameras::PINHOLE_CAMERA_RADIAL3;
    std::set<IndexT> locked_intrinsics_;
    matching::PairWiseMatches verified_matches_;
    std::map<Pair, geometry::Pose3> pair_poses_; // as the pairs are stored
    tracks::STLMAPTracks tracks_;
    // Per view: track id -> feature id.
    std::map<IndexT, std::map<IndexT, IndexT>> view_tracks_;
    // Failed registrations per view (a registration that the adjustment undoes counts); a view
    // is given up after a few.
    std::map<IndexT, int> resection_attempts_;

private:
    std::string sLogging_file_;
    std::string title_;
};

} // namespace mvg::sfm
