// oneTBB before Qt: TBB declares members named emit.
#include "mesh/RayMeshColorizer.h"

#include "core/Approximator.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "nurvo/RayInputSource.h"
#include "nurvo/fusion/AdaptiveOctreeRaytracer.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/MeshRayReliabilityIndex.h"
#include "nurvo/fusion/TriangleReliability.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace {

constexpr float kMinRayLength = 1.1920929e-7f;

using TriangleColors = std::unordered_map<std::uint32_t, MeshVertexColorAccumulator>;

// The triangles already tested for the current ray: an open-addressing set
// that empties in constant time by moving on to the next ray's stamp.
class TestedTriangles
{
public:
    void clear()
    {
        if (++mStamp == 0) {
            std::fill(mStamps.begin(), mStamps.end(), 0u);
            mStamp = 1;
        }
        mCount = 0;
    }

    // Adds k; returns false when it was there already.
    bool insert(std::uint32_t k)
    {
        if (2 * (mCount + 1) > mKeys.size())
            grow();
        std::size_t slot = hash(k);
        while (mStamps[slot] == mStamp) {
            if (mKeys[slot] == k)
                return false;
            slot = (slot + 1) & (mKeys.size() - 1);
        }
        mStamps[slot] = mStamp;
        mKeys[slot] = k;
        ++mCount;
        return true;
    }

private:
    std::size_t hash(std::uint32_t k) const { return (k * 2654435761u) & (mKeys.size() - 1); }

    void grow()
    {
        std::vector<std::uint32_t> keys;
        keys.reserve(mCount);
        for (std::size_t i = 0; i < mKeys.size(); ++i)
            if (mStamps[i] == mStamp)
                keys.push_back(mKeys[i]);
        const std::size_t size = std::max<std::size_t>(64, 2 * mKeys.size());
        mKeys.assign(size, 0u);
        mStamps.assign(size, 0u);
        mStamp = 1;
        mCount = 0;
        for (std::uint32_t k : keys)
            insert(k);
    }

    std::vector<std::uint32_t> mKeys;
    std::vector<std::uint32_t> mStamps;
    std::uint32_t mStamp = 1;
    std::size_t mCount = 0;
};

struct WorkerState
{
    TriangleColors colors;
    TestedTriangles tested;
};

// The mesh in its own local frame: far from the origin of map coordinates,
// single precision keeps its resolution only there.
MeshIO::Mesh localCopy(const HolmvarenMesh &mesh)
{
    MeshIO::Mesh copy;
    copy.vertices.reserve(mesh.size());
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        const PointXYZRGBL &p = mesh.point(i);
        copy.vertices.push_back({p.x, p.y, p.z});
    }
    copy.faces.reserve(mesh.triangles().size());
    for (const HolmvarenMesh::Triangle &t : mesh.triangles())
        copy.faces.push_back({std::int32_t(t[0]), std::int32_t(t[1]), std::int32_t(t[2])});
    return copy;
}

Eigen::Vector3f shifted(const Eigen::Vector3f &p, const Eigen::Vector3d &shift)
{
    return (p.cast<double>() + shift).cast<float>();
}

} // namespace

struct RayMeshColorizer::Private
{
    std::vector<RayInputSource *> raySources;
    float hitToleranceFactor = 50.0f;
};

RayMeshColorizer::RayMeshColorizer(HolmvarenMesh *mesh) : MeshColorizer(mesh), d(std::make_unique<Private>()) {}

RayMeshColorizer::~RayMeshColorizer() = default;

void RayMeshColorizer::addRaySource(RayInputSource *source)
{
    d->raySources.push_back(source);
}

void RayMeshColorizer::clearRaySources()
{
    d->raySources.clear();
}

void RayMeshColorizer::setHitToleranceFactor(float factor)
{
    d->hitToleranceFactor = factor;
}

float RayMeshColorizer::hitToleranceFactor() const
{
    return d->hitToleranceFactor;
}

