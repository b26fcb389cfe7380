#pragma once

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class AbstractProgress;
class Workspace;
namespace MeshIO {
struct Mesh;
}

// Regularisation of the range-image integration.
enum class OptimizationMethod : std::int32_t { TV = 0, TGV = 1 };

// One view the fusion visits: a reference view of one of its workspace inputs.
struct WorkspaceViewTask {
  std::uint64_t sourceIndex = 0;         // position of the workspace in the fusion's input list
  std::shared_ptr<Workspace> workspace;  // the workspace holding the view
  std::int32_t viewId = 0;               // index of the view in the workspace's view list
};

// Mesh extraction and simplification of the fusion's export.
struct MeshExtractionOptions {
  // (mesh, target triangle count, vertices whose edges may collapse or null for all) -> the
  // simplified copy; open-boundary vertices stay where they are.
  using Simplifier =
      std::function<MeshIO::Mesh(const MeshIO::Mesh&, std::uint64_t, const std::vector<std::int32_t>*)>;

  std::uint8_t compute_reliability = 0;  // per-vertex reliability of the merged mesh from the views
  float simplification_factor = 1.0f;    // divides each treetop mesh's triangle count before the merge
  std::uint64_t max_n_triangles = 0;     // triangle budget of the merged mesh; 0: none
  // Required when simplifying; empty means none.
  Simplifier simplifier;
};

// Options of the adaptive mesh fusion; scene units are the units of the input coordinates.
struct AdaptiveMeshFusionOptions {
  double level_offset = 0.0;                // octree level offset of every spawn task; positive: coarser
  std::uint8_t mesh_extraction_method = 0;  // mesh extraction; also names the final mesh file
  std::uint32_t min_samples_per_voxel = 1;  // spawned nodes with fewer samples are dropped
  std::int32_t balancing_mode = 2;          // 2:1 balance: 0 corners, edges, faces; 1 edges, faces; 2 faces
  float voxel_size = std::numeric_limits<float>::quiet_NaN();  // NaN: adaptive; else dense cells of this edge
  std::uint8_t reserved_flag = 0;           // not read
  std::uint8_t filtered_spawning = 1;       // spawn from the filtered depth maps
  std::uint8_t filtered_voting = 1;         // vote from the filtered depth maps
  std::uint8_t geometric_maps = 0;          // "geometric" rather than "photometric" depth maps
  std::uint8_t mipmaps = 1;                 // depth pyramids in the reliability pass
  std::uint8_t mipmap_levels = 8;           // pyramid levels
  std::uint8_t nearest_neighbour_sampling = 0;  // nearest-neighbour depth sampling
  Eigen::Vector3f bbox_min = Eigen::Vector3f::Zero();  // scene box; the run refuses the all-zero box
  Eigen::Vector3f bbox_max = Eigen::Vector3f::Zero();
  std::uint32_t max_voxels_in_memory = 32000000;  // node budget of a treetop and of a batch
  std::int32_t ctf_levels = 2;              // levels computed above a treetop's deepest; -1: all
  AbstractProgress* progress = nullptr;     // progress and cancellation; not owned
  std::vector<std::int32_t> cuda_devices;   // CUDA device ordinals; the first is used
  std::uint64_t iterations = 500;           // optimisation iterations
  float near_surface_width_factor = 6.0f;   // voting interval in front of the surface, in pixel radii
  float occlusion_width_factor = 3.0f;      // voting interval behind it, in near-surface intervals
  float empty_space_weight = 0.5f;          // weight of depth values behind the true surface
  std::uint8_t apply_footprint_weight = 1;  // weight votes by (voxel size / input resolution)^2
  std::uint8_t apply_kernel_coverage_weight = 1;  // weight vote counts by the projected voxel size
  std::uint32_t gradient_direction = 0;     // finite differences: 0 forward, 1 backward, 2 central
  std::uint8_t unvoted_to_full = 1;         // voxels without depth-map votes get one full-space vote
  std::uint64_t min_votes_per_voxel = 0;    // votes of voxels with fewer are removed; 0 and 1 keep all
  std::uint8_t use_weighted_mean = 0;       // weighted-mean data instead of the histogram
  float mean_data_weight = 1.0f;            // data factor in weighted-mean mode
  std::uint8_t use_rebalancing_with_reliability = 1;  // handed to the integration
  double ray_vote_multiplier = 1.0;         // weight of ray votes relative to view votes
  std::uint8_t ignore_view_votes_where_rays = 0;  // drop view votes where rays vote
  std::array<float, 4> tv_parameters = {1.0f / 6.0f, 0.02f, 0.16f, 0.00001f};  // TV: -, relaxation, regularization, -
  float tgv_tau = 0.02f;                    // primal step for tgv_step_size_method 0
  float tgv_sigma = 0.02f;                  // dual step for tgv_step_size_method 0
  float tgv_theta = 1.0f;
  float tgv_regularization = 0.16f;         // data fidelity against smoothness
  float tgv_alpha1 = 2.0f;                  // first-order TGV weight
  float tgv_alpha0 = 0.5f;                  // second-order TGV weight
  float tgv_epsilon = 0.00001f;             // handed to the integration
  std::int32_t tgv_step_size_method = 2;    // 0: tau and sigma; 1, 2: fixed steps of the optimiser
  float tgv_step_scale = 0.99f;
  float tgv_tolerance = 0.000001f;          // minimum energy change to go on
  MeshExtractionOptions mesh_extraction_options;
};
