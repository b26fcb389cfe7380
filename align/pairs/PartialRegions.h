#pragma once

#include "camera/mvg/features/Regions.h"
#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/Regions_Provider.h"

#include <QDir>

#include <cstddef>
#include <map>
#include <memory>
#include <set>

class HolmvarenImageSet;
namespace Approximator {
class Proxy;
}

// Serves regions from memory: its owner sets the regions type and fills it
// before sharing it with the matchers.
class InMemorySiftRegionsProvider : public mvg::sfm::Regions_Provider
{
public:
    ~InMemorySiftRegionsProvider() override = default;
};

// A match sink that writes into a PairWiseMatches it does not own (which must
// outlive it). Not locked: callers insert from one thread at a time.
class MatchesContainer : public mvg::matching::PairWiseMatchesContainer
{
public:
    explicit MatchesContainer(mvg::matching::PairWiseMatches *target) : mTarget(target) {}
    ~MatchesContainer() override = default;
    // A pair already present keeps its first list.
    void insert(std::pair<mvg::Pair, mvg::matching::IndMatches> &&pairMatches) override
    {
        mTarget->insert(std::move(pairMatches));
    }

private:
    mvg::matching::PairWiseMatches *mTarget;
};

namespace pairs {

// View id to the view's thinned regions; only views with features appear.
using PartialRegions = std::map<unsigned long, std::shared_ptr<mvg::features::Regions>>;

// The folder "bundle/features" of the project's temporary folder below the
// image set's folder. Throws std::invalid_argument when that folder is not
// absolute (an alignment then works in a private folder: see BundleAdjustment).
QDir featureFolder(const HolmvarenImageSet &imageSet);

// Loads the feature files of the views (ascending id) from featuresFolder and thins each to at
// most maxFeatures (BinFeatureExtractorFilter) in a pipeline of at most 8
// views in flight: reading serially, thinning in parallel. A view whose files
// are missing, damaged or inconsistent logs "Failed to load features for view
// <id> at <.feat path>" and gets no entry; the run goes on. Runs the proxy's
// (may be null) check point before each view and finishes it at the end.
// Throws std::out_of_range ("map::at") for a view absent from the bundle, and
// the stop of the check point.
PartialRegions loadPartialRegions(const HolmvarenImageSet *imageSet, const QDir &featuresFolder,
                                  const std::set<unsigned long> &viewIds, std::size_t maxFeatures,
                                  Approximator::Proxy *proxy);

// A provider of the regions: type cloned from the lowest view id's regions
// (none when empty), every view with features entered under its 32-bit id.
std::shared_ptr<InMemorySiftRegionsProvider> makeRegionsProvider(const PartialRegions &regions);

} // namespace pairs
