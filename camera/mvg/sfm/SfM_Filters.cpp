#include "camera/mvg/sfm/SfM_Filters.h"

namespace mvg::sfm {

std::set<IndexT> Get_Valid_Views(const SfM_Data &scene)
{
    std::set<IndexT> valid;
    for (const auto &entry : scene.views)
        if (scene.IsPoseAndIntrinsicDefined(entry.second.get()))
            valid.insert(entry.first);
    return valid;
}

void KeepOnlyReferencedElement(const std::set<IndexT> &viewIds, matching::PairWiseMatches &matches)
{
    for (auto it = matches.begin(); it != matches.end();)
    {
        if (viewIds.count(it->first.first) && viewIds.count(it->first.second))
            ++it;
        else
            it = matches.erase(it);
    }
}

} // namespace mvg::sfm
