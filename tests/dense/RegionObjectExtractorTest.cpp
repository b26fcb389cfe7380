#include "dense/RegionObjectExtractor.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "camera/UncompressedImageContainer.h"
#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "crs/FbLoader.h"
#include "io/raster/RasterFormats.h"
#include "model/LoadSaveCalls.h"
#include "model/BlankOrthophoto.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "tests/common/TestHelpers.h"
#include "tests/io/raster/RasterTestSupport.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <QImage>
#include <QPolygonF>

#include <tbb/task_arena.h>

#include <gtest/gtest.h>

namespace {

QPolygonF polygon(const std::vector<QPointF> &points)
{
    return QPolygonF(QVector<QPointF>(points.begin(), points.end()));
}

RegionObjectExtractor extractor(const QList<QPolygonF> &polygons)
{
    RegionObjectExtractor e;
    e.polygons = polygons;
    return e;
}

// A 10 x 10 grid of points at world (1000 + i + 0.5, 2000 + j + 0.5), class code i % 3.
HolmvarenPointCloud::Ptr gridCloud()
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->setOrigin(Origin{1000.0, 2000.0, 0.0});
    for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < 10; ++i) {
            PointXYZRGBL p;
            p.x = float(i + 0.5);
            p.y = float(j + 0.5);
            p.setCode(std::uint8_t(i % 3));
            cloud->addPoint(p, false);
        }
    }
    cloud->resetHistory();
    cloud->updatePointClasses();
    cloud->setPointClass(1, HolmvarenPointCloud::PointClass{false, QStringLiteral("Ground")});
    return cloud;
}

std::vector<std::size_t> gridIndices(int i0, int i1, int j0, int j1)
{
    std::vector<std::size_t> indices;
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i)
            indices.push_back(std::size_t(j * 10 + i));
    std::sort(indices.begin(), indices.end());
    return indices;
}

// The world cell index of each point of a cut cloud.
std::vector<std::size_t> cellsOf(const HolmvarenPointCloud &cloud)
{
    std::vector<std::size_t> cells;
    for (std::size_t k = 0; k < cloud.size(); ++k)
        cells.push_back(std::size_t(std::floor(cloud.point(k).y)) * 10 + std::size_t(std::floor(cloud.point(k).x)));
    return cells;
}

TEST(RegionObjectExtractor, CloudKeepsPointsInsideOddEvenInIndexOrder)
{
    const auto cloud = gridCloud();
    const QPolygonF outer = polygon({{1002, 2002}, {1008, 2002}, {1008, 2008}, {1002, 2008}});
    const QPolygonF inner = polygon({{1004, 2004}, {1006, 2004}, {1006, 2006}, {1004, 2006}, {1004, 2004}});
    std::vector<std::size_t> ring;
    for (std::size_t i : gridIndices(2, 8, 2, 8)) {
        const int x = int(i % 10), y = int(i / 10);
        if (!(x >= 4 && x < 6 && y >= 4 && y < 6))
            ring.push_back(i);
    }
    struct Case
    {
        const char *name;
        QList<QPolygonF> polygons;
        std::vector<std::size_t> expected;
    };
    const QPolygonF closedOuter = QPolygonF(outer) << outer.first();
    const Case cases[] = {
        {"open ring", {outer}, gridIndices(2, 8, 2, 8)},
        {"closed ring", {closedOuter}, gridIndices(2, 8, 2, 8)},
        {"nested rings", {outer, inner}, ring},
        // Overlapping halves: the overlap (x 4..6) is outside.
        {"overlap",
         {polygon({{1000, 2000}, {1006, 2000}, {1006, 2010}, {1000, 2010}}),
          polygon({{1004, 2000}, {1010, 2000}, {1010, 2010}, {1004, 2010}})},
         [] {
             std::vector<std::size_t> v = gridIndices(0, 4, 0, 10);
             const std::vector<std::size_t> right = gridIndices(6, 10, 0, 10);
             v.insert(v.end(), right.begin(), right.end());
             std::sort(v.begin(), v.end());
             return v;
         }()},
    };
    for (const Case &c : cases) {
        const auto cut = extractor(c.polygons).run(*cloud, nullptr);
        ASSERT_TRUE(cut) << c.name;
        EXPECT_EQ(cellsOf(*cut), c.expected) << c.name;
        EXPECT_EQ(cut->origin().x, 1000.0);
        EXPECT_EQ(cut->pointClasses().at(1).name, QStringLiteral("Ground")) << c.name;
        EXPECT_FALSE(cut->pointClasses().at(1).visible) << c.name;
    }
}

