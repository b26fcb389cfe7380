#include "align/FeatureMatchingEngine.h"

#include "align/CascadeHashingMatcher.h"
#include "align/GeometricFilter.h"
#include "align/Regions.h"
#include "align/SelectBatchPairs.h"
#include "camera/BundleToSfmData.h"
#include "camera/FeatureFileNames.h"
#include "camera/mvg/robust/GeometricFilter_EMatrix_AC.h"
#include "core/Approximator.h"

#include <tbb/flow_graph.h>
#include <tbb/task_arena.h>

#include <map>
#include <mutex>
#include <stdexcept>

struct FeatureMatchingEngine::Options
{
    std::vector<int> cudaDevices;
    const Bundle *bundle = nullptr;
    QDir featuresDir{QString()};
    std::size_t maxViewsPerBatch = 200;
    float distanceRatio = 0.75f;
};

namespace {

struct Batch
{
    std::set<unsigned long> views;
    std::set<std::pair<unsigned long, unsigned long>> pairs;
    std::shared_ptr<mvg::sfm::Regions_Provider> regions;
    mvg::matching::PairWiseMatches matches;
};
using BatchPtr = std::shared_ptr<Batch>;

constexpr std::size_t kMinimumVerifiedMatches = 30;

// Maps every feature to the lowest index at exactly the same position.
std::vector<mvg::IndexT> duplicateMap(const mvg::features::Regions &regions)
{
    std::map<std::pair<double, double>, mvg::IndexT> first;
    std::vector<mvg::IndexT> map(regions.RegionCount());
    for (std::size_t k = 0; k < regions.RegionCount(); ++k) {
        const Eigen::Vector2d p = regions.GetRegionPosition(k);
        map[k] = first.emplace(std::make_pair(p.x(), p.y()), mvg::IndexT(k)).first->second;
    }
    return map;
}

void removeDuplicateKeypoints(Batch &batch)
{
    std::map<mvg::IndexT, std::vector<mvg::IndexT>> maps;
    auto mapOf = [&](mvg::IndexT view) -> const std::vector<mvg::IndexT> & {
        auto found = maps.find(view);
        if (found == maps.end())
            found = maps.emplace(view, duplicateMap(*batch.regions->get(view))).first;
        return found->second;
    };
    for (auto &[pair, matches] : batch.matches) {
        const auto &mapI = mapOf(pair.first);
        const auto &mapJ = mapOf(pair.second);
        for (auto &m : matches)
            m = mvg::matching::IndMatch(mapI.at(m.i_), mapJ.at(m.j_));
        std::sort(matches.begin(), matches.end());
        matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
    }
}

} // namespace

FeatureMatchingEngine::FeatureMatchingEngine(const Bundle *bundle) : d(std::make_unique<Options>())
{
    d->bundle = bundle;
}

FeatureMatchingEngine::~FeatureMatchingEngine() = default;

void FeatureMatchingEngine::setFeaturesDir(const QDir &dir) { d->featuresDir = QDir(dir.path()); }
void FeatureMatchingEngine::setCudaDevices(const std::vector<int> &devices) { d->cudaDevices = devices; }
void FeatureMatchingEngine::setDistanceRatio(float ratio) { d->distanceRatio = ratio; }
float FeatureMatchingEngine::distanceRatio() const { return d->distanceRatio; }
std::size_t FeatureMatchingEngine::maxViewsPerBatch() const { return d->maxViewsPerBatch; }

void FeatureMatchingEngine::setMaxViewsPerBatch(std::size_t limit)
{
    if (limit < 2)
        throw std::invalid_argument("maxViewsPerBatch must be at least 2");
    d->maxViewsPerBatch = limit;
}

