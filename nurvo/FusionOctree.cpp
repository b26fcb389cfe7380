#include "nurvo/FusionOctree.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <tuple>

namespace nurvo::fusion {

namespace {

constexpr int kMaxDepth = 21;

int childIndex(const Eigen::Vector3f &center, const float *p)
{
    return (p[0] >= center.x() ? 4 : 0) + (p[1] >= center.y() ? 2 : 0) + (p[2] >= center.z() ? 1 : 0);
}

Eigen::Vector3f childCenter(const Eigen::Vector3f &center, int i, float h)
{
    return center + Eigen::Vector3f(i & 4 ? h : -h, i & 2 ? h : -h, i & 1 ? h : -h);
}

} // namespace

float upperMedian(std::vector<float> &values)
{
    if (values.empty())
        return 0.f;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

int Octree::depthOf(std::uint64_t code)
{
    int bits = 0;
    for (; code; code >>= 1)
        ++bits;
    return (bits - 1) / 3;
}

Octree::Octree(const std::vector<Point> &pointVector) : points(&pointVector)
{
    const std::vector<Point> &pts = pointVector;
    Eigen::Vector3f lo = Eigen::Vector3f::Constant(std::numeric_limits<float>::max());
    Eigen::Vector3f hi = Eigen::Vector3f::Constant(std::numeric_limits<float>::lowest());
    for (const Point &p : pts)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p.position[a]);
            hi[a] = std::max(hi[a], p.position[a]);
        }
    if (pts.empty())
        lo = hi = Eigen::Vector3f::Zero();
    center = (lo + hi) / 2.f;
    const float extent = (hi - lo).maxCoeff();
    // A zero extent gives 2^-inf = 0: every point stays in the root.
    halfSize = std::exp2(std::ceil(std::log2(extent))) * 0.5f;
    for (int d = 0; d <= kMaxDepth; ++d)
        halfSizes[d] = halfSize * std::exp2(-float(d));

    // Each thread inserts a contiguous range into its own map; merging the maps
    // in thread order keeps every node's items ascending for any thread count.
    const int threads = std::max(1, std::min<int>(omp_get_max_threads(), int(pts.size() / 4096) + 1));
    std::vector<std::map<std::uint64_t, Node>> partial(threads);
#pragma omp parallel for num_threads(threads) schedule(static, 1)
    for (int t = 0; t < threads; ++t) {
        std::map<std::uint64_t, Node> &own = partial[t];
        const std::size_t begin = pts.size() * std::size_t(t) / std::size_t(threads);
        const std::size_t end = pts.size() * std::size_t(t + 1) / std::size_t(threads);
        for (std::size_t k = begin; k < end; ++k) {
            const Point &p = pts[k];
            std::uint64_t code = 1;
            int depth = 0;
            Eigen::Vector3f c = center;
            Node *node = &own[code];
            while (depth < kMaxDepth && insertionFactor * p.scale <= 2.f * halfSizes[depth + 1]) {
                const int i = childIndex(c, p.position);
                node->childMask |= std::uint8_t(1u << i);
                code = code * 8 + std::uint64_t(i);
                c = childCenter(c, i, halfSizes[depth + 1]);
                ++depth;
                node = &own[code];
                node->code = code;
            }
            node->items.push_back(k);
        }
    }
    nodes = std::move(partial[0]);
    for (int t = 1; t < threads; ++t)
        for (auto &entry : partial[t]) {
            Node &node = nodes[entry.first];
            node.code = entry.first;
            node.childMask |= entry.second.childMask;
            node.items.insert(node.items.end(), entry.second.items.begin(), entry.second.items.end());
        }
    for (auto &entry : nodes)
        entry.second.items.shrink_to_fit();
}

