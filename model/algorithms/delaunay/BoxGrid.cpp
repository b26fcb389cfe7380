#include "model/algorithms/delaunay/BoxGrid.h"

#include <algorithm>
#include <cmath>

namespace algorithms::delaunay {

namespace {

// A box over more cells than this is cheaper to test on every query.
constexpr double LargeCells = 64.0;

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
    mCells.assign(mNx * mNy, {});
    mLarge.clear();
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
    if (!(std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY))) {
        addLarge(id);
        return;
    }
    const std::size_t x0 = cellX(minX), x1 = cellX(maxX);
    const std::size_t y0 = cellY(minY), y1 = cellY(maxY);
    if (double(x1 - x0 + 1) * double(y1 - y0 + 1) > LargeCells) {
        addLarge(id);
        return;
    }
    for (std::size_t y = y0; y <= y1; ++y) {
        for (std::size_t x = x0; x <= x1; ++x)
            mCells[y * mNx + x].push_back(id);
    }
}

} // namespace algorithms::delaunay