TEST(RegionObjectExtractor, CloudOutsideGivesNullWithoutVisitingPoints)
{
    const auto cloud = gridCloud();
    Approximator::Run run;
    EXPECT_FALSE(extractor({polygon({{0, 0}, {5, 0}, {5, 5}})}).run(*cloud, &run.root()));
    EXPECT_FALSE(run.root().castDone()) << "a region off the box visits no point";

    // On the box but between the points.
    Approximator::Run second;
    const QPolygonF gap = polygon({{1000.6, 2000.6}, {1001.4, 2000.6}, {1001.4, 2001.4}, {1000.6, 2001.4}});
    EXPECT_FALSE(extractor({gap}).run(*cloud, &second.root()));
    EXPECT_TRUE(second.root().castDone());
    EXPECT_FALSE(extractor({}).run(*cloud, nullptr));
}

TEST(RegionObjectExtractor, StoppedRunThrows)
{
    const auto cloud = gridCloud();
    Approximator::Run run;
    run.control().stop();
    EXPECT_THROW(extractor({polygon({{1000, 2000}, {1010, 2000}, {1010, 2010}})}).run(*cloud, &run.root()),
                 std::runtime_error);
}

// ---- meshes -------------------------------------------------------------

constexpr int Cells = 100;
constexpr double Ox = 500000.0, Oy = 6000000.0;

double heightAt(double x, double y)
{
    return 10.0 + 0.3 * x - 0.2 * y;
}

// A textured 100 x 100-cell heightfield (local x, y in 0..100) on a plane,
// with u = x / 100, v = y / 100. Cells with odd i + j are stored clockwise.
// Atlas 0 lists the triangles of the cells with x < 50, atlas 1 those with
// x >= 60; the strip between is in no atlas. Two vertical triangles stand at
// the end: one at x = 30..32, y = 31 (inside the L's box, outside the L) and
// one at x = 90, y = 90 (outside its box).
HolmvarenMesh::Ptr heightfield()
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    mesh->setOrigin(Origin{Ox, Oy, 100.0});
    auto &points = *mesh->points();
    for (int j = 0; j <= Cells; ++j) {
        for (int i = 0; i <= Cells; ++i) {
            PointXYZRGBL p;
            p.x = float(i);
            p.y = float(j);
            p.z = float(heightAt(i, j));
            p.red = std::uint8_t(i * 2);
            points.push_back(p);
            mesh->uvPositions().push_back({float(i) / Cells, float(j) / Cells});
        }
    }
    mesh->textures().resize(2);
    const auto id = [](int i, int j) { return std::uint32_t(j * (Cells + 1) + i); };
    for (int j = 0; j < Cells; ++j) {
        for (int i = 0; i < Cells; ++i) {
            std::array<HolmvarenMesh::Triangle, 2> cell{{{id(i, j), id(i + 1, j), id(i + 1, j + 1)},
                                                         {id(i, j), id(i + 1, j + 1), id(i, j + 1)}}};
            for (auto &t : cell) {
                if ((i + j) % 2)
                    std::swap(t[1], t[2]);
                if (i < 50)
                    mesh->texture(0).triangles.push_back(mesh->triangles().size());
                else if (i >= 60)
                    mesh->texture(1).triangles.push_back(mesh->triangles().size());
                mesh->triangles().push_back(t);
                mesh->triangleUvIds().push_back(t);
            }
        }
    }
    const auto addVertical = [&](float x0, float x1, float y) {
        const auto n = std::uint32_t(points.size());
        for (const auto &[x, z] : {std::pair{x0, 0.f}, {x1, 0.f}, {x0, 5.f}}) {
            PointXYZRGBL p;
            p.x = x;
            p.y = y;
            p.z = z;
            p.normalY = 1.f;
            points.push_back(p);
        }
        mesh->triangles().push_back({n, n + 1, n + 2});
        mesh->triangleUvIds().push_back({0, 1, 2});
    };
    addVertical(30.f, 32.f, 31.f);
    addVertical(90.f, 90.5f, 90.f);
    mesh->resetHistory();
    return mesh;
}

