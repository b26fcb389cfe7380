#include "dense/CloudNormalsCalculator.h"

#include "camera/mvg/robust/LeastMedianSamples.h"
#include "core/Approximator.h"
#include "dense/CloudKdTree.h"
#include "model/HolmvarenPointCloud.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <tuple>

#include <Eigen/Core>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/depth_first_search.hpp>
#include <boost/pending/disjoint_sets.hpp>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

using korvenda::dense::CloudPointsAdaptor;
using korvenda::dense::CloudTree3d;
using korvenda::dense::CloudTreeLeafSize;
using korvenda::dense::DynamicResultSet;
using korvenda::dense::HorizontalTree3d;

namespace {

// Neighbours of the plane fit, whatever the neighbourhood size.
constexpr std::size_t FitNeighbours = 20;
constexpr std::size_t PhaseCount = 5;

using Normals = std::vector<Eigen::Vector3f>;

struct OrientationEdge
{
    std::int32_t source;
    std::int32_t target;
    std::int32_t weight;
};

// The five weighted phases of a run, or nothing without a proxy.
class RunPhases
{
public:
    RunPhases(Approximator::Proxy *proxy, bool orient)
    {
        if (!proxy)
            return;
        static constexpr std::array<double, PhaseCount> WeightsOn{0.01, 0.5, 0.08, 0.63, 0.1};
        static constexpr std::array<double, PhaseCount> WeightsOff{0.01, 0.18, 0.01, 0.01, 0.1};
        mMain = proxy->cast<Approximator::Main>(PhaseCount);
        mMain->resize(PhaseCount);
        for (std::size_t phase = 0; phase < PhaseCount; ++phase)
            mMain->setPhase(phase, Approximator::Fn::Constant(1.0), QString(),
                            orient ? WeightsOn[phase] : WeightsOff[phase]);
    }

