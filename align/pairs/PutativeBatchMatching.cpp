#include "align/pairs/PutativeBatchMatching.h"

#include "align/pairs/BatchPlanner.h"
#include "align/pairs/PartialRegions.h"
#include "align/pairs/PreemptivePairSelector.h"
#include "core/Approximator.h"

#include <tbb/flow_graph.h>

#include <algorithm>
#include <limits>

namespace pairs {

namespace {

// One unit of GPU work, released once collected.
struct MatchBatch
{
    PutativeBatchMatcher::PairSet pairs;
    mvg::matching::PairWiseMatches matches;
};

using BatchPtr = std::shared_ptr<MatchBatch>;

} // namespace

PutativeMatchResult matchPutativeBatches(const std::vector<PutativeBatchMatcher *> &matchers,
                                         const std::shared_ptr<mvg::sfm::Regions_Provider> &provider,
                                         const std::vector<std::pair<unsigned, unsigned>> &pairs,
                                         std::size_t minMatches, const PutativeVerifier &verify,
                                         Approximator::Proxy *proxy, Approximator::Stepper *stepper)
{
    PutativeMatchResult result;
    if (matchers.empty())
        return result;
    BatchPlanner planner(pairs);
    auto check = [proxy] {
        if (proxy)
            proxy->checkPoint();
    };

    tbb::flow::graph graph;
    tbb::flow::input_node<BatchPtr> source(graph, [&](tbb::flow_control &control) -> BatchPtr {
        check();
        std::size_t limit = std::numeric_limits<std::size_t>::max();
        for (const PutativeBatchMatcher *matcher : matchers)
            limit = std::min(limit, matcher->viewBatchLimit());
        auto batch = std::make_shared<MatchBatch>();
        batch->pairs = planner.nextBatch(std::max<std::size_t>(limit, 2));
        if (batch->pairs.empty()) {
            control.stop();
            return nullptr;
        }
        return batch;
    });
    tbb::flow::limiter_node<BatchPtr> limiter(graph, 2 * matchers.size());
    tbb::flow::queue_node<BatchPtr> queue(graph);
    tbb::flow::function_node<BatchPtr, tbb::flow::continue_msg, tbb::flow::queueing> collector(
        graph, tbb::flow::serial, [&](const BatchPtr &batch) {
            check();
            const mvg::matching::PairWiseMatches candidates =
                pairsToVerify(batch->matches, minMatches, result.putativeCounts);
            for (auto &[pair, matches] : verify(candidates)) {
                auto &target = result.geometricMatches[pair];
                target.insert(target.end(), matches.begin(), matches.end());
            }
            return tbb::flow::continue_msg();
        });
    std::vector<std::unique_ptr<tbb::flow::function_node<BatchPtr, BatchPtr, tbb::flow::rejecting>>> gpuNodes;
    for (PutativeBatchMatcher *matcher : matchers) {
        gpuNodes.push_back(std::make_unique<tbb::flow::function_node<BatchPtr, BatchPtr, tbb::flow::rejecting>>(
            graph, tbb::flow::serial, [&, matcher](const BatchPtr &batch) {
                check();
                if (provider && !batch->pairs.empty()) {
                    MatchesContainer sink(&batch->matches);
                    matcher->run(provider, batch->pairs, stepper, &sink);
                }
                return batch;
            }));
        tbb::flow::make_edge(queue, *gpuNodes.back());
        tbb::flow::make_edge(*gpuNodes.back(), collector);
    }
    tbb::flow::make_edge(source, limiter);
    tbb::flow::make_edge(limiter, queue);
    tbb::flow::make_edge(collector, limiter.decrementer());
    source.activate();
    graph.wait_for_all();
    return result;
}

} // namespace pairs
