#pragma once

#include "nurvo/View.h"
#include "nurvo/fusion/AdaptiveMeshFusionOptions.h"
#include "nurvo/fusion/DepthPyramid.h"

#include <Eigen/Core>

#include <tbb/flow_graph.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mvg::geometry {
class Frustum;
}

// The per-view pipeline of the adaptive mesh fusion: views are loaded, given a depth pyramid and
// cached in parallel, at most four at a time, and handed one by one to a serial consumer.

// One view in flight. An empty view means culled or not loadable; later stages pass it on.
struct PipelineViewData {
  std::shared_ptr<SrcView> view;
  std::optional<std::string> pyramidPath;  // only when pyramids are in use
  std::shared_ptr<MipMap::DepthPyramid<float>> pyramid;
  std::vector<std::uint32_t> visibleTreetops;  // ascending box indices not outside the frustum
};

// True when the box [min, max] lies entirely behind one bounding plane of the frustum (its
// corner farthest along the plane normal has n . p + d < 0). A box touching a plane is inside.
bool boxOutsideFrustum(const mvg::geometry::Frustum& frustum, const Eigen::Vector3f& min, const Eigen::Vector3f& max);

namespace view_pipeline {

struct Settings {
  const std::vector<WorkspaceViewTask>* tasks = nullptr;
  std::string workingFolder;
  bool geometric = false;
  bool filtered = true;
  std::int32_t pyramidLevels = 8;
  std::function<void()> notify;
  bool usePyramids = false;
  const std::vector<Eigen::Vector3f>* treetopMins = nullptr;
  const std::vector<Eigen::Vector3f>* treetopMaxs = nullptr;
};

// Culls by the boxes, reads a cached pyramid or loads the view's depth map, calls notify for a
// view that was not culled.
PipelineViewData loadStage(const Settings& settings, std::uint64_t index);
// Builds the pyramid of a loaded view that needs one, then calls notify.
PipelineViewData pyramidStage(const Settings& settings, PipelineViewData data);
// Writes a pyramid built in this call to its cache file; failures are not reported.
PipelineViewData storeStage(const Settings& settings, PipelineViewData data);

}  // namespace view_pipeline

// Streams tasks through a flow graph: source -> limiter (4) -> load -> pyramid -> store ->
// consume (serial) -> release -> the limiter's decrement. consume(const PipelineViewData&) runs
// for every loaded view, followed by notify. Every exception of a stage or of consume cancels
// the graph and leaves this call once the running bodies have returned.
template <typename Consume>
void runViewPipeline(const std::vector<WorkspaceViewTask>& tasks, const std::string& workingFolder, bool geometric,
                     bool filtered, std::int32_t pyramidLevels, const std::function<void()>& notify,
                     Consume&& consume, bool usePyramids, const std::vector<Eigen::Vector3f>* treetopMins,
                     const std::vector<Eigen::Vector3f>* treetopMaxs) {
  namespace flow = tbb::flow;
  const view_pipeline::Settings settings{&tasks,      workingFolder, geometric,   filtered,   pyramidLevels,
                                         notify,      usePyramids,   treetopMins, treetopMaxs};
  flow::graph graph;
  std::uint64_t next = 0;
  flow::input_node<std::uint64_t> source(graph, [&](tbb::flow_control& control) -> std::uint64_t {
    if (next < tasks.size()) return next++;
    control.stop();
    return 0;
  });
  flow::limiter_node<std::uint64_t> limiter(graph, 4);
  flow::function_node<std::uint64_t, PipelineViewData> load(
      graph, flow::unlimited, [&settings](std::uint64_t i) { return view_pipeline::loadStage(settings, i); });
  flow::function_node<PipelineViewData, PipelineViewData> pyramid(
      graph, flow::unlimited,
      [&settings](PipelineViewData data) { return view_pipeline::pyramidStage(settings, std::move(data)); });
  flow::function_node<PipelineViewData, PipelineViewData> store(
      graph, flow::unlimited,
      [&settings](PipelineViewData data) { return view_pipeline::storeStage(settings, std::move(data)); });
  flow::function_node<PipelineViewData, flow::continue_msg> consumer(
      graph, flow::serial, [&](PipelineViewData data) {
        if (data.view) {
          consume(static_cast<const PipelineViewData&>(data));
          notify();
        }
        return flow::continue_msg();
      });
  flow::function_node<flow::continue_msg, flow::continue_msg> release(
      graph, flow::serial, [](const flow::continue_msg&) { return flow::continue_msg(); });
  flow::make_edge(source, limiter);
  flow::make_edge(limiter, load);
  flow::make_edge(load, pyramid);
  flow::make_edge(pyramid, store);
  flow::make_edge(store, consumer);
  flow::make_edge(consumer, release);
  flow::make_edge(release, limiter.decrementer());
  source.activate();
  graph.wait_for_all();
}
