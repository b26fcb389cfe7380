#pragma once

// The definitions of Controller<Solver>, for the files that instantiate it.

#include "nurvo/AbstractProgress.h"
#include "nurvo/Controller.h"
#include "nurvo/ProgressIncrementor.h"
#include "nurvo/SolverThread.h"
#include "nurvo/View.h"
#include "nurvo/ViewMaps.h"

#include <tbb/blocked_range.h>
#include <tbb/flow_graph.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>

// What one pass shares between its stages.
template <class Solver>
struct Controller<Solver>::Pass
{
    bool geometric = false;
    AbstractProgress *progress = nullptr;
    // Guards the controller's box.
    std::mutex boxMutex;
    // One solver thread per worker.
    // One solver thread per worker index.
    std::map<std::int32_t, std::unique_ptr<SolverThread>> solverThreads;
};

template <class Solver>
Controller<Solver>::Controller(std::shared_ptr<Workspace> workspace, const Options &options)
    : workspace(std::move(workspace)), mOptions(options)
{
    aabbMin.setConstant(std::numeric_limits<float>::max());
    aabbMax.setConstant(-std::numeric_limits<float>::max());
}

template <class Solver>
Controller<Solver>::~Controller() = default;

template <class Solver>
bool Controller<Solver>::run(bool geometric, AbstractProgress *progress)
{
    std::string folder = workspace->workingFolder;
    if (!folder.empty() && folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat status;
    const bool present = ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    if (!present && ::mkdir(folder.c_str(), 0777) != 0) {
        std::cerr << "Can not create working folder (" + workspace->workingFolder + ").\n" << std::flush;
        return false;
    }
    if (progress)
        progress->setTotal(static_cast<std::int32_t>(workspace->refViews.size()) * (geometric ? 2 : 1));
    if (!runInternal(false, progress))
        return false;
    return geometric ? runInternal(true, progress) : true;
}

template <class Solver>
void Controller<Solver>::getAABB(Eigen::Vector3f &minimum, Eigen::Vector3f &maximum) const
{
    minimum = aabbMin;
    maximum = aabbMax;
}

template <class Solver>
void Controller<Solver>::getRefViewAABB(std::int32_t refViewId, const RefView &refView, Eigen::Vector3f &minimum,
                                        Eigen::Vector3f &maximum) const
{
    nurvo::depthMapBox(workspace->views[refViewId], refView, minimum, maximum);
}

template <class Solver>
bool Controller<Solver>::runInternal(bool geometric, AbstractProgress *progress)
{
    using namespace tbb::flow;
    const std::vector<std::int32_t> workers = controllerWorkers<Solver>(mOptions);
    if (workers.empty())
        throw std::logic_error("no_active_workers");

    Pass pass;
    pass.geometric = geometric;
    pass.progress = progress;
    for (const std::int32_t worker : workers)
        pass.solverThreads[worker] = std::make_unique<SolverThread>(mSolverThreads);

    try {
        graph g;
        std::size_t counter = 0;
        input_node<Element> source(g, [&](tbb::flow_control &control) -> Element {
            if (counter >= workspace->refViews.size()) {
                control.stop();
                return {};
            }
            auto element = std::make_shared<ProcessingElementStruct>();
            element->refViewId = workspace->refViews[counter++];
            return element;
        });
        limiter_node<Element> limiter(g, 3 * workers.size());
        function_node<Element, Element, queueing> setup(g, unlimited,
                                                        [this](Element e) { return setupRefView(std::move(e)); });
        function_node<Element, Element, queueing> load(g, unlimited,
                                                       [&](Element e) { return loadViews(std::move(e), pass); });
        queue_node<Element> queue(g);
        function_node<Element, Element, queueing> store(g, serial,
                                                        [&](Element e) { return storeResult(std::move(e), pass); });
        function_node<Element, continue_msg, queueing> release(g, unlimited, [](Element) { return continue_msg(); });
        std::vector<std::shared_ptr<function_node<Element, Element, rejecting>>> workerNodes;
        for (const std::int32_t worker : workers)
            workerNodes.push_back(std::make_shared<function_node<Element, Element, rejecting>>(
                g, 1, [this, worker, &pass](Element e) { return computeDepthMap(worker, std::move(e), pass); }));

        make_edge(source, limiter);
        make_edge(limiter, setup);
        make_edge(setup, load);
        make_edge(load, queue);
        make_edge(release, limiter.decrementer());
        for (auto &node : workerNodes) {
            make_edge(queue, *node);
            make_edge(*node, store);
            make_edge(*node, release);
        }
        source.activate();
        g.wait_for_all();
    } catch (const nurvo::DepthMapFailure &failure) {
        mFailure = failure.what();
        return false;
    }
    return true;
}

template <class Solver>
typename Controller<Solver>::Element Controller<Solver>::setupRefView(Element element) const
{
    if (!element)
        return {};
    if (!workspace->depthRange(element->refViewId, element->depthMin, element->depthMax))
        return {};
    if (!workspace->sourceViews(element->refViewId, element->srcViewIds))
        return {};
    const Workspace::ViewInfo &info = workspace->views[element->refViewId];
    element->refView = makeRefView(info.width, info.height, info.K);
    return element;
}

template <class Solver>
typename Controller<Solver>::Element Controller<Solver>::loadViews(Element element, Pass &pass)
{
    if (!element)
        return {};
    const std::int32_t id = element->refViewId;
    const Workspace::ViewInfo &info = workspace->views[id];
    const bool complete = mapsComplete(*workspace, element->refView, id, pass.geometric);
    std::cout << "view " + std::to_string(id) + " (" + info.imageName + ") is " +
                     (complete ? "complete" : "incomplete") + "\n"
              << std::flush;
    if (complete) {
        if (loadDepthMap(*workspace, id, pass.geometric, *element->refView)) {
            mergeBox(*element, pass);
            return {};
        }
        element->refView = makeRefView(info.width, info.height, info.K);
    }
    if (!loadViewData(*workspace, id, pass.geometric, pass.geometric, *element->refView))
        return {};

    const std::int32_t limit = mOptions.maxSourceViews;
    const std::size_t count =
        limit < 1 ? 0 : std::min(static_cast<std::size_t>(limit), element->srcViewIds.size());
    element->srcViews.resize(count);
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1),
        [&](const tbb::blocked_range<std::size_t> &range) {
            for (std::size_t slot = range.begin(); slot != range.end(); ++slot) {
                const std::int32_t sourceId = element->srcViewIds[slot];
                auto view = makeRelativeSrcView(info, workspace->views[sourceId]);
                if (loadViewData(*workspace, sourceId, pass.geometric, pass.geometric, *view))
                    element->srcViews[slot] = std::move(view);
            }
        },
        tbb::auto_partitioner(), context);
    return element;
}

