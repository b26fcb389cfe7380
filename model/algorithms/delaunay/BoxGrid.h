#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace algorithms::delaunay {

// Triangle ids filed under the cells of a grid pyramid, each at the finest
// level where its box spans a few cells, so that a query meets
// every box that contains its point (or meets its box) without a scan of all
// triangles. The top level is one cell; boxes that are not finite go there.
// Cell indices grow monotonically with the coordinates, so a box holding a
// point always shares that point's cell at its level.
class BoxGrid
{
public:
    using Id = std::uint32_t;

    // Clears the grid and lays about cells square cells over [x0, x1] x [y0, y1]
    // at the finest level; coordinates outside fall into the border cells.
    void reset(double x0, double y0, double x1, double y1, std::size_t cells);
    void add(Id id, double minX, double minY, double maxX, double maxY);

    // Calls visit(id) for the ids filed at the cells of (x, y), dropping the ids
    // whose alive[id] is 0 on the way. Order is unspecified.
    template <typename Visit>
    void visitPoint(double x, double y, const std::vector<char> &alive, Visit &&visit)
    {
        visitBox(x, y, x, y, alive, visit);
    }

    // As visitPoint for every cell the box overlaps; an id may come more than once.
    template <typename Visit>
    void visitBox(double minX, double minY, double maxX, double maxY, const std::vector<char> &alive, Visit &&visit)
    {
        const std::size_t x0 = cellX(minX), x1 = cellX(maxX), y0 = cellY(minY), y1 = cellY(maxY);
        for (std::size_t k = 0; k < mLevels.size(); ++k) {
            Level &level = mLevels[k];
            for (std::size_t y = y0 >> k; y <= y1 >> k; ++y) {
                for (std::size_t x = x0 >> k; x <= x1 >> k; ++x)
                    visitList(level.cells[y * level.nx + x], alive, visit);
            }
        }
    }

private:
    struct Level
    {
        std::size_t nx = 1;
        std::vector<std::vector<Id>> cells;
    };

    std::size_t cellX(double x) const { return cell(x, mX0, mNx); }
    std::size_t cellY(double y) const { return cell(y, mY0, mNy); }
    std::size_t cell(double v, double origin, std::size_t count) const;

    template <typename Visit>
    static void visitList(std::vector<Id> &ids, const std::vector<char> &alive, Visit &visit)
    {
        for (std::size_t i = 0; i < ids.size();) {
            if (!alive[ids[i]]) {
                ids[i] = ids.back();
                ids.pop_back();
                continue;
            }
            visit(ids[i]);
            ++i;
        }
    }

    double mX0 = 0.0;
    double mY0 = 0.0;
    double mInverseSize = 1.0;
    // Finest level's cells a side.
    std::size_t mNx = 1;
    std::size_t mNy = 1;
    std::vector<Level> mLevels;
};

} // namespace algorithms::delaunay
