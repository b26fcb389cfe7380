#include "align/pairs/BatchPlanner.h"

#include <algorithm>

namespace pairs {

BatchPlanner::BatchPlanner(const std::vector<CandidatePair> &pairs)
    : mPairs(pairs), mAssigned(pairs.size(), false)
{
    mPairsOfView.reserve(2 * pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        mPairsOfView[pairs[i].first].push_back(i);
        mPairsOfView[pairs[i].second].push_back(i);
    }
    mPending.resize(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        mPending[i] = pairs.size() - 1 - i;
}

std::set<BatchPlanner::CandidatePair> BatchPlanner::nextBatch(std::size_t viewLimit)
{
    viewLimit = std::max<std::size_t>(viewLimit, 2);
    std::set<CandidatePair> batch;
    std::vector<unsigned> views;
    std::unordered_set<unsigned> inBatch;
    auto addView = [&](unsigned view) {
        if (inBatch.insert(view).second)
            views.push_back(view);
    };

    std::size_t seed = mPairs.size();
    while (!mPending.empty()) {
        const std::size_t top = mPending.back();
        mPending.pop_back();
        if (!mAssigned[top]) {
            seed = top;
            break;
        }
    }
    if (seed == mPairs.size())
        return batch;
    addView(mPairs[seed].first);
    addView(mPairs[seed].second);
    mAssigned[seed] = true;
    batch.insert(mPairs[seed]);

    for (std::size_t v = 0; v < views.size(); ++v) {
        for (std::size_t index : mPairsOfView[views[v]]) {
            if (mAssigned[index])
                continue;
            const CandidatePair &pair = mPairs[index];
            const std::size_t missing = (inBatch.count(pair.first) ? 0 : 1) + (inBatch.count(pair.second) ? 0 : 1);
            if (views.size() + missing > viewLimit)
                continue;
            addView(pair.first);
            addView(pair.second);
            mAssigned[index] = true;
            batch.insert(pair);
        }
    }
    return batch;
}

} // namespace pairs
