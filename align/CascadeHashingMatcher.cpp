#include "align/CascadeHashingMatcher.h"

#include "camera/mvg/matching/CascadeHasher.h"
#include "core/Approximator.h"

#include <tbb/parallel_for_each.h>
#include <tbb/parallel_for.h>

#include <iostream>
#include <map>
#include <mutex>
#include <typeinfo>
#include <vector>

using mvg::matching::CascadeHasher;
using mvg::matching::DescriptorBlock;
using mvg::matching::HashedDescriptions;
using mvg::matching::IndMatch;
using mvg::matching::IndMatches;

namespace {

DescriptorBlock blockOf(const mvg::features::Regions &regions)
{
    return {static_cast<const unsigned char *>(regions.DescriptorRawData()), regions.RegionCount(),
            regions.DescriptorLength()};
}

// For every query, its nearest database index when it passes the ratio test.
std::vector<std::uint32_t> ratioMatches(const CascadeHasher &hasher, const HashedDescriptions &queryHashed,
                                        const DescriptorBlock &queries, const HashedDescriptions &databaseHashed,
                                        const DescriptorBlock &database, float ratio)
{
    IndMatches neighbours;
    std::vector<float> distances;
    hasher.Match_HashedDescriptions(queryHashed, queries, databaseHashed, database, &neighbours, &distances, 2);
    std::vector<std::uint32_t> nearest(queries.rows, mvg::UndefinedIndexT);
    const float ratio2 = ratio * ratio;
    for (std::size_t k = 0; k + 1 < neighbours.size(); k += 2)
        if (distances[k] < ratio2 * distances[k + 1])
            nearest[neighbours[k].i_] = neighbours[k].j_;
    return nearest;
}

} // namespace

CascadeHashingMatcher::CascadeHashingMatcher(float distanceRatio, int mutual)
    : mDistanceRatio(distanceRatio), mMutual(mutual)
{
}

CascadeHashingMatcher::CascadeHashingMatcher(const Eigen::VectorXf &meanDescriptor, int mutual, float distanceRatio)
    : mDistanceRatio(distanceRatio), mMeanDescriptor(meanDescriptor), mMutual(mutual)
{
}

void CascadeHashingMatcher::Match(const std::shared_ptr<mvg::sfm::Regions_Provider> &regions,
                                  const std::set<std::pair<unsigned int, unsigned int>> &pairs,
                                  mvg::matching::PairWiseMatchesContainer &output, Approximator::Stepper *stepper,
                                  const std::function<void(unsigned long)> &progress) const
{
    if (!regions)
        return;
    if (!regions->getRegionsType())
        std::cerr << "Invalid region type" << std::endl;
    if (regions->IsBinary())
        return;
    if (regions->Type_id() != typeid(unsigned char).name()) {
        std::cerr << "Matcher not implemented for this region type" << std::endl;
        return;
    }

    std::set<mvg::IndexT> used;
    for (const auto &pair : pairs) {
        if (regions->get(pair.first))
            used.insert(pair.first);
        if (regions->get(pair.second))
            used.insert(pair.second);
    }
    CascadeHasher hasher;
    if (!used.empty())
        hasher.Init(regions->get(*used.begin())->DescriptorLength());

    Eigen::VectorXf mean = mMeanDescriptor;
    if (mean.size() == 0 && !used.empty()) {
        // Every used view weighs the same; a view without regions adds zeros.
        mean = Eigen::VectorXf::Zero(Eigen::Index(hasher.descriptorLength()));
        for (mvg::IndexT id : used) {
            const Eigen::VectorXf viewMean = CascadeHasher::GetZeroMeanDescriptor(blockOf(*regions->get(id)));
            if (viewMean.size() == mean.size())
                mean += viewMean;
        }
        mean /= float(used.size());
    }

    std::map<mvg::IndexT, HashedDescriptions> hashed;
    for (mvg::IndexT id : used)
        hashed[id];
    const std::vector<mvg::IndexT> usedList(used.begin(), used.end());
    // The map's nodes exist already, so each task writes only its own entry.
    tbb::parallel_for(std::size_t(0), usedList.size(), [&](std::size_t k) {
        hashed.find(usedList[k])->second = hasher.CreateHashedDescriptions(blockOf(*regions->get(usedList[k])), mean);
    });

    const std::vector<std::pair<unsigned int, unsigned int>> ordered(pairs.begin(), pairs.end());
    std::mutex mutex;
    tbb::parallel_for_each(ordered.begin(), ordered.end(), [&](const std::pair<unsigned int, unsigned int> &pair) {
        if (stepper)
            stepper->checkPoint();
        const auto regionsI = regions->get(pair.first);
        const auto regionsJ = regions->get(pair.second);
        IndMatches matches;
        if (regionsI && regionsJ && regionsI->RegionCount() && regionsJ->RegionCount()) {
            const DescriptorBlock blockI = blockOf(*regionsI), blockJ = blockOf(*regionsJ);
            const HashedDescriptions &hashedI = hashed.at(pair.first), &hashedJ = hashed.at(pair.second);
            const std::vector<std::uint32_t> forward =
                ratioMatches(hasher, hashedJ, blockJ, hashedI, blockI, mDistanceRatio);
            std::vector<std::uint32_t> backward;
            if (mMutual)
                backward = ratioMatches(hasher, hashedI, blockI, hashedJ, blockJ, mDistanceRatio);
            for (std::uint32_t j = 0; j < forward.size(); ++j) {
                const std::uint32_t i = forward[j];
                if (i == mvg::UndefinedIndexT || (mMutual && backward[i] != j))
                    continue;
                matches.emplace_back(i, j);
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (!matches.empty())
            output.insert({mvg::Pair(pair.first, pair.second), std::move(matches)});
        if (progress)
            progress(1);
    });
}
