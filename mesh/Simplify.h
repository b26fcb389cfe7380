#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

// The upper triangle of the symmetric 4x4 matrix of a plane quadric, in the
// order a², ab, ac, ad, b², bc, bd, c², cd, d² for the plane ax + by + cz + d = 0.
struct Quadric
{
    std::array<double, 10> m{};

    Quadric() = default;
    // The quadric of the plane a x + b y + c z + d = 0; products in double.
    Quadric(double a, double b, double c, double d)
        : m{a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d}
    {
    }

    double operator[](int i) const { return m[std::size_t(i)]; }
    Quadric &operator+=(const Quadric &other)
    {
        for (std::size_t i = 0; i < m.size(); ++i)
            m[i] += other.m[i];
        return *this;
    }
    friend Quadric operator+(Quadric a, const Quadric &b) { return a += b; }
};

// Payload of a vertex that carries nothing.
struct EmptyData
{
};

// Payload of four floats blended at every collapse (colour and value).
struct ExtraData
{
    std::array<float, 4> values{};
};

template <typename T>
struct SimplifyVertex
{
    Quadric quadric;
    Eigen::Vector3f position = Eigen::Vector3f::Zero();
    // First entry of the vertex's run in refs; after compaction its new index.
    std::int32_t refStart = 0;
    std::int32_t refCount = 0;
    // Lies on an open boundary; set by the simplifier in its first update.
    bool border = false;
    // May take part in a collapse; set by the caller.
    bool collapsible = true;
    T data{};
};

struct SimplifyTriangle
{
    // Collapse costs of the edges 0-1, 1-2 and 2-0.
    std::array<float, 3> errors{};
    // Unit normal from the first update (zero for a zero-area triangle).
    Eigen::Vector3f normal = Eigen::Vector3f::Zero();
    std::array<std::int32_t, 3> vertices{};
    bool deleted = false;
    bool dirty = false;
};

// One corner of a live triangle at a vertex.
struct TriangleRef
{
    std::int32_t triangle = 0;
    std::int32_t corner = 0;
};

// Reduces a triangle mesh to a target number of triangles by quadric-error
// edge collapses, at most 100 iterations of one serial sweep each under a
// growing cost threshold. The caller fills triangles (vertex indices) and
// vertices (position, collapsible, data), calls simplify_mesh once and reads
// both back. Counts and indices are signed 32-bit; indices are not checked.
// One object serves one call at a time; the per-element passes use TBB.
// Instantiated for EmptyData and ExtraData.
template <typename T>
class Simplify
{
public:
    std::vector<SimplifyTriangle> triangles;
    std::vector<SimplifyVertex<T>> vertices;
    std::vector<TriangleRef> refs;

    // Collapses until at most targetCount triangles live (a target at or
    // above the count runs no iteration) and compacts: afterwards triangles
    // holds the live triangles and vertices the used vertices, both in their
    // input order, renumbered. With preserveBorder no border vertex moves.
    // aggressiveness is the exponent of the threshold schedule; verbose prints
    // one line every fifth iteration to standard output.
    void simplify_mesh(int targetCount, bool preserveBorder, double aggressiveness, bool verbose);
    // Rebuilds the reference runs; in iteration 0 also quadrics, normals, edge
    // costs and border flags; from iteration 1 on drops deleted triangles.
    void update_mesh(int iteration);
    // Keeps the live triangles and the vertices they use, renumbered in order.
    void compact_mesh();

    // The collapse threshold of an iteration: 1e-9 (iteration + 3)^aggressiveness.
    static double threshold(int iteration, double aggressiveness);
    // Cost and best position of merging vertices i and j.
    double edge_collapse_error(int i, int j, Eigen::Vector3f &position) const;
    // The quadric form at (x, y, z), in double.
    static double quadric_error(const Quadric &q, double x, double y, double z);

private:
    bool collapse_flips(const Eigen::Vector3f &position, int vertex, int other, std::vector<int> &scratch) const;
    void relink_triangles(int survivor, int vertex, const std::vector<int> &scratch);
    void blend(int i0, int i1, const Eigen::Vector3f &position);

    int mDeletedCount = 0;
};

extern template class Simplify<EmptyData>;
extern template class Simplify<ExtraData>;
