#include "mesh/bvh/Bvh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

namespace bvh {

namespace {

Vec3 operator-(const Vec3 &a, const Vec3 &b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 operator+(const Vec3 &a, const Vec3 &b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Vec3 operator*(const Vec3 &a, float s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}

Vec3 cross(const Vec3 &a, const Vec3 &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float dot(const Vec3 &a, const Vec3 &b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

struct Box
{
    Vec3 min{HUGE_VALF, HUGE_VALF, HUGE_VALF};
    Vec3 max{-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};

    void extend(const Vec3 &p)
    {
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], p[a]);
            max[a] = std::max(max[a], p[a]);
        }
    }
    void extend(const Box &b)
    {
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], b.min[a]);
            max[a] = std::max(max[a], b.max[a]);
        }
    }
    float halfArea() const
    {
        const Vec3 d = max - min;
        if (d[0] < 0 || d[1] < 0 || d[2] < 0)
            return 0;
        return d[0] * d[1] + d[1] * d[2] + d[2] * d[0];
    }
};

// One primitive as the builder sees it.
struct Item
{
    Box box;
    Vec3 centre;
    std::uint64_t id;
};

// A node of the build, stored in a slot that depends only on its primitive range. Left
// uninitialised: slots a subtree does not need are never touched.
struct BuildNode
{
    Vec3 min, max;
    std::uint32_t a, b; // inner node (count 0): child slots; leaf: first item and count
    std::uint32_t count;
};

class Builder
{
public:
    static constexpr int kMaxBins = 32;

    Builder(std::vector<Item> &items, const BuildConfig &config)
        : mItems(items), mConfig(config), mNodes(new BuildNode[items.empty() ? 0 : 2 * items.size() - 1])
    {
        if (config.binCount < 2 || config.binCount > kMaxBins || config.maxLeafSize < 1 || config.maxLeafSize > 15
            || config.minLeafSize < 1 || config.minLeafSize > config.maxLeafSize)
            throw std::invalid_argument("bvh: bins must be 2 to 32 and leaves of 1 to 15 primitives");
    }

    // Builds the subtree over items [begin, end) into slots [slot, slot + 2 * count - 1);
    // its root takes the last of them.
    std::uint32_t build(std::size_t begin, std::size_t end, std::size_t slot)
    {
        const std::size_t count = end - begin;
        const std::uint32_t root = std::uint32_t(slot + 2 * count - 2);
        BuildNode &node = mNodes[root];
        Box box, centres;
        for (std::size_t i = begin; i < end; ++i) {
            box.extend(mItems[i].box);
            centres.extend(mItems[i].centre);
        }
        node.min = box.min;
        node.max = box.max;
        std::size_t mid = begin;
        if (count > mConfig.minLeafSize)
            mid = split(begin, end, box, centres);
        if (mid == begin || mid == end) {
            node.a = std::uint32_t(begin);
            node.count = std::uint32_t(count);
            return root;
        }
        node.count = 0;
        const std::size_t leftSlot = slot, rightSlot = slot + 2 * (mid - begin) - 1;
        if (count > mConfig.parallelThreshold) {
            tbb::parallel_invoke([&] { node.a = build(begin, mid, leftSlot); },
                                 [&] { node.b = build(mid, end, rightSlot); });
        } else {
            node.a = build(begin, mid, leftSlot);
            node.b = build(mid, end, rightSlot);
        }
        return root;
    }

