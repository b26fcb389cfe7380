#include "mesh/SurfaceReconstruction.h"

#include "camera/Bundle.h"
#include "camera/Pose.h"
#include "core/Approximator.h"
#include "mesh/PointCloudRayInputSource.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTrajectory.h"
#include "nurvo/DepthmapFilter.h"
#include "nurvo/IOError.h"
#include "nurvo/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

using Inputs = std::vector<std::shared_ptr<MeshFusionInputSource>>;

template <typename F>
std::string messageOf(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "(no exception)";
}

// An n x n vertex grid of unit cells in the fusion frame, every vertex with confidence 1.
std::string writeGridPly(const QString &folder, int n)
{
    const std::string path = (folder + "/mesh.ply").toStdString();
    std::ofstream out(path);
    out << "ply\nformat ascii 1.0\nelement vertex " << n * n
        << "\nproperty float x\nproperty float y\nproperty float z\nproperty float confidence\n"
        << "element face " << 2 * (n - 1) * (n - 1) << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            out << x << ' ' << y << " 0.5 1\n";
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const int a = y * n + x;
            out << "3 " << a << ' ' << a + 1 << ' ' << a + n + 1 << "\n3 " << a << ' ' << a + n + 1 << ' ' << a + n
                << '\n';
        }
    return path;
}

void writeSpan(const std::string &path, const std::vector<float> &values)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(values.data()), std::streamsize(values.size() * sizeof(float)));
}

// A scanned 11 x 11 m patch at z 0 (local), seen from a straight flight line
// 10 m above it; coordinates around origin.
RayInputSpec scan(const Origin &origin, double density = 1.0)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->setOrigin(origin);
    std::vector<double> times;
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x <= 10; ++x) {
            PointXYZRGBL p;
            p.x = float(x);
            p.y = float(y);
            p.red = 200;
            cloud->addPoint(p, false);
            times.push_back(1.0 + 0.01 * (y * 11 + x));
        }
    cloud->resetHistory();
    cloud->gpsTimes() = times;
    auto trajectory = std::make_shared<HolmvarenTrajectory>();
    trajectory->points() = {{0.0, origin.x - 5, origin.y + 5, origin.z + 10},
                            {10.0, origin.x + 15, origin.y + 5, origin.z + 10}};
    trajectory->setTimeIsRelativeValue(false);
    RayInputSpec spec;
    spec.pointCloud = cloud;
    spec.trajectory = trajectory;
    spec.pointDensity = density;
    return spec;
}

struct SurfaceReconstructionRun : ::testing::Test
{
    QTemporaryDir temp;
    QString work() const { return temp.path() + "/surface"; }
    std::shared_ptr<HolmvarenImageSet> imageSet = std::make_shared<HolmvarenImageSet>();
    std::shared_ptr<Workspace> workspace = std::make_shared<Workspace>();

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        QDir(temp.path()).mkpath("ws");
        workspace->workingFolder = (temp.path() + "/ws").toStdString();
    }

    void setFirstPose(const Eigen::Vector3d &centre)
    {
        imageSet->bundle()->poses[7] = Pose(Eigen::Matrix3d::Identity(), centre);
        imageSet->bundle()->poses[9] = Pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(100, 100, 100));
    }

    // A depth-map job whose fusion writes an n x n grid and records its options.
    SurfaceReconstruction job(int n, AdaptiveMeshFusionOptions *seen = nullptr)
    {
        SurfaceReconstruction r(imageSet, QDir(work()));
        r.workspace = workspace;
        r.maxVoxelsInMemory = 1000;
        r.colorizeMesh = false;
        r.cleanupMesh = false;
        r.fusion = [n, seen](const Inputs &, const std::string &folder, const AdaptiveMeshFusionOptions &options,
                             OptimizationMethod, bool) {
            if (seen)
                *seen = options;
            return writeGridPly(QString::fromStdString(folder), n);
        };
        return r;
    }
};

TEST(RayPointDensity, LevelsAndUnknownLevel)
{
    const struct { int level; double density; } cases[] = {{0, 1.0}, {1, 1.0}, {2, 0.70710678}, {3, 0.5},
                                                            {4, 0.35355339}, {5, 0.08838835}};
    for (const auto &c : cases)
        EXPECT_NEAR(rayPointDensityForLevel(c.level), c.density, 1e-8) << c.level;
    for (int level : {-1, 6})
        EXPECT_EQ(messageOf([&] { rayPointDensityForLevel(level); }), "Unknown dense reconstruction level");
}

