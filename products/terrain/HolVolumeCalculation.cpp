#include "products/terrain/HolVolumeCalculation.h"

#include "core/Approximator.h"
#include "model/MeshTriangleAdjacency.h"
#include "model/MeshWelding.h"
#include "products/terrain/TriangleQuadTree.h"
#include "products/terrain/VolumePieces.h"

#include "model/HolmvarenMeshCloud.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

constexpr int KeepId = 0x7fffffff;

// A private copy of the live points, triangles and textures of source,
// with its name, flags, id and origin.
void copyInto(HolmvarenMesh &copy, const HolmvarenMesh::Ptr &source)
{
    copy.append(source);
    copy.setOrigin(source->origin());
    copy.name = source->name;
    copy.rendered = source->rendered;
    copy.setId(source->id());
}

HolmvarenMesh::Ptr copyMesh(const HolmvarenMesh::Ptr &source)
{
    auto copy = std::make_shared<HolmvarenMesh>();
    copyInto(*copy, source);
    return copy;
}

// The reference surface under a DSM's selection: a copy whose selected
// heights are interpolated from the unselected nodes around them.
HolmvarenMesh::Ptr generatedSurface(const HolmvarenMesh::Ptr &source, const std::vector<QPolygonF> *polygons)
{
    const auto dsm = std::dynamic_pointer_cast<HolmvarenMeshCloud>(source);
    if (!dsm)
        throw std::runtime_error("no defined mesh");
    auto copy = std::make_shared<HolmvarenMeshCloud>();
    copyInto(*copy, source);
    copy->heightGrid() = dsm->heightGrid();
    copy->setGridCellSize(dsm->gridCellSize());
    if (polygons) {
        copy->clearSelection();
        copy->selectInPolygons(*polygons, true);
    }
    // The selected heights are interpolated from the unselected ones: with
    // every vertex selected there is nothing to interpolate from, and the
    // "reference" would be the surface itself (a volume of 0).
    if (std::all_of(copy->pointsBegin(), copy->pointsEnd(), [](const PointXYZRGBL &p) { return p.isSelected(); }))
        throw std::runtime_error("no defined mesh");
    copy->flattenSelection();
    copy->name = QStringLiteral("%2 (%1)").arg(HolVolumeCalculation::tr("generated"), source->name);
    copy->notifyNameChanged();
    return copy;
}

// Fills in the missing one of the two meshes; throws when neither is given.
void completePair(HolmvarenMesh::Ptr &first, HolmvarenMesh::Ptr &second, const std::vector<QPolygonF> *polygons,
                  int generatedId)
{
    if (!first && !second)
        throw std::runtime_error("no defined mesh");
    if (first && second)
        return;
    HolmvarenMesh::Ptr &missing = first ? second : first;
    const HolmvarenMesh::Ptr &given = first ? first : second;
    missing = generatedSurface(given, polygons);
    missing->setId(generatedId == KeepId ? given->id() : generatedId);
}

void finishMesh(HolmvarenMesh &mesh)
{
    weldMeshVertices(*mesh.points(), mesh.triangles());
    mesh.resetHistory();
}

using Region = std::set<std::uint32_t>;

// The connected selected regions of mesh, each with its outline in world
// x/y, keyed by region number; the mesh is left with its last region
// selected.
std::map<int, std::pair<Region, QPolygonF>> selectedRegions(HolmvarenMesh &mesh, Approximator::Proxy &progress)
{
    std::vector<Region> regions;
    {
        const MeshTriangleAdjacency adjacency(&mesh);
        const HolmvarenMesh::PointVector &points = *mesh.points();
        regions = adjacency.connectedVertexSets([&points](std::uint32_t i) { return points[i].isSelected(); });
    }
    std::map<int, std::pair<Region, QPolygonF>> result;
    if (regions.empty())
        return result;
    const auto phases = progress.cast<Approximator::Main>(regions.size());
    for (std::size_t k = 0; k < regions.size(); ++k) {
        phases->setPhase(k, Approximator::Fn::Constant(1.0));
        mesh.selectPoints(regions[k]);
        QPolygonF outline = selectionOutline(mesh, phases->proxy(k));
        result.emplace(int(k), std::make_pair(std::move(regions[k]), std::move(outline)));
    }
    return result;
}

