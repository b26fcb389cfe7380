#pragma once

#include "nurvo/fusion/AdaptiveMeshFusionOptions.h"
#include "nurvo/fusion/SpawnTask.h"
#include "nurvo/fusion/Treetops.h"
#include "nurvo/fusion/ValueFile.h"

#include <Eigen/Core>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class MeshFusionInputSource;
class RayInputSource;
class SrcView;
class TreetopSolver;
struct TimingReport;
namespace MeshIO {
struct Mesh;
}

// The out-of-core adaptive mesh fusion: depth maps of dense workspaces and laser rays become one
// triangle mesh through a sparse octree kept as node files in the working folder. This base holds
// what does not depend on the optimisation method: the inputs, the working files and the initial
// octree; AdaptiveMeshFusion<Method, Gpu> adds the run.
class AdaptiveMeshFusionBase {
 public:
  using Options = AdaptiveMeshFusionOptions;
  using SpawnTasks = std::vector<std::unique_ptr<SpawnTask<SpawnOctree>>>;
  // Hands one loaded view and the ascending indices of the treetop boxes it sees to the
  // integration of the batch in work.
  using ViewIntegration = std::function<void(const SrcView& view, const std::vector<std::uint32_t>& visibleTreetops)>;

  static constexpr std::uint64_t bytesPerVoxel = 161;
  static constexpr std::uint64_t voxelsForMemory(std::uint64_t bytes) { return bytes / bytesPerVoxel; }
  static constexpr std::uint64_t memoryForVoxels(std::uint64_t voxels) { return voxels * bytesPerVoxel; }

  // Takes every reference view of each workspace (in its order) and every ray source. Throws
  // std::runtime_error "AdaptiveMeshFusion requires at least one input source" for an empty list
  // and "Unsupported mesh fusion input source type" for any other entry (an empty one included).
  AdaptiveMeshFusionBase(const std::vector<std::shared_ptr<MeshFusionInputSource>>& sources,
                         const std::string& workingFolder);
  AdaptiveMeshFusionBase(const std::shared_ptr<MeshFusionInputSource>& source, const std::string& workingFolder);
  AdaptiveMeshFusionBase(const AdaptiveMeshFusionBase&) = delete;
  AdaptiveMeshFusionBase& operator=(const AdaptiveMeshFusionBase&) = delete;
  virtual ~AdaptiveMeshFusionBase();
  // Whether the run solves on a CUDA device (needs a listed device) or on the host.
  virtual bool onDevice() const { return true; }

  // The adaptive initial octree: spawn tasks from the views that see the scene box (three to a
  // task) and from the rays (rayPart to a task), run in a task arena of 8, one node file each,
  // merged and balanced into nodes_path (absent when nothing was spawned).
  void initializeSparse(std::uint64_t rayPart = 30000000, std::uint64_t chunkLimit = 25000000);
  // Steps 1 and 2 of initializeSparse: the tasks and their descriptions, views before rays.
  void collectSpawnTasks(SpawnTasks& tasks, std::vector<std::string>& descriptions,
                         std::uint64_t rayPart = 30000000) const;
  void addViewSpawnTask(const std::vector<WorkspaceViewTask>& batch, SpawnTasks& tasks,
                        std::vector<std::string>& descriptions) const;
  // The dense initial octree: cells of edge voxelSize over the scene box, which becomes a cube of
  // 2^level cells. Refuses (std::runtime_error, before writing) a size that is not finite and
  // positive or that needs more than 2^31 - 1 cells along an axis.
  void initializeDense(float voxelSize, std::uint64_t sliceLimit = 25000000, std::uint64_t chunkLimit = 25000000);
  // Balances the merged node file in chunks of at most chunkLimit nodes into outputPath
  // (compact records); deletes the input. No input node: no output.
  void balanceMergedNodes(const std::string& inputPath, const std::string& outputPath, bool dropUnderSampled,
                          std::uint64_t chunkLimit = 25000000);
  // Streams every view through the per-view pipeline; integrate receives each view that sees at
  // least one of the boxes (mins[k], maxs[k]). Throws std::runtime_error when the lists differ.
  void integrateViewsAsync(const ViewIntegration& integrate, const std::vector<Eigen::Vector3f>& mins,
                           const std::vector<Eigen::Vector3f>& maxs);
  // Removes the previous-level value files, both node files and, with mipmaps, the "mipmaps"
  // folder (whose failure throws).
  void removeTemporaryFiles();
  // checkCancel on run_progress when set.
  void checkCancel() const;
  // Replaces the mesh's reliability by one score per vertex: the votes of every view (through
  // the per-view pipeline) plus the angle-weighted ray scores of its faces. Vertices and faces
  // are not changed; exceptions of views, rays and cancellation pass through.
  void meshReliabilityCalc(MeshIO::Mesh& mesh);

