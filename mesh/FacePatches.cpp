#include "mesh/FacePatches.h"

#include <map>
#include <numeric>
#include <stdexcept>
#include <tuple>

namespace {

using Edge = UndirectedEdge<unsigned int>;

std::array<Edge, 3> triangleEdges(const HolmvarenMesh::Triangle &t)
{
    return {Edge(t[0], t[1]), Edge(t[1], t[2]), Edge(t[2], t[0])};
}

class UnionFind
{
public:
    explicit UnionFind(std::size_t n) : mParent(n), mRank(n, 0) { std::iota(mParent.begin(), mParent.end(), 0u); }

    std::uint32_t find(std::uint32_t i)
    {
        std::uint32_t root = i;
        while (mParent[root] != root)
            root = mParent[root];
        while (mParent[i] != root) {
            const std::uint32_t next = mParent[i];
            mParent[i] = root;
            i = next;
        }
        return root;
    }

    // On equal rank the root of a stays the root.
    void unite(std::uint32_t a, std::uint32_t b)
    {
        const std::uint32_t ra = find(a), rb = find(b);
        if (ra == rb)
            return;
        if (mRank[ra] < mRank[rb]) {
            mParent[ra] = rb;
        } else {
            mParent[rb] = ra;
            if (mRank[ra] == mRank[rb])
                ++mRank[ra];
        }
    }

private:
    std::vector<std::uint32_t> mParent;
    std::vector<std::uint32_t> mRank;
};

} // namespace

std::vector<Edge> adjacentFacePairs(const std::vector<HolmvarenMesh::Triangle> &triangles)
{
    // (edge, face) sorted: the faces of one edge stay in ascending order.
    std::vector<std::pair<Edge, std::uint32_t>> entries;
    entries.reserve(triangles.size() * 3);
    for (std::uint32_t t = 0; t < triangles.size(); ++t)
        for (const Edge &e : triangleEdges(triangles[t]))
            entries.emplace_back(e, t);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Edge> pairs;
    for (std::size_t begin = 0; begin < entries.size();) {
        std::size_t end = begin + 1;
        while (end < entries.size() && entries[end].first == entries[begin].first)
            ++end;
        for (std::size_t i = begin; i < end; ++i)
            for (std::size_t j = i + 1; j < end; ++j)
                pairs.emplace_back(entries[i].second, entries[j].second);
        begin = end;
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

std::vector<Patch> facePatches(const std::vector<HolmvarenMesh::Triangle> &triangles,
                               const std::vector<Edge> &adjacency, const std::vector<std::uint16_t> &labels)
{
    if (labels.size() != triangles.size())
        throw std::invalid_argument("getPatches: one label per triangle expected");
    UnionFind sets(triangles.size());
    for (const Edge &pair : adjacency)
        if (labels.at(pair.first) == labels.at(pair.second))
            sets.unite(pair.first, pair.second);

    std::map<std::uint32_t, Patch> groups;
    for (std::uint32_t i = 0; i < triangles.size(); ++i) {
        Patch &group = groups[sets.find(i)];
        if (group.faces.empty())
            group.label = labels[i];
        group.faces.push_back(i);
    }
    for (const Edge &pair : adjacency) {
        const std::uint16_t a = labels[pair.first], b = labels[pair.second];
        if (a == NoViewLabel || b == NoViewLabel || a == b)
            continue;
        const std::uint32_t ra = sets.find(pair.first), rb = sets.find(pair.second);
        groups[ra].neighbours.insert(rb);
        groups[rb].neighbours.insert(ra);
    }

    std::map<std::uint32_t, std::uint64_t> position;
    for (const auto &[root, group] : groups)
        position.emplace(root, position.size());
    std::vector<Patch> patches;
    patches.reserve(groups.size());
    for (auto &[root, group] : groups) {
        std::set<std::uint64_t> neighbours;
        for (const std::uint64_t r : group.neighbours)
            neighbours.insert(position.at(std::uint32_t(r)));
        group.neighbours = std::move(neighbours);
        std::map<Edge, std::uint32_t> uses;
        for (const std::uint32_t f : group.faces)
            for (const Edge &e : triangleEdges(triangles[f]))
                ++uses[e];
        for (const auto &[edge, count] : uses)
            if (count == 1)
                group.borderEdges.push_back(edge);
        patches.push_back(std::move(group));
    }
    return patches;
}