    // Turns a phase into a stepper of units (the existing one when already turned).
    Approximator::Stepper *start(std::size_t phase, std::size_t units)
    {
        if (!mMain)
            return nullptr;
        mSteppers[phase] = mMain->proxy(phase).asStepper(units);
        return mSteppers[phase].get();
    }
    void checkAndStep(std::size_t phase)
    {
        if (const auto &stepper = mSteppers[phase]) {
            stepper->checkPoint();
            stepper->step(1);
        }
    }

private:
    std::shared_ptr<Approximator::Main> mMain;
    std::array<std::shared_ptr<Approximator::Stepper>, PhaseCount> mSteppers;
};

// Passes a check point and one step from inside a parallel loop.
void stepSerialised(Approximator::Stepper *stepper)
{
    if (!stepper)
        return;
#pragma omp critical(korvendaCloudNormalsProgress)
    {
        stepper->checkPoint();
        stepper->step(1);
    }
}

// Keeps the first exception raised in a parallel loop, to rethrow after it; call from a handler.
void keepFirstFailure(std::exception_ptr &failure)
{
#pragma omp critical(korvendaCloudNormalsFailure)
    if (!failure)
        failure = std::current_exception();
}

const float *position(const HolmvarenCloud &cloud, std::size_t i)
{
    return &cloud.point(i).x;
}

// Fits every point's normal into normals (step 5); throws "Could not create plane".
void fitNormals(const HolmvarenCloud &cloud, std::size_t n, const CloudTree3d &tree, Approximator::Stepper *stepper,
                Normals &normals)
{
    const mvg::robust::LeastMedianPlaneSamples samples(FitNeighbours, 0.5, 0.99);
    std::atomic<bool> noPlane{false};
    std::exception_ptr failure;
#pragma omp parallel
    {
        DynamicResultSet<float, std::size_t> result(FitNeighbours);
        std::vector<Eigen::Vector3d> offsets;
        std::vector<double> residuals;
#pragma omp for schedule(static)
        for (std::ptrdiff_t signedIndex = 0; signedIndex < std::ptrdiff_t(n); ++signedIndex) {
            const auto i = std::size_t(signedIndex);
            try {
                stepSerialised(stepper);
                const float *query = position(cloud, i);
                result.init();
                tree.findNeighbors(result, query, nanoflann::SearchParams());
                offsets.clear();
                for (std::size_t j = 0; j < result.size(); ++j) {
                    const float *neighbour = position(cloud, result.index(j));
                    offsets.emplace_back(double(neighbour[0] - query[0]), double(neighbour[1] - query[1]),
                                         double(neighbour[2] - query[2]));
                }
                mvg::robust::Plane plane;
                const bool fitted = offsets.size() == FitNeighbours
                                        ? samples.fit(offsets.data(), residuals, &plane)
                                        : mvg::robust::LeastMedianPlaneSamples(offsets.size(), 0.5, 0.99)
                                              .fit(offsets.data(), residuals, &plane);
                if (fitted)
                    normals[i] = plane.normal.cast<float>();
                else
                    noPlane = true;
            } catch (...) {
                keepFirstFailure(failure);
            }
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    if (noPlane)
        throw std::runtime_error("Could not create plane");
}

// Weight of a link between two normals: (1 - |cos|) scaled to 2^31, saturating.
std::int32_t edgeWeight(const Eigen::Vector3f &a, const Eigen::Vector3f &b)
{
    const float w = 1.0f - std::abs(a.dot(b));
    if (!(w > 0.0f))
        return 0;
    const float scaled = w * 2147483648.0f;
    return scaled >= 2147483648.0f ? std::numeric_limits<std::int32_t>::max() : std::int32_t(scaled);
}

// The links of every subset position to its nearest subset positions (step 7),
// ordered by (weight, source, target) so that the forest is the same for any thread count.
std::vector<OrientationEdge> orientationEdges(const HolmvarenCloud &cloud, const CloudNormalsCalculator::IndexList &subset,
                                              const HorizontalTree3d &tree, std::size_t k, const Normals &normals)
{
    struct Local
    {
        explicit Local(std::size_t capacity)
            : result(capacity)
        {
        }
        DynamicResultSet<float, std::size_t> result;
        std::vector<OrientationEdge> edges;
    };
    std::vector<OrientationEdge> edges;
    if (k < 2)
        return edges;
    tbb::enumerable_thread_specific<Local> locals(k);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, subset.size(), 1),
                      [&](const tbb::blocked_range<std::size_t> &range) {
                          Local &local = locals.local();
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              const Eigen::Vector3f &ni = normals[subset[i]];
                              local.result.init();
                              tree.findNeighbors(local.result, position(cloud, subset[i]), nanoflann::SearchParams());
                              for (std::size_t r = 1; r < local.result.size(); ++r) {
                                  const std::size_t j = local.result.index(r);
                                  local.edges.push_back(
                                      {std::int32_t(i), std::int32_t(j), edgeWeight(ni, normals[subset[j]])});
                              }
                          }
                      });
    std::size_t total = 0;
    for (const Local &local : locals)
        total += local.edges.size();
    edges.reserve(total);
    for (Local &local : locals) {
        edges.insert(edges.end(), local.edges.begin(), local.edges.end());
        std::vector<OrientationEdge>().swap(local.edges);
    }
    tbb::parallel_sort(edges.begin(), edges.end(), [](const OrientationEdge &a, const OrientationEdge &b) {
        return std::tie(a.weight, a.source, a.target) < std::tie(b.weight, b.source, b.target);
    });
    return edges;
}

// Kruskal over edges sorted by weight: union by rank with path compression,
// an edge whose ends are joined already is dropped (step 8).
std::vector<OrientationEdge> spanningForest(const std::vector<OrientationEdge> &edges, std::size_t vertexCount,
                                            std::size_t reserve, Approximator::Stepper *stepper)
{
    std::vector<std::size_t> rank(vertexCount);
    std::vector<std::size_t> parent(vertexCount);
    boost::disjoint_sets<std::size_t *, std::size_t *> sets(rank.data(), parent.data());
    for (std::size_t v = 0; v < vertexCount; ++v)
        sets.make_set(v);
    std::vector<OrientationEdge> forest;
    forest.reserve(std::min(reserve, vertexCount));
    for (const OrientationEdge &edge : edges) {
        const std::size_t a = sets.find_set(std::size_t(edge.source));
        const std::size_t b = sets.find_set(std::size_t(edge.target));
        if (a == b)
            continue;
        if (stepper) {
            stepper->checkPoint();
            stepper->step(1);
        }
        sets.link(a, b);
        forest.push_back(edge);
    }
    return forest;
}