template <class Solver>
typename Controller<Solver>::Element Controller<Solver>::computeDepthMap(std::int32_t worker, Element element,
                                                                         Pass &pass)
{
    if (!element)
        return {};
    // Slots left empty by a failed load are not given to the solver.
    auto &sources = element->srcViews;
    sources.erase(std::remove(sources.begin(), sources.end(), nullptr), sources.end());
    if (sources.empty())
        return {};

    Options options = mOptions;
    options.slot = worker;
    options.depthMin = element->depthMin;
    options.depthMax = element->depthMax;
    options.geometricConsistency = options.geometricConsistency && pass.geometric;
    options.filterGeometricConsistency = options.filterGeometricConsistency && pass.geometric;
    options.filterMinSources = std::min<std::int32_t>(options.filterMinSources, static_cast<std::int32_t>(sources.size()));

    bool solved = false;
    pass.solverThreads.at(worker)->run(
        [&] { solved = runCpuSolver(*element, options, pass); });
    if (!solved)
        throw nurvo::DepthMapFailure(element->refViewId);
    return element;
}

template <class Solver>
bool Controller<Solver>::runCpuSolver(const ProcessingElementStruct &element, const Options &options, Pass &pass)
{
    return solveElement<Solver>(element, options, pass.progress);
}

template <class Solver>
typename Controller<Solver>::Element Controller<Solver>::storeResult(Element element, Pass &pass)
{
    ProgressIncrementor step(pass.progress, 1);
    if (!element)
        return {};
    mergeBox(*element, pass);
    writeViewMaps(*workspace, element->refViewId, pass.geometric, *element->refView);
    return element;
}

template <class Solver>
void Controller<Solver>::mergeBox(const ProcessingElementStruct &element, Pass &pass)
{
    Eigen::Vector3f minimum, maximum;
    getRefViewAABB(element.refViewId, *element.refView, minimum, maximum);
    std::lock_guard<std::mutex> lock(pass.boxMutex);
    aabbMin = aabbMin.cwiseMin(minimum);
    aabbMax = aabbMax.cwiseMax(maximum);
}