  // The coarse-to-fine run: validation, the initial octree, the treetops and their level order
  // in sorted_nodes_path, then every level's batches through the solver. Leaves the node files and
  // each treetop's last value files. Refusals: "Bad parameters for levels, cannot be lower than
  // -1.", "No CUDA devices available" (device runs only), the "BBox validation: ..." messages (a non-finite
  // coordinate included), "Bad mesh extraction enum provided.", and without a solver "The
  // adaptive mesh fusion has no treetop solver" (all std::runtime_error, before any file is written).
  void runCoarseToFine();
  // Levels 0 to maxLevel: each level's batches, then its current value files renamed to previous.
  void walkLevels(TimingReport& timing, std::uint8_t maxLevel);
  // One batch of treetops at `level`: loads the parts, integrates views (and rays on a second
  // thread) through the solver, optimises and writes the current value files of each treetop.
  void processTreetopBatch(const std::vector<int>& indices, std::uint8_t level, TimingReport& timing,
                           std::uint8_t maxLevel);
  // The votes of every ray source into every part (sources one after the other, parts in
  // parallel). Returns at once without ray sources; std::runtime_error "integrateRaysAsync: no
  // octrees to integrate into" without parts.
  void integrateRaysAsync(std::vector<TGVPart>& parts);

  // Treetop t at `level` as set A, with set B from the neighbours' boundary files (neighbourKind:
  // 0 corners, edges and faces; 1 edges and faces; 2 faces), warm-started from t's previous values.
  TGVPart loadPart(int treetop, std::uint8_t level, std::uint8_t neighbourKind, bool allNeighbours,
                   bool withConnectivity);
  // The export's form: all neighbours across corners, edges and faces, with connectivity.
  TGVPart loadPart(int treetop, std::uint8_t level);
  // The treetop's leaves from nodes_path. nurvo::IOError "Could not read nodes from file" when the
  // file ends before the treetop's records.
  std::vector<AdaptiveVoxelData<VoxelDataTGV>> loadTreetopVoxels(const octree_treetop::NodeInfo& treetop) const;
  // The treetop cut at `level` from sorted_nodes_path (leaves not deeper than level, completed
  // to a tiling); keep, when set, filters the voxels. std::runtime_error "cannot load prunned for
  // less than ctf start level" below the start level; the short-file IOError as above.
  std::vector<AdaptiveVoxelData<VoxelDataTGV>> loadTreetopVoxelsToLevel(
      const octree_treetop::NodeInfo& treetop, std::uint8_t level,
      const std::function<bool(const MortonCode&)>& keep = {}) const;
  // Appends to set B the boundary voxels of treetop i that touch the part's treetop across the
  // kinds from firstKind to faces. Throws std::runtime_error "Couldn't open set B file: " + path,
  // "no elements from set B although determined to be relevant!" and "Node must be added to set B
  // sequentially! ..." (after printing the violating codes).
  void appendSetB(TGVPart& part, const MortonCode& partKey, int i, int firstKind);
  // Copies u, r and q of the stored records into the set-A voxels they equal or contain; a voxel
  // finer than its record gets u = 0. A missing file changes nothing.
  void warmStartFromPreviousValues(TGVPart& part, const std::string& path);