// The L covers x 10..40 for y 10..20 and x 10..20 for y 20..40 (local), area 300 + 200.
const QPolygonF kL = polygon(
    {{Ox + 10.25, Oy + 10.25}, {Ox + 40.25, Oy + 10.25}, {Ox + 40.25, Oy + 20.25}, {Ox + 20.25, Oy + 20.25},
     {Ox + 20.25, Oy + 40.25}, {Ox + 10.25, Oy + 40.25}});
// A ring of 20 x 20 with a 10 x 10 hole, across the atlas-less strip: area 300.
const QPolygonF kRingOuter = polygon({{Ox + 45.5, Oy + 60}, {Ox + 65.5, Oy + 60}, {Ox + 65.5, Oy + 80}, {Ox + 45.5, Oy + 80}});
const QPolygonF kRingHole = polygon({{Ox + 50.5, Oy + 65}, {Ox + 60.5, Oy + 65}, {Ox + 60.5, Oy + 75}, {Ox + 50.5, Oy + 75}});

double cross(const PointXYZRGBL &a, const PointXYZRGBL &b, const PointXYZRGBL &c)
{
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

TEST(RegionObjectExtractor, MeshPiecesCoverTheRegionOnTheSourcePlanes)
{
    const auto mesh = heightfield();
    struct Case
    {
        const char *name;
        QList<QPolygonF> polygons;
        double area;
        std::size_t atlases;
        bool wall;
    };
    const Case cases[] = {{"L", {kL}, 500.0, 1, true}, {"ring", {kRingOuter, kRingHole}, 300.0, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto cut = extractor(c.polygons).run(*mesh, nullptr);
        ASSERT_TRUE(cut);
        ASSERT_TRUE(cut->hasValidIndices());
        EXPECT_EQ(cut->origin().x, Ox);
        EXPECT_EQ(cut->textures().size(), c.atlases);
        EXPECT_EQ(cut->triangleUvIds().size(), cut->triangles().size());
        double area = 0.0;
        bool sawWall = false;
        for (std::size_t t = 0; t < cut->triangles().size(); ++t) {
            const auto &tri = cut->triangle(t);
            const PointXYZRGBL &a = cut->point(tri[0]), &b = cut->point(tri[1]), &cc = cut->point(tri[2]);
            const double twice = cross(a, b, cc);
            if (a.normalY == 1.f) {
                sawWall = true;
                EXPECT_EQ(a.x, 30.f);
                continue;
            }
            area += std::abs(twice) / 2;
            // The piece keeps the winding of the cell it came from.
            const double mx = (double(a.x) + b.x + cc.x) / 3, my = (double(a.y) + b.y + cc.y) / 3;
            const bool clockwise = (int(std::floor(mx)) + int(std::floor(my))) % 2 == 1;
            EXPECT_EQ(twice < 0, clockwise) << mx << " " << my;
            for (int k = 0; k < 3; ++k) {
                const PointXYZRGBL &p = cut->point(tri[k]);
                EXPECT_NEAR(p.z, heightAt(p.x, p.y), 2e-4);
                EXPECT_EQ(p.alpha, 255);
                const auto &uv = cut->uvPosition(cut->triangleUvId(t)[k]);
                EXPECT_NEAR(uv.u, p.x / Cells, 1e-5);
                EXPECT_NEAR(uv.v, p.y / Cells, 1e-5);
            }
        }
        EXPECT_EQ(sawWall, c.wall);
        EXPECT_NEAR(area, c.area, 1e-6 * c.area);
    }
}

TEST(RegionObjectExtractor, MeshCutDoesNotDependOnThreadCount)
{
    const auto mesh = heightfield();
    const auto e = extractor({kRingOuter, kRingHole, kL});
    std::vector<HolmvarenMesh::Ptr> runs;
    for (int threads : {1, 8}) {
        tbb::task_arena arena(threads);
        arena.execute([&] { runs.push_back(e.run(*mesh, nullptr)); });
    }
    ASSERT_TRUE(runs[0] && runs[1]);
    EXPECT_EQ(runs[0]->triangles(), runs[1]->triangles());
    ASSERT_EQ(runs[0]->size(), runs[1]->size());
    EXPECT_EQ(0, std::memcmp(runs[0]->pointsBegin(), runs[1]->pointsBegin(), runs[0]->size() * sizeof(PointXYZRGBL)));
}

TEST(RegionObjectExtractor, MeshOutsideGivesNull)
{
    const auto mesh = heightfield();
    Approximator::Run run;
    EXPECT_FALSE(extractor({polygon({{0, 0}, {10, 0}, {10, 10}})}).run(*mesh, &run.root()));
    EXPECT_FALSE(run.root().castDone());
    EXPECT_FALSE(extractor({}).run(*mesh, nullptr));
}

// ---- orthophotos --------------------------------------------------------

// Two 40 x 30 tiles side by side, pixel (x, y) coloured (3 x, 8 y, 7) and opaque,
// except (with an alpha channel) a transparent 10 x 10 square at pixels
// 50..59, 5..14. 0.5 m pixels, top-left pixel centre at (1000.25, 2999.75).
HolmvarenDOF::Ptr patchwork(QImage::Format format = QImage::Format_ARGB32)
{
    std::vector<HolmvarenDOF::Subimage> tiles;
    for (int t = 0; t < 2; ++t) {
        QImage image(40, 30, QImage::Format_ARGB32);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                const int gx = x + 40 * t;
                const bool hole = format == QImage::Format_ARGB32 && gx >= 50 && gx < 60 && y >= 5 && y < 15;
                image.setPixel(x, y, hole ? qRgba(0, 0, 0, 0) : qRgba(gx * 3, y * 8, 7, 255));
            }
        }
        tiles.emplace_back(UncompressedImageContainer(image.convertToFormat(format)), QPoint(40 * t, 0), nullptr,
                           nullptr);
    }
    OrthophotoWorldInfo info;
    info.scale = {0.5, -0.5};
    info.position = {1000.25, 2999.75};
    return std::make_shared<HolmvarenDOF>(std::move(tiles), info, QStringLiteral("patch"));
}

