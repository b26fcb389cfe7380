#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace pairs {

// View ids inside the content-based selection are 32-bit.
using ViewPair = std::pair<std::uint32_t, std::uint32_t>;

struct RedundancyPassReport
{
    bool logged = false; // false: nothing to do, nothing logged
    std::size_t addedFromEvidence = 0;
    std::size_t addedFromCandidates = 0;
    std::size_t belowTarget = 0;
    std::size_t components = 0;
};

// Extends selection until every view of the candidate pairs takes part in at
// least targetPerView selected pairs and the pair graph is connected: first
// the needed pairs with the most putative matches (ties by pair order), then
// plain candidates in ascending order. Added pairs are stored smaller id
// first; pairs already selected keep their orientation, and a pair selected
// as (b, a) is never added again as (a, b). Logs the debug line
// of redundancyPassLogLine when it had work to do.
RedundancyPassReport ensureRedundancyAndConnectivity(const std::set<ViewPair> &candidates,
                                                     const std::map<ViewPair, std::size_t> &putativeCounts,
                                                     std::set<ViewPair> &selection, std::size_t targetPerView);

QString redundancyPassLogLine(std::size_t targetPerView, const RedundancyPassReport &report);

} // namespace pairs