    const BuildNode *nodes() const { return mNodes.get(); }

private:
    // Returns the split position, or begin for a leaf.
    std::size_t split(std::size_t begin, std::size_t end, const Box &box, const Box &centres)
    {
        const std::size_t count = end - begin;
        const int bins = mConfig.binCount;
        float bestCost = HUGE_VALF;
        int bestAxis = -1, bestBin = 0;
        // All three axes are binned in one pass over the items.
        std::array<std::array<Box, kMaxBins>, 3> binBoxes;
        std::array<std::array<std::size_t, kMaxBins>, 3> binCounts{};
        float lo[3], scale[3];
        bool usable[3];
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = centres.min[axis];
            const float extent = centres.max[axis] - lo[axis];
            usable[axis] = extent > 0;
            scale[axis] = usable[axis] ? float(bins) / extent : 0.0f;
        }
        for (std::size_t i = begin; i < end; ++i) {
            const Item &item = mItems[i];
            for (int axis = 0; axis < 3; ++axis) {
                const int b = binOf(item.centre[axis], lo[axis], scale[axis]);
                binBoxes[std::size_t(axis)][std::size_t(b)].extend(item.box);
                ++binCounts[std::size_t(axis)][std::size_t(b)];
            }
        }
        std::array<float, kMaxBins> rightCost;
        for (int axis = 0; axis < 3; ++axis) {
            if (!usable[axis])
                continue;
            const auto &boxes = binBoxes[std::size_t(axis)];
            const auto &counts = binCounts[std::size_t(axis)];
            Box right;
            std::size_t rightCount = 0;
            for (int b = bins - 1; b > 0; --b) {
                right.extend(boxes[std::size_t(b)]);
                rightCount += counts[std::size_t(b)];
                rightCost[std::size_t(b)] = right.halfArea() * float(rightCount);
            }
            Box left;
            std::size_t leftCount = 0;
            for (int b = 0; b + 1 < bins; ++b) {
                left.extend(boxes[std::size_t(b)]);
                leftCount += counts[std::size_t(b)];
                const float cost = left.halfArea() * float(leftCount) + rightCost[std::size_t(b + 1)];
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestBin = b;
                }
            }
        }
        const float leafCost = box.halfArea() * (float(count) - mConfig.costRatio);
        if (bestAxis >= 0 && bestCost < leafCost) {
            auto it = std::partition(mItems.begin() + std::ptrdiff_t(begin), mItems.begin() + std::ptrdiff_t(end),
                                     [&](const Item &item) {
                                         return binOf(item.centre[bestAxis], lo[bestAxis], scale[bestAxis]) <= bestBin;
                                     });
            const std::size_t mid = std::size_t(it - mItems.begin());
            if (mid != begin && mid != end)
                return mid;
        }
        if (count <= mConfig.maxLeafSize)
            return begin;
        // Too many for a leaf and no useful split: halve along the widest centre extent.
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (centres.max[a] - centres.min[a] > centres.max[axis] - centres.min[axis])
                axis = a;
        }
        const std::size_t mid = begin + count / 2;
        std::nth_element(mItems.begin() + std::ptrdiff_t(begin), mItems.begin() + std::ptrdiff_t(mid),
                         mItems.begin() + std::ptrdiff_t(end), [axis](const Item &a, const Item &b) {
                             return a.centre[axis] < b.centre[axis] || (a.centre[axis] == b.centre[axis] && a.id < b.id);
                         });
        return mid;
    }

    int binOf(float c, float lo, float scale) const
    {
        const int b = int((c - lo) * scale);
        return std::clamp(b, 0, mConfig.binCount - 1);
    }

    std::vector<Item> &mItems;
    const BuildConfig &mConfig;
    std::unique_ptr<BuildNode[]> mNodes;
};

void setBounds(Node &node, const BuildNode &built)
{
    for (int a = 0; a < 3; ++a) {
        node.bounds[2 * a] = built.min[a];
        node.bounds[2 * a + 1] = built.max[a];
    }
}

