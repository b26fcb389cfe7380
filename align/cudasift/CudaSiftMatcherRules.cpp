#include "align/cudasift/CudaSiftMatcherRules.h"

#include "align/cudasift/CudaSiftTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace cudasift {

std::uint64_t scratchBytesPerFeature(bool mutual) { return mutual ? 2572 : 512; }

namespace {

std::uint64_t slotBytes(int featuresPerView, bool mutual)
{
    return std::uint64_t(kSlotCount) * std::uint64_t(std::max(featuresPerView, 1)) *
           (kSlotBytesPerFeature + scratchBytesPerFeature(mutual));
}

} // namespace

MemoryBudget initialBudget(std::uint64_t freeBytes, std::uint64_t totalBytes, int featuresPerView, bool mutual)
{
    MemoryBudget memory;
    memory.baselineFree = freeBytes;
    memory.memoryShare = std::uint64_t(0.4L * static_cast<long double>(totalBytes));
    memory.safety = std::max(memory.memoryShare, kMinimumSafety);
    const std::uint64_t need = slotBytes(featuresPerView, mutual) + memory.safety + kSlotReserve;
    memory.budget = need < freeBytes ? freeBytes - need : 0;
    return memory;
}

std::uint64_t callBudget(const MemoryBudget &memory, std::uint64_t freeBytes, std::uint64_t cacheBytes,
                         int featuresPerView, bool mutual)
{
    const std::uint64_t available = freeBytes + cacheBytes;
    const std::uint64_t externalUse = memory.baselineFree > available ? memory.baselineFree - available : 0;
    const std::uint64_t slotNeed = slotBytes(featuresPerView, mutual) + kSlotReserve;
    const std::uint64_t reserve = (slotNeed > externalUse ? slotNeed - externalUse : 0) + memory.safety;
    return reserve < available ? available - reserve : 0;
}

std::size_t viewBatchLimit(std::uint64_t budget, int featuresPerView)
{
    const std::uint64_t perView = std::uint64_t(std::max(featuresPerView, 1)) * kSiftPointBytes;
    const std::uint64_t q = budget / perView;
    return std::size_t(std::clamp<std::uint64_t>(q / 2, 2, 1024));
}

float correlationDistanceRatio(float score, float ambiguity)
{
    const float d = 1.0f - ambiguity * score;
    if (!(d > 0.0f))
        return std::numeric_limits<float>::infinity();
    const float q = (1.0f - score) / d;
    return q > 0.0f ? std::sqrt(q) : 0.0f;
}

mvg::matching::IndMatches acceptMatches(const MatchFields &forward, int count1, const MatchFields *backward,
                                        int count2, float ratio)
{
    mvg::matching::IndMatches matches;
    for (int i = 0; i < count1; ++i) {
        const int j = forward.index[i];
        if (j < 0 || j >= count2)
            continue;
        if (!(correlationDistanceRatio(forward.score[i], forward.ambiguity[i]) <= ratio))
            continue;
        if (backward && (backward->index[j] != i ||
                         !(correlationDistanceRatio(backward->score[j], backward->ambiguity[j]) <= ratio)))
            continue;
        matches.push_back({mvg::IndexT(i), mvg::IndexT(j)});
    }
    return matches;
}

void dedupeMatches(mvg::matching::IndMatches &matches, const ViewPositions &first, const ViewPositions &second)
{
    using Key = std::tuple<float, float, float, float>;
    std::map<Key, mvg::matching::IndMatch> kept;
    for (const auto &match : matches) {
        const Key key{first.x[match.i_], first.y[match.i_], second.x[match.j_], second.y[match.j_]};
        const auto found = kept.find(key);
        if (found == kept.end())
            kept.emplace(key, match);
        else if (match.i_ < found->second.i_)
            found->second = match;
    }
    matches.clear();
    for (const auto &entry : kept)
        matches.push_back(entry.second);
}

void ViewCacheIndex::touch(unsigned view)
{
    const auto at = std::find(mRecency.begin(), mRecency.end(), view);
    if (at != mRecency.end())
        mRecency.splice(mRecency.end(), mRecency, at);
}

std::vector<unsigned> ViewCacheIndex::admit(unsigned view, int points, std::uint64_t budget,
                                            const std::set<unsigned> &pinned)
{
    std::vector<unsigned> evicted;
    if (contains(view)) {
        touch(view);
        return evicted;
    }
    const std::uint64_t bytes = std::uint64_t(std::max(points, 0)) * kSiftPointBytes;
    std::size_t rotations = 0;
    while (budget < mBytes + bytes && !mRecency.empty()) {
        const unsigned front = mRecency.front();
        if (pinned.count(front)) {
            mRecency.splice(mRecency.end(), mRecency, mRecency.begin());
            if (++rotations >= mRecency.size())
                break;
            continue;
        }
        mRecency.pop_front();
        mBytes -= std::uint64_t(mPoints[front]) * kSiftPointBytes;
        mPoints.erase(front);
        evicted.push_back(front);
        rotations = 0;
    }
    mBytes += bytes;
    mRecency.push_back(view);
    mPoints[view] = std::max(points, 0);
    return evicted;
}

} // namespace cudasift
