#include "products/terrain/HolVolumeCalculation.h"

#include "core/Approximator.h"
#include "model/HolDsmCalculation.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "products/terrain/ProjectVolumes.h"

#include <cmath>
#include <set>
#include <stdexcept>

#include <omp.h>


#include <gtest/gtest.h>

namespace {

// A regular grid surface over [-3, 17] x [-3, 17] with cells of 2.5, so the
// 10 x 10 polygon below cuts through triangles. Height z(x, y) in world
// coordinates; reversed turns every face clockwise.
// The grid may be moved as a whole by shift (world x, y).
HolmvarenMesh::Ptr gridSurface(double (*height)(double, double), Origin origin, bool reversed = false,
                               QPointF shift = {})
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    mesh->setOrigin(origin);
    const int n = 9;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const double x = -3.0 + 2.5 * c;
            const double y = -3.0 + 2.5 * r;
            PointXYZRGBL p;
            p.x = float(x + shift.x() - origin.x);
            p.y = float(y + shift.y() - origin.y);
            p.z = float(height(x, y) - origin.z);
            mesh->addPoint(p, false);
        }
    }
    mesh->resetHistory();
    for (int r = 0; r + 1 < n; ++r) {
        for (int c = 0; c + 1 < n; ++c) {
            const auto v = [&](int rr, int cc) { return std::uint32_t(rr * n + cc); };
            HolmvarenMesh::Triangle t1{v(r, c), v(r, c + 1), v(r + 1, c + 1)};
            HolmvarenMesh::Triangle t2{v(r, c), v(r + 1, c + 1), v(r + 1, c)};
            if (reversed) {
                std::swap(t1[1], t1[2]);
                std::swap(t2[1], t2[2]);
            }
            mesh->triangles().push_back(t1);
            mesh->triangles().push_back(t2);
        }
    }
    return mesh;
}

double level0(double, double) { return 0.0; }
double level1(double, double) { return 1.0; }
double slope(double x, double y) { return 0.3 * x - 0.2 * y + 5.0; }
double slopeUp(double x, double y) { return slope(x, y) + 0.5 + 0.05 * x; }

const QPolygonF Square({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});

HolmvarenVolume::Ptr single(const HolmvarenMesh::Ptr &before, const HolmvarenMesh::Ptr &after,
                            const QPolygonF &polygon = Square)
{
    Approximator::Run run;
    return HolVolumeCalculation::calculateSingle(before, after, HolVolumeCalculation::Options{polygon, false},
                                                 run.root());
}

