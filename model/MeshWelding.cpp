#include "model/MeshWelding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace {

// A total order on floats: numbers as usual (-0.0 equal to 0.0), NaN after all and equal to NaN.
int compare(float a, float b)
{
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    if (nanA || nanB)
        return int(nanA) - int(nanB);
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <std::size_t K>
bool keyLess(const std::array<float, K> &a, const std::array<float, K> &b)
{
    for (std::size_t k = 0; k < K; ++k) {
        if (const int c = compare(a[k], b[k]))
            return c < 0;
    }
    return false;
}

// Groups equal keys, points every corner at its group's lowest index, then
// keeps the used items in the order of first use and renumbers the corners.
template <typename Item, typename Corners, typename KeyOf>
void weld(std::vector<Item> &items, std::vector<Corners> &faces, KeyOf keyOf)
{
    const std::size_t n = items.size();
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t l, std::uint32_t r) {
        const auto kl = keyOf(items[l]);
        const auto kr = keyOf(items[r]);
        if (keyLess(kl, kr))
            return true;
        if (keyLess(kr, kl))
            return false;
        return l < r;
    });
    std::vector<std::uint32_t> representative(n);
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && !keyLess(keyOf(items[order[i]]), keyOf(items[order[j]])))
            ++j;
        for (std::size_t k = i; k < j; ++k)
            representative[order[k]] = order[i];
        i = j;
    }

    constexpr std::uint32_t Invalid = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> newIndex(n, Invalid);
    std::vector<Item> kept;
    kept.reserve(n);
    for (Corners &face : faces) {
        for (auto &corner : face) {
            const std::uint32_t old = representative[corner];
            if (newIndex[old] == Invalid) {
                newIndex[old] = std::uint32_t(kept.size());
                kept.push_back(items[old]);
            }
            corner = newIndex[old];
        }
    }
    items = std::move(kept);
}

} // namespace

void weldMeshVertices(std::vector<PointXYZRGBL> &points, std::vector<HolmvarenMesh::Triangle> &triangles)
{
    weld(points, triangles, [](const PointXYZRGBL &p) { return std::array<float, 3>{p.x, p.y, p.z}; });
}

void weldMeshUvs(std::vector<HolmvarenMesh::UvPosition> &uvs, std::vector<HolmvarenMesh::UvTriple> &triples)
{
    weld(uvs, triples, [](const HolmvarenMesh::UvPosition &uv) { return std::array<float, 2>{uv.u, uv.v}; });
}
