#include "mesh/MeshCalculation.h"

#include "core/Approximator.h"
#include "mesh/PoissonPointSource.h"
#include "mesh/PoissonRecons.h"
#include "model/MeshTriangleAdjacency.h"
#include "model/PointFilters.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Truncates a colour channel to a byte; values outside 0-255 (and NaN) are clamped.
std::uint8_t colorByte(float channel)
{
    if (!(channel > 0.0f))
        return 0;
    if (channel >= 255.0f)
        return 255;
    return std::uint8_t(channel);
}

// Both ends of every edge that an odd number of triangles use.
std::vector<bool> boundaryVertices(const HolmvarenMesh &mesh, bool &any)
{
    std::unordered_set<std::uint64_t> open;
    for (const HolmvarenMesh::Triangle &t : mesh.triangles())
        for (int e = 0; e < 3; ++e) {
            const std::uint64_t a = t[std::size_t(e)], b = t[std::size_t((e + 1) % 3)];
            const std::uint64_t key = (std::min(a, b) << 32) | std::max(a, b);
            if (!open.erase(key))
                open.insert(key);
        }
    std::vector<bool> boundary(mesh.size(), false);
    for (std::uint64_t key : open) {
        boundary[std::size_t(key >> 32)] = true;
        boundary[std::size_t(key & 0xFFFFFFFFu)] = true;
    }
    any = !open.empty();
    return boundary;
}

} // namespace

MeshCalculation::MeshCalculation(const QDir &workingDirectory)
    : mWorkingDirectory(workingDirectory)
{
}

int MeshCalculation::depthForLevel() const
{
    switch (mLevel) {
    case Extreme:
        return 13;
    case High:
        return 12;
    case Medium:
        return 10;
    case Low:
        return 6;
    }
    return 0;
}

HolmvarenMesh::Ptr MeshCalculation::run(Approximator::Proxy &progress) const
{
    progress.checkPoint();
    Q_EMIT progress.statusChanged(false, QCoreApplication::translate("MeshCalculation", "calculating_mesh"));
    if (!mPointCloud)
        throw std::invalid_argument("Mesh calculation: no point cloud set");
    const int depth = depthForLevel();
    if (depth < 2)
        throw std::invalid_argument("Mesh calculation: " + std::to_string(int(mLevel)) +
                                    " is not a calculation level");
    if (!mPointCloud->hasNormals())
        throw std::invalid_argument("Input point cloud has no normals which are required");

    poisson::PoissonRecons reconstruction;
    reconstruction.setDepth(depth);
    reconstruction.setBoundaryType(3);
    PointClassSelection selection;
    selection.enabled = mClasses.has_value();
    if (mClasses)
        selection.codes = *mClasses;
    // The view must outlive the reconstruction, which owns the source over it.
    const poisson::CloudView view(*mPointCloud, PointClassPredicate::fromSelection(selection));
    const std::unique_ptr<poisson::MeshInterface> result(
        reconstruction.run(new poisson::CloudPointSource(view, mPointCloud->hasNormals())));
    progress.checkPoint();
    progress.asStepper(1)->step(1);

    auto mesh = std::make_shared<HolmvarenMesh>();
    mesh->setOrigin(mPointCloud->origin());
    mesh->setHasNormals(true);
    HolmvarenCloud::PointVector &points = *mesh->points();
    points.reserve(result->vertexCount());
    while (result->hasNextVertex()) {
        poisson::ReadPointInterface *vertex = result->nextVertex();
        PointXYZRGBL p;
        float red = 0.0f, green = 0.0f, blue = 0.0f;
        vertex->position(p.x, p.y, p.z);
        vertex->normal(p.normalX, p.normalY, p.normalZ);
        vertex->value(p.scale);
        vertex->color(red, green, blue);
        p.w = 1.0f;
        p.red = colorByte(red);
        p.green = colorByte(green);
        p.blue = colorByte(blue);
        p.alpha = 255;
        p.label = 0;
        p.confidence = 1.0f;
        points.push_back(p);
    }
    std::vector<HolmvarenMesh::Triangle> &triangles = mesh->triangles();
    triangles.reserve(result->polygonCount());
    std::vector<std::size_t> polygon;
    while (result->hasNextPolygon()) {
        polygon.clear();
        result->nextPolygon(polygon);
        triangles.push_back({std::uint32_t(polygon[0]), std::uint32_t(polygon[1]), std::uint32_t(polygon[2])});
    }
    result->resetIterator();
    mesh->resetHistory();
    progress.checkPoint();
    trimSurface(mesh);
    progress.checkPoint();
    return mesh;
}

void MeshCalculation::trimSurface(HolmvarenMesh::Ptr &mesh)
{
    const std::size_t n = mesh->size();
    bool hasBoundary = false;
    const std::vector<bool> boundary = boundaryVertices(*mesh, hasBoundary);

    // Single precision, summed in point order. No point gives NaN, and then
    // no vertex counts as low.
    float sum = 0.0f;
    for (const PointXYZRGBL *p = mesh->pointsBegin(), *end = mesh->pointsEnd(); p != end; ++p)
        sum += p->scale;
    const float threshold = (sum / float(n)) * 0.8f;
    const HolmvarenMesh::Ptr keepAlive = mesh;
    const MeshTriangleAdjacency::VertexFilter isLow = [keepAlive, threshold](std::uint32_t v) {
        return keepAlive->point(v).scale < threshold;
    };
    const MeshTriangleAdjacency adjacency(mesh.get());
    const std::vector<std::set<std::uint32_t>> regions = adjacency.connectedVertexSets(isLow);

    std::vector<bool> removed(n, false);
    const auto removeRegion = [&removed](const std::set<std::uint32_t> &region) {
        for (std::uint32_t v : region)
            removed[v] = true;
    };
    if (hasBoundary) {
        for (const std::set<std::uint32_t> &region : regions)
            if (std::any_of(region.begin(), region.end(), [&boundary](std::uint32_t v) { return boundary[v]; }))
                removeRegion(region);
    } else if (!regions.empty()) {
        const auto largest = std::max_element(regions.begin(), regions.end(),
                                              [](const auto &a, const auto &b) { return a.size() < b.size(); });
        removeRegion(*largest);
    }

    constexpr std::uint32_t kGone = 0xFFFFFFFFu;
    std::vector<std::uint32_t> newIndex(n, kGone);
    auto trimmed = std::make_shared<HolmvarenMesh>();
    trimmed->name = mesh->name;
    trimmed->notifyNameChanged();
    trimmed->setHasNormals(mesh->hasNormals());
    trimmed->setOrigin(mesh->origin());
    HolmvarenCloud::PointVector &points = *trimmed->points();
    for (std::size_t v = 0; v < n; ++v)
        if (!removed[v]) {
            newIndex[v] = std::uint32_t(points.size());
            points.push_back(mesh->point(v));
        }
    trimmed->resetHistory();
    std::vector<HolmvarenMesh::Triangle> &triangles = trimmed->triangles();
    for (const HolmvarenMesh::Triangle &t : mesh->triangles()) {
        const HolmvarenMesh::Triangle mapped = {newIndex[t[0]], newIndex[t[1]], newIndex[t[2]]};
        if (mapped[0] != kGone && mapped[1] != kGone && mapped[2] != kGone)
            triangles.push_back(mapped);
    }
    mesh = trimmed;
}
