#pragma once

// DSMs of the synthetic survey site, with and without its blocks and
// stockpile, for the volume tests and the volume benchmark.

#include "core/Approximator.h"
#include "model/HolDsmCalculation.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenPointCloud.h"
#include "model/Origin.h"
#include "tools/synthetic/World.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QPolygonF>

namespace korvenda::test {

// Height of the site at (x, y) in the world frame: the ground, and with
// objects the roofs of the blocks and the stockpiles' paraboloids over it.
inline double siteHeight(const synthetic::World &world, double x, double y, bool withObjects)
{
    double h = world.groundHeight(x, y);
    if (!withObjects)
        return h;
    for (const synthetic::Box &box : world.boxes)
        if (x >= box.min.x() && x <= box.max.x() && y >= box.min.y() && y <= box.max.y())
            h = std::max(h, box.max.z());
    for (const synthetic::Stockpile &pile : world.piles) {
        const double r2 = (Eigen::Vector2d(x, y) - pile.centre).squaredNorm() / (pile.radius * pile.radius);
        if (r2 < 1.0)
            h = std::max(h, pile.base + pile.height * (1.0 - r2));
    }
    return h;
}

// A rectangle of grid nodes: columns firstColumn.., rows firstRow.., node
// (r, c) at site (c, r) * cellSize.
struct SiteArea
{
    long firstColumn = 0;
    long firstRow = 0;
    long columns = 0;
    long rows = 0;
    float cellSize = 0.05f;

    // The nodes covering [x0, x1] x [y0, y1].
    static SiteArea around(double x0, double y0, double x1, double y1, float cellSize)
    {
        SiteArea a;
        a.cellSize = cellSize;
        a.firstColumn = std::lround(std::floor(x0 / cellSize));
        a.firstRow = std::lround(std::floor(y0 / cellSize));
        a.columns = std::lround(std::ceil(x1 / cellSize)) - a.firstColumn + 1;
        a.rows = std::lround(std::ceil(y1 / cellSize)) - a.firstRow + 1;
        return a;
    }
};

// A cloud with perCell x perCell points spread evenly over every cell of
// area, at origin + site coordinates (origin a multiple of the cell size, so
// the DSM's nodes fall on the area's nodes).
inline HolmvarenPointCloud::Ptr siteCloud(const synthetic::World &world, const SiteArea &area, int perCell,
                                          bool withObjects, const Origin &origin)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->setOrigin(origin);
    const double c = area.cellSize;
    for (long r = 0; r < area.rows; ++r)
        for (long i = 0; i < perCell; ++i) {
            const double y = c * (double(area.firstRow + r) + (i + 0.5) / perCell - 0.5);
            for (long col = 0; col < area.columns; ++col)
                for (long j = 0; j < perCell; ++j) {
                    const double x = c * (double(area.firstColumn + col) + (j + 0.5) / perCell - 0.5);
                    PointXYZRGBL p;
                    p.x = float(x);
                    p.y = float(y);
                    p.z = float(siteHeight(world, x, y, withObjects));
                    cloud->addPoint(p, false);
                }
        }
    cloud->resetHistory();
    return cloud;
}

// The DSM of siteCloud with the default calculation options at the area's cell size.
inline HolmvarenMeshCloud::Ptr siteDsm(const synthetic::World &world, const SiteArea &area, int perCell,
                                       bool withObjects, const Origin &origin)
{
    auto options = std::make_shared<HolDsmCalculation::Options>();
    options->cellSize = area.cellSize;
    options->cloud = siteCloud(world, area, perCell, withObjects, origin);
    HolDsmCalculation calculation(options);
    calculation.computeBounds();
    calculation.alignBoundsToGrid();
    Approximator::Run run;
    auto dsm = calculation.calculate(run.root());
    dsm->name = withObjects ? QStringLiteral("after") : QStringLiteral("before");
    return dsm;
}

// A closed rectangle in world x/y.
inline QPolygonF worldRectangle(const Origin &origin, double x0, double y0, double x1, double y1)
{
    return QPolygonF({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}).translated(origin.x, origin.y);
}

} // namespace korvenda::test
