#include "dense/DepthmapSplit.h"

#include <algorithm>
#include <cmath>
#include <limits>

const std::vector<std::pair<int, int>> &splitCandidates()
{
    static const std::vector<std::pair<int, int>> candidates = {{1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}};
    return candidates;
}

std::int64_t tileWorkingSize(std::int64_t size, int parts, float scale)
{
    const double factor = std::pow(2.0, double(scale));
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(double(size / parts) / factor));
}

std::uint64_t splitEstimate(const std::vector<SplitViewSize> &views, int rows, int columns, float scale,
                            std::int32_t bands, bool cpu)
{
    std::uint64_t largest = 0;
    for (const SplitViewSize &view : views) {
        const std::uint64_t w1 = tileWorkingSize(view.width, columns, scale);
        const std::uint64_t h1 = tileWorkingSize(view.height, rows, scale);
        const std::uint64_t w2 = tileWorkingSize(view.sourceWidth, columns, scale);
        const std::uint64_t h2 = tileWorkingSize(view.sourceHeight, rows, scale);
        const std::uint64_t bytes =
            cpu ? 348 * w1 * h1 + 252 * w2 * h2
                : 348 * w1 * h1 + 84 * w2 * h2 + 88 * std::uint64_t(std::max(0, bands)) * std::max(w1, h1);
        largest = std::max(largest, bytes);
    }
    return largest;
}

std::uint64_t deviceMemoryBudget(std::uint64_t memory)
{
    if (memory == std::numeric_limits<std::uint64_t>::max())
        return memory;
    return (memory / 4) * 3;
}

std::pair<int, int> chooseSplit(const std::vector<SplitViewSize> &views, float scale, std::int32_t bands,
                                std::uint64_t budget, bool cpu)
{
    for (const auto &candidate : splitCandidates())
        if (splitEstimate(views, candidate.first, candidate.second, scale, bands, cpu) < budget)
            return candidate;
    return splitCandidates().back();
}
