#include "mesh/SurfaceReconstruction.h"

#include "camera/Bundle.h"
#include "camera/Pose.h"
#include "core/Approximator.h"
#include "core/CudaDevices.h"
#include "core/TimingReport.h"
#include "crs/CsHandler.h"
#include "dense/DenseErrors.h"
#include "dense/DenseReconstructionOptionsNURVO.h"
#include "dense/NurvoProgress.h"
#include "io/registry/FormatRegistry.h"
#include "mesh/MeshCleanup.h"
#include "mesh/MeshSimplification.h"
#include "mesh/PointCloudRayInputSource.h"
#include "mesh/RayAndViewColoring.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenPointCloud.h"
#include "nurvo/DepthmapFilter.h"
#include "nurvo/IOError.h"
#include "nurvo/Workspace.h"
#include "nurvo/cuda/GpuTreetopSolver.h"
#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/integration/CpuTreetopSolver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace {

constexpr double pi = 3.14159265358979323846;

void debugLine(const char *message)
{
    qDebug().noquote() << QStringLiteral("run \"%1\" = %1").arg(QLatin1String(message));
}

// The span file's box, or nothing when it is missing, shorter than 24 bytes
// or holds a non-finite corner.
bool readSpanFile(const Workspace &workspace, Eigen::Vector3f &minimum, Eigen::Vector3f &maximum)
{
    std::ifstream in(workspace.workingFolder + "/span.bin", std::ios::binary);
    if (!in)
        return false;
    unsigned char bytes[24];
    if (!in.read(reinterpret_cast<char *>(bytes), sizeof bytes))
        return false;
    float values[6];
    for (int i = 0; i < 6; ++i) {
        const std::uint32_t bits = std::uint32_t(bytes[4 * i]) | std::uint32_t(bytes[4 * i + 1]) << 8 |
                                   std::uint32_t(bytes[4 * i + 2]) << 16 | std::uint32_t(bytes[4 * i + 3]) << 24;
        std::memcpy(&values[i], &bits, sizeof bits);
        if (!std::isfinite(values[i]))
            return false;
    }
    minimum = Eigen::Vector3f(values[0], values[1], values[2]);
    maximum = Eigen::Vector3f(values[3], values[4], values[5]);
    return true;
}

// The span file's box, else the workspace's bounds (with the notice).
void workspaceBox(const Workspace &workspace, Eigen::Vector3f &minimum, Eigen::Vector3f &maximum, std::ostream &out)
{
    if (readSpanFile(workspace, minimum, maximum))
        return;
    out << "Scene span not found, using workspace min/max" << std::endl;
    minimum.setZero();
    maximum.setZero();
    workspace.computeBounds(minimum, maximum);
}

std::string defaultFusion(const std::vector<std::shared_ptr<MeshFusionInputSource>> &sources, const std::string &folder,
                          const AdaptiveMeshFusionOptions &options, OptimizationMethod method, bool gpu)
{
    std::shared_ptr<TreetopSolver> solver;
    if (gpu)
        solver = std::make_shared<nurvo::cuda::GpuTreetopSolver>();
    else
        solver = std::make_shared<CpuTreetopSolver>();
    return runAdaptiveMeshFusion(sources, folder, options, method, gpu, std::move(solver));
}

Pose fusionPoseFor(const SurfaceReconstruction &job, bool useDepthmaps)
{
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    if (useDepthmaps) {
        const std::shared_ptr<Bundle> &bundle = job.imageSet->bundle();
        if (bundle && !bundle->poses.empty()) {
            const Eigen::Vector3d &c = bundle->poses.begin()->second.center();
            origin = Eigen::Vector3d(std::round(c.x()), std::round(c.y()), std::round(c.z()));
        }
    } else {
        const std::shared_ptr<HolmvarenPointCloud> &cloud = job.rayInputs.front().pointCloud;
        if (!cloud)
            throw std::invalid_argument("SurfaceReconstruction::run: Ray input point cloud is required.");
        origin = Eigen::Vector3d(cloud->origin().x, cloud->origin().y, cloud->origin().z);
    }
    return Pose(Eigen::Matrix3d::Identity(), origin);
}