TEST(RegionObjectExtractor, SplitsLargeWindowsIntoBlocks)
{
    const std::vector<QRect> blocks = splitIntoBlocks(20000, 5000, 16384);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], QRect(0, 0, 10000, 5000));
    EXPECT_EQ(blocks[1], QRect(10000, 0, 10000, 5000));
    EXPECT_TRUE(splitIntoBlocks(0, 5000, 16384).empty());
}

// The cut of a patchwork in format holds exactly the source pixels whose centres lie inside.
void expectPixelsInside(QImage::Format format)
{
    const bool alpha = format == QImage::Format_ARGB32;
    const auto source = patchwork(format);
    // A triangle across both tiles and over the transparent square.
    const QPolygonF region = polygon({{1003.1, 2998.9}, {1038.2, 2997.3}, {1012.7, 2986.05}});
    const auto cut = extractor({region}).run(*source, nullptr);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->worldInfo().scale, source->worldInfo().scale);
    std::size_t copied = 0;
    for (const HolmvarenDOF::Subimage &tile : cut->subimages()) {
        QImage expected(tile.container->size(), QImage::Format_ARGB32);
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const QPointF world = cut->pixelToWorld(QPointF(tile.offset.x() + x + 0.5, tile.offset.y() + y + 0.5));
                const QPointF sp = source->worldToPixel(world);
                const int sx = int(std::floor(sp.x())), sy = int(std::floor(sp.y()));
                ASSERT_NEAR(sp.x() - sx, 0.5, 1e-6) << "off the source grid";
                const bool hole = alpha && sx >= 50 && sx < 60 && sy >= 5 && sy < 15;
                const bool inside = region.containsPoint(world, Qt::OddEvenFill) && !hole;
                expected.setPixel(x, y, inside ? qRgba(sx * 3, sy * 8, 7, 255) : qRgba(0, 0, 0, 0));
                copied += inside;
            }
        }
        // New tiles are compressed: the same pixels compressed alike decode alike.
        EXPECT_EQ(tile.container->image().convertToFormat(QImage::Format_ARGB32),
                  CompressedRgbaImageContainer(expected).image().convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_GT(copied, 100u);
}