// The far inverse grown by 2 units in the last place, so rounding never misses a box.
float padUlp(float x)
{
    if (!std::isfinite(x))
        return x;
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits += 2;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

float robustMin(float a, float b)
{
    return a < b ? a : b;
}

float robustMax(float a, float b)
{
    return a > b ? a : b;
}

struct Traversal
{
    explicit Traversal(const Ray &ray) : ray(ray)
    {
        for (int a = 0; a < 3; ++a) {
            // A zero component gives an infinite inverse; a ray on a slab's plane then
            // gives NaN there, which the robust min and max pass over (the slab holds it).
            inverse[a] = 1.0f / ray.direction[a];
            inversePadded[a] = padUlp(inverse[a]);
            octant[a] = std::signbit(ray.direction[a]) ? 1 : 0;
        }
    }

    // Entry distance of the node's box, or false when the ray misses it within [tMin, tMax].
    bool enter(const Node &node, float tMax, float &entry) const
    {
        float tEntry = ray.tMin, tExit = tMax;
        for (int a = 0; a < 3; ++a) {
            const float near = (node.bounds[2 * a + octant[a]] - ray.origin[a]) * inverse[a];
            const float far = (node.bounds[2 * a + 1 - octant[a]] - ray.origin[a]) * inversePadded[a];
            tEntry = robustMax(near, tEntry);
            tExit = robustMin(far, tExit);
        }
        entry = tEntry;
        return tEntry <= tExit;
    }

    const Ray &ray;
    float inverse[3], inversePadded[3];
    int octant[3];
};

// A stack of node index words: 64 entries in place, more on the heap for deep trees.
class NodeStack
{
public:
    void push(std::uint32_t v)
    {
        if (mSize < kInline)
            mInline[mSize] = v;
        else
            mOverflow.push_back(v);
        ++mSize;
    }
    bool empty() const { return mSize == 0; }
    std::uint32_t pop()
    {
        --mSize;
        if (mSize < kInline)
            return mInline[mSize];
        const std::uint32_t v = mOverflow.back();
        mOverflow.pop_back();
        return v;
    }

private:
    static constexpr std::size_t kInline = 64;
    std::uint32_t mInline[kInline];
    std::size_t mSize = 0;
    std::vector<std::uint32_t> mOverflow;
};

// Walks the tree from the root's children; leaf(node, tMax&) returns true to stop.
template<bool AnyHit, typename LeafFn>
void traverse(const Tree &tree, const Ray &ray, float &tMax, LeafFn &&leaf)
{
    if (tree.nodes.empty())
        return;
    const Traversal traversal(ray);
    NodeStack stack;
    std::uint32_t top = 0;
    for (;;) {
        while (tree.nodes[top].isLeaf()) {
            if (leaf(tree.nodes[top], tMax) && AnyHit)
                return;
            if (stack.empty())
                return;
            top = stack.pop();
        }
        const std::uint32_t first = tree.nodes[top].first();
        float entryLeft = 0, entryRight = 0;
        const bool hitLeft = traversal.enter(tree.nodes[first], tMax, entryLeft);
        const bool hitRight = traversal.enter(tree.nodes[first + 1], tMax, entryRight);
        if (hitLeft && hitRight) {
            std::uint32_t near = first, far = first + 1;
            if (!AnyHit && entryRight < entryLeft)
                std::swap(near, far);
            stack.push(far);
            top = near;
        } else if (hitLeft) {
            top = first;
        } else if (hitRight) {
            top = first + 1;
        } else {
            if (stack.empty())
                return;
            top = stack.pop();
        }
    }
}

} // namespace

PrecomputedTriangle::PrecomputedTriangle(const Vec3 &a, const Vec3 &b, const Vec3 &c)
    : p0(a), e1(a - b), e2(c - a), n(cross(e1, e2))
{
}

Vec3 PrecomputedTriangle::p1() const
{
    return p0 - e1;
}

Vec3 PrecomputedTriangle::p2() const
{
    return p0 + e2;
}

