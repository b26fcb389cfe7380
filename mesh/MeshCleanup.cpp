#include "mesh/MeshCleanup.h"

#include "mesh/MeshEars.h"
#include "mesh/MeshRemeshing.h"
#include "model/MeshTriangleAdjacency.h"

#include <stdexcept>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {

using VertexLists = std::vector<std::vector<std::uint32_t>>;

template <typename Body>
void forEachVertex(std::size_t n, const Body &body)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t> &range) {
        for (std::size_t v = range.begin(); v != range.end(); ++v)
            body(v);
    });
}

// The position of the largest list, the first of equally large ones.
std::size_t largest(const VertexLists &lists)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < lists.size(); ++i)
        if (lists[i].size() > lists[best].size())
            best = i;
    return best;
}

void clear(std::vector<bool> &flags, const std::vector<std::uint32_t> &vertices)
{
    for (std::uint32_t v : vertices)
        flags[v] = false;
}

// Whether the rules for a component other than the main one remove it.
bool removesComponent(const HolmvarenMesh &mesh, const MeshTriangleAdjacency &adjacency,
                      const std::vector<std::uint32_t> &component, const MeshCleanup::Options &options)
{
    bool reliable = false;
    for (std::uint32_t v : component)
        reliable = reliable || mesh.point(v).confidence > options.confidenceThreshold;
    if (!reliable)
        return true;
    if (adjacency.isClosed(component))
        return options.closedComponentsByVolume && adjacency.hasNoVolume(component);
    return component.size() < options.minComponentSize;
}

} // namespace

namespace MeshCleanup {

Counts run(const HolmvarenMesh::Ptr &mesh, Options options)
{
    if (std::uint64_t(mesh->size()) > 4294967295ull)
        throw std::runtime_error("invalid mesh, has more than 4 billion vertices");
    Counts counts = basicCleanup(mesh, options);
    const auto append = [&counts](const Counts &more, const std::string &prefix) {
        for (const auto &[name, count] : more)
            counts.emplace_back(prefix + name, count);
    };
    if (options.runReliabilityCleanup)
        append(reliabilityCleanup(mesh, options), std::string());
    if (options.earCleanup) {
        if (options.earRemoval && mesh->size() > 0)
            append(removeEars(mesh), "ear removal ");
        if (options.earFillingIterations != 0 && mesh->size() > 0)
            fillEars(mesh, options.earFillingIterations, options.earFillingMaxAngle);
    }
    return counts;
}

Counts reliabilityCleanup(const HolmvarenMesh::Ptr &mesh, const Options &options)
{
    const std::size_t n = mesh->size();
    std::vector<bool> keep(n, true), main(n, false);
    const MeshTriangleAdjacency adjacency(mesh.get());
    VertexLists components = adjacency.connectedVertexLists([](std::uint32_t) { return true; });
    if (options.dilationIterations != 0 || options.erosionIterations != 0)
        confidenceDilationErosion(mesh, options, adjacency.trianglesPerVertex());

    if (!components.empty()) {
        const std::size_t mainIndex = largest(components);
        for (std::uint32_t v : components[mainIndex])
            main[v] = true;
        components.erase(components.begin() + std::ptrdiff_t(mainIndex));
    }
    for (const std::vector<std::uint32_t> &component : components)
        if (removesComponent(*mesh, adjacency, component, options))
            clear(keep, component);

    const float threshold = options.confidenceThreshold;
    const VertexLists regions = adjacency.connectedVertexLists(
        [&](std::uint32_t v) { return main[v] && mesh->point(v).confidence <= threshold; });
    if (!regions.empty()) {
        const std::vector<std::uint32_t> &region = regions[largest(regions)];
        clear(keep, region);
        clear(main, region);
        const VertexLists pieces = adjacency.connectedVertexLists([&](std::uint32_t v) { return bool(main[v]); });
        for (const std::vector<std::uint32_t> &piece : pieces)
            if (piece.size() < options.minComponentSize)
                clear(keep, piece);
    }

    if (options.boundingBox) {
        const Origin &origin = mesh->origin();
        const Eigen::Vector3d shift(origin.x, origin.y, origin.z);
        const Eigen::Vector3f low = (options.boundingBox->min() - shift).cast<float>();
        const Eigen::Vector3f high = (options.boundingBox->max() - shift).cast<float>();
        for (std::size_t v = 0; v < n; ++v) {
            if (!keep[v])
                continue;
            const PointXYZRGBL &p = mesh->point(v);
            const bool inside = low.x() < p.x && p.x < high.x() && low.y() < p.y && p.y < high.y() && low.z() < p.z &&
                                p.z < high.z();
            if (!inside)
                keep[v] = false;
        }
    }
    return remesh(mesh, keep);
}

void confidenceDilationErosion(const HolmvarenMesh::Ptr &mesh, const Options &options,
                               const TrianglesPerVertex &trianglesPerVertex)
{
    const std::size_t n = mesh->size();
    const float threshold = options.confidenceThreshold;
    std::vector<std::uint8_t> reliable(n), next(n);
    forEachVertex(n, [&](std::size_t v) { reliable[v] = mesh->point(v).confidence <= threshold ? 0 : 1; });
    next = reliable;
    const auto pass = [&](std::uint8_t value) {
        forEachVertex(n, [&](std::size_t v) {
            if (reliable[v] == value)
                return;
            for (std::uint32_t k = trianglesPerVertex.offsets[v]; k < trianglesPerVertex.offsets[v + 1]; ++k) {
                for (std::uint32_t u : mesh->triangle(trianglesPerVertex.triangleIndices[k])) {
                    if (reliable[u] == value) {
                        next[v] = value;
                        return;
                    }
                }
            }
        });
        reliable = next;
    };
    for (std::uint64_t i = 0; i < options.dilationIterations; ++i)
        pass(1);
    for (std::uint64_t i = 0; i < options.erosionIterations; ++i)
        pass(0);
    forEachVertex(n, [&](std::size_t v) {
        mesh->point(v).confidence = reliable[v] ? threshold + 1.0f : threshold;
    });
}

} // namespace MeshCleanup