struct RegionPair
{
    int before;
    int after;
    QPolygonF overlap;
};

} // namespace

std::vector<HolmvarenVolume::Ptr> HolVolumeCalculation::calculate(std::shared_ptr<HolmvarenMesh> first,
                                                                  std::shared_ptr<HolmvarenMesh> second,
                                                                  Approximator::Proxy &progress)
{
    completePair(first, second, nullptr, -1);

    const auto phases = progress.cast<Approximator::Main>(3);
    phases->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("SelectionPolygon(Before)"), 0.5);
    phases->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("SelectionPolygon(After)"), 0.5);
    phases->setPhase(2, Approximator::Fn::Constant(1.0), QStringLiteral("Calculation"), 1.0);

    const auto beforeRegions = selectedRegions(*first, phases->proxy(0));
    const auto afterRegions = selectedRegions(*second, phases->proxy(1));

    std::vector<RegionPair> pairs;
    for (const auto &[beforeKey, beforeRegion] : beforeRegions) {
        for (const auto &[afterKey, afterRegion] : afterRegions) {
            QPolygonF overlap = beforeRegion.second.intersected(afterRegion.second);
            if (!overlap.isEmpty() && overlap.isClosed() && overlap.size() > 3)
                pairs.push_back(RegionPair{beforeKey, afterKey, std::move(overlap)});
        }
    }

    std::vector<HolmvarenVolume::Ptr> result;
    Region usedBefore;
    Region usedAfter;
    if (!pairs.empty()) {
        const auto calculations = phases->proxy(2).cast<Approximator::Main>(pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            calculations->setPhase(i, Approximator::Fn::Constant(1.0));
            const Region &beforeRegion = beforeRegions.at(pairs[i].before).first;
            const Region &afterRegion = afterRegions.at(pairs[i].after).first;
            first->selectPoints(beforeRegion);
            second->selectPoints(afterRegion);
            auto volume = calculateSingle(first, second, Options{pairs[i].overlap, true}, calculations->proxy(i));
            volume->selectionPolygonGenerated = true;
            result.push_back(std::move(volume));
            usedBefore.insert(beforeRegion.begin(), beforeRegion.end());
            usedAfter.insert(afterRegion.begin(), afterRegion.end());
        }
    }
    first->selectPoints(usedBefore);
    second->selectPoints(usedAfter);
    return result;
}