TEST(HolVolumeCalculationTest, KnownVolumesBetweenSurfaces)
{
    const Origin zero;
    const Origin far{500000.0, 4000000.0, 100.0};
    const QPointF farShift(far.x, far.y);
    struct Case
    {
        const char *name;
        HolmvarenMesh::Ptr before;
        HolmvarenMesh::Ptr after;
        double fill;
        double cut;
        double area3D;
        QPointF shift = {};
    };
    // slopeUp - slope = 0.5 + 0.05 x: over the square 100 * 0.5 + 0.05 * 500.
    const double sloped = 50.0 + 25.0;
    const double slopedArea3D = 100.0 * std::sqrt(1.0 + (0.3 + 0.05) * (0.3 + 0.05) + 0.2 * 0.2);
    const Case cases[] = {
        {"identical", gridSurface(level0, zero), gridSurface(level0, zero), 0.0, 0.0, 100.0},
        {"one above", gridSurface(level0, zero), gridSurface(level1, zero), 100.0, 0.0, 100.0},
        {"one below", gridSurface(level1, zero), gridSurface(level0, zero), 0.0, 100.0, 100.0},
        {"before reversed", gridSurface(level0, zero, true), gridSurface(level1, zero), 100.0, 0.0, 100.0},
        {"after reversed", gridSurface(level0, zero), gridSurface(level1, zero, true), 100.0, 0.0, 100.0},
        {"both reversed", gridSurface(level1, zero, true), gridSurface(level0, zero, true), 0.0, 100.0, 100.0},
        {"after origin moved", gridSurface(level0, zero), gridSurface(level1, far), 100.0, 0.0, 100.0},
        {"both far", gridSurface(level0, far, false, farShift),
         gridSurface(level1, Origin{far.x + 7, far.y - 3, 2}, false, farShift), 100.0, 0.0, 100.0, farShift},
        {"sloped", gridSurface(slope, zero), gridSurface(slopeUp, zero), sloped, 0.0, slopedArea3D},
    };
    for (const Case &c : cases) {
        const auto volume = single(c.before, c.after, Square.translated(c.shift));
        EXPECT_NEAR(volume->fill, c.fill, 1e-3) << c.name;
        EXPECT_NEAR(volume->cut, c.cut, 1e-3) << c.name;
        EXPECT_NEAR(volume->area2D, 100.0, 1e-3) << c.name;
        EXPECT_NEAR(volume->area3D, c.area3D, 1e-3) << c.name;
        EXPECT_EQ(volume->selectionPolygon, Square.translated(c.shift)) << c.name;
        EXPECT_FALSE(volume->selectionPolygonGenerated) << c.name;
        EXPECT_EQ(volume->meshBefore->origin(), c.before->origin()) << c.name;
        EXPECT_EQ(volume->meshAfter->origin(), c.before->origin()) << c.name;
        EXPECT_EQ(volume->meshDiff->origin(), (Origin{c.before->origin().x, c.before->origin().y, 0.0})) << c.name;
        EXPECT_EQ(volume->meshDiff->id(), -2) << c.name;
        EXPECT_EQ(volume->meshBefore->id(), c.before->id()) << c.name;
        ASSERT_FALSE(volume->meshDiff->triangles().empty()) << c.name;
        // Welded: the shared corners of neighbouring pieces are one vertex.
        EXPECT_LT(volume->meshDiff->size(), 3 * volume->meshDiff->triangles().size()) << c.name;
    }
}

TEST(HolVolumeCalculationTest, IdenticalSurfacesGiveAFlatDifference)
{
    const auto surface = gridSurface(slope, Origin{10.0, 20.0, 3.0});
    const auto volume = single(surface, surface);
    EXPECT_EQ(volume->fill, 0.0);
    EXPECT_EQ(volume->cut, 0.0);
    for (std::size_t i = 0; i < volume->meshDiff->size(); ++i)
        EXPECT_EQ(volume->meshDiff->point(i).z, 0.0f);
}

TEST(HolVolumeCalculationTest, RegionsOutsideTheSurfacesGiveAnEmptyVolume)
{
    const QPolygonF outside({{100, 100}, {110, 100}, {110, 110}, {100, 100}});
    const auto volume = single(gridSurface(level0, Origin{}), gridSurface(level1, Origin{}), outside);
    EXPECT_EQ(volume->fill, 0.0);
    EXPECT_EQ(volume->cut, 0.0);
    EXPECT_EQ(volume->area2D, 0.0);
    EXPECT_TRUE(volume->meshAfter->triangles().empty());
}

TEST(HolVolumeCalculationTest, ResultsAreEqualOnEveryThreadCount)
{
    const auto before = gridSurface(slope, Origin{});
    const auto after = gridSurface(slopeUp, Origin{3.0, 4.0, 0.0}, true);
    const QPolygonF polygon({{0.3, 0.1}, {9.7, 1.3}, {6.1, 8.9}, {0.9, 7.7}, {0.3, 0.1}});
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const auto one = single(before, after, polygon);
    omp_set_num_threads(8);
    const auto eight = single(before, after, polygon);
    omp_set_num_threads(threads);
    EXPECT_EQ(one->fill, eight->fill);
    EXPECT_EQ(one->cut, eight->cut);
    EXPECT_EQ(one->area2D, eight->area2D);
    EXPECT_EQ(one->area3D, eight->area3D);
    ASSERT_EQ(one->meshDiff->size(), eight->meshDiff->size());
    EXPECT_EQ(one->meshDiff->triangles(), eight->meshDiff->triangles());
    for (std::size_t i = 0; i < one->meshDiff->size(); ++i)
        EXPECT_EQ(one->meshDiff->point(i).z, eight->meshDiff->point(i).z);
}

