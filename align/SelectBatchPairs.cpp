#include "align/SelectBatchPairs.h"

#include <map>

std::set<ViewPair> selectBatchPairs(std::uint64_t maxViewsPerBatch, std::set<ViewPair> &waiting)
{
    std::set<ViewPair> batch;
    if (waiting.empty())
        return batch;
    const std::uint64_t limit = std::max<std::uint64_t>(maxViewsPerBatch, 2);
    // Ordered maps: walking them in ascending id makes ties go to the smaller id.
    std::map<std::uint64_t, std::set<std::uint64_t>> neighbours;
    for (const ViewPair &pair : waiting) {
        neighbours[pair.first].insert(pair.second);
        neighbours[pair.second].insert(pair.first);
    }
    std::uint64_t seed = neighbours.begin()->first;
    for (const auto &[view, partners] : neighbours)
        if (partners.size() > neighbours[seed].size())
            seed = view;

    std::set<std::uint64_t> chosen{seed};
    std::map<std::uint64_t, std::uint64_t> candidates;
    for (const auto &entry : neighbours)
        candidates[entry.first] = 0;
    candidates.erase(seed);
    for (std::uint64_t partner : neighbours[seed])
        ++candidates[partner];

    while (chosen.size() < limit && !candidates.empty()) {
        auto best = candidates.end();
        std::uint64_t bestCount = 0;
        std::size_t bestPartners = 0;
        for (auto it = candidates.begin(); it != candidates.end(); ++it) {
            const std::size_t partners = neighbours[it->first].size();
            if (best == candidates.end() || it->second > bestCount ||
                (it->second == bestCount && partners > bestPartners)) {
                best = it;
                bestCount = it->second;
                bestPartners = partners;
            }
        }
        const std::uint64_t view = best->first;
        chosen.insert(view);
        candidates.erase(best);
        for (std::uint64_t partner : neighbours[view]) {
            const auto candidate = candidates.find(partner);
            if (candidate != candidates.end())
                ++candidate->second;
        }
    }

    for (auto it = waiting.begin(); it != waiting.end();) {
        if (chosen.count(it->first) && chosen.count(it->second)) {
            batch.insert(*it);
            it = waiting.erase(it);
        } else {
            ++it;
        }
    }
    return batch;
}