void RayMeshColorizer::accumulateImpl(std::vector<MeshVertexColorAccumulator> &accumulators,
                                      Approximator::Proxy *proxy) const
{
    const HolmvarenMesh *target = mesh();
    if (!target)
        throw std::runtime_error("RayMeshColorizer error - missing mesh");
    if (d->raySources.empty())
        return;
    const MeshIO::Mesh copy = localCopy(*target);
    if (copy.faces.empty())
        return;
    const MeshRayReliabilityIndex index(copy, MeshRayReliabilityIndex::Options{8, 0.f, 12});
    if (index.octree.voxels.empty())
        return;
    const AdaptiveOctreeRaytracer<int> raytracer(index.octree, index.origin, index.cube_size);
    const std::size_t listCount = index.cell_triangles.size();
    const std::size_t faceCount = copy.faces.size();
    const Origin &meshOrigin = target->origin();
    const float factor = d->hitToleranceFactor;

    tbb::enumerable_thread_specific<WorkerState> workers;
    const std::shared_ptr<Approximator::Stepper> stepper =
        proxy ? proxy->asStepper(d->raySources.size()) : nullptr;

    for (const RayInputSource *source : d->raySources) {
        if (stepper)
            stepper->checkPoint();
        if (!source || source->rayCount() == 0)
            continue;
        const HolmvarenPointCloud *cloud = source->pointCloud();
        if (!cloud)
            throw std::invalid_argument("RayMeshColorizer: a ray source has no point cloud");
        // Rays are relative to the source's offset, the copy to the mesh's origin.
        const Eigen::Vector3d shift = source->offset() - Eigen::Vector3d(meshOrigin.x, meshOrigin.y, meshOrigin.z);
        const std::uint64_t rayCount = source->rayCount();
        const std::size_t pointCount = cloud->size();

        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, std::size_t(rayCount), 256),
            [&](const tbb::blocked_range<std::size_t> &range) {
                WorkerState &state = workers.local();
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    if (stepper)
                        stepper->checkPoint();
                    const Ray ray = source->ray(i);
                    const Eigen::Vector3f start = shifted(ray.origin, shift);
                    Eigen::Vector3f end = shifted(ray.point, shift);
                    const float length = (end - start).norm();
                    if (length < kMinRayLength)
                        continue;
                    const Eigen::Vector3f direction = (end - start) / length;
                    const float h = ray.size * factor;
                    const float lo = std::max(length - h, 0.0f);
                    const float hi = length + h;
                    if (hi > length)
                        end += direction * (hi - length);
                    const std::uint64_t pointIndex = source->pointIndex(i);
                    if (pointIndex >= pointCount)
                        continue;

                    state.tested.clear();
                    float best = std::numeric_limits<float>::max();
                    std::uint32_t bestTriangle = 0;
                    bool found = false;
                    raytracer.forEachLeafOnSegment(start, end, [&](std::int32_t leaf) {
                        if (leaf < 0 || std::size_t(leaf) >= listCount)
                            return;
                        for (std::uint32_t k : index.cell_triangles[std::size_t(leaf)]) {
                            if (k >= faceCount || !state.tested.insert(k))
                                continue;
                            const std::optional<float> t = frontFacingHit(copy, k, start, direction, hi);
                            if (t && *t < best) {
                                best = *t;
                                bestTriangle = k;
                                found = true;
                            }
                        }
                    });
                    if (!found || best < lo)
                        continue;
                    const PointXYZRGBL &p = cloud->point(std::size_t(pointIndex));
                    MeshVertexColorAccumulator &sum = state.colors[bestTriangle];
                    sum.red += float(p.red);
                    sum.green += float(p.green);
                    sum.blue += float(p.blue);
                    sum.weight += 1.0f;
                }
            },
            tbb::auto_partitioner());
        if (stepper)
            stepper->step(1);
        std::cout << "RayMeshColorizer: colored from " << rayCount << " rays" << std::endl;
    }

    std::vector<MeshVertexColorAccumulator> triangles(faceCount);
    for (const WorkerState &state : workers)
        for (const auto &[k, sum] : state.colors) {
            triangles[k].red += sum.red;
            triangles[k].green += sum.green;
            triangles[k].blue += sum.blue;
            triangles[k].weight += sum.weight;
        }

    const std::size_t vertexCount = copy.vertices.size();
    std::vector<MeshVertexColorAccumulator> vertexSums(vertexCount);
    std::vector<float> angleSums(vertexCount, 0.0f);
    for (std::size_t k = 0; k < faceCount; ++k) {
        const MeshVertexColorAccumulator &t = triangles[k];
        if (!(t.weight > 0.0f))
            continue;
        const auto &f = copy.faces[k];
        const Eigen::Vector3f a(copy.vertices[std::size_t(f[0])].data());
        const Eigen::Vector3f b(copy.vertices[std::size_t(f[1])].data());
        const Eigen::Vector3f c(copy.vertices[std::size_t(f[2])].data());
        const float angles[3] = {triangleCornerAngle(a, b, c), triangleCornerAngle(b, c, a),
                                 triangleCornerAngle(c, a, b)};
        for (int corner = 0; corner < 3; ++corner) {
            MeshVertexColorAccumulator &v = vertexSums[std::size_t(f[corner])];
            v.red += angles[corner] * t.red;
            v.green += angles[corner] * t.green;
            v.blue += angles[corner] * t.blue;
            v.weight += angles[corner] * t.weight;
            angleSums[std::size_t(f[corner])] += angles[corner];
        }
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const MeshVertexColorAccumulator &s = vertexSums[v];
        if (!(s.weight > 0.0f) || !(angleSums[v] > 0.0f))
            continue;
        const float reciprocal = 1.0f / angleSums[v];
        accumulators[v].red += s.red * reciprocal;
        accumulators[v].green += s.green * reciprocal;
        accumulators[v].blue += s.blue * reciprocal;
        accumulators[v].weight += s.weight * reciprocal;
    }
}
