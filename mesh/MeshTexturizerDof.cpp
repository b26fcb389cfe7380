// oneTBB before Qt: TBB declares members named emit.
#include "mesh/MeshTexturizerDof.h"

#include "mesh/TextureAtlasBuilding.h"

#include "camera/AbstractImageContainer.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "core/Approximator.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenMesh.h"

#include <QPolygonF>
#include <QRectF>

#include <cmath>
#include <stdexcept>

namespace {

constexpr int NoTile = -1;

// |half the sum of (x_k + x_k+1)(y_k - y_k+1)| over consecutive points; 0
// below four points (a closed triangle has four).
double polygonArea(const QPolygonF &polygon)
{
    if (polygon.size() < 4)
        return 0.0;
    double sum = 0.0;
    for (int k = 0; k + 1 < polygon.size(); ++k)
        sum += (polygon[k].x() + polygon[k + 1].x()) * (polygon[k].y() - polygon[k + 1].y());
    return std::abs(sum / 2.0);
}

struct Tile
{
    double x, y, w, h;
};

HolmvarenMesh::UvPosition uvInTile(const Tile &tile, const std::array<double, 2> &pixel)
{
    return {float((pixel[0] - tile.x) / tile.w), float((tile.h - (pixel[1] - tile.y)) / tile.h)};
}

class Steps
{
public:
    explicit Steps(Approximator::Stepper *stepper) : mStepper(stepper) {}
    void next()
    {
        if (!mStepper)
            return;
        mStepper->step(1);
        mStepper->checkPoint();
    }

private:
    Approximator::Stepper *mStepper;
};

} // namespace