// A DSM (cell 0.5) of a plane with a raised block of 2 m.
HolmvarenMeshCloud::Ptr stockpileDsm()
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->setOrigin(Origin{500000.0, 4000000.0, 200.0});
    for (int r = 0; r <= 40; ++r) {
        for (int c = 0; c <= 40; ++c) {
            const double x = 0.5 * c;
            const double y = 0.5 * r;
            const bool pile = x >= 8 && x <= 12 && y >= 8 && y <= 12;
            PointXYZRGBL p;
            p.x = float(x);
            p.y = float(y);
            p.z = float(0.1 * x + (pile ? 2.0 : 0.0));
            cloud->addPoint(p, false);
        }
    }
    cloud->resetHistory();
    auto options = std::make_shared<HolDsmCalculation::Options>();
    options->cellSize = 0.5f;
    options->fillHoleMode = HolDsmCalculation::NONE;
    options->smoothing = 0;
    options->cloud = cloud;
    HolDsmCalculation calculation(options);
    calculation.computeBounds();
    calculation.alignBoundsToGrid();
    Approximator::Run progress;
    auto dsm = calculation.calculate(progress.root());
    dsm->name = QStringLiteral("Pile");
    dsm->setId(7);
    return dsm;
}

TEST(HolVolumeCalculationTest, OneDsmIsMeasuredAgainstAGeneratedReference)
{
    const auto dsm = stockpileDsm();
    const QPolygonF perimeter = QPolygonF({{6, 6}, {14, 6}, {14, 14}, {6, 14}, {6, 6}})
                                    .translated(dsm->origin().x, dsm->origin().y);
    Approximator::Run run;
    const auto volumes = HolVolumeCalculation::calculateVolume(
        nullptr, dsm, {HolVolumeCalculation::NamedPolygon{perimeter, QStringLiteral("Heap")}}, run.root());
    ASSERT_EQ(volumes.size(), 1u);
    const auto &v = *volumes.front();
    EXPECT_EQ(v.name, QStringLiteral("Heap"));
    EXPECT_EQ(v.meshBefore->name, QStringLiteral("Pile (generated)"));
    EXPECT_EQ(v.meshBefore->id(), 7);
    EXPECT_EQ(v.meshAfter->name, QStringLiteral("Pile"));
    // The block (4 x 4 nodes span, 2 m high) with its sloping flanks of one cell.
    EXPECT_GT(v.fill, 2.0 * 16.0);
    EXPECT_LT(v.fill, 2.0 * 25.0);
    EXPECT_NEAR(v.cut, 0.0, 1e-3);
    EXPECT_NEAR(v.area2D, 64.0, 1e-3);
    // The project's DSM is left as it was.
    EXPECT_EQ(dsm->name, QStringLiteral("Pile"));
    EXPECT_TRUE(dsm->selectedPointIndices().empty());
}

// A perimeter around the whole DSM leaves no height outside it to interpolate
// the reference from: the reference cannot be had (it would be the surface
// itself and measure the block as 0 m3), on both paths.
TEST(HolVolumeCalculationTest, AReferenceNeedsHeightsOutsideThePerimeter)
{
    const auto dsm = stockpileDsm();
    const QPolygonF around = QPolygonF({{-5, -5}, {30, -5}, {30, 30}, {-5, 30}, {-5, -5}})
                                 .translated(dsm->origin().x, dsm->origin().y);
    Approximator::Run run;
    try {
        HolVolumeCalculation::calculateVolume(nullptr, dsm, {HolVolumeCalculation::NamedPolygon{around, QString()}},
                                              run.root());
        ADD_FAILURE() << "expected no defined mesh";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "no defined mesh");
    }
    std::set<std::uint32_t> all;
    for (std::size_t i = 0; i < dsm->size(); ++i)
        all.insert(std::uint32_t(i));
    dsm->selectPoints(all);
    Approximator::Run selectionRun;
    EXPECT_THROW(HolVolumeCalculation::calculate(nullptr, dsm, selectionRun.root()), std::runtime_error);
}

