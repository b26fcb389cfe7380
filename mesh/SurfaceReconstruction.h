#pragma once

#include "model/HolmvarenMesh.h"
#include "nurvo/fusion/AdaptiveMeshFusionOptions.h"

#include <QDir>

#include <Eigen/Core>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class DepthmapFilter;
class HolmvarenImageSet;
class HolmvarenPointCloud;
class HolmvarenTrajectory;
class MeshFusionInputSource;
class PointCloudRayInputSource;
class Pose;
class RayPointSizeCalculator;
class Workspace;
namespace Approximator {
class Proxy;
}

// One laser ray input of a surface reconstruction.
struct RayInputSpec
{
    std::shared_ptr<HolmvarenPointCloud> pointCloud; // time-stamped points; required
    std::shared_ptr<HolmvarenTrajectory> trajectory; // sensor path
    std::shared_ptr<RayPointSizeCalculator> sizeCalculator; // empty: estimated
    double pointDensity = 1.0; // share of the points that become rays, [0, 1]
};

// The point density the ray commands use for dense level 0..5 (1, 1, 0.7071,
// 0.5, 0.3536, 0.0884); throws std::runtime_error "Unknown dense
// reconstruction level" for any other level.
double rayPointDensityForLevel(int level);

// The reconstruction's changes to the depth-map filter's defaults: 5 views in
// flight, normal angle 45 degrees, reprojection error 1.8 px, colour test off.
void configureReconstructionFilter(DepthmapFilter &filter);

// The part simplifier handed to the fusion: forwards to simplifyMeshIO.
MeshIO::Mesh simplifyFusedPart(const MeshIO::Mesh &part, std::uint64_t target,
                               const std::vector<std::int32_t> *vertices);

// The job that fuses depth maps of a dense workspace and/or laser rays into a
// mesh in project coordinates: cleaned, optionally reduced, coloured and named
// "Mesh_<time stamp>". A plain settings object; run() changes none of them.
class SurfaceReconstruction
{
public:
    using Ptr = std::shared_ptr<SurfaceReconstruction>;
    // (inputs, working folder, options, method, gpu) -> path of the fused PLY file.
    using Fusion = std::function<std::string(const std::vector<std::shared_ptr<MeshFusionInputSource>> &,
                                             const std::string &, const AdaptiveMeshFusionOptions &,
                                             OptimizationMethod, bool)>;
    // Axis-aligned box in project coordinates.
    struct SceneRange
    {
        Eigen::Vector3d min = Eigen::Vector3d::Zero();
        Eigen::Vector3d max = Eigen::Vector3d::Zero();
    };


    SurfaceReconstruction(std::shared_ptr<HolmvarenImageSet> imageSet, const QDir &workingFolder);

    std::shared_ptr<HolmvarenImageSet> imageSet;
    std::shared_ptr<Workspace> workspace;
    std::vector<RayInputSpec> rayInputs;
    QDir workingFolder;
    std::optional<SceneRange> sceneRange;
    bool useGpu = true;
    std::vector<std::int32_t> gpuDevices;
    // Bytes of the automatic budget on the host road (default: a quarter of the physical memory).
    std::function<std::uint64_t()> hostMemory;
    bool filteredSpawning = true;
    bool filteredVoting = true;
    std::uint64_t maxVoxelsInMemory = 0; // 0: automatic
    std::int64_t minSamplesPerVoxel = 1;
    std::int64_t minVotesPerVoxel = 0;
    std::int32_t balancingMode = 2;
    std::int32_t iterations = 500;
    float regularization = 0.16f;
    float relaxation = 0.02f;
    float emptySpaceWeight = 0.5f;
    float tgvTheta = 1.0f;
    float alpha1 = 2.0f;
    float alpha0 = 0.5f;
    float tolerance = 0.000001f;
    double levelOffset = 0.5;
    float nearSurfaceWidthFactor = 6.0f;
    float occlusionWidthFactor = 3.0f;
    bool unvotedToFull = true;
    bool tgv = true;
    bool mipmaps = true;
    std::int32_t meshExtractionMethod = 0;
    std::int32_t ctfLevels = 2;
    float simplificationFactor = 10.0f;
    std::uint64_t maxTriangles = 0; // 0: no limit
    bool cleanupMesh = true;
    bool cpuNearestNeighbourSampling = false;
    bool applyFootprintWeight = true;
    bool cpuKernelWeightFactor = true;
    bool colorizeMesh = true;
    bool skipDepthmapFiltering = false;
    double rayVoteMultiplier = 3.0;
    double rayColorWeight = 1.0;
    bool ignoreViewVotesWhereRays = false;

    // The fusion call; defaults to runAdaptiveMeshFusion with the GPU treetop solver.
    Fusion fusion;

    // Runs the reconstruction; progress may be null (no phases, no checks).
    // Every failure is an exception (see the .cpp for the table).
    HolmvarenMesh::Ptr run(Approximator::Proxy *progress) const;

    // Removes the working folder and recreates it; false when either fails.
    bool cleanWorkingFolder() const;

    // Refuses, with the run's own messages, a configuration that cannot reach
    // the fusion: no image set and no rays, an automatic budget without TGV,
    // the fusion's TV refusals.
    // Prints nothing; callers use it before long preparatory stages.
    void checkConfiguration() const;

    // The GPU road: useGpu and a listed device; otherwise TGV runs on the host.
    bool onGpu() const;

    // Step 9 without the progress (the run sets it): the fusion options for
    // the fusion pose (identity rotation), the ray sources with rays and the
    // mode; prints the budget and scene lines to out.
    AdaptiveMeshFusionOptions makeFusionOptions(const Pose &fusionPose,
                                                const std::vector<std::shared_ptr<PointCloudRayInputSource>> &raySources,
                                                bool useDepthmaps, std::ostream &out) const;
};