void MeshTexturizerDof::run(Approximator::Proxy *proxy)
{
    const HolmvarenMesh &mesh = *mMesh;
    const std::size_t vertexCount = mesh.size();
    const auto &triangles = mesh.triangles();
    for (const HolmvarenMesh::Triangle &t : triangles)
        for (const std::uint32_t v : t)
            if (v >= vertexCount)
                throw std::out_of_range("MeshTexturizerDof: a triangle names a vertex the mesh does not hold");

    std::shared_ptr<Approximator::Main> main;
    std::shared_ptr<Approximator::Stepper> stepper;
    if (proxy) {
        main = proxy->cast<Approximator::Main>(2);
        main->setPhase(0, Approximator::Fn::Constant(1.0), QString(), 1.0);
        main->setPhase(1, Approximator::Fn::Constant(1.0), QString(), 1.0);
        stepper = main->proxy(0).cast<Approximator::Stepper>(4);
    }
    Steps steps(stepper.get());

    std::vector<Tile> tiles;
    for (const HolmvarenDOF::Subimage &tile : mOrthophoto->subimages()) {
        const QSize size = tile.container->size();
        tiles.push_back(Tile{double(tile.offset.x()), double(tile.offset.y()), double(size.width()),
                             double(size.height())});
    }
    const OrthophotoWorldInfo &world = mOrthophoto->worldInfo();
    MeshTextureData data;
    data.uvPositions.reserve(vertexCount + 1);

    // Vertex coordinates: the first tile that holds the vertex (edges included).
    std::vector<std::array<double, 2>> pixels(vertexCount);
    std::vector<std::pair<std::uint32_t, int>> vertexTexture(vertexCount);
    constexpr std::uint32_t None = ~std::uint32_t(0);
    std::uint32_t fallback = None;
    const auto fallbackIndex = [&] {
        if (fallback == None) {
            fallback = std::uint32_t(data.uvPositions.size());
            data.uvPositions.push_back({0.5f, 0.5f});
        }
        return fallback;
    };
    const auto &origin = mesh.origin();
    for (std::size_t i = 0; i < vertexCount; ++i) {
        const auto &p = mesh.point(i);
        double px = 0, py = 0;
        world.worldToPixel(origin.x + double(p.x), origin.y + double(p.y), px, py);
        pixels[i] = {px, py};
        int found = NoTile;
        for (std::size_t j = 0; j < tiles.size(); ++j)
            if (QRectF(tiles[j].x, tiles[j].y, tiles[j].w, tiles[j].h).contains(QPointF(px, py))) {
                found = int(j);
                break;
            }
        if (found == NoTile) {
            vertexTexture[i] = {fallbackIndex(), NoTile};
            continue;
        }
        vertexTexture[i] = {std::uint32_t(data.uvPositions.size()), found};
        data.uvPositions.push_back(uvInTile(tiles[std::size_t(found)], pixels[i]));
    }
    fallbackIndex();
    steps.next();

    // Triangle coordinates, and the tile of every coordinate made so far.
    std::map<std::uint32_t, int> coordinateTiles;
    data.triangleUvIds.resize(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            const auto &[index, tile] = vertexTexture[triangles[t][std::size_t(k)]];
            data.triangleUvIds[t][std::size_t(k)] = index;
            coordinateTiles.emplace(index, tile);
        }
    steps.next();

    // Textures: the tiles as they are, then the transparent fallback.
    for (const HolmvarenDOF::Subimage &tile : mOrthophoto->subimages()) {
        HolmvarenMesh::Texture texture;
        texture.image.reset(tile.container->clone());
        data.textures.push_back(std::move(texture));
    }
    {
        QImage transparent(1, 1, QImage::Format_ARGB32);
        transparent.fill(Qt::transparent);
        HolmvarenMesh::Texture texture;
        texture.image = std::make_unique<CompressedRgbaImageContainer>(transparent);
        data.textures.push_back(std::move(texture));
    }
    const std::size_t fallbackTexture = tiles.size();
    steps.next();

    // Triangle assignment: one tile for all three corners, else the fallback.
    std::vector<std::size_t> textureOf(triangles.size(), fallbackTexture);
    std::vector<std::size_t> candidates;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const auto &ids = data.triangleUvIds[t];
        const int s = coordinateTiles.at(ids[0]);
        bool inside = false, sameTile = true;
        for (const std::uint32_t id : ids) {
            inside = inside || id != fallback;
            sameTile = sameTile && id != fallback && coordinateTiles.at(id) == s;
        }
        if (inside)
            candidates.push_back(t);
        if (sameTile)
            textureOf[t] = std::size_t(s);
    }
    steps.next();

    // Straddling triangles go to the tile that covers most of them; one
    // reaching outside every tile needs that tile to cover half of it.
    std::shared_ptr<Approximator::Stepper> straddling;
    if (main)
        straddling = main->proxy(1).cast<Approximator::Stepper>(candidates.size());
    for (const std::size_t t : candidates) {
        if (straddling) {
            straddling->step(1);
            straddling->checkPoint();
        }
        const auto &corners = triangles[t];
        QPolygonF triangle;
        for (const std::uint32_t v : corners)
            triangle << QPointF(pixels[v][0], pixels[v][1]);
        triangle << triangle.front();
        double bestArea = 0.0;
        std::size_t best = 0;
        for (std::size_t j = 0; j < tiles.size(); ++j) {
            // The tile's whole pixel area (a QPolygon of its QRect would stop a pixel short).
            const QPolygonF tile(QRectF(tiles[j].x, tiles[j].y, tiles[j].w, tiles[j].h));
            const double area = polygonArea(triangle.intersected(tile));
            if (area > bestArea) {
                bestArea = area;
                best = j;
            }
        }
        if (bestArea == 0.0)
            continue;
        auto &ids = data.triangleUvIds[t];
        const bool reachesOutside = std::find(ids.begin(), ids.end(), fallback) != ids.end();
        if (reachesOutside && bestArea * 100.0 / polygonArea(triangle) < 50.0)
            continue;
        for (int k = 0; k < 3; ++k) {
            std::uint32_t &id = ids[std::size_t(k)];
            if (id != fallback && coordinateTiles.at(id) == int(best))
                continue;
            id = std::uint32_t(data.uvPositions.size());
            data.uvPositions.push_back(uvInTile(tiles[best], pixels[corners[std::size_t(k)]]));
        }
        textureOf[t] = best;
    }
    for (std::size_t t = 0; t < triangles.size(); ++t)
        data.textures[textureOf[t]].triangles.push_back(t);
    replaceMeshTextureData(*mMesh, std::move(data));
}
