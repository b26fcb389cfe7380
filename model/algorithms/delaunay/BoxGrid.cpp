#include "model/algorithms/delaunay/BoxGrid.h"

#include <algorithm>
#include <cmath>

namespace algorithms::delaunay {

namespace {

// Cells a box may take at its level: long thin boxes (circles of flat hull
// triangles) stay at fine levels instead of reaching every query.
constexpr std::size_t MostCells = 16;

} // namespace

void BoxGrid::reset(double x0, double y0, double x1, double y1, std::size_t cells)
{
    const double width = std::max(x1 - x0, 0.0);
    const double height = std::max(y1 - y0, 0.0);
    const double wanted = double(std::max<std::size_t>(cells, 1));
    const double size = std::sqrt(width * height / wanted);
    mX0 = x0;
    mY0 = y0;
    mNx = 1;
    mNy = 1;
    mInverseSize = 1.0;
    if (size > 0.0 && std::isfinite(size)) {
        mInverseSize = 1.0 / size;
        mNx = std::size_t(std::clamp(std::ceil(width / size), 1.0, wanted));
        mNy = std::size_t(std::clamp(std::ceil(height / size), 1.0, wanted));
    }
    mLevels.clear();
    for (std::size_t k = 0;; ++k) {
        const std::size_t nx = ((mNx - 1) >> k) + 1;
        const std::size_t ny = ((mNy - 1) >> k) + 1;
        mLevels.push_back(Level{nx, std::vector<std::vector<Id>>(nx * ny)});
        if (nx == 1 && ny == 1)
            break;
    }
}

std::size_t BoxGrid::cell(double v, double origin, std::size_t count) const
{
    const double k = std::floor((v - origin) * mInverseSize);
    if (!(k > 0.0))
        return 0;
    return k >= double(count - 1) ? count - 1 : std::size_t(k);
}

void BoxGrid::add(Id id, double minX, double minY, double maxX, double maxY)
{
    const std::size_t top = mLevels.size() - 1;
    if (!(std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY))) {
        mLevels[top].cells[0].push_back(id);
        return;
    }
    const std::size_t x0 = cellX(minX), x1 = cellX(maxX), y0 = cellY(minY), y1 = cellY(maxY);
    std::size_t k = 0;
    while (k < top && ((x1 >> k) - (x0 >> k) + 1) * ((y1 >> k) - (y0 >> k) + 1) > MostCells)
        ++k;
    Level &level = mLevels[k];
    for (std::size_t y = y0 >> k; y <= y1 >> k; ++y) {
        for (std::size_t x = x0 >> k; x <= x1 >> k; ++x)
            level.cells[y * level.nx + x].push_back(id);
    }
}

} // namespace algorithms::delaunay