TEST(ReconstructionFilter, ChangesFourDefaults)
{
    DepthmapFilter filter(std::make_shared<Workspace>());
    configureReconstructionFilter(filter);
    EXPECT_EQ(filter.maxLiveTokens, 5u);
    EXPECT_FLOAT_EQ(filter.maxNormalAngle, float(M_PI / 4));
    EXPECT_FLOAT_EQ(filter.maxReprojectionError, 1.8f);
    EXPECT_FLOAT_EQ(filter.maxColorDistance, 1e10f);
}

TEST_F(SurfaceReconstructionRun, ModeErrorsLeaveTheFolderAlone)
{
    QDir().mkpath(work());
    writeSpan((work() + "/keep").toStdString(), {1});
    struct Case {
        bool imageSet, workspace, nullCloud;
        const char *message;
    } cases[] = {
        {false, false, false, "Rays-only fusion requested (null image set), but no ray inputs were provided"},
        {false, true, false, "Rays-only fusion requested (null image set), but no ray inputs were provided"},
        {true, false, false, "Workplace not initialized"},
    };
    for (const Case &c : cases) {
        SurfaceReconstruction r(c.imageSet ? imageSet : nullptr, QDir(work()));
        if (c.workspace)
            r.workspace = workspace;
        EXPECT_EQ(messageOf([&] { r.run(nullptr); }), c.message);
        EXPECT_TRUE(QFile::exists(work() + "/keep")) << c.message;
    }
    // Rays only, first input without a cloud: refused after the folder is cleaned.
    SurfaceReconstruction r(nullptr, QDir(work()));
    r.rayInputs.resize(1);
    EXPECT_EQ(messageOf([&] { r.run(nullptr); }), "SurfaceReconstruction::run: Ray input point cloud is required.");
}

TEST(SurfaceReconstructionConfiguration, RefusesWhatCannotReachTheFusion)
{
    struct Case {
        std::uint64_t budget;
        bool tgv, gpu;
        std::vector<std::int32_t> devices;
        const char *message; // empty: accepted
    } cases[] = {
        // Without a usable device TGV takes the host road, with either budget.
        {0, true, true, {}, ""},
        {0, false, true, {0}, "Invalid optimization method"},
        {0, false, true, {}, "Invalid optimization method"},
        {5, true, false, {0}, ""},
        {5, false, true, {0}, "TV on GPU not yet supported"},
        {5, false, false, {0}, "TV on CPU doesn't work, has to be fixed"},
        {5, false, true, {}, "TV on CPU doesn't work, has to be fixed"},
        {5, true, true, {}, ""},
        {0, true, true, {0}, ""},
        {5, true, true, {1}, ""},
    };
    for (const Case &c : cases) {
        SurfaceReconstruction r(std::make_shared<HolmvarenImageSet>(), QDir("/nonexistent"));
        r.maxVoxelsInMemory = c.budget;
        r.tgv = c.tgv;
        r.useGpu = c.gpu;
        r.gpuDevices = c.devices;
        const std::string got = messageOf([&] { r.checkConfiguration(); });
        EXPECT_EQ(got, *c.message ? std::string(c.message) : std::string("(no exception)")) << c.budget << c.tgv << c.gpu;
    }
    SurfaceReconstruction none(nullptr, QDir("/nonexistent"));
    EXPECT_THROW(none.checkConfiguration(), std::logic_error);
}