// Walks the forest depth first from each component's lowest vertex; a child
// facing away from its parent is turned over (step 9).
void walkForest(const std::vector<OrientationEdge> &forest, const CloudNormalsCalculator::IndexList &subset,
                Normals &normals)
{
    // Edges kept in a vector rather than a list: a forest of a million vertices stays small.
    using TreeGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                            boost::no_property, boost::no_property, boost::vecS>;
    std::size_t vertexCount = 0;
    for (const OrientationEdge &edge : forest)
        vertexCount = std::max({vertexCount, std::size_t(edge.source) + 1, std::size_t(edge.target) + 1});
    if (vertexCount == 0)
        return;
    TreeGraph tree(vertexCount);
    for (const OrientationEdge &edge : forest)
        boost::add_edge(std::size_t(edge.source), std::size_t(edge.target), tree);

    struct Visitor : boost::default_dfs_visitor
    {
        const CloudNormalsCalculator::IndexList *subset;
        Normals *normals;
        void tree_edge(TreeGraph::edge_descriptor edge, const TreeGraph &graph) const
        {
            const Eigen::Vector3f &parent = (*normals)[(*subset)[boost::source(edge, graph)]];
            Eigen::Vector3f &child = (*normals)[(*subset)[boost::target(edge, graph)]];
            if (parent.dot(child) < 0.0f)
                child = -child;
        }
    };
    Visitor visitor;
    visitor.subset = &subset;
    visitor.normals = &normals;
    boost::depth_first_search(tree, boost::visitor(visitor).root_vertex(TreeGraph::vertex_descriptor(0)));
}

