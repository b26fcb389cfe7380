#pragma once

#include <cstdint>
#include <set>
#include <utility>

using ViewPair = std::pair<std::uint64_t, std::uint64_t>;

// Takes the next matching batch out of waiting: grows a set of at most
// maxViewsPerBatch views (at least 2 are used) from the view with the most
// partners, each time adding the view with the most pairs into the set (then
// the most partners, then the smaller id), and moves every waiting pair whose
// two views are both in the set into the returned batch. An empty waiting
// set gives an empty batch; otherwise the batch is never empty.
std::set<ViewPair> selectBatchPairs(std::uint64_t maxViewsPerBatch, std::set<ViewPair> &waiting);