TEST_F(SurfaceReconstructionRun, EverySettingReachesItsFusionOption)
{
    SurfaceReconstruction r(imageSet, QDir(work()));
    r.workspace = workspace;
    r.gpuDevices = {3, 1};
    r.filteredSpawning = false;
    r.filteredVoting = false;
    r.maxVoxelsInMemory = 1234;
    r.minSamplesPerVoxel = (std::int64_t(1) << 32) + 7; // low 32 bits
    r.minVotesPerVoxel = 9;
    r.balancingMode = 1;
    r.iterations = 77;
    r.regularization = 0.3f;
    r.relaxation = 0.04f;
    r.emptySpaceWeight = 0.6f;
    r.tgvTheta = 0.9f;
    r.alpha1 = 2.5f;
    r.alpha0 = 0.7f;
    r.tolerance = 1e-4f;
    r.levelOffset = -2.0;
    r.nearSurfaceWidthFactor = 5.0f;
    r.occlusionWidthFactor = 2.0f;
    r.unvotedToFull = false;
    r.mipmaps = false;
    r.meshExtractionMethod = 0x102; // low byte
    r.ctfLevels = -1;
    r.simplificationFactor = 4.0f;
    r.maxTriangles = 1000000;
    r.cpuNearestNeighbourSampling = true;
    r.applyFootprintWeight = false;
    r.cpuKernelWeightFactor = false;
    r.rayVoteMultiplier = 2.5;
    r.ignoreViewVotesWhereRays = true;
    r.sceneRange = SurfaceReconstruction::SceneRange{{10, 20, 30}, {14, 26, 31}};
    const Pose pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(10, 20, 30));
    std::ostringstream out;
    const AdaptiveMeshFusionOptions o = r.makeFusionOptions(pose, {}, true, out);

    EXPECT_EQ(o.max_voxels_in_memory, 1234u);
    EXPECT_EQ(o.cuda_devices, (std::vector<std::int32_t>{3, 1}));
    EXPECT_EQ(o.filtered_spawning, 0);
    EXPECT_EQ(o.filtered_voting, 0);
    EXPECT_EQ(o.min_samples_per_voxel, 7u);
    EXPECT_EQ(o.min_votes_per_voxel, 9u);
    EXPECT_EQ(o.balancing_mode, 1);
    EXPECT_EQ(o.iterations, 77u);
    EXPECT_EQ(o.tv_parameters[1], 0.04f);
    EXPECT_EQ(o.tv_parameters[2], 0.3f);
    EXPECT_EQ(o.tgv_regularization, 0.3f);
    EXPECT_EQ(o.empty_space_weight, 0.6f);
    EXPECT_EQ(o.tgv_theta, 0.9f);
    EXPECT_EQ(o.tgv_alpha1, 2.5f);
    EXPECT_EQ(o.tgv_alpha0, 0.7f);
    EXPECT_EQ(o.tgv_tolerance, 1e-4f);
    EXPECT_EQ(o.level_offset, -2.0);
    EXPECT_EQ(o.near_surface_width_factor, 5.0f);
    EXPECT_EQ(o.occlusion_width_factor, 2.0f);
    EXPECT_EQ(o.unvoted_to_full, 0);
    EXPECT_EQ(o.mipmaps, 0);
    EXPECT_EQ(o.mesh_extraction_method, 2);
    EXPECT_EQ(o.ctf_levels, -1);
    EXPECT_EQ(o.nearest_neighbour_sampling, 1);
    EXPECT_EQ(o.apply_footprint_weight, 0);
    EXPECT_EQ(o.apply_kernel_coverage_weight, 0);
    EXPECT_EQ(o.ray_vote_multiplier, 2.5);
    EXPECT_EQ(o.ignore_view_votes_where_rays, 1);
    EXPECT_EQ(o.mesh_extraction_options.compute_reliability, 1);
    EXPECT_EQ(o.mesh_extraction_options.simplification_factor, 4.0f);
    EXPECT_EQ(o.mesh_extraction_options.max_n_triangles, 1100000u);
    EXPECT_TRUE(bool(o.mesh_extraction_options.simplifier));
    // The given range, moved into the fusion frame; no span notice.
    EXPECT_EQ(o.bbox_min, Eigen::Vector3f(0, 0, 0));
    EXPECT_EQ(o.bbox_max, Eigen::Vector3f(4, 6, 1));
    EXPECT_EQ(out.str(), "Max voxels in memory (manual): 1234\nScene range: 0\n0\n0 - 4\n6\n1\n");
    // Defaults that the run leaves alone.
    const AdaptiveMeshFusionOptions d;
    EXPECT_EQ(o.tv_parameters[0], d.tv_parameters[0]);
    EXPECT_EQ(o.tgv_step_size_method, d.tgv_step_size_method);
    EXPECT_TRUE(std::isnan(o.voxel_size));
}