HolmvarenVolume::Ptr HolVolumeCalculation::calculateSingle(const std::shared_ptr<HolmvarenMesh> &before,
                                                           const std::shared_ptr<HolmvarenMesh> &after,
                                                           const Options &options, Approximator::Proxy &progress)
{
    auto volume = std::make_shared<HolmvarenVolume>();
    volume->rendered = false;

    // The after surface is read in the before surface's frame: a copy only
    // when the two frames differ.
    HolmvarenMesh::Ptr afterCopy = after;
    if (!(after->origin() == before->origin())) {
        afterCopy = copyMesh(after);
        afterCopy->setOrigin(before->origin());
    }

    const double pieceWeight = options.useSelection ? 0.007 : 1.5;
    const auto phases = progress.cast<Approximator::Main>(4);
    phases->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("CreateTrianglePolygons(Before)"), pieceWeight);
    phases->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("CreateTrianglePolygons(After)"), pieceWeight);
    phases->setPhase(2, Approximator::Fn::Constant(1.0), QStringLiteral("CreateTriangle3DPairs"), 1.0);
    phases->setPhase(3, Approximator::Fn::Constant(1.0), QStringLiteral("Calculations"), 0.01);

    std::vector<volumes::TrianglePolygon> beforePieces;
    std::vector<volumes::TrianglePolygon> afterPieces;
    if (options.useSelection) {
        volumes::createSelectedTrianglePolygons(*before, beforePieces, phases->proxy(0));
        volumes::createSelectedTrianglePolygons(*afterCopy, afterPieces, phases->proxy(1));
    } else {
        volumes::createTrianglePolygons(*before, options.polygon, beforePieces, phases->proxy(0));
        volumes::createTrianglePolygons(*afterCopy, options.polygon, afterPieces, phases->proxy(1));
    }
    std::vector<volumes::Triangle3DPair> pairs;
    volumes::createTriangle3DPairs(*before, beforePieces, *afterCopy, afterPieces, pairs, phases->proxy(2));

    volume->selectionPolygon = options.polygon;
    volume->selectionPolygonGenerated = false;
    volume->meshBefore->name = before->name;
    volume->meshBefore->notifyNameChanged();
    volume->meshAfter->name = afterCopy->name;
    volume->meshAfter->notifyNameChanged();
    volume->meshBefore->setOrigin(before->origin());
    volume->meshAfter->setOrigin(before->origin());
    volume->meshDiff->setOrigin(Origin{before->origin().x, before->origin().y, 0.0});

    const auto sums = phases->proxy(3).cast<Approximator::Stepper>(pairs.size());
    for (volumes::Triangle3DPair &pair : pairs) {
        // Pieces keep the corner order of their source, so a clockwise
        // surface would swap fill and cut: sum every pair counter-clockwise.
        if (volumes::signedPlanArea(pair.after) < 0) {
            std::swap(pair.before.corners[1], pair.before.corners[2]);
            std::swap(pair.after.corners[1], pair.after.corners[2]);
        }
        const double d = volumes::prismVolume(pair.after) - volumes::prismVolume(pair.before);
        if (d >= 0)
            volume->fill += d;
        else
            volume->cut -= d;
        volume->area2D += volumes::area(pair.after, false);
        volume->area3D += volumes::area(pair.after, true);
        volumes::appendToMesh(pair.before, *volume->meshBefore);
        volumes::appendToMesh(pair.after, *volume->meshAfter);
        volumes::appendDifferenceToMesh(pair.before, pair.after, *volume->meshDiff);
        sums->step();
    }
    for (const auto &mesh : {volume->meshBefore, volume->meshAfter, volume->meshDiff})
        finishMesh(*mesh);
    volume->meshBefore->setId(before->id());
    volume->meshAfter->setId(afterCopy->id());
    volume->meshDiff->setId(-2);
    volume->updateBorders();
    return volume;
}

std::vector<HolmvarenVolume::Ptr> HolVolumeCalculation::calculateVolume(std::shared_ptr<HolmvarenMesh> first,
                                                                        std::shared_ptr<HolmvarenMesh> second,
                                                                        const std::vector<NamedPolygon> &polygons,
                                                                        Approximator::Proxy &progress)
{
    std::vector<QPolygonF> regions;
    for (const NamedPolygon &p : polygons)
        regions.push_back(p.polygon);
    if (!first && !second)
        throw std::runtime_error("no defined mesh");
    if (polygons.empty())
        return {};
    completePair(first, second, &regions, KeepId);

    std::vector<HolmvarenVolume::Ptr> result;
    const auto phases = progress.cast<Approximator::Main>(polygons.size());
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        phases->setPhase(i, Approximator::Fn::Constant(1.0));
        auto volume = calculateSingle(first, second, Options{polygons[i].polygon, false}, phases->proxy(i));
        if (!polygons[i].name.isEmpty()) {
            volume->name = polygons[i].name;
            volume->notifyNameChanged();
        }
        result.push_back(std::move(volume));
    }
    return result;
}