  // The run's export: every treetop at its deepest level extracted, simplified when asked,
  // merged (welded), simplified along the seams and to max_n_triangles, given reliability when
  // asked and stored; returns the path. std::runtime_error when simplification is asked without
  // a simplifier (before any output).
  std::string exportMergedMesh();
  // Every treetop's mesh in a file of its own; returns the paths in treetop order.
  std::vector<std::string> exportPartMeshes();

  std::string valueFilePath(bool current, bool boundary, std::size_t treetop) const;

  Options options;
  std::vector<WorkspaceViewTask> view_sources;
  std::vector<std::shared_ptr<RayInputSource>> ray_sources;
  std::string working_folder;
  std::string nodes_path;
  std::string sorted_nodes_path;
  Eigen::Vector3f scene_min = Eigen::Vector3f::Zero();
  Eigen::Vector3f scene_max = Eigen::Vector3f::Zero();
  float root_size = std::numeric_limits<float>::quiet_NaN();
  AbstractProgress* run_progress = nullptr;
  std::vector<octree_treetop::NodeInfo> treetops;
  // The device side of the run (not owned by one run; shared so tests can inspect it).
  std::shared_ptr<TreetopSolver> solver;
};

template <OptimizationMethod Method, bool Gpu>
class AdaptiveMeshFusion : public AdaptiveMeshFusionBase {
 public:
  // Measured peak bytes per voxel of a host batch (korvenda_host_fusion_memory, 2 M voxels): the
  // 156-byte record with the rays' octree tracer while rays vote (244); without rays, or after
  // them, less: the record with 11 floats of set-aside ray votes, then with the TGV's u, v (172).
  static constexpr std::uint64_t hostBytesPerVoxel = 244;
  static constexpr std::uint64_t voxelsForMemory(std::uint64_t bytes) {
    return bytes / (Gpu ? bytesPerVoxel : hostBytesPerVoxel);
  }

  using AdaptiveMeshFusionBase::AdaptiveMeshFusionBase;
  bool onDevice() const override { return Gpu; }
  // The coarse-to-fine run, export and merge; returns the path of the final mesh file.
  std::string run();
  // A fusion over sources and workingFolder with options and solver, run; the path of the mesh.
  static std::string run(const std::vector<std::shared_ptr<MeshFusionInputSource>>& sources,
                         const std::string& workingFolder, const Options& options,
                         std::shared_ptr<TreetopSolver> solver);
};

extern template class AdaptiveMeshFusion<OptimizationMethod::TGV, true>;
extern template class AdaptiveMeshFusion<OptimizationMethod::TGV, false>;

// The fusion's entry. Refuses TV (std::runtime_error "TV on GPU not yet supported", "TV on CPU
// doesn't work, has to be fixed") before anything is touched, then runs TGV on the GPU or on the
// host and, after a successful run, removes its temporary files. Returns the path of the final
// mesh file. solver: the GPU solver of the CUDA library for gpu, the CPU treetop solver of the
// integration library otherwise.
std::string runAdaptiveMeshFusion(const std::vector<std::shared_ptr<MeshFusionInputSource>>& sources,
                                  const std::string& workingFolder, const AdaptiveMeshFusionOptions& options,
                                  OptimizationMethod method, bool gpu,
                                  std::shared_ptr<TreetopSolver> solver = nullptr);
std::string runAdaptiveMeshFusion(const std::shared_ptr<MeshFusionInputSource>& source,
                                  const std::string& workingFolder, const AdaptiveMeshFusionOptions& options,
                                  OptimizationMethod method, bool gpu,
                                  std::shared_ptr<TreetopSolver> solver = nullptr);
