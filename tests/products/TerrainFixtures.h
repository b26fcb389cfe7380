#pragma once

#include "core/Approximator.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/Origin.h"
#include "products/terrain/HolContourLinesCalculation.h"

#include <functional>
#include <memory>

namespace korvenda::test {

// A DSM of rows x cols nodes, cell apart, node (r, c) at local (c * cell,
// r * cell, height(x, y)), two triangles per cell.
inline HolmvarenMeshCloud::Ptr makeGridSurface(int rows, int cols, float cell, const Origin &origin,
                                               const std::function<double(double, double)> &height)
{
    auto surface = std::make_shared<HolmvarenMeshCloud>();
    surface->setOrigin(origin);
    surface->setGridCellSize(cell);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            PointXYZRGBL p;
            p.x = float(c) * cell;
            p.y = float(r) * cell;
            p.z = float(height(p.x, p.y));
            surface->addPoint(p, false);
        }
    surface->resetHistory();
    const auto node = [cols](int r, int c) { return std::uint32_t(r * cols + c); };
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < cols; ++c) {
            surface->triangles().push_back({node(r, c), node(r, c + 1), node(r + 1, c + 1)});
            surface->triangles().push_back({node(r, c), node(r + 1, c + 1), node(r + 1, c)});
        }
    return surface;
}

// The contour lines of surface at equidistance, calculated with a fresh run.
inline HolmvarenContourLines::LineMap contourLines(const HolmvarenMeshCloud::Ptr &surface, double equidistance)
{
    Approximator::Run run;
    HolContourLinesCalculation calculation;
    calculation.setSurface(surface);
    calculation.setEquidistance(equidistance);
    return calculation.calculate(run.root())->lines();
}

} // namespace korvenda::test