TEST_F(SurfaceReconstructionRun, BudgetLines)
{
    const Pose pose;
    writeSpan(workspace->workingFolder + "/span.bin", {0, 0, 0, 1, 1, 1});
    struct Case {
        std::uint64_t budget;
        bool tgv;
        std::vector<std::int32_t> devices;
        std::uint32_t expected;
        const char *prefix;
        const char *error;
    } cases[] = {
        // No device: the host memory over the host road's bytes per voxel (244).
        {0, true, {}, 100000000, "Memory: 24400000000\nMax voxels in memory (auto): 100000000\n", ""},
        {0, false, {}, 0, "Memory: 24400000000\n", "Invalid optimization method"},
        {250, false, {}, 250, "Max voxels in memory (manual): 250\n", ""},
        // Above the fusion's 32-bit count: clamped, and the line says so.
        {5000000000ull, true, {}, 4294967295u, "Max voxels in memory (manual): 4294967295\n", ""},
    };
    for (const Case &c : cases) {
        SurfaceReconstruction r(imageSet, QDir(work()));
        r.workspace = workspace;
        r.maxVoxelsInMemory = c.budget;
        r.tgv = c.tgv;
        r.gpuDevices = c.devices;
        r.hostMemory = [] { return std::uint64_t(24400000000ull); };
        std::ostringstream out;
        AdaptiveMeshFusionOptions o;
        const std::string got = messageOf([&] { o = r.makeFusionOptions(pose, {}, true, out); });
        EXPECT_EQ(out.str().substr(0, std::strlen(c.prefix)), c.prefix);
        if (*c.error) {
            EXPECT_EQ(got, c.error);
            EXPECT_EQ(out.str(), c.prefix);
        } else {
            EXPECT_EQ(o.max_voxels_in_memory, c.expected);
        }
    }
    // maxTriangles 0 stays 0.
    SurfaceReconstruction r(imageSet, QDir(work()));
    r.workspace = workspace;
    r.maxVoxelsInMemory = 1;
    std::ostringstream out;
    EXPECT_EQ(r.makeFusionOptions(pose, {}, true, out).mesh_extraction_options.max_n_triangles, 0u);
}

TEST_F(SurfaceReconstructionRun, SpanFileOrWorkspaceBounds)
{
    // Tie points whose bounds are about (-1, -1, -1) - (1, 1, 1).
    for (int i = 0; i < 2; ++i) {
        PointData p;
        p.position = Eigen::Vector3f::Constant(i ? 1.f : -1.f);
        workspace->points.push_back(p);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *name;
        std::vector<float> span; // empty: no file
        bool fromSpan;
    } cases[] = {
        {"present", {5, 6, 7, 8, 9, 10}, true},
        {"short", {5, 6, 7, 8, 9}, false},
        {"non-finite", {5, 6, 7, 8, nan, 10}, false},
        {"absent", {}, false},
    };
    const std::string spanPath = workspace->workingFolder + "/span.bin";
    for (const Case &c : cases) {
        QFile::remove(QString::fromStdString(spanPath));
        if (!c.span.empty())
            writeSpan(spanPath, c.span);
        SurfaceReconstruction r(imageSet, QDir(work()));
        r.workspace = workspace;
        r.maxVoxelsInMemory = 1;
        std::ostringstream out;
        const AdaptiveMeshFusionOptions o = r.makeFusionOptions(Pose(), {}, true, out);
        const bool notice = out.str().find("Scene span not found, using workspace min/max\n") != std::string::npos;
        EXPECT_EQ(notice, !c.fromSpan) << c.name;
        if (c.fromSpan) {
            EXPECT_EQ(o.bbox_min, Eigen::Vector3f(5, 6, 7)) << c.name;
            EXPECT_EQ(o.bbox_max, Eigen::Vector3f(8, 9, 10)) << c.name;
        } else {
            Eigen::Vector3f lo, hi;
            workspace->computeBounds(lo, hi);
            EXPECT_EQ(o.bbox_min, lo) << c.name;
            EXPECT_EQ(o.bbox_max, hi) << c.name;
            EXPECT_LT(o.bbox_min.x(), -0.99f) << c.name;
        }
    }
}

