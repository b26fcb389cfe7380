#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <set>
#include <utility>

// Constrained Delaunay triangulation of plane points by incremental insertion
// inside an enclosing super-triangle; constraint segments are forced in
// afterwards. Candidate triangles come from a grid over the points, so a run
// takes about n log n for evenly spread points.
namespace algorithms::delaunay {

// The input, implemented by the callers. All operations are const.
template <typename T>
class PointProvider2dInterface
{
public:
    virtual ~PointProvider2dInterface() = default;
    virtual std::size_t pointCount() const = 0;
    // Two consecutive values x, y of point i < pointCount(); valid while the provider lives.
    virtual const T *point(std::size_t i) const = 0;
    virtual std::size_t edgeCount() const = 0;
    // Point indices (first, second) of constraint segment i < edgeCount().
    virtual std::pair<std::size_t, std::size_t> edge(std::size_t i) const = 0;
};

// The triangulator's view of a provider: indices n, n + 1 and n + 2 address
// the super-triangle's corners, while pointCount() still answers n. Owns the
// inner provider (may be null).
template <typename T>
class PointWrapper : public PointProvider2dInterface<T>
{
public:
    explicit PointWrapper(PointProvider2dInterface<T> *inner) : mInner(inner) {}
    std::size_t pointCount() const override { return mInner ? mInner->pointCount() : 0; }
    const T *point(std::size_t i) const override;
    std::size_t edgeCount() const override { return mInner ? mInner->edgeCount() : 0; }
    std::pair<std::size_t, std::size_t> edge(std::size_t i) const override { return mInner->edge(i); }

    // Corner k (0..2) of the super-triangle, written by a run.
    std::array<T, 2> &corner(std::size_t k) { return mCorners[k]; }

private:
    std::unique_ptr<PointProvider2dInterface<T>> mInner;
    std::array<std::array<T, 2>, 3> mCorners{};
};

// Three point indices, kept as stored: the rotations are different keys.
struct Triangle
{
    std::size_t a = 0;
    std::size_t b = 0;
    std::size_t c = 0;

    friend bool operator<(const Triangle &l, const Triangle &r)
    {
        return std::array<std::size_t, 3>{l.a, l.b, l.c} < std::array<std::size_t, 3>{r.a, r.b, r.c};
    }
    friend bool operator==(const Triangle &l, const Triangle &r) { return l.a == r.a && l.b == r.b && l.c == r.c; }
};

// Two point indices in the direction the edge was met; sets of edges compare them undirected.
struct Edge
{
    std::size_t first = 0;
    std::size_t second = 0;
};

// Orders edges by (min, max) of their indices.
struct UndirectedEdgeLess
{
    bool operator()(const Edge &l, const Edge &r) const
    {
        return std::minmax(l.first, l.second) < std::minmax(r.first, r.second);
    }
};

using TriangleSet = std::set<Triangle>;

// The handle held by callers; one thread at a time.
template <typename T>
class Triangulator
{
public:
    Triangulator();
    ~Triangulator();
    Triangulator(const Triangulator &) = delete;
    Triangulator &operator=(const Triangulator &) = delete;

    // Takes ownership of provider (allocated by the caller), deleting the
    // previous one; the caller may keep reading it while this triangulator lives.
    void setPointProvider(PointProvider2dInterface<T> *provider);
    // Triangulates from an empty set: counter-clockwise triples of indices
    // below pointCount(), in lexicographic order. Empty when there are no
    // points or all share one x or one y. Exceptions of the provider pass through.
    const TriangleSet &triangulate();
    const TriangleSet &triangles() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

extern template class PointWrapper<float>;
extern template class PointWrapper<double>;
extern template class Triangulator<float>;
extern template class Triangulator<double>;

} // namespace algorithms::delaunay