mvg::matching::PairWiseMatches
FeatureMatchingEngine::run(const std::vector<std::pair<unsigned long, unsigned long>> &pairs,
                           Approximator::Proxy *proxy)
{
    using namespace tbb::flow;
    std::set<ViewPair> waiting(pairs.begin(), pairs.end());

    const std::shared_ptr<Approximator::Main> main = proxy->cast<Approximator::Main>(2);
    main->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("Matching:ComputeMatches:(matching)"), 0.8);
    main->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("Matching:ComputeMatches:(verification)"), 0.2);
    const std::shared_ptr<Approximator::Stepper> matching = main->proxy(0).cast<Approximator::Stepper>(waiting.size());
    const std::shared_ptr<Approximator::Stepper> verification =
        main->proxy(1).cast<Approximator::Stepper>(waiting.size());
    std::mutex progressMutex;
    auto stepLocked = [&](Approximator::Stepper &stepper, std::size_t n) {
        std::lock_guard<std::mutex> lock(progressMutex);
        stepper.step(n);
    };

    mvg::sfm::SfM_Data scene;
    std::set<mvg::IndexT> locked;
    bundleToSfmData(QDir(QString()), *d->bundle, nullptr, scene, locked, false, true, true);

    // One mean descriptor for all batches, each view weighing the same.
    std::set<unsigned long> allViews;
    for (const ViewPair &pair : waiting) {
        allViews.insert(pair.first);
        allViews.insert(pair.second);
    }
    Eigen::VectorXf mean;
    std::size_t used = 0;
    const RegionsLoadContext context{d->bundle, d->featuresDir, nullptr};
    for (unsigned long view : allViews) {
        const auto regions = loadViewRegions(context, view);
        if (!regions || regions->RegionCount() == 0)
            continue;
        Eigen::VectorXf sum = Eigen::VectorXf::Zero(128);
        for (const auto &descriptor : regions->Descriptors())
            for (int k = 0; k < 128; ++k)
                sum(k) += descriptor[std::size_t(k)];
        mean = used == 0 ? Eigen::VectorXf(sum / float(regions->RegionCount()))
                         : Eigen::VectorXf(mean + sum / float(regions->RegionCount()));
        ++used;
    }
    if (used)
        mean /= float(used);

    mvg::matching::PairWiseMatches result;
    graph g;
    input_node<BatchPtr> source(g, [&](tbb::flow_control &control) -> BatchPtr {
        if (waiting.empty()) {
            control.stop();
            return nullptr;
        }
        auto batch = std::make_shared<Batch>();
        for (const ViewPair &pair : selectBatchPairs(d->maxViewsPerBatch, waiting)) {
            batch->pairs.insert(pair);
            batch->views.insert(pair.first);
            batch->views.insert(pair.second);
        }
        return batch;
    });
    limiter_node<BatchPtr> limiter(g, 2);
    function_node<BatchPtr, BatchPtr> load(g, serial, [&](const BatchPtr &batch) {
        proxy->checkPoint();
        auto regions = std::make_shared<Regions>(d->bundle, mvg::features::SIFT_Regions(), d->featuresDir);
        regions->loadViews(batch->views);
        batch->regions = regions;
        return batch;
    });
    queue_node<BatchPtr> queue(g);
    function_node<BatchPtr, BatchPtr, rejecting> match(g, serial, [&](const BatchPtr &batch) {
        proxy->checkPoint();
        tbb::task_arena arena(tbb::this_task_arena::max_concurrency());
        arena.execute([&] {
            const CascadeHashingMatcher matcher(mean, 0, d->distanceRatio);
            std::set<std::pair<unsigned int, unsigned int>> pairSet;
            for (const auto &pair : batch->pairs)
                pairSet.emplace(unsigned(pair.first), unsigned(pair.second));
            matcher.Match(batch->regions, pairSet, batch->matches, matching.get(),
                          [&](unsigned long n) { stepLocked(*matching, n); });
        });
        return batch;
    });
    function_node<BatchPtr, BatchPtr> verify(g, unlimited, [&](const BatchPtr &batch) {
        proxy->checkPoint();
        removeDuplicateKeypoints(*batch);
        // Pairs without putative matches count as verified at once.
        std::size_t skipped = batch->pairs.size() > batch->matches.size() ? batch->pairs.size() - batch->matches.size() : 0;
        // A pair with fewer putative matches than the threshold cannot keep
        // enough inliers: it skips the estimation but still counts.
        for (auto it = batch->matches.begin(); it != batch->matches.end();)
            if (it->second.size() < kMinimumVerifiedMatches) {
                it = batch->matches.erase(it);
                ++skipped;
            } else {
                ++it;
            }
        if (skipped)
            stepLocked(*verification, skipped);
        const GeometricFilter filter(&scene, batch->regions);
        mvg::matching::PairWiseMatches verified =
            filter.run(mvg::robust::GeometricFilter_EMatrix_AC(4.0, 4096), batch->matches, 1.0,
                       [&](std::size_t n) { stepLocked(*verification, n); });
        for (auto it = verified.begin(); it != verified.end();)
            it = it->second.size() < kMinimumVerifiedMatches ? verified.erase(it) : std::next(it);
        batch->matches = std::move(verified);
        batch->regions.reset();
        return batch;
    });
    function_node<BatchPtr, continue_msg> collect(g, serial, [&](const BatchPtr &batch) {
        proxy->checkPoint();
        for (auto &[pair, matches] : batch->matches) {
            auto &entry = result[pair];
            entry.insert(entry.end(), matches.begin(), matches.end());
        }
        return continue_msg();
    });
    make_edge(source, limiter);
    make_edge(limiter, load);
    make_edge(load, queue);
    make_edge(queue, match);
    make_edge(match, verify);
    make_edge(verify, collect);
    make_edge(collect, limiter.decrementer());
    source.activate();
    g.wait_for_all();

    stepLocked(*matching, pairs.size());
    stepLocked(*verification, pairs.size());
    return result;
}
