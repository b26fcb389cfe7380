#include "camera/mvg/tracks/Tracks.h"

#include <gtest/gtest.h>

using mvg::matching::IndMatches;
using mvg::matching::PairWiseMatches;
using mvg::tracks::STLMAPTracks;
using mvg::tracks::TracksBuilder;

namespace {

// Track A: (0,0) (1,0) (2,0). Track B: (0,1) (1,1), two views only. Track C: (0,2) (1,2) (2,2)
// (2,3), view 2 twice. Track D: (1,5) (2,6) (3,7) (0,9).
PairWiseMatches sampleMatches()
{
    PairWiseMatches matches;
    matches[{0, 1}] = IndMatches{{0, 0}, {1, 1}, {2, 2}};
    matches[{1, 2}] = IndMatches{{0, 0}, {2, 2}, {2, 3}, {5, 6}};
    matches[{2, 3}] = IndMatches{{6, 7}};
    matches[{0, 3}] = IndMatches{{9, 7}};
    return matches;
}

STLMAPTracks buildTracks(const PairWiseMatches &matches, std::size_t minimumLength)
{
    TracksBuilder builder;
    EXPECT_TRUE(builder.Build(matches));
    builder.Filter(minimumLength);
    STLMAPTracks tracks;
    builder.ExportToSTL(tracks);
    EXPECT_EQ(builder.NbTracks(), tracks.size());
    return tracks;
}

} // namespace

TEST(TracksTest, ComponentsAreFilteredAndNumberedByTheirSmallestFeature)
{
    const STLMAPTracks tracks = buildTracks(sampleMatches(), 3);
    const STLMAPTracks expected{{0, {{0, 0}, {1, 0}, {2, 0}}}, {1, {{0, 9}, {1, 5}, {2, 6}, {3, 7}}}};
    EXPECT_EQ(tracks, expected);

    // Length 2 keeps track B; the track with view 2 twice is still dropped whole.
    const STLMAPTracks pairs = buildTracks(sampleMatches(), 2);
    const STLMAPTracks expectedPairs{
        {0, {{0, 0}, {1, 0}, {2, 0}}}, {1, {{0, 1}, {1, 1}}}, {2, {{0, 9}, {1, 5}, {2, 6}, {3, 7}}}};
    EXPECT_EQ(pairs, expectedPairs);

    // The same matches stated from the other side give the same tracks.
    PairWiseMatches reversed;
    for (const auto &[pair, list] : sampleMatches())
    {
        IndMatches swapped;
        for (const auto &match : list)
            swapped.emplace_back(match.j_, match.i_);
        reversed[{pair.second, pair.first}] = swapped;
    }
    EXPECT_EQ(buildTracks(reversed, 3), expected);

    TracksBuilder empty;
    EXPECT_FALSE(empty.Build(PairWiseMatches()));
    EXPECT_EQ(empty.NbTracks(), 0u);
}

TEST(TracksTest, StatisticsText)
{
    const STLMAPTracks tracks = buildTracks(sampleMatches(), 3);
    EXPECT_EQ(mvg::tracks::TracksStatistics(tracks), "------------------\n-- Tracks Stats --\n Tracks number: 2\n"
                                                     " Images Id: \n0, 1, 2, 3, \n------------------\n"
                                                     "TrackLength, Occurrence\n\t3\t1\n\t4\t1\n\n");
    EXPECT_EQ(mvg::tracks::TracksStatistics({}), "------------------\n-- Tracks Stats --\n Tracks number: 0\n"
                                                 " Images Id: \n\n------------------\nTrackLength, Occurrence\n\n");
}
