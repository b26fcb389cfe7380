#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Bounding-volume hierarchy over triangles, single precision: a binned-SAH build and a
// robust ray traversal with closest-hit and any-hit modes.
namespace bvh {

using Vec3 = std::array<float, 3>;

// Six bounds (min x, max x, min y, max y, min z, max z) and one word: the top 4 bits hold
// the primitive count, the low 28 bits the first of two adjacent children (count 0) or the
// first position in the primitive ids (count 1 to 15).
struct Node
{
    float bounds[6];
    std::uint32_t index;

    static constexpr std::uint32_t kIndexBits = 28;
    static constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;

    std::uint32_t primCount() const { return index >> kIndexBits; }
    std::uint32_t first() const { return index & kIndexMask; }
    bool isLeaf() const { return primCount() != 0; }
};
static_assert(sizeof(Node) == 28, "a node is six floats and one word");

// A triangle ready for the ray test: p0, e1 = p0 - p1, e2 = p2 - p0, n = e1 x e2.
struct PrecomputedTriangle
{
    Vec3 p0, e1, e2, n;

    PrecomputedTriangle() = default;
    PrecomputedTriangle(const Vec3 &a, const Vec3 &b, const Vec3 &c);
    Vec3 p1() const;
    Vec3 p2() const;
};

struct BuildConfig
{
    // Bins per axis of the SAH split search.
    int binCount = 8;
    std::size_t minLeafSize = 1;
    std::size_t maxLeafSize = 8;
    // Cost of a traversal step relative to one triangle test.
    float costRatio = 1.0f;
    // Subtrees of more primitives are built as parallel tasks.
    std::size_t parallelThreshold = 1024;
};

// The tree: node 0 is the root; a leaf covers a contiguous run of primIds.
struct Tree
{
    std::vector<Node> nodes;
    std::vector<std::uint64_t> primIds;
};

// Builds the tree over the triangles whose ids are listed (triangles with corners that are
// not finite must be left out). The tree depends only on the input, never on the threads.
// Throws std::length_error when the tree does not fit the 28-bit node index.
Tree build(const std::vector<PrecomputedTriangle> &triangles, const std::vector<std::uint64_t> &ids,
           const BuildConfig &config = BuildConfig());

struct Ray
{
    Vec3 origin;
    Vec3 direction;
    float tMin;
    float tMax;
};

struct Hit
{
    std::uint64_t primId;
    float u, v, t;
};

// Closest triangle with tMin <= t <= tMax; the root box itself is not tested.
bool intersectClosest(const Tree &tree, const std::vector<PrecomputedTriangle> &triangles, const Ray &ray, Hit &hit);
// Whether any triangle is met with tMin <= t <= tMax; stops at the first leaf with a hit.
bool intersectAny(const Tree &tree, const std::vector<PrecomputedTriangle> &triangles, const Ray &ray);

// The ray test of one triangle: barycentrics u, v, w each >= -1.1920929e-7, no culling;
// NaN rejects. On success fills u, v, t.
bool intersectTriangle(const PrecomputedTriangle &triangle, const Ray &ray, float tMax, float &u, float &v, float &t);

} // namespace bvh
