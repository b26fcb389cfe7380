#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace algorithms::delaunay {

// Triangle ids filed under the uniform grid cells their box overlaps, so that
// a query meets every box that contains its point (or meets its box) without
// a scan of all triangles. Boxes that cover many cells, or are not finite, go
// to one list returned by every query. Cell indices grow monotonically with
// the coordinates, so a box holding a point always shares that point's cell.
class BoxGrid
{
public:
    using Id = std::uint32_t;

    // Clears the grid and lays about cells square cells over [x0, x1] x [y0, y1];
    // coordinates outside fall into the border cells.
    void reset(double x0, double y0, double x1, double y1, std::size_t cells);
    void add(Id id, double minX, double minY, double maxX, double maxY);
    void addLarge(Id id) { mLarge.push_back(id); }

    // Calls visit(id) for the ids filed at the cell of (x, y) and the large ones,
    // dropping the ids whose alive[id] is 0 on the way. Order is unspecified.
    template <typename Visit>
    void visitPoint(double x, double y, const std::vector<char> &alive, Visit &&visit)
    {
        visitList(mCells[cellY(y) * mNx + cellX(x)], alive, visit);
        visitList(mLarge, alive, visit);
    }

    // As visitPoint for every cell the box overlaps; an id may come more than once.
    template <typename Visit>
    void visitBox(double minX, double minY, double maxX, double maxY, const std::vector<char> &alive, Visit &&visit)
    {
        for (std::size_t y = cellY(minY), y1 = cellY(maxY); y <= y1; ++y) {
            for (std::size_t x = cellX(minX), x1 = cellX(maxX); x <= x1; ++x)
                visitList(mCells[y * mNx + x], alive, visit);
        }
        visitList(mLarge, alive, visit);
    }

private:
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
    std::size_t mNx = 1;
    std::size_t mNy = 1;
    std::vector<std::vector<Id>> mCells{1};
    std::vector<Id> mLarge;
};

} // namespace algorithms::delaunay