TEST(HolVolumeCalculationTest, MissingSurfacesAndEmptyLists)
{
    const auto plain = gridSurface(level0, Origin{});
    const std::vector<HolVolumeCalculation::NamedPolygon> one{{Square, QString()}};
    {
        Approximator::Run run;
        EXPECT_TRUE(HolVolumeCalculation::calculateVolume(plain, nullptr, {}, run.root()).empty());
    }
    for (const auto &[first, second] : {std::pair{plain, HolmvarenMesh::Ptr()}, {HolmvarenMesh::Ptr(), plain},
                                         {HolmvarenMesh::Ptr(), HolmvarenMesh::Ptr()}}) {
        Approximator::Run run;
        try {
            HolVolumeCalculation::calculateVolume(first, second, one, run.root());
            ADD_FAILURE() << "expected no defined mesh";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "no defined mesh");
        }
    }
    Approximator::Run run;
    const auto volumes = HolVolumeCalculation::calculateVolume(plain, gridSurface(level1, Origin{}), one, run.root());
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes.front()->name, QStringLiteral("New volume"));
    EXPECT_NEAR(volumes.front()->fill, 100.0, 1e-3);
}


// Vertex indices of gridSurface nodes in rows and columns [first, last].
std::set<std::uint32_t> gridNodes(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    std::set<std::uint32_t> nodes;
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstColumn; c <= lastColumn; ++c)
            nodes.insert(std::uint32_t(r * 9 + c));
    return nodes;
}

double polygonArea(const QPolygonF &polygon)
{
    double twice = 0.0;
    for (int i = 0; i + 1 < polygon.size(); ++i)
        twice += polygon[i].x() * polygon[i + 1].y() - polygon[i + 1].x() * polygon[i].y();
    return std::abs(twice) / 2.0;
}

TEST(HolVolumeCalculationTest, SelectedRegionsArePairedThroughTheirOutlines)
{
    const Origin origin{1000.0, 2000.0, 0.0};
    const auto before = gridSurface(level0, origin);
    const auto after = gridSurface(level1, origin);
    // Two regions of the before surface, one covering all of the after
    // surface. Every triangle with a selected corner is taken: region A
    // covers the cells of rows and columns 0-2 (7.5 x 7.5), region B the 12
    // cells of rows 0-2 and columns 4-7 less the one triangle of cell (2, 4)
    // without a selected corner.
    const auto regionA = gridNodes(0, 2, 0, 2);
    const auto regionB = gridNodes(0, 2, 5, 7);
    std::set<std::uint32_t> both = regionA;
    both.insert(regionB.begin(), regionB.end());
    before->selectPoints(both);
    after->selectPoints(gridNodes(0, 8, 0, 8));

    Approximator::Run run;
    const auto volumes = HolVolumeCalculation::calculate(before, after, run.root());
    ASSERT_EQ(volumes.size(), 2u);
    const double expectedArea[] = {56.25, 23 * 3.125};
    const double expectedLeft[] = {-3.0, 7.0};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto &v = *volumes[i];
        EXPECT_NEAR(v.fill, expectedArea[i], 1e-3) << i;
        EXPECT_NEAR(v.cut, 0.0, 1e-9) << i;
        EXPECT_NEAR(v.area2D, expectedArea[i], 1e-3) << i;
        EXPECT_NEAR(v.area3D, expectedArea[i], 1e-3) << i;
        EXPECT_TRUE(v.selectionPolygonGenerated) << i;
        // The overlap of the two outlines, in world coordinates.
        EXPECT_TRUE(QPolygonF(v.selectionPolygon).isClosed()) << i;
        EXPECT_NEAR(polygonArea(v.selectionPolygon), expectedArea[i], 1e-6) << i;
        // World coordinates: the grid spans x from -3 whatever the origin.
        EXPECT_NEAR(QPolygonF(v.selectionPolygon).boundingRect().left(), expectedLeft[i], 1e-6) << i;
        EXPECT_EQ(v.meshBefore->id(), before->id()) << i;
    }
    // Region A lies left of region B.
    EXPECT_LT(QPolygonF(volumes[0]->selectionPolygon).boundingRect().right(),
              QPolygonF(volumes[1]->selectionPolygon).boundingRect().left());
    // Both meshes end with the regions used selected.
    const std::set<std::uint32_t> beforeSelected = before->selectedPointIndices();
    EXPECT_EQ(beforeSelected, both);
    EXPECT_EQ(after->selectedPointIndices(), gridNodes(0, 8, 0, 8));
}