TEST(RegionObjectExtractor, OrthophotoKeepsPixelsWhoseCentresAreInside)
{
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_RGB32}) {
        SCOPED_TRACE(int(format));
        expectPixelsInside(format);
    }
}

TEST(RegionObjectExtractor, OrthophotoOverTransparencyOrOutsideGivesNull)
{
    const auto source = patchwork();
    const QPolygonF overHole = polygon({{1025.5, 2997}, {1029, 2997}, {1029, 2993}, {1025.5, 2993}});
    EXPECT_FALSE(extractor({overHole}).run(*source, nullptr));
    EXPECT_FALSE(extractor({polygon({{0, 0}, {1, 0}, {1, 1}})}).run(*source, nullptr));
    EXPECT_FALSE(extractor({overHole}).run(HolmvarenDOF(), nullptr));
}

TEST(RegionObjectExtractor, SavedOrthophotoClipStaysOnTheSourceGrid)
{
    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    const auto source = patchwork();
    const auto cut = extractor({polygon({{1010.3, 2995.1}, {1030.6, 2995.1}, {1030.6, 2988.2}})}).run(*source, nullptr);
    ASSERT_TRUE(cut);
    crs::loadEpsgDatabase();
    korvenda::test::TempDir dir;
    const QString path = dir.filePath("clip.tif");
    TIFLoadSaveFormat<HolmvarenDOF> tif;
    LoadSaveOptions options = makeLoadSaveOptions(path, nullptr, CsHandler::defaultHandler());
    const LoadSaveResult saved = tif.save(options, *cut);
    ASSERT_FALSE(isLoadSaveError(saved)) << saved.messages.join(' ').toStdString();
    const std::vector<double> gt = raster_test::geoTransform(raster_test::gdalInfo(gdalinfo, path));
    ASSERT_EQ(gt.size(), 6u);
    EXPECT_DOUBLE_EQ(gt[1], 0.5);
    EXPECT_DOUBLE_EQ(gt[5], -0.5);
    // The source's pixel edges lie at 1000 + k / 2 and 3000 - k / 2.
    EXPECT_NEAR(std::remainder(gt[0] - 1000.0, 0.5), 0.0, 1e-9);
    EXPECT_NEAR(std::remainder(gt[3] - 3000.0, 0.5), 0.0, 1e-9);
    EXPECT_GE(gt[0], 1010.0);
    EXPECT_LE(gt[3], 2995.5);
}

} // namespace
