#pragma once

#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/Regions_Provider.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Approximator {
class Proxy;
class Stepper;
} // namespace Approximator

// What the GPU putative matching returns.
struct PutativeMatchResult
{
    // Pairs that passed geometric verification, with their verified matches.
    mvg::matching::PairWiseMatches geometricMatches;
    // Putative match count of every pair the matchers returned (also below the minimum).
    std::map<std::pair<unsigned, unsigned>, std::size_t> putativeCounts;
};

namespace pairs {

// One device's matcher as the batch graph uses it; each is used by one graph
// node, one batch at a time.
class PutativeBatchMatcher
{
public:
    using PairSet = std::set<std::pair<unsigned, unsigned>>;

    virtual ~PutativeBatchMatcher() = default;
    // Most distinct views per batch; read while other matchers run.
    virtual std::size_t viewBatchLimit() const = 0;
    // Matches the pairs into output (pairs with matches only), stepping the
    // progress once per pair. Makes its device current itself.
    virtual void run(const std::shared_ptr<mvg::sfm::Regions_Provider> &provider, const PairSet &pairs,
                     Approximator::Stepper *stepper, mvg::matching::PairWiseMatchesContainer *output) = 0;
};

// The geometric check of a batch's pairs with at least the minimum of matches.
using PutativeVerifier = std::function<mvg::matching::PairWiseMatches(const mvg::matching::PairWiseMatches &)>;

// Matches the candidate pairs in batches through a flow graph: a batch former
// (BatchPlanner, smallest view limit of the matchers), a limiter of 2 batches
// per matcher, a shared queue, one serial node per matcher and a serial
// collector that counts the putative matches and verifies pairs with at least
// minMatches of them. proxy (may be null) is checked at the start of every node
// body. Any exception (a stop, a CUDA failure) cancels the graph and
// propagates; no partial result is returned.
PutativeMatchResult matchPutativeBatches(const std::vector<PutativeBatchMatcher *> &matchers,
                                         const std::shared_ptr<mvg::sfm::Regions_Provider> &provider,
                                         const std::vector<std::pair<unsigned, unsigned>> &pairs,
                                         std::size_t minMatches, const PutativeVerifier &verify,
                                         Approximator::Proxy *proxy, Approximator::Stepper *stepper);

} // namespace pairs
