#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// How the depth-map stage cuts its views into tiles so that one reference
// view's solve fits its memory budget.

// The camera size of a view and the largest camera size among the views that
// share tie points with it (0 x 0 without any).
struct SplitViewSize
{
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t sourceWidth = 0;
    std::int64_t sourceHeight = 0;
};

// (rows, columns) candidates in the order they are tried: (1, 1), (1, 2),
// (2, 2), (2, 3), (3, 3).
const std::vector<std::pair<int, int>> &splitCandidates();

// Returns the working size of a tile: max(1, trunc((size / parts) / 2^scale))
// with an integer division by parts.
std::int64_t tileWorkingSize(std::int64_t size, int parts, float scale);

// Returns the estimated bytes of the largest view's solve for the candidate:
// GPU 348 w'h' + 84 w''h'' + 88 n max(w', h'); CPU 348 w'h' + 252 w''h''.
std::uint64_t splitEstimate(const std::vector<SplitViewSize> &views, int rows, int columns, float scale,
                            std::int32_t bands, bool cpu);

// Returns the GPU budget of the smallest device memory: (memory / 4) x 3; the
// largest value when no device could be read (memory is the largest value).
std::uint64_t deviceMemoryBudget(std::uint64_t memory);

// Returns the first candidate whose estimate is below the budget (strictly),
// else (3, 3).
std::pair<int, int> chooseSplit(const std::vector<SplitViewSize> &views, float scale, std::int32_t bands,
                                std::uint64_t budget, bool cpu);