// Step 6: the ray sources with rays, checked against the fusion origin.
std::vector<std::shared_ptr<PointCloudRayInputSource>> makeRaySources(const std::vector<RayInputSpec> &inputs,
                                                                      const Eigen::Vector3d &origin,
                                                                      Approximator::Proxy *phase)
{
    std::unique_ptr<NurvoProgress> adapter;
    if (phase) {
        adapter = std::make_unique<NurvoProgress>(phase);
        adapter->setTotal(std::int32_t(inputs.size()));
    }
    std::vector<std::shared_ptr<PointCloudRayInputSource>> sources;
    for (const RayInputSpec &spec : inputs) {
        if (!spec.pointCloud)
            throw std::invalid_argument("SurfaceReconstruction::run: Ray input point cloud is required.");
        PointCloudRayInputSource::Parameters parameters;
        parameters.pointCloud = spec.pointCloud;
        parameters.trajectory = spec.trajectory;
        parameters.sizeCalculator = spec.sizeCalculator;
        parameters.pointDensity = spec.pointDensity;
        const Origin &o = spec.pointCloud->origin();
        parameters.shift = Eigen::Vector3f(float(o.x - origin.x()), float(o.y - origin.y()), float(o.z - origin.z()));
        if (spec.pointCloud->size() <= std::size_t(4294967296ull))
            sources.push_back(std::make_shared<PointCloudRayInputSourceImpl<std::uint32_t>>(parameters));
        else
            sources.push_back(std::make_shared<PointCloudRayInputSourceImpl<std::uint64_t>>(parameters));
        if (adapter) {
            adapter->checkCancel();
            adapter->increment(1);
        }
    }
    std::vector<std::shared_ptr<PointCloudRayInputSource>> kept;
    for (auto &source : sources) {
        if (source->rayCount() != 0)
            kept.push_back(source);
        else
            std::cout << "Warning: dropping empty ray input source (no rays generated)." << std::endl;
    }
    if (kept.empty())
        throw std::runtime_error("No rays were generated from the provided ray input sources");
    const double tolerance = origin.cwiseAbs().maxCoeff() * 0.000001 + 0.001;
    for (const auto &source : kept)
        if ((source->offset() - origin).norm() > tolerance)
            throw std::invalid_argument("Ray input source origins do not match the fusion origin.");
    return kept;
}

void runDepthmapFilter(const SurfaceReconstruction &job, Approximator::Proxy *phase)
{
    std::unique_ptr<NurvoProgress> adapter;
    if (phase)
        adapter = std::make_unique<NurvoProgress>(phase);
    try {
        DepthmapFilter filter(job.workspace);
        configureReconstructionFilter(filter);
        filter.run(false, adapter.get(), job.skipDepthmapFiltering);
    } catch (const nurvo::IOError &) {
        throw denseError("error_dense_io");
    }
}

} // namespace

void configureReconstructionFilter(DepthmapFilter &filter)
{
    filter.maxLiveTokens = 5;
    filter.maxNormalAngle = float(45.0 * pi / 180.0);
    filter.maxReprojectionError = 1.8f;
    filter.maxColorDistance = 10000000000.f;
}

double rayPointDensityForLevel(int level)
{
    static const double exponents[] = {0.0, 0.0, 0.5, 1.0, 1.5, 3.5};
    if (level < 0 || level > 5)
        throw std::runtime_error("Unknown dense reconstruction level");
    return 1.0 / std::pow(2.0, exponents[level]);
}

MeshIO::Mesh simplifyFusedPart(const MeshIO::Mesh &part, std::uint64_t target, const std::vector<std::int32_t> *vertices)
{
    return simplifyMeshIO(part, target, vertices);
}

SurfaceReconstruction::SurfaceReconstruction(std::shared_ptr<HolmvarenImageSet> imageSet_, const QDir &workingFolder_)
    : imageSet(std::move(imageSet_))
    , workingFolder(workingFolder_)
    , hostMemory(defaultHostMemoryBudget)
    , fusion(defaultFusion)
{
}

bool SurfaceReconstruction::cleanWorkingFolder() const
{
    QDir folder(workingFolder);
    if (!folder.removeRecursively())
        return false;
    return folder.mkpath(QStringLiteral("."));
}

void SurfaceReconstruction::checkConfiguration() const
{
    if (!imageSet && rayInputs.empty())
        throw std::logic_error("Rays-only fusion requested (null image set), but no ray inputs were provided");
    if (maxVoxelsInMemory == 0 && !tgv)
        throw std::invalid_argument("Invalid optimization method");
    if (!tgv && onGpu())
        throw std::runtime_error("TV on GPU not yet supported");
    if (!tgv)
        throw std::runtime_error("TV on CPU doesn't work, has to be fixed");
}

bool SurfaceReconstruction::onGpu() const
{
    return useGpu && !gpuDevices.empty();
}

