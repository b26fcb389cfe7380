#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/matching/IndMatch.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mvg::tracks {

// A track: feature index by view id.
using submapTrack = std::map<IndexT, IndexT>;
// Tracks by track id.
using STLMAPTracks = std::map<IndexT, submapTrack>;

// Builds tracks from pairwise matches: the connected components of the graph whose nodes are
// (view id, feature index) pairs and whose edges are the matches. A track's identifier is its
// smallest node, so the numbering does not depend on the order of the matches.
class TracksBuilder
{
public:
    // Replaces the tracks by those of matches. Returns false when there are no matches.
    bool Build(const matching::PairWiseMatches &matches);
    // Drops every track with fewer than minimumLength features and, with multiViewCheck, every
    // track holding two features of one view (dropped whole, not trimmed). Returns true.
    bool Filter(std::size_t minimumLength = 2, bool multiViewCheck = true);
    // Writes the tracks, numbered from 0 in ascending order of their identifiers.
    bool ExportToSTL(STLMAPTracks &tracks) const;
    std::size_t NbTracks() const { return mTracks.size(); }

private:
    // Track identifier (smallest node) -> its nodes, ascending.
    std::map<std::pair<IndexT, IndexT>, std::vector<std::pair<IndexT, IndexT>>> mTracks;
};

struct TracksUtilsMap
{
    // The view ids that occur in the tracks.
    static void ImageIdInTracks(const STLMAPTracks &tracks, std::set<IndexT> &imageIds);
    // The number of tracks per track length.
    static void TracksLength(const STLMAPTracks &tracks, std::map<std::size_t, std::size_t> &occurrences);
};

// The statistics block of a set of tracks: count, view ids, and occurrences per track length.
std::string TracksStatistics(const STLMAPTracks &tracks);

} // namespace mvg::tracks