TEST_F(SurfaceReconstructionRun, RunPlacesNamesAndEmptiesTheFolder)
{
    setFirstPose({2.5, -2.5, 0.4});
    writeSpan(workspace->workingFolder + "/span.bin", {-1, -1, -1, 30, 30, 2});
    AdaptiveMeshFusionOptions seen;
    SurfaceReconstruction r = job(15, &seen);
    r.cleanupMesh = true; // a 225-vertex reliable grid survives the cleanup
    QDir().mkpath(work());
    writeSpan((work() + "/stale").toStdString(), {1});

    testing::internal::CaptureStdout();
    const QString before = QDateTime::currentDateTime().toString("yyyy_MM_dd-hh_mm_ss");
    HolmvarenMesh::Ptr mesh = r.run(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(mesh);
    // The cleanup may trim a corner ear or two; the grid stays.
    EXPECT_GT(mesh->triangles().size(), 2u * 14 * 14 - 8);
    // Fusion frame (0..14, 0..14, 0.5) back in project coordinates: origin (3, -3, 0).
    Eigen::Vector3d lo = Eigen::Vector3d::Constant(1e300), hi = -lo;
    bool centre = false;
    for (const PointXYZRGBL *p = mesh->pointsBegin(); p != mesh->pointsEnd(); ++p) {
        const Eigen::Vector3d g(mesh->origin().x + p->x, mesh->origin().y + p->y, mesh->origin().z + p->z);
        lo = lo.cwiseMin(g);
        hi = hi.cwiseMax(g);
        centre = centre || (g - Eigen::Vector3d(10, 4, 0.5)).norm() < 1e-6;
    }
    EXPECT_TRUE(centre);
    EXPECT_TRUE(lo.isApprox(Eigen::Vector3d(3, -3, 0.5), 1e-9)) << lo.transpose();
    EXPECT_TRUE(hi.isApprox(Eigen::Vector3d(17, 11, 0.5), 1e-9)) << hi.transpose();
    EXPECT_EQ(seen.bbox_min, Eigen::Vector3f(-1, -1, -1));

    EXPECT_TRUE(QRegularExpression("^Mesh_\\d{4}_\\d\\d_\\d\\d-\\d\\d_\\d\\d_\\d\\d$").match(mesh->name).hasMatch())
        << mesh->name.toStdString();
    EXPECT_GE(mesh->name.mid(5), before);
    EXPECT_TRUE(QDir(work()).exists());
    EXPECT_TRUE(QDir(work()).isEmpty());
    for (const char *stage : {"Workspace setup", "Adaptive mesh fusion", "Mesh loading", "Mesh cleanup",
                              "Mesh simplification (2nd phase)", "Mesh colorizing", "SurfaceReconstruction::run"})
        EXPECT_NE(out.find(stage), std::string::npos) << stage;
}

TEST_F(SurfaceReconstructionRun, SecondSimplificationOnlyAboveTheLimit)
{
    // 10 x 10 vertices: 162 triangles.
    const struct { std::uint64_t limit; bool simplified; } cases[] = {{0, false}, {162, false}, {161, true}};
    for (const auto &c : cases) {
        SurfaceReconstruction r = job(10);
        r.maxTriangles = c.limit;
        testing::internal::CaptureStdout();
        HolmvarenMesh::Ptr mesh = r.run(nullptr);
        testing::internal::GetCapturedStdout();
        if (c.simplified)
            EXPECT_LE(mesh->triangles().size(), c.limit);
        else
            EXPECT_EQ(mesh->triangles().size(), 162u) << c.limit;
    }
}

TEST_F(SurfaceReconstructionRun, ProgressProxyChangesNothing)
{
    std::size_t counts[2];
    for (int withProxy = 0; withProxy < 2; ++withProxy) {
        SurfaceReconstruction r = job(6);
        Approximator::Run run;
        QStringList statuses;
        QObject::connect(&run.root(), &Approximator::Base::statusChanged,
                         [&statuses](bool, const QString &text) { statuses << text; });
        testing::internal::CaptureStdout();
        HolmvarenMesh::Ptr mesh = r.run(withProxy ? &run.root() : nullptr);
        testing::internal::GetCapturedStdout();
        counts[withProxy] = mesh->triangles().size();
        EXPECT_EQ(run.root().castDone(), withProxy == 1);
        EXPECT_EQ(statuses, withProxy ? QStringList{QCoreApplication::translate("QmvHolmvaren", "calculating_mesh")}
                                      : QStringList{});
    }
    EXPECT_EQ(counts[0], counts[1]);
}

TEST_F(SurfaceReconstructionRun, FusionFailures)
{
    const std::string diskText =
        QCoreApplication::translate("HolReconstruction", "error_dense_io").toStdString();
    struct Case {
        std::function<void()> fail;
        std::string message;
    } cases[] = {
        {[] { throw nurvo::IOError("Could not read nodes from file"); }, diskText},
        {[] { throw std::runtime_error("No CUDA devices available"); }, "No CUDA devices available"},
    };
    for (const Case &c : cases) {
        SurfaceReconstruction r = job(3);
        r.fusion = [&c](const Inputs &, const std::string &, const AdaptiveMeshFusionOptions &, OptimizationMethod,
                        bool) -> std::string {
            c.fail();
            return {};
        };
        testing::internal::CaptureStdout();
        EXPECT_EQ(messageOf([&] { r.run(nullptr); }), c.message);
        testing::internal::GetCapturedStdout();
    }
    // Automatic budget with TV: the memory line, then the method error; the fusion is never called.
    SurfaceReconstruction r = job(3);
    r.maxVoxelsInMemory = 0;
    r.tgv = false;
    r.hostMemory = [] { return std::uint64_t(4200); };
    bool called = false;
    r.fusion = [&called](const Inputs &, const std::string &, const AdaptiveMeshFusionOptions &, OptimizationMethod,
                         bool) {
        called = true;
        return std::string();
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(messageOf([&] { r.run(nullptr); }), "Invalid optimization method");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Memory: 4200\n"), std::string::npos);
    EXPECT_FALSE(called);
}

TEST_F(SurfaceReconstructionRun, RaysOnlyUsesTheCloudOriginAndDropsEmptySources)
{
    const Origin origin{500000.25, 5000000.75, 300.5};
    SurfaceReconstruction r(nullptr, QDir(work()));
    r.workspace = workspace; // ignored without an image set
    r.rayInputs = {scan(origin, 0.0), scan(origin)};
    r.maxVoxelsInMemory = 1000;
    r.cleanupMesh = false;
    std::size_t inputCount = 0;
    AdaptiveMeshFusionOptions seen;
    r.fusion = [&](const Inputs &inputs, const std::string &folder, const AdaptiveMeshFusionOptions &options,
                   OptimizationMethod, bool) {
        inputCount = inputs.size();
        seen = options;
        return writeGridPly(QString::fromStdString(folder), 11);
    };
    testing::internal::CaptureStdout();
    HolmvarenMesh::Ptr mesh = r.run(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Warning: skipping the set workspace for rays-only fusion (null image set).\n"), std::string::npos);
    EXPECT_NE(out.find("Warning: dropping empty ray input source (no rays generated).\n"), std::string::npos);
    EXPECT_EQ(inputCount, 1u);
    // The rays' box in the cloud's frame (points 0..10 and the sensor above them).
    EXPECT_LE(seen.bbox_min.x(), 0.f);
    EXPECT_GE(seen.bbox_max.x(), 10.f);
    // Placed back at the unrounded cloud origin.
    const PointXYZRGBL &first = *mesh->pointsBegin();
    EXPECT_NEAR(mesh->origin().x + first.x, 500000.25, 1e-6);
    EXPECT_NEAR(mesh->origin().y + first.y, 5000000.75, 1e-6);
    EXPECT_NEAR(mesh->origin().z + first.z, 301.0, 1e-6);

    // Every source empty.
    r.rayInputs = {scan(origin, 0.0)};
    testing::internal::CaptureStdout();
    EXPECT_EQ(messageOf([&] { r.run(nullptr); }), "No rays were generated from the provided ray input sources");
    testing::internal::GetCapturedStdout();
}

TEST_F(SurfaceReconstructionRun, RaySourceFarFromTheFusionOriginIsRefused)
{
    // The fusion origin comes from the first pose; a cloud 1e9 m away cannot
    // be shifted into the float frame within the tolerance.
    setFirstPose({0.4, 0.4, 0.4});
    SurfaceReconstruction r = job(3);
    r.rayInputs = {scan(Origin{1.0e9 + 0.3, 0.0, 0.0})};
    testing::internal::CaptureStdout();
    EXPECT_EQ(messageOf([&] { r.run(nullptr); }), "Ray input source origins do not match the fusion origin.");
    testing::internal::GetCapturedStdout();
}

} // namespace
