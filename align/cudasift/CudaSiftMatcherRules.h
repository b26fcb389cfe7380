#pragma once

#include "camera/mvg/matching/IndMatch.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <vector>

// The host-side decisions of CudaSiftMatcher: memory budget, view limit, view
// cache, acceptance of a pair's matches and their deduplication.
namespace cudasift {

constexpr std::uint64_t kDefaultBudget = 1073741824;   // 1 GiB until a memory query succeeds
constexpr std::uint64_t kMinimumSafety = 805306368;    // 768 MiB
constexpr std::uint64_t kSlotReserve = 16777216;       // 16 MiB
constexpr std::uint64_t kLowMemoryReserve = 67108864;  // 64 MiB
constexpr std::uint64_t kSlotBytesPerFeature = 1176;   // two point arrays and six result arrays
constexpr int kSlotCount = 4;

// Matching scratch per feature: 2572 bytes both ways, 512 one way.
std::uint64_t scratchBytesPerFeature(bool mutual);

// The memory figures of one matcher.
struct MemoryBudget
{
    std::uint64_t budget = kDefaultBudget;
    std::uint64_t baselineFree = 0;
    std::uint64_t memoryShare = 0;
    std::uint64_t safety = 0;
};

// The constructor's budget from a successful memory query (free > 0).
MemoryBudget initialBudget(std::uint64_t freeBytes, std::uint64_t totalBytes, int featuresPerView, bool mutual);
// The budget of a call from a successful query (free > 0), given the bytes
// the cache holds.
std::uint64_t callBudget(const MemoryBudget &memory, std::uint64_t freeBytes, std::uint64_t cacheBytes,
                         int featuresPerView, bool mutual);
// Views whose descriptors fit into half the budget, between 2 and 1024.
std::size_t viewBatchLimit(std::uint64_t budget, int featuresPerView);

// Ratio of the Euclidean distances to the best and second-best neighbour of
// unit descriptors, from the best correlation and the ambiguity
// (second / (best + 1e-6)); +infinity when undefined.
float correlationDistanceRatio(float score, float ambiguity);

// The per-point results of one direction of a pair (host arrays).
struct MatchFields
{
    const int *index = nullptr;
    const float *ambiguity = nullptr;
    const float *score = nullptr;
};

// Matches {i, j} of the first view's points in order whose partner exists,
// whose distance ratio is at most ratio and, with backward results, which are
// the partner's own best match with a passing ratio.
mvg::matching::IndMatches acceptMatches(const MatchFields &forward, int count1, const MatchFields *backward,
                                        int count2, float ratio);

// Positions of a view's features.
struct ViewPositions
{
    std::vector<float> x;
    std::vector<float> y;
};

// One match per distinct (x1, y1, x2, y2), the one with the smallest i, ordered
// by that quadruple.
void dedupeMatches(mvg::matching::IndMatches &matches, const ViewPositions &first, const ViewPositions &second);

// The recency order and byte count of the views resident on a device.
class ViewCacheIndex
{
public:
    bool contains(unsigned view) const { return mPoints.count(view) != 0; }
    // Moves a resident view to the most recent end.
    void touch(unsigned view);
    // Admits a view of points points, first evicting least recent views that are
    // not pinned until it fits into the budget; returns the evicted views. The
    // cache exceeds the budget only when every resident view is pinned.
    std::vector<unsigned> admit(unsigned view, int points, std::uint64_t budget, const std::set<unsigned> &pinned);
    std::uint64_t bytes() const { return mBytes; }
    const std::list<unsigned> &recency() const { return mRecency; }

private:
    std::map<unsigned, int> mPoints;
    std::list<unsigned> mRecency;
    std::uint64_t mBytes = 0;
};

} // namespace cudasift