TEST(HolVolumeCalculationTest, NothingSelectedGivesNoVolumeAndNoSelection)
{
    const auto before = gridSurface(level0, Origin{});
    const auto after = gridSurface(level1, Origin{});
    // The after regions lie apart from the before region: no pair either.
    const struct
    {
        const char *name;
        std::set<std::uint32_t> before;
        std::set<std::uint32_t> after;
    } cases[] = {
        {"nothing selected", {}, {}},
        {"nothing in the after surface", gridNodes(0, 2, 0, 2), {}},
        {"regions apart", gridNodes(0, 1, 0, 1), gridNodes(6, 8, 6, 8)},
    };
    for (const auto &c : cases) {
        before->selectPoints(c.before);
        after->selectPoints(c.after);
        Approximator::Run run;
        EXPECT_TRUE(HolVolumeCalculation::calculate(before, after, run.root()).empty()) << c.name;
        EXPECT_TRUE(before->selectedPointIndices().empty()) << c.name;
        EXPECT_TRUE(after->selectedPointIndices().empty()) << c.name;
    }
}

TEST(HolVolumeCalculationTest, SelectionPathGeneratesTheReferenceWithoutId)
{
    const auto dsm = stockpileDsm();
    // Select the nodes over the block and its flanks.
    std::set<std::uint32_t> pile;
    for (std::size_t i = 0; i < dsm->size(); ++i) {
        const PointXYZRGBL &p = dsm->point(i);
        if (p.x > 6.9f && p.x < 13.1f && p.y > 6.9f && p.y < 13.1f)
            pile.insert(std::uint32_t(i));
    }
    dsm->selectPoints(pile);
    Approximator::Run run;
    const auto volumes = HolVolumeCalculation::calculate(nullptr, dsm, run.root());
    ASSERT_EQ(volumes.size(), 1u);
    const auto &v = *volumes.front();
    EXPECT_EQ(v.meshBefore->name, QStringLiteral("Pile (generated)"));
    EXPECT_EQ(v.meshBefore->id(), -1);
    EXPECT_EQ(v.meshAfter->id(), 7);
    EXPECT_GT(v.fill, 2.0 * 16.0);
    EXPECT_LT(v.fill, 2.0 * 25.0);
    EXPECT_NEAR(v.cut, 0.0, 1e-3);
    EXPECT_EQ(dsm->name, QStringLiteral("Pile"));
    EXPECT_EQ(dsm->selectedPointIndices(), pile);

    Approximator::Run plainRun;
    EXPECT_THROW(HolVolumeCalculation::calculate(gridSurface(level0, Origin{}), nullptr, plainRun.root()),
                 std::runtime_error);
}

TEST(HolVolumeCalculationTest, ProjectOperationsAddTheirVolumes)
{
    HolmvarenProject project;
    const auto before = gridSurface(level0, Origin{});
    const auto after = gridSurface(level1, Origin{});
    const std::vector<HolVolumeCalculation::NamedPolygon> perimeters{{Square, QStringLiteral("Pit")},
                                                                     {Square.translated(1, 1), QString()}};
    Approximator::Run run;
    const auto added = calculateVolume(project, before, after, perimeters, run.root());
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(project.volumes(), added);
    EXPECT_EQ(added[0]->name, QStringLiteral("Pit"));
    EXPECT_TRUE(added[1]->rendered);
    EXPECT_NEAR(added[1]->fill, 100.0, 1e-3);

    before->selectPoints(gridNodes(0, 2, 0, 2));
    after->selectPoints(gridNodes(0, 8, 0, 8));
    Approximator::Run selectionRun;
    const auto selected = calculateVolume(project, before, after, selectionRun.root());
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(project.volumes().size(), 3u);
    EXPECT_NEAR(selected[0]->fill, 56.25, 1e-3);

    Approximator::Run failing;
    EXPECT_THROW(calculateVolume(project, nullptr, nullptr, perimeters, failing.root()), std::runtime_error);
    EXPECT_EQ(project.volumes().size(), 3u);
}

} // namespace
