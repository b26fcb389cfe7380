#include "camera/mvg/tracks/Tracks.h"

#include <algorithm>
#include <numeric>
#include <sstream>

namespace mvg::tracks {
namespace {

using Node = std::pair<IndexT, IndexT>;

// Union-find with path halving; the smaller index becomes the root, so a component's root is
// its smallest node.
struct DisjointSets
{
    std::vector<std::size_t> parent;

    explicit DisjointSets(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), std::size_t(0)); }
    std::size_t find(std::size_t i)
    {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }
    void unite(std::size_t a, std::size_t b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    }
};

} // namespace

bool TracksBuilder::Build(const matching::PairWiseMatches &matches)
{
    mTracks.clear();
    std::vector<Node> nodes;
    for (const auto &[pair, list] : matches)
        for (const matching::IndMatch &match : list)
        {
            nodes.emplace_back(pair.first, match.i_);
            nodes.emplace_back(pair.second, match.j_);
        }
    if (nodes.empty())
        return false;
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    const auto indexOf = [&nodes](const Node &node) {
        return std::size_t(std::lower_bound(nodes.begin(), nodes.end(), node) - nodes.begin());
    };

    DisjointSets sets(nodes.size());
    for (const auto &[pair, list] : matches)
        for (const matching::IndMatch &match : list)
            sets.unite(indexOf({pair.first, match.i_}), indexOf({pair.second, match.j_}));
    for (std::size_t i = 0; i < nodes.size(); ++i)
        mTracks[nodes[sets.find(i)]].push_back(nodes[i]);
    return true;
}

bool TracksBuilder::Filter(std::size_t minimumLength, bool multiViewCheck)
{
    for (auto it = mTracks.begin(); it != mTracks.end();)
    {
        const auto &track = it->second;
        bool drop = track.size() < minimumLength;
        // Nodes are sorted by view id: a view seen twice appears in neighbouring nodes.
        for (std::size_t k = 1; multiViewCheck && !drop && k < track.size(); ++k)
            drop = track[k].first == track[k - 1].first;
        it = drop ? mTracks.erase(it) : std::next(it);
    }
    return true;
}

bool TracksBuilder::ExportToSTL(STLMAPTracks &tracks) const
{
    tracks.clear();
    IndexT id = 0;
    for (const auto &entry : mTracks)
    {
        submapTrack &track = tracks[id++];
        for (const Node &node : entry.second)
            track.insert(node); // the first feature of a view is kept when unfiltered
    }
    return true;
}

void TracksUtilsMap::ImageIdInTracks(const STLMAPTracks &tracks, std::set<IndexT> &imageIds)
{
    for (const auto &entry : tracks)
        for (const auto &observation : entry.second)
            imageIds.insert(observation.first);
}

void TracksUtilsMap::TracksLength(const STLMAPTracks &tracks, std::map<std::size_t, std::size_t> &occurrences)
{
    for (const auto &entry : tracks)
        ++occurrences[entry.second.size()];
}

std::string TracksStatistics(const STLMAPTracks &tracks)
{
    std::set<IndexT> imageIds;
    TracksUtilsMap::ImageIdInTracks(tracks, imageIds);
    std::map<std::size_t, std::size_t> occurrences;
    TracksUtilsMap::TracksLength(tracks, occurrences);

    std::ostringstream out;
    out << "------------------" << "\n"
        << "-- Tracks Stats --" << "\n"
        << " Tracks number: " << tracks.size() << "\n"
        << " Images Id: " << "\n";
    for (const IndexT id : imageIds)
        out << id << ", ";
    out << "\n------------------" << "\n"
        << "TrackLength, Occurrence" << "\n";
    for (const auto &[length, count] : occurrences)
        out << "\t" << length << "\t" << count << "\n";
    out << "\n";
    return out.str();
}

} // namespace mvg::tracks