std::vector<Point> Octree::collapse() const
{
    std::vector<Point> result;
    std::vector<float> values;
    const auto median = [&](const Node &node, auto field) {
        values.clear();
        for (const std::uint64_t k : node.items)
            values.push_back(float(field((*points)[k])));
        return upperMedian(values);
    };
    for (const auto &entry : nodes) {
        const Node &node = entry.second;
        if (node.childMask != 0 || node.items.empty())
            continue;
        Point fused;
        for (int a = 0; a < 3; ++a) {
            fused.position[a] = median(node, [a](const Point &p) { return p.position[a]; });
            fused.normal[a] = median(node, [a](const Point &p) { return p.normal[a]; });
        }
        fused.scale = median(node, [](const Point &p) { return p.scale; });
        const float squared =
            fused.normal[0] * fused.normal[0] + fused.normal[1] * fused.normal[1] + fused.normal[2] * fused.normal[2];
        if (squared > 0.f) {
            const float length = std::sqrt(squared);
            for (float &n : fused.normal)
                n /= length;
        }
        fused.red = std::uint8_t(median(node, [](const Point &p) { return p.red; }));
        fused.green = std::uint8_t(median(node, [](const Point &p) { return p.green; }));
        fused.blue = std::uint8_t(median(node, [](const Point &p) { return p.blue; }));
        fused.viewIndex = 0;
        result.push_back(fused);
    }
    return result;
}

void Octree::tubeQuery(const Eigen::Vector3f &x, const Eigen::Vector3f &n, float s,
                       std::vector<std::uint64_t> &result) const
{
    const float r = tubeRadiusFactor * s;
    const float h = tubeLengthFactor * s;
    // A frame across the normal. e1 is normalised so that the radius is the
    // same for every direction of the normal.
    const Eigen::Vector3f a = n.cwiseAbs();
    int m = 0;
    if (a.y() > a.x())
        m = 1;
    if (a.z() > std::max(a.x(), a.y()))
        m = 2;
    Eigen::Vector3f e1 = m == 0 ? Eigen::Vector3f(n.y(), -n.x(), 0.f)
                                : m == 1 ? Eigen::Vector3f(0.f, n.z(), -n.y()) : Eigen::Vector3f(-n.z(), 0.f, n.x());
    const float e1Squared = e1.squaredNorm();
    if (e1Squared > 0.f)
        e1 /= std::sqrt(e1Squared);
    const Eigen::Vector3f e2 = e1.cross(n);
    const auto radial = [&](const Eigen::Vector3f &d) {
        const float u = d.dot(e1), v = d.dot(e2);
        return u * u + v * v;
    };
    const auto axial = [&](const Eigen::Vector3f &d) {
        const float w = d.dot(n);
        return w * w;
    };

    std::deque<std::tuple<Eigen::Vector3f, std::uint64_t, bool>> queue;
    queue.emplace_back(center, 1, false);
    while (!queue.empty()) {
        const auto [c, code, wasInside] = queue.front();
        queue.pop_front();
        const Node &node = nodes.at(code);
        const int depth = depthOf(code);
        const float u = halfSizes[std::min(depth, kMaxDepth)];
        const float childHalf = depth < kMaxDepth ? halfSizes[depth + 1] : 0.f;
        const auto enqueueChildren = [&](bool inside) {
            for (int i = 0; i < 8; ++i)
                if (node.childMask & (1u << i))
                    queue.emplace_back(childCenter(c, i, childHalf), code * 8 + std::uint64_t(i), inside);
        };
        if (wasInside) {
            result.insert(result.end(), node.items.begin(), node.items.end());
            enqueueChildren(true);
            continue;
        }
        const Eigen::Vector3f d = c - x;
        const float R = 1.7320508f * u;
        const float reach = std::sqrt(r * r + h * h) + R;
        const float dRadial = radial(d), dAxial = axial(d);
        if (!(reach * reach > d.squaredNorm() && (r + R) * (r + R) > dRadial && (h + R) * (h + R) > dAxial))
            continue;
        const bool inside = r - R > 0.f && dRadial < (r - R) * (r - R) && h - R > 0.f && dAxial < (h - R) * (h - R);
        enqueueChildren(inside);
        if (inside) {
            result.insert(result.end(), node.items.begin(), node.items.end());
            continue;
        }
        for (const std::uint64_t k : node.items) {
            const Point &p = (*points)[k];
            const Eigen::Vector3f dk = Eigen::Vector3f(p.position[0], p.position[1], p.position[2]) - x;
            if (radial(dk) < r * r && axial(dk) < h * h)
                result.push_back(k);
        }
    }
}

} // namespace nurvo::fusion
