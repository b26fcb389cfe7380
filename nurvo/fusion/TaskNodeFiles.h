#pragma once

#include "nurvo/fusion/MortonCode.h"
#include "nurvo/fusion/ScaleData.h"
#include "nurvo/fusion/SpawnTask.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class AdaptiveMeshFusionBase;

// What the spawn tasks of the sparse initialisation share: the fusion (read only), the tasks and
// their descriptions, and the list of written node files with its mutex.
struct TaskNodeFileJob {
  const AdaptiveMeshFusionBase* fusion = nullptr;
  const std::vector<std::unique_ptr<SpawnTask<SpawnOctree>>>* tasks = nullptr;
  const std::vector<std::string>* descriptions = nullptr;
  std::mutex* mutex = nullptr;
  std::vector<std::string>* writtenFiles = nullptr;
};

// For each task index in [begin, end): spawns the task into a linear octree, writes it as
// "nodes_<i>.bin" (full records) and, under the mutex, prints "File: <name>, nr nodes: <n>, " with
// the task's description and appends the path to the written files. Throws nurvo::IOError
// "Could not write nodes to file"; run_progress may stop the loop before and after each write.
void writeTaskNodeFile(const TaskNodeFileJob& job, std::size_t begin, std::size_t end);

// Writes the dense nodes (sorted here, keys unique) as "nodes_dense_<n>.bin", n being the number
// of files listed so far; appends the path and empties the nodes. Throws nurvo::IOError "Could
// not write codes to file".
void flushDenseNodes(const std::string& workingFolder, std::vector<std::string>& denseFiles,
                     std::vector<std::pair<MortonCode, ScaleData>>& nodes);
