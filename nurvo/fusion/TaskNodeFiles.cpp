#include "nurvo/fusion/TaskNodeFiles.h"

#include "nurvo/IOError.h"
#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/fusion/NodeFile.h"

#include <algorithm>
#include <iostream>

namespace {

template <typename Nodes>
bool writeFullRecords(const std::string& path, const Nodes& nodes) {
  NodeFileWriter<FullNodeRecord> out(path);
  for (const auto& node : nodes) out.put(FullNodeRecord(node.first, node.second));
  return out.finish();
}

}  // namespace

void writeTaskNodeFile(const TaskNodeFileJob& job, std::size_t begin, std::size_t end) {
  const AdaptiveMeshFusionBase& fusion = *job.fusion;
  SpawnOctree octree;
  for (std::size_t i = begin; i < end; ++i) {
    (*job.tasks)[i]->spawn(octree.nodes, fusion.scene_min, fusion.scene_max, fusion.root_size,
                           fusion.options.level_offset);
    octree.sortParallel();
    octree.linearize();
    fusion.checkCancel();
    const std::string name = "nodes_" + std::to_string(i) + ".bin";
    const std::string path = fusion.working_folder + "/" + name;
    if (!writeFullRecords(path, octree.nodes)) throw nurvo::IOError("Could not write nodes to file");
    const std::string line = "File: " + name + ", nr nodes: " + std::to_string(octree.nodes.size()) + ", ";
    {
      std::lock_guard<std::mutex> lock(*job.mutex);
      std::cout << line << (*job.descriptions)[i] << std::endl;
      job.writtenFiles->push_back(path);
    }
    fusion.checkCancel();
    octree.nodes.clear();
  }
}

void flushDenseNodes(const std::string& workingFolder, std::vector<std::string>& denseFiles,
                     std::vector<std::pair<MortonCode, ScaleData>>& nodes) {
  const std::string path = workingFolder + "/nodes_dense_" + std::to_string(denseFiles.size()) + ".bin";
  std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (!writeFullRecords(path, nodes)) throw nurvo::IOError("Could not write codes to file");
  denseFiles.push_back(path);
  nodes.clear();
}