// Every point outside the subset takes the side of its horizontally nearest subset point (step 10).
void propagate(const HolmvarenCloud &cloud, std::size_t n, const CloudNormalsCalculator::IndexList &subset,
               const HorizontalTree3d &tree, Approximator::Stepper *stepper, Normals &normals)
{
    std::vector<std::uint8_t> inSubset(n, 0);
    for (const std::size_t index : subset)
        inSubset[index] = 1;
    std::exception_ptr failure;
#pragma omp parallel
    {
        DynamicResultSet<float, std::size_t> result(1);
#pragma omp for schedule(static)
        for (std::ptrdiff_t signedIndex = 0; signedIndex < std::ptrdiff_t(n); ++signedIndex) {
            const auto i = std::size_t(signedIndex);
            try {
                stepSerialised(stepper);
                if (inSubset[i])
                    continue;
                result.init();
                tree.findNeighbors(result, position(cloud, i), nanoflann::SearchParams());
                if (result.size() > 0 && normals[subset[result.index(0)]].dot(normals[i]) < 0.0f)
                    normals[i] = -normals[i];
            } catch (...) {
                keepFirstFailure(failure);
            }
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Turns every normal over when the z components sum below 0 (step 11). The
// sum runs in one order in double, so the decision never depends on threads.
void orientUpward(Normals &normals)
{
    double sum = 0.0;
    for (const Eigen::Vector3f &normal : normals)
        sum += double(normal.z());
    if (!(sum < 0.0))
        return;
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(normals.size()); ++i)
        normals[std::size_t(i)] = -normals[std::size_t(i)];
}

} // namespace

CloudNormalsCalculator::CloudNormalsCalculator(HolmvarenPointCloud *cloud, int neighbourhoodSize)
    : mCloud(cloud)
    , mNeighbourhoodSize(neighbourhoodSize)
{
}

void CloudNormalsCalculator::run(Approximator::Proxy *progress)
{
    if (!mCloud)
        throw std::runtime_error("No cloud selected in algorithm");
    if (mNeighbourhoodSize < 0)
        throw std::invalid_argument("The neighbourhood size must not be negative");
    const std::size_t n = mCloud->size();
    if (n < FitNeighbours)
        throw std::runtime_error("Not enough points in cloud");
    if (mIndices) {
        if (mIndices->size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
            throw std::invalid_argument("The orientation subset holds more than 2^31 - 1 points");
        for (const std::size_t index : *mIndices)
            if (index >= n)
                throw std::invalid_argument("Orientation subset index " + std::to_string(index) +
                                            " lies beyond the cloud's " + std::to_string(n) + " points");
    } else {
        if (n > std::size_t(std::numeric_limits<std::int32_t>::max()))
            throw std::invalid_argument("The orientation subset holds more than 2^31 - 1 points");
        mIndices.emplace(n);
        for (std::size_t i = 0; i < n; ++i)
            (*mIndices)[i] = i;
    }
    const IndexList &subset = *mIndices;
    const bool orient = !subset.empty();

    RunPhases phases(progress, orient);
    if (progress) {
        phases.start(0, 1)->checkPoint();
    }
    const CloudPointsAdaptor cloudPoints(*mCloud, n);
    const CloudTree3d cloudTree(3, cloudPoints, nanoflann::KDTreeSingleIndexAdaptorParams(CloudTreeLeafSize));
    const CloudPointsAdaptor subsetPoints(*mCloud, n, &subset);
    std::unique_ptr<HorizontalTree3d> subsetTree;
    if (orient)
        subsetTree = std::make_unique<HorizontalTree3d>(3, subsetPoints,
                                                        nanoflann::KDTreeSingleIndexAdaptorParams(CloudTreeLeafSize));
    phases.checkAndStep(0);

    // Normals go to a side buffer, so a stop or failure leaves the cloud as it was.
    Normals normals(n, Eigen::Vector3f::Zero());
    fitNormals(*mCloud, n, cloudTree, phases.start(1, n), normals);

    if (orient) {
        phases.start(2, 5);
        phases.checkAndStep(2);
        std::vector<OrientationEdge> forest;
        {
            const std::vector<OrientationEdge> edges =
                orientationEdges(*mCloud, subset, *subsetTree, std::size_t(mNeighbourhoodSize), normals);
            phases.checkAndStep(2);
            phases.checkAndStep(2);
            forest = spanningForest(edges, subset.size(), n, phases.start(3, n));
        }
        phases.checkAndStep(2);
        walkForest(forest, subset, normals);
        phases.checkAndStep(2);
        propagate(*mCloud, n, subset, *subsetTree, phases.start(3, n), normals);
    } else {
        phases.start(2, 1);
        phases.checkAndStep(2);
        phases.start(3, 1);
        phases.checkAndStep(3);
    }

    phases.start(4, 2);
    phases.checkAndStep(4);
    orientUpward(normals);
    phases.checkAndStep(4);

    for (std::size_t i = 0; i < n; ++i) {
        PointXYZRGBL &point = mCloud->point(i);
        point.normalX = normals[i].x();
        point.normalY = normals[i].y();
        point.normalZ = normals[i].z();
    }
    mCloud->setHasNormals(true);
    Q_EMIT mCloud->cloudModelChanged(HolmvarenCloud::ChangeNormals);
}

void CloudNormalsCalculator::invertNormals(HolmvarenPointCloud *cloud)
{
    if (!cloud || !cloud->hasNormals())
        return;
    PointXYZRGBL *points = cloud->pointsBegin();
    const auto n = std::ptrdiff_t(cloud->size());
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        points[i].normalX = -points[i].normalX;
        points[i].normalY = -points[i].normalY;
        points[i].normalZ = -points[i].normalZ;
    }
    Q_EMIT cloud->cloudModelChanged(HolmvarenCloud::ChangeNormals);
}
