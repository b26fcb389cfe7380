#pragma once

#include <cstddef>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pairs {

// Cuts candidate pairs into batches whose distinct views stay within a view
// limit: a batch is seeded by the first unassigned candidate (list order) and
// grows along the candidate pairs of its views. Every candidate ends up in
// exactly one batch. Used by one thread at a time.
class BatchPlanner
{
public:
    using CandidatePair = std::pair<unsigned, unsigned>;

    // Keeps a reference to pairs (without duplicates), which must outlive it.
    explicit BatchPlanner(const std::vector<CandidatePair> &pairs);

    // Returns the next batch (empty once every pair is assigned). A limit below
    // 2 acts as 2. Pairs between views already in the batch join it even when
    // the batch holds as many views as the limit allows.
    std::set<CandidatePair> nextBatch(std::size_t viewLimit);

private:
    const std::vector<CandidatePair> &mPairs;
    std::unordered_map<unsigned, std::vector<std::size_t>> mPairsOfView;
    std::vector<std::size_t> mPending; // a stack: the back is popped first
    std::vector<bool> mAssigned;
};

} // namespace pairs
