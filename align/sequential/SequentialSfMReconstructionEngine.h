#pragma once

#include "align/sequential/SequentialSfMBase.h"

#include <optional>

namespace mvg::sfm {

// Incremental structure from motion: chooses an initial pair (or takes the one it is given),
// reconstructs it from its relative pose, then registers the other views one batch at a time
// by a-contrario resection, triangulating new tracks and adjusting after every batch.
//
// Progress: three restarts, in order: the initial pair choice (one unit per candidate pair),
// the initial reconstruction (one unit), the registration of the other views (one unit per
// view). Cancellation is polled between the stages and inside them; a cancelled run returns
// false.
class SequentialSfMReconstructionEngine : public SequentialSfMBase
{
public:
    SequentialSfMReconstructionEngine(const SfM_Data &scene, const std::string &outputDirectory,
                                      const std::string &loggingFile = std::string());

    // Starts from this pair of view ids instead of choosing one.
    void setInitialPair(const Pair &pair) { initial_pair_ = pair; }

    // True when at least the initial pair is posed; the scene then holds the reconstruction.
    // A null progress or an unattached provider raises std::invalid_argument.
    bool Process(system::C_Progress *progress) override;

    // Fewest tracks a candidate initial pair must share.
    std::size_t iMinInitialPairTracks_ = 30;
    // A candidate initial pair whose inliers' median triangulation angle reaches this is
    // preferred to every pair below it (degrees).
    double dInitialPairAngleDeg_ = 4.0;

private:
    // The candidate pairs, best first.
    std::vector<Pair> rankInitialPairs(system::C_Progress *progress) const;
    // Poses the pair and triangulates its tracks; true when the adjusted pair keeps both poses
    // and enough landmarks. The scene is emptied of poses and structure when it fails.
    bool makeInitialPair3D(const Pair &pair, system::C_Progress *progress);

    std::optional<Pair> initial_pair_;
};

} // namespace mvg::sfm
