#include "model/DsmGridHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

void makeIdentityIndexTable(Eigen::ArrayXXi &table, const Eigen::Ref<const Eigen::ArrayXXd> &grid)
{
    table.resize(grid.rows(), grid.cols());
    const Eigen::Index cols = grid.cols();
    for (Eigen::Index r = 0; r < grid.rows(); ++r)
        for (Eigen::Index c = 0; c < cols; ++c)
            table(r, c) = static_cast<int>(r * cols + c);
}

void triangulateGrid(const Eigen::Ref<const Eigen::ArrayXXd> &heights, std::vector<HolmvarenMesh::Triangle> &triangles,
                     const Eigen::ArrayXXi &table)
{
    triangles.clear();
    const Eigen::Index rows = heights.rows();
    const Eigen::Index cols = heights.cols();
    triangles.reserve(static_cast<std::size_t>(rows * cols));
    const double missing = -std::numeric_limits<double>::infinity();
    auto index = [&](Eigen::Index r, Eigen::Index c) { return static_cast<std::uint32_t>(table(r, c)); };
    for (Eigen::Index i = 0; i + 1 < rows; ++i) {
        for (Eigen::Index j = 0; j + 1 < cols; ++j) {
            const long double hA = heights(i, j);
            const long double hB = heights(i, j + 1);
            const long double hC = heights(i + 1, j);
            const long double hD = heights(i + 1, j + 1);
            const bool a = hA != missing;
            const bool b = hB != missing;
            const bool c = hC != missing;
            const bool d = hD != missing;
            const std::uint32_t A = index(i, j);
            const std::uint32_t B = index(i, j + 1);
            const std::uint32_t C = index(i + 1, j);
            const std::uint32_t D = index(i + 1, j + 1);
            if (a && b && c && d) {
                if (std::fabs(hB - hC) > std::fabs(hA - hD)) {
                    triangles.push_back({A, B, D});
                    triangles.push_back({A, D, C});
                } else {
                    triangles.push_back({A, B, C});
                    triangles.push_back({C, B, D});
                }
            } else if (a && b && d && !c) {
                triangles.push_back({A, B, D});
            } else if (a && c && d && !b) {
                triangles.push_back({A, D, C});
            } else if (b && c && d && !a) {
                triangles.push_back({C, B, D});
            } else if (a && b && c && !d) {
                triangles.push_back({A, B, C});
            }
        }
    }
}

void removeUnreferencedVertices(const std::vector<PointXYZRGBL> &vertices,
                                const std::vector<HolmvarenMesh::Triangle> &triangles,
                                std::vector<PointXYZRGBL> &outVertices,
                                std::vector<HolmvarenMesh::Triangle> &outTriangles)
{
    outVertices.clear();
    outTriangles.clear();
    if (vertices.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("removeUnreferencedVertices: too many vertices");
    constexpr std::uint64_t unassigned = std::numeric_limits<std::uint64_t>::max();
    std::vector<std::uint64_t> map(vertices.size(), unassigned);
    std::vector<std::uint32_t> useOrder;
    useOrder.reserve(vertices.size());
    for (const HolmvarenMesh::Triangle &triangle : triangles) {
        for (std::uint32_t corner : triangle) {
            std::uint64_t &entry = map.at(corner);
            if (entry == unassigned) {
                entry = useOrder.size();
                useOrder.push_back(corner);
            }
        }
    }
    outVertices.reserve(useOrder.size());
    for (std::uint32_t old : useOrder)
        outVertices.push_back(vertices.at(old));
    outTriangles.reserve(triangles.size());
    for (const HolmvarenMesh::Triangle &triangle : triangles)
        outTriangles.push_back({static_cast<std::uint32_t>(map[triangle[0]]), static_cast<std::uint32_t>(map[triangle[1]]),
                                static_cast<std::uint32_t>(map[triangle[2]])});
}

void extendHeightRange(const std::vector<PointXYZRGBL> &points, const Origin &origin, double &minimum,
                       double &maximum)
{
    if (points.empty()) {
        minimum = std::min(minimum, 0.0);
        maximum = std::max(maximum, 0.0);
        return;
    }
    for (const PointXYZRGBL &p : points) {
        const double height = double(p.z) + origin.z;
        if (height < minimum)
            minimum = height;
        if (height > maximum)
            maximum = height;
    }
}