AdaptiveMeshFusionOptions SurfaceReconstruction::makeFusionOptions(
    const Pose &fusionPose, const std::vector<std::shared_ptr<PointCloudRayInputSource>> &raySources,
    bool useDepthmaps, std::ostream &out) const
{
    AdaptiveMeshFusionOptions options;
    if (maxVoxelsInMemory != 0) {
        // The fusion counts voxels in 32 bits; larger settings take its maximum.
        const std::uint64_t budget = std::min<std::uint64_t>(maxVoxelsInMemory, std::numeric_limits<std::uint32_t>::max());
        options.max_voxels_in_memory = std::uint32_t(budget);
        out << "Max voxels in memory (manual): " << budget << std::endl;
    } else {
        // Without a device the host road takes a quarter of the physical memory.
        const std::uint64_t memory = onGpu()
                                         ? 3 * (SysUtils::minCudaDeviceMemory(std::vector<int>(gpuDevices.begin(), gpuDevices.end())) / 4)
                                         : hostMemory();
        out << "Memory: " << memory;
        if (!tgv) {
            out << std::endl;
            throw std::invalid_argument("Invalid optimization method");
        }
        const std::uint64_t voxels = onGpu() ? AdaptiveMeshFusion<OptimizationMethod::TGV, true>::voxelsForMemory(memory)
                                             : AdaptiveMeshFusion<OptimizationMethod::TGV, false>::voxelsForMemory(memory);
        const std::uint64_t budget = std::min<std::uint64_t>(voxels, std::numeric_limits<std::uint32_t>::max());
        options.max_voxels_in_memory = std::uint32_t(budget);
        out << std::endl << "Max voxels in memory (auto): " << budget << std::endl;
    }
    options.cuda_devices = gpuDevices;

    options.level_offset = levelOffset;
    options.mesh_extraction_method = std::uint8_t(meshExtractionMethod & 0xFF);
    options.min_samples_per_voxel = std::uint32_t(std::uint64_t(minSamplesPerVoxel) & 0xFFFFFFFFu);
    options.balancing_mode = balancingMode;
    options.filtered_spawning = filteredSpawning;
    options.filtered_voting = filteredVoting;
    options.mipmaps = mipmaps;
    options.nearest_neighbour_sampling = cpuNearestNeighbourSampling;
    options.ctf_levels = ctfLevels;
    options.iterations = std::uint64_t(std::int64_t(iterations));
    options.near_surface_width_factor = nearSurfaceWidthFactor;
    options.occlusion_width_factor = occlusionWidthFactor;
    options.empty_space_weight = emptySpaceWeight;
    options.apply_footprint_weight = applyFootprintWeight;
    options.apply_kernel_coverage_weight = cpuKernelWeightFactor;
    options.unvoted_to_full = unvotedToFull;
    options.min_votes_per_voxel = std::uint64_t(minVotesPerVoxel);
    options.ray_vote_multiplier = rayVoteMultiplier;
    options.ignore_view_votes_where_rays = ignoreViewVotesWhereRays;
    options.tv_parameters[1] = relaxation;
    options.tv_parameters[2] = regularization;
    options.tgv_theta = tgvTheta;
    options.tgv_regularization = regularization;
    options.tgv_alpha1 = alpha1;
    options.tgv_alpha0 = alpha0;
    options.tgv_tolerance = tolerance;

    Eigen::Vector3f minimum, maximum;
    if (sceneRange) {
        const Eigen::Matrix<double, 3, 4> toFusion = fusionPose.asMatrix();
        minimum = (toFusion * sceneRange->min.homogeneous()).cast<float>();
        maximum = (toFusion * sceneRange->max.homogeneous()).cast<float>();
    } else if (raySources.empty()) {
        workspaceBox(*workspace, minimum, maximum, out);
    } else {
        minimum = raySources.front()->bounds().min;
        maximum = raySources.front()->bounds().max;
        for (const auto &source : raySources) {
            minimum = minimum.cwiseMin(source->bounds().min);
            maximum = maximum.cwiseMax(source->bounds().max);
        }
        if (useDepthmaps) {
            Eigen::Vector3f spanMin, spanMax;
            workspaceBox(*workspace, spanMin, spanMax, out);
            minimum = minimum.cwiseMin(spanMin);
            maximum = maximum.cwiseMax(spanMax);
        }
    }
    options.bbox_min = minimum;
    options.bbox_max = maximum;
    out << "Scene range: " << minimum << " - " << maximum << std::endl;

    options.mesh_extraction_options.compute_reliability = 1;
    options.mesh_extraction_options.simplification_factor = simplificationFactor;
    options.mesh_extraction_options.max_n_triangles = std::uint64_t(double(maxTriangles) * 1.1);
    options.mesh_extraction_options.simplifier = simplifyFusedPart;
    return options;
}

