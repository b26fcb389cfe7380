#include "model/HolmvarenMeshCloud.h"

#include "CloudTestSupport.h"
#include "core/Approximator.h"
#include "model/HolDsmCalculation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using korvenda::test::ChangeRecorder;
using korvenda::test::makePoint;

constexpr double Missing = -std::numeric_limits<double>::infinity();

double slope(double x, double y)
{
    return 0.5 * x + 0.25 * y;
}

// A DSM without hole filling or smoothing over a 7 x 8 grid of cell size 0.5
// on a sloping plane, far from the project origin; the cells in pit are 5 lower.
HolmvarenMeshCloud::Ptr surface(const std::vector<std::pair<int, int>> &pit = {})
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->setOrigin(Origin{500000.0, 4000000.0, 200.0});
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 8; ++c) {
            const double x = 0.5 * c;
            const double y = 0.5 * r;
            const bool inPit = std::find(pit.begin(), pit.end(), std::pair{r, c}) != pit.end();
            cloud->addPoint(makePoint(float(x), float(y), float(slope(x, y) - (inPit ? 5.0 : 0.0))), false);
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
    return calculation.calculate(progress.root());
}

TEST(HolmvarenMeshCloudSurfaceTest, FlattenSelectionRestoresTheSlopeUnderAPit)
{
    const std::vector<std::pair<int, int>> pit{{3, 3}, {3, 4}, {4, 3}, {2, 4}};
    const HolmvarenMeshCloud::Ptr dsm = surface(pit);
    const double oz = dsm->origin().z - 200.0;
    std::vector<float> before;
    for (std::size_t i = 0; i < dsm->size(); ++i) {
        before.push_back(dsm->point(i).z);
        const int c = int(std::lround(dsm->point(i).x / 0.5));
        const int r = int(std::lround(dsm->point(i).y / 0.5));
        dsm->setPointSelected(i, std::find(pit.begin(), pit.end(), std::pair{r, c}) != pit.end());
    }
    const auto triangles = dsm->triangles();
    ChangeRecorder changes(*dsm);
    dsm->flattenSelection();
    EXPECT_EQ(changes.changes, std::vector<int>{int(HolmvarenCloud::ChangeAll)});
    EXPECT_EQ(dsm->triangles(), triangles);
    for (std::size_t i = 0; i < dsm->size(); ++i) {
        const PointXYZRGBL &p = dsm->point(i);
        if (p.isSelected()) {
            EXPECT_NEAR(p.z + oz, slope(p.x, p.y), 1e-4) << p.x << "," << p.y;
        } else {
            EXPECT_EQ(p.z, before[i]);
        }
    }
    // The grid follows the vertices.
    EXPECT_NEAR(dsm->heightGrid()(3, 3) + oz, slope(1.5, 1.5), 1e-4);
}

TEST(HolmvarenMeshCloudSurfaceTest, FlattenSelectionRebuildsAMissingOrShortGrid)
{
    // A DSM put together from vertices (no grid, a grid that stops short, or
    // vertices no longer counted from the grid's corner) flattens like one
    // straight from the calculation.
    struct Case
    {
        const char *what;
        Eigen::Index rows;
        Eigen::Index cols;
        double shift; // metres the origin moves back, the vertices staying put
    };
    const std::vector<std::pair<int, int>> pit{{3, 3}, {3, 4}, {4, 3}, {2, 4}};
    for (const Case &c : {Case{"no grid", 0, 0, 0.0}, Case{"grid too short", 2, 2, 0.0},
                          Case{"no grid, origin inside", 0, 0, 1.25}, Case{"vertices off the grid", 7, 8, 1.0}}) {
        const HolmvarenMeshCloud::Ptr dsm = surface(pit);
        dsm->heightGrid().conservativeResize(c.rows, c.cols);
        // The origin moves back by shift; the vertices stay where they are.
        Origin origin = dsm->origin();
        origin.x -= c.shift;
        origin.y -= c.shift;
        dsm->setOrigin(origin);
        for (std::size_t i = 0; i < dsm->size(); ++i) {
            PointXYZRGBL &p = dsm->point(i);
            const int col = int(std::lround((p.x - c.shift) / 0.5));
            const int row = int(std::lround((p.y - c.shift) / 0.5));
            p.setSelected(std::find(pit.begin(), pit.end(), std::pair{row, col}) != pit.end());
        }
        const auto triangles = dsm->triangles();
        dsm->flattenSelection();
        EXPECT_EQ(dsm->triangles(), triangles) << c.what;
        const Origin o = dsm->origin();
        for (std::size_t i = 0; i < dsm->size(); ++i) {
            const PointXYZRGBL &p = dsm->point(i);
            const double x = p.x + o.x - 500000.0;
            const double y = p.y + o.y - 4000000.0;
            const bool inPit = std::find(pit.begin(), pit.end(), std::pair{int(std::lround(y / 0.5)),
                                                                           int(std::lround(x / 0.5))}) != pit.end();
            EXPECT_EQ(p.isSelected(), inPit) << c.what;
            EXPECT_NEAR(p.z + o.z - 200.0, slope(x, y), 1e-4) << c.what << " at " << x << "," << y;
        }
    }
}

TEST(HolmvarenMeshCloudSurfaceTest, FlattenWithoutSelectionChangesNothing)
{
    const HolmvarenMeshCloud::Ptr dsm = surface({{3, 3}});
    const HolmvarenMeshCloud::HeightGrid grid = dsm->heightGrid();
    std::vector<float> before;
    for (std::size_t i = 0; i < dsm->size(); ++i)
        before.push_back(dsm->point(i).z);
    ChangeRecorder changes(*dsm);
    dsm->flattenSelection();
    EXPECT_EQ(changes.changes.size(), 1u);
    EXPECT_TRUE(dsm->heightGrid() == grid);
    for (std::size_t i = 0; i < dsm->size(); ++i)
        EXPECT_EQ(dsm->point(i).z, before[i]);
}

TEST(HolmvarenMeshCloudSurfaceTest, RecalculateSurfaceGivesBackTheCalculatedGrid)
{
    const HolmvarenMeshCloud::Ptr dsm = surface({{3, 3}});
    const HolmvarenMeshCloud::HeightGrid grid = dsm->heightGrid();
    const auto triangles = dsm->triangles();
    const Origin origin = dsm->origin();
    dsm->heightGrid().resize(0, 0);
    dsm->triangles().clear();
    dsm->recalculateSurface();
    EXPECT_EQ(dsm->origin(), origin);
    EXPECT_TRUE(dsm->heightGrid() == grid);
    EXPECT_EQ(dsm->triangles(), triangles);
}

TEST(HolmvarenMeshCloudSurfaceTest, BuildSurfaceFromHeightsKeepsTheUsedVertices)
{
    HolmvarenMeshCloud dsm;
    for (const auto &[x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
        dsm.addPoint(makePoint(float(x), float(y), 1.0f), false);
    dsm.resetHistory();
    dsm.heightGrid().resize(2, 2);
    dsm.heightGrid() << 1, 1, Missing, 1;
    Eigen::ArrayXXi table(2, 2);
    table << 0, 1, 2, 3;
    dsm.buildSurfaceFromHeights(table);
    EXPECT_EQ(dsm.size(), 3u);
    ASSERT_EQ(dsm.triangles().size(), 1u);
    EXPECT_EQ(dsm.triangles()[0], (HolmvarenMesh::Triangle{0, 1, 2}));
    EXPECT_EQ(dsm.point(2).x, 1.0f);
    EXPECT_EQ(dsm.point(2).y, 1.0f);
}

} // namespace
