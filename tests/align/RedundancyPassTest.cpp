#include "align/pairs/RedundancyPass.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>

#include <cstdint>

using pairs::ViewPair;

namespace {

std::set<ViewPair> allPairs(std::uint32_t first, std::uint32_t end)
{
    std::set<ViewPair> result;
    for (std::uint32_t a = first; a < end; ++a)
        for (std::uint32_t b = a + 1; b < end; ++b)
            result.insert({a, b});
    return result;
}

// Collects the debug lines written while it lives.
class DebugCapture
{
public:
    DebugCapture() { previous = qInstallMessageHandler(&DebugCapture::handle); }
    ~DebugCapture() { qInstallMessageHandler(previous); }
    static inline QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtDebugMsg)
            lines << message;
    }
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST(RedundancyPass, TwoViewsWithoutEvidenceTakeTheCandidate)
{
    DebugCapture capture;
    DebugCapture::lines.clear();
    std::set<ViewPair> selection;
    const auto report = pairs::ensureRedundancyAndConnectivity({{0, 1}}, {}, selection, 60);
    EXPECT_EQ(selection, (std::set<ViewPair>{{0, 1}}));
    EXPECT_EQ(DebugCapture::lines,
              QStringList{"Redundancy pass: target per view: 60 added (evidence/candidate): 0/1 views below target: "
                          "2 components: 1"});
    EXPECT_TRUE(report.logged);
}

TEST(RedundancyPass, UpToTargetPlusOneViewsSelectEveryCandidate)
{
    const std::set<ViewPair> candidates = allPairs(0, 61);
    std::map<ViewPair, std::size_t> counts;
    for (const auto &pair : candidates)
        if ((pair.first + pair.second) % 3 == 0)
            counts[pair] = pair.first * 7 % 50;
    std::set<ViewPair> selection{{4, 9}};
    const auto report = pairs::ensureRedundancyAndConnectivity(candidates, counts, selection, 60);
    EXPECT_EQ(selection, candidates);
    EXPECT_EQ(report.belowTarget, 0u);
    EXPECT_EQ(report.components, 1u);
}

TEST(RedundancyPass, TwoGroupsJoinedByTheirBestEvidencedPair)
{
    // Views 0-4 and 5-9, each group complete: degree 4 everywhere meets T = 4.
    std::set<ViewPair> selection = allPairs(0, 5);
    const std::set<ViewPair> second = allPairs(5, 10);
    selection.insert(second.begin(), second.end());
    const std::set<ViewPair> expected = [&] {
        auto s = selection;
        s.insert({1, 6});
        return s;
    }();
    const std::map<ViewPair, std::size_t> counts{{{0, 3}, 500}, {{2, 7}, 50}, {{1, 6}, 80}, {{3, 8}, 80}};
    const auto report = pairs::ensureRedundancyAndConnectivity(allPairs(0, 10), counts, selection, 4);
    EXPECT_EQ(selection, expected);
    EXPECT_EQ(report.addedFromEvidence, 1u);
    EXPECT_EQ(report.addedFromCandidates, 0u);
    EXPECT_EQ(report.components, 1u);
}

TEST(RedundancyPass, ViewWithoutEvidenceTakesCandidatesInOrderUntilTarget)
{
    std::set<ViewPair> selection = allPairs(1, 6); // view 0 has nothing yet
    const auto report = pairs::ensureRedundancyAndConnectivity(allPairs(0, 6), {}, selection, 2);
    std::set<ViewPair> expected = allPairs(1, 6);
    expected.insert({{0, 1}, {0, 2}});
    EXPECT_EQ(selection, expected);
    EXPECT_EQ(report.addedFromCandidates, 2u);
}

TEST(RedundancyPass, AddedPairsSmallerIdFirstExistingKeptAsStored)
{
    std::set<ViewPair> selection{{9, 3}}; // stored reversed by its producer
    pairs::ensureRedundancyAndConnectivity({{7, 3}, {9, 3}}, {}, selection, 1);
    EXPECT_EQ(selection, (std::set<ViewPair>{{3, 7}, {9, 3}}));

    // A pair selected reversed is not added a second time the other way round.
    std::set<ViewPair> reversed{{7, 3}};
    const auto report = pairs::ensureRedundancyAndConnectivity({{7, 3}, {9, 3}}, {{{7, 3}, 90}}, reversed, 60);
    EXPECT_EQ(reversed, (std::set<ViewPair>{{3, 9}, {7, 3}}));
    EXPECT_EQ(report.addedFromEvidence, 0u);
    EXPECT_EQ(report.addedFromCandidates, 1u);
}

TEST(RedundancyPass, NothingToDoLogsNothing)
{
    DebugCapture capture;
    struct Case
    {
        const char *name;
        std::set<ViewPair> candidates;
        std::set<ViewPair> selection;
    };
    const std::vector<Case> cases{
        {"no candidate", {}, {}},
        {"target met and connected", allPairs(0, 4), allPairs(0, 4)},
    };
    for (const auto &c : cases) {
        DebugCapture::lines.clear();
        std::set<ViewPair> selection = c.selection;
        const auto report = pairs::ensureRedundancyAndConnectivity(c.candidates, {{{0, 1}, 9}}, selection, 3);
        EXPECT_EQ(selection, c.selection) << c.name;
        EXPECT_FALSE(report.logged) << c.name;
        EXPECT_TRUE(DebugCapture::lines.isEmpty()) << c.name;
    }
}

TEST(RedundancyPass, PairsBetweenSatisfiedViewsOfOneGroupAreSkipped)
{
    // Views 1-5 form a cycle (degree 2 = T, connected); view 9 is alone and
    // comes last in pair order, so the sweep passes (1, 3), (1, 4) ... first.
    const std::set<ViewPair> cycle{{1, 2}, {2, 3}, {3, 4}, {4, 5}, {1, 5}};
    std::set<ViewPair> candidates = allPairs(1, 6);
    for (std::uint32_t v = 1; v < 6; ++v)
        candidates.insert({v, 9});
    std::set<ViewPair> selection = cycle;
    const std::map<ViewPair, std::size_t> counts{{{2, 4}, 90}, {{3, 9}, 10}};
    pairs::ensureRedundancyAndConnectivity(candidates, counts, selection, 2);
    std::set<ViewPair> expected = cycle;
    expected.insert({{3, 9}, {1, 9}});
    EXPECT_EQ(selection, expected);
}
