// Screened Poisson reconstruction over Open3D's solver; the only place
// that includes Open3D.
#include "mesh/PoissonRecons.h"

#include "mesh/PoissonInputStream.h"
#include "mesh/PoissonResultMesh.h"

#include <open3d/geometry/PointCloud.h>
#include <open3d/geometry/TriangleMesh.h>
#include <open3d/utility/Logging.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace poisson {

namespace {

using open3d::utility::Logger;
using open3d::utility::VerbosityLevel;

// The solver's thread settings and log level are process-wide.
std::mutex &runMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Shows the solver's debug lines for the life of the object when verbose.
class LogLevelScope
{
public:
    explicit LogLevelScope(bool verbose) : mPrevious(Logger::GetInstance().GetVerbosityLevel())
    {
        if (verbose)
            Logger::GetInstance().SetVerbosityLevel(VerbosityLevel::Debug);
    }
    ~LogLevelScope() { Logger::GetInstance().SetVerbosityLevel(mPrevious); }
    LogLevelScope(const LogLevelScope &) = delete;
    LogLevelScope &operator=(const LogLevelScope &) = delete;

private:
    VerbosityLevel mPrevious;
};

bool isFinite(const StreamPoint &p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Reads the source once (deleting it with the stream): points with a finite
// position and a finite, non-zero normal; colours as 0-255 values.
open3d::geometry::PointCloud readOrientedPoints(PointCloudInterface *source, bool withColors)
{
    open3d::geometry::PointCloud cloud;
    const std::size_t expected = source->size();
    cloud.points_.reserve(expected);
    cloud.normals_.reserve(expected);
    if (withColors)
        cloud.colors_.reserve(expected);
    std::size_t bad = 0;
    WrappedStreamWithData stream(source, withColors);
    StreamPoint point;
    PointStreamData data;
    while (stream.nextPoint(point, data)) {
        const float squaredLength =
            data.normal[0] * data.normal[0] + data.normal[1] * data.normal[1] + data.normal[2] * data.normal[2];
        if (!isFinite(point) || !std::isfinite(squaredLength) || squaredLength == 0.0f) {
            ++bad;
            continue;
        }
        cloud.points_.emplace_back(point[0], point[1], point[2]);
        cloud.normals_.emplace_back(data.normal[0], data.normal[1], data.normal[2]);
        if (withColors)
            cloud.colors_.emplace_back(data.color[0], data.color[1], data.color[2]);
    }
    open3d::utility::LogDebug("Input Points / Bad data: {} / {}", cloud.points_.size(), bad);
    return cloud;
}

// The extracted surface over memory; Open3D returns it in input
// coordinates, so both vertex matrices are the identity.
MeshInterface *buildResultMesh(open3d::geometry::TriangleMesh &mesh, std::vector<double> &densities)
{
    CoredMeshData data;
    data.points = std::move(mesh.vertices_);
    data.normals = std::move(mesh.vertex_normals_);
    data.colors = std::move(mesh.vertex_colors_);
    data.densities = std::move(densities);
    data.triangles = std::move(mesh.triangles_);
    open3d::utility::LogDebug("Vertices / Polygons: {} / {}", data.points.size(), data.triangles.size());
    return new WrappedCoredMesh(std::move(data), VertexTransform());
}

MeshInterface *execute(const PoissonReconsPrivate &p, PointCloudInterface *source)
{
    open3d::geometry::PointCloud cloud = readOrientedPoints(source, p.colors.set);
    if (cloud.points_.empty())
        throw std::runtime_error("No oriented points to reconstruct");
    // The solver scales the bounding cube by the largest extent and fails
    // on a cloud without one.
    const Eigen::Vector3d extent = cloud.GetMaxBound() - cloud.GetMinBound();
    if (!(extent.maxCoeff() > 0.0))
        throw std::runtime_error("The points to reconstruct all lie at one position");
    auto [mesh, densities] = open3d::geometry::TriangleMesh::CreateFromPointCloudPoisson(
        cloud, std::size_t(std::max(0, p.depth.value)), p.width.value, p.scale.value, p.linearFit.set,
        std::max(1, p.threads.value));
    cloud.Clear();
    return buildResultMesh(*mesh, densities);
}

} // namespace

void PoissonRecons::setDepth(int depth)
{
    mParameters.depth.value = depth;
    mParameters.depth.set = true;
}

void PoissonRecons::setBoundaryType(int type)
{
    mParameters.bType.value = type;
    mParameters.bType.set = true;
}

MeshInterface *PoissonRecons::run(PointCloudInterface *points)
{
    std::unique_ptr<PointCloudInterface> source(points);
    if (!source)
        throw std::invalid_argument("Poisson reconstruction: no point source");
    const std::lock_guard<std::mutex> lock(runMutex());
    PoissonReconsPrivate &p = mParameters;
    p.out.set = true;
    p.density.set = true;
    p.normals.set = source->hasNormals();
    p.colors.set = source->hasColors();
    const std::clock_t cpuStart = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();
    const LogLevelScope logLevel(p.verbose.set);
    if (p.data.value <= 0.0f) {
        p.colors.set = false;
        p.normals.set = false;
    }
    if (p.baseDepth.value > p.fullDepth.value) {
        if (p.baseDepth.set)
            std::cerr << "[WARNING] PoissonRecons (" << __LINE__ << ") run: Base depth must be smaller than full depth: "
                      << p.baseDepth.value << " <= " << p.fullDepth.value << std::endl;
        p.baseDepth.value = p.fullDepth.value;
    }
    if (!p.pointWeight.set)
        p.pointWeight.value = float(p.degree.value) * p.pointWeightMultiplier;
    p.checkFixedOptions();
    if (!p.normals.set)
        throw std::runtime_error("No oriented points to reconstruct");

    MeshInterface *mesh = execute(p, source.release());

    if (p.performance.set) {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("Time (Wall/CPU): %.2f / %.2f\n", wall, cpu);
        std::printf("Peak Memory (MB): %d\n", int(usage.ru_maxrss / 1024));
        std::fflush(stdout);
    }
    return mesh;
}

} // namespace poisson
