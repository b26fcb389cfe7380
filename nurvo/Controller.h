#pragma once

#include "nurvo/NURVO.h"
#include "nurvo/Workspace.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class AbstractProgress;
class RefView;
class SrcView;

// One reference view in one pass of the controller, handed between the stages
// by shared pointer; an empty pointer is a view that a stage gave up.
struct ProcessingElementStruct
{
    // Index of the reference view in Workspace::views.
    std::int32_t refViewId = 0;
    float depthMin = 0.f;
    float depthMax = 0.f;
    std::shared_ptr<RefView> refView;
    // Source views chosen by the workspace, best first.
    std::vector<std::int32_t> srcViewIds;
    // The loaded source views; a slot whose view failed to load is empty.
    std::vector<std::shared_ptr<SrcView>> srcViews;
};

namespace nurvo {

// The solver's own failure on one reference view, "Depth map creation failed
// for: <view>". It ends the pass with a false result; every other exception
// (a stop, a file or device error) leaves the run.
class DepthMapFailure : public std::runtime_error
{
public:
    explicit DepthMapFailure(std::int32_t view);
    std::int32_t view() const { return mView; }

private:
    std::int32_t mView;
};

// Returns the world-space box of the points of the view's depth map (pixels
// with depth 0 left out, NaN never taken); the inverted largest box without any.
void depthMapBox(const Workspace::ViewInfo &info, const RefView &refView, Eigen::Vector3f &minimum,
                 Eigen::Vector3f &maximum);

} // namespace nurvo

// Computes the depth and normal maps of every reference view of a workspace
// with the solver, in a photometric and optionally a geometric pass, each one
// bounded flow graph: setup, loading, a queue, the workers (one per
// controllerWorkers entry, each solving one view at a time), the result store
// (one view at a time) and the release that readmits a view. At most 3 views
// per worker are held between admission and the end of their solve. Maps of
// a pass already complete on disk are reused. The box of all depth maps
// merged since construction is kept.
//
// Solver requirements: Solver::Options (with slot, maxSourceViews, depthMin,
// depthMax, geometricConsistency, filterMinSources and
// filterGeometricConsistency), a constructor (refView, srcViews, options,
// progress) and bool run().
template <class Solver>
class Controller
{
public:
    using Options = typename Solver::Options;

    // The box starts inverted at the largest finite float.
    Controller(std::shared_ptr<Workspace> workspace, const Options &options);
    ~Controller();
    Controller(const Controller &) = delete;
    Controller &operator=(const Controller &) = delete;

    // Creates the working folder when missing (one level; false with a line
    // on standard error when it cannot), sets progress's total to the
    // reference views times the passes, runs the photometric pass and, when it
    // succeeded and geometric is set, the geometric pass. A pass returns false
    // on the solver's failure (failure() holds its message); a stop and every
    // other exception pass through.
    bool run(bool geometric, AbstractProgress *progress);

    // The box of every view merged since construction.
    void getAABB(Eigen::Vector3f &minimum, Eigen::Vector3f &maximum) const;
    void getRefViewAABB(std::int32_t refViewId, const RefView &refView, Eigen::Vector3f &minimum,
                        Eigen::Vector3f &maximum) const;

    // The stored solver options; workers copy them for each view.
    Options &options() { return mOptions; }
    const Options &options() const { return mOptions; }
    // Caps the OpenMP threads of each CPU solve (0: all).
    void setSolverThreads(int threads) { mSolverThreads = threads; }
    // The message of the solver failure that ended the last failed pass.
    const std::string &failure() const { return mFailure; }

private:
    using Element = std::shared_ptr<ProcessingElementStruct>;
    struct Pass;

    bool runInternal(bool geometric, AbstractProgress *progress);
    Element setupRefView(Element element) const;
    Element loadViews(Element element, Pass &pass);
    Element computeDepthMap(std::int32_t worker, Element element, Pass &pass);
    Element storeResult(Element element, Pass &pass);
    bool runCpuSolver(const ProcessingElementStruct &element, const Options &options, Pass &pass);
    void mergeBox(const ProcessingElementStruct &element, Pass &pass);

    std::shared_ptr<Workspace> workspace;
    Options mOptions;
    Eigen::Vector3f aabbMin;
    Eigen::Vector3f aabbMax;
    int mSolverThreads = 0;
    std::string mFailure;
};

// The worker indices of a pass: the single worker 0 for the CPU solver.
template <class Solver>
std::vector<std::int32_t> controllerWorkers(const typename Solver::Options &)
{
    return {0};
}

// Builds and runs the solver of one element on the calling thread (the CPU
// form; the GPU solver has its own, runGpuSolver).
template <class Solver>
bool solveElement(const ProcessingElementStruct &element, const typename Solver::Options &options,
                  AbstractProgress *progress)
{
    Solver solver(element.refView, element.srcViews, options, progress);
    return solver.run();
}

// The CPU instance, built in the library.
extern template class Controller<NURVO>;