HolmvarenMesh::Ptr SurfaceReconstruction::run(Approximator::Proxy *progress) const
{
    TimingReport timing;
    const auto start = std::chrono::steady_clock::now();
    timing.lastLap = start;

    // Inputs and mode.
    if (!imageSet && rayInputs.empty())
        throw std::logic_error("Rays-only fusion requested (null image set), but no ray inputs were provided");
    const bool useDepthmaps = imageSet && workspace;
    const bool combined = useDepthmaps && !rayInputs.empty();
    if (!useDepthmaps) {
        if (!imageSet && workspace)
            std::cout << "Warning: skipping the set workspace for rays-only fusion (null image set)." << std::endl;
        if (rayInputs.empty())
            throw std::logic_error("Workplace not initialized");
    }

    if (!cleanWorkingFolder())
        throw denseError("failed_cleaning_working_folder");

    const Pose fusionPose = fusionPoseFor(*this, useDepthmaps);

    std::shared_ptr<Approximator::Main> main;
    std::size_t filterPhase = 0, fusionPhase = 1;
    if (progress) {
        main = progress->cast<Approximator::Main>(combined ? 3 : 2);
        if (combined) {
            main->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("Generating rays"), 0.2);
            main->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("Depthmap filtering"), 0.1);
            main->setPhase(2, Approximator::Fn::Constant(1.0), QStringLiteral("Surface reconstruction"), 0.7);
            filterPhase = 1;
            fusionPhase = 2;
        } else if (useDepthmaps) {
            main->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("Depthmap filtering"), 0.1);
            main->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("Surface reconstruction"), 0.9);
        } else {
            main->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("Generating rays"), 0.2);
            main->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("Surface reconstruction"), 0.8);
        }
        Q_EMIT main->statusChanged(false, QCoreApplication::translate("QmvHolmvaren", "calculating_mesh"));
    }

    std::vector<std::shared_ptr<PointCloudRayInputSource>> raySources;
    if (!rayInputs.empty())
        raySources = makeRaySources(rayInputs, fusionPose.center(), main ? &main->proxy(0) : nullptr);

    if (useDepthmaps)
        runDepthmapFilter(*this, main ? &main->proxy(filterPhase) : nullptr);

    timing.lap("Workspace setup");
    std::vector<std::shared_ptr<MeshFusionInputSource>> inputs;
    std::vector<RayInputSource *> rayPointers;
    if (useDepthmaps)
        inputs.push_back(workspace);
    for (const auto &source : raySources) {
        inputs.push_back(source);
        rayPointers.push_back(source.get());
    }

    std::string meshPath;
    Eigen::AlignedBox3d fusionBox;
    {
        std::unique_ptr<NurvoProgress> adapter;
        try {
            AdaptiveMeshFusionOptions options = makeFusionOptions(fusionPose, raySources, useDepthmaps, std::cout);
            if (main) {
                adapter = std::make_unique<NurvoProgress>(&main->proxy(fusionPhase));
                options.progress = adapter.get();
            }
            fusionBox = Eigen::AlignedBox3d(options.bbox_min.cast<double>(), options.bbox_max.cast<double>());
            meshPath = fusion(inputs, workingFolder.absolutePath().toUtf8().toStdString(), options,
                              tgv ? OptimizationMethod::TGV : OptimizationMethod::TV, onGpu());
        } catch (const nurvo::IOError &) {
            throw denseError("error_dense_io");
        }
    }
    timing.lap("Adaptive mesh fusion");

    HolmvarenMesh::Ptr result;
    {
        Approximator::Run quiet;
        const QString path = QString::fromStdString(meshPath);
        HolmvarenMesh::load(meshFormatForFile(path), result, path, &quiet.root(), CsHandler::defaultHandler());
    }
    if (main)
        main->checkPoint();
    debugLine("Mesh extracted and simplified.");
    timing.lap("Mesh loading");

    if (cleanupMesh) {
        debugLine("Starting mesh cleanup.");
        MeshCleanup::Options cleanup;
        cleanup.boundingBox = fusionBox;
        MeshCleanup::run(result, cleanup);
    }
    timing.lap("Mesh cleanup");
    if (main)
        main->checkPoint();

    result->transform(fusionPose.inverse().asMatrix());

    if (maxTriangles != 0 && result->triangles().size() > maxTriangles) {
        debugLine("Starting 2nd phase mesh simplification.");
        Approximator::Run quiet;
        result = MeshSimplification(maxTriangles, result.get()).run(quiet.root());
    }
    timing.lap("Mesh simplification (2nd phase)");

    if (colorizeMesh)
        colorizeMeshFromRaysAndViews(result.get(), useDepthmaps ? imageSet.get() : nullptr, rayPointers, true, nullptr,
                                     float(rayColorWeight));
    timing.lap("Mesh colorizing");

    result->name = QStringLiteral("Mesh_%1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd-hh_mm_ss")));
    result->notifyNameChanged();

    cleanWorkingFolder();

    timing.total += double(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    timing.print("SurfaceReconstruction::run", std::cout);
    return result;
}
