#include "align/GeometricFilter.h"

#include <tbb/parallel_for.h>

#include <mutex>
#include <vector>

mvg::matching::PairWiseMatches GeometricFilter::runPairs(const mvg::matching::PairWiseMatches &putative,
                                                         const std::function<void(std::size_t)> &progress,
                                                         const PairEstimation &estimate)
{
    std::vector<const mvg::matching::PairWiseMatches::value_type *> entries;
    for (const auto &entry : putative)
        entries.push_back(&entry);
    mvg::matching::PairWiseMatches verified;
    std::mutex mutex;
    tbb::parallel_for(std::size_t(0), entries.size(), [&](std::size_t k) {
        mvg::matching::IndMatches inliers;
        const bool found = estimate(entries[k]->first, entries[k]->second, &inliers);
        std::lock_guard<std::mutex> lock(mutex);
        if (found)
            verified[entries[k]->first] = std::move(inliers);
        if (progress)
            progress(1);
    });
    return verified;
}