Tree build(const std::vector<PrecomputedTriangle> &triangles, const std::vector<std::uint64_t> &ids,
           const BuildConfig &config)
{
    Tree tree;
    if (ids.empty())
        return tree;
    if (ids.size() > Node::kIndexMask)
        throw std::length_error("bvh: more than 2^28 primitives do not fit the node index");
    std::vector<Item> items(ids.size());
    tbb::parallel_for(std::size_t(0), ids.size(), [&](std::size_t i) {
        const PrecomputedTriangle &t = triangles[ids[i]];
        const Vec3 p1 = t.p1(), p2 = t.p2();
        Item &item = items[i];
        item.box.extend(t.p0);
        item.box.extend(p1);
        item.box.extend(p2);
        item.centre = (t.p0 + p1 + p2) * 0.33333334f;
        item.id = ids[i];
    });

    Builder builder(items, config);
    const std::uint32_t root = builder.build(0, items.size(), 0);
    const BuildNode *built = builder.nodes();

    // Lay the nodes out depth first with siblings side by side; the root goes to 0.
    tree.nodes.reserve(2 * items.size() - 1);
    tree.nodes.resize(1);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pending{{root, 0}}; // (build slot, output index)
    while (!pending.empty()) {
        const auto [slot, out] = pending.back();
        pending.pop_back();
        const BuildNode &b = built[slot];
        setBounds(tree.nodes[out], b);
        if (b.count > 0) {
            tree.nodes[out].index = (b.count << Node::kIndexBits) | b.a;
            continue;
        }
        if (tree.nodes.size() + 2 > Node::kIndexMask)
            throw std::length_error("bvh: the tree needs more than 2^28 nodes (about 134 million triangles)");
        const std::uint32_t children = std::uint32_t(tree.nodes.size());
        tree.nodes.resize(tree.nodes.size() + 2);
        tree.nodes[out].index = children;
        pending.push_back({b.b, children + 1});
        pending.push_back({b.a, children});
    }
    tree.primIds.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        tree.primIds[i] = items[i].id;
    return tree;
}

bool intersectTriangle(const PrecomputedTriangle &tri, const Ray &ray, float tMax, float &u, float &v, float &t)
{
    const float tolerance = -std::numeric_limits<float>::epsilon();
    const Vec3 c = tri.p0 - ray.origin;
    const Vec3 r = cross(ray.direction, c);
    const float k = 1.0f / dot(tri.n, ray.direction);
    const float uu = dot(r, tri.e2) * k;
    const float vv = dot(r, tri.e1) * k;
    const float ww = 1.0f - uu - vv;
    if (!(uu >= tolerance && vv >= tolerance && ww >= tolerance))
        return false;
    const float tt = dot(tri.n, c) * k;
    if (!(tt >= ray.tMin && tt <= tMax))
        return false;
    u = uu;
    v = vv;
    t = tt;
    return true;
}

bool intersectClosest(const Tree &tree, const std::vector<PrecomputedTriangle> &triangles, const Ray &ray, Hit &hit)
{
    bool found = false;
    float tMax = ray.tMax;
    traverse<false>(tree, ray, tMax, [&](const Node &leaf, float &limit) {
        for (std::uint32_t i = leaf.first(), end = leaf.first() + leaf.primCount(); i < end; ++i) {
            const std::uint64_t id = tree.primIds[i];
            float u, v, t;
            if (intersectTriangle(triangles[id], ray, limit, u, v, t)) {
                limit = t;
                hit = {id, u, v, t};
                found = true;
            }
        }
        return false;
    });
    return found;
}

bool intersectAny(const Tree &tree, const std::vector<PrecomputedTriangle> &triangles, const Ray &ray)
{
    bool found = false;
    float tMax = ray.tMax;
    traverse<true>(tree, ray, tMax, [&](const Node &leaf, float &limit) {
        for (std::uint32_t i = leaf.first(), end = leaf.first() + leaf.primCount(); i < end; ++i) {
            float u, v, t;
            if (intersectTriangle(triangles[tree.primIds[i]], ray, limit, u, v, t)) {
                found = true;
                return true;
            }
        }
        return false;
    });
    return found;
}

} // namespace bvh
