#include "mesh/Simplify.h"

#include "mesh/UnitVector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

#include <Eigen/Geometry>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

namespace {

// Runs body(i) for i in [0, n) as one TBB loop with its own context; nothing for n = 0.
template <typename Body>
void parallelFor(std::size_t n, const Body &body)
{
    if (n == 0)
        return;
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n),
        [&](const tbb::blocked_range<std::size_t> &range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                body(i);
        },
        tbb::auto_partitioner(), context);
}

double det3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return a * e * i + b * f * g + c * d * h - c * e * g - a * f * h - b * d * i;
}

} // namespace

template <typename T>
double Simplify<T>::threshold(int iteration, double aggressiveness)
{
    return 0.000000001 * std::pow(double(iteration + 3), aggressiveness);
}

template <typename T>
double Simplify<T>::quadric_error(const Quadric &q, double x, double y, double z)
{
    return q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x + q[4] * y * y + 2 * q[5] * y * z +
           2 * q[6] * y + q[7] * z * z + 2 * q[8] * z + q[9];
}

template <typename T>
double Simplify<T>::edge_collapse_error(int i, int j, Eigen::Vector3f &position) const
{
    const SimplifyVertex<T> &vi = vertices[std::size_t(i)];
    const SimplifyVertex<T> &vj = vertices[std::size_t(j)];
    const Quadric q = vi.quadric + vj.quadric;
    const bool bothBorder = vi.border && vj.border;
    const double det = det3(q[0], q[1], q[2], q[1], q[4], q[5], q[2], q[5], q[7]);
    if (det != 0.0 && !bothBorder) {
        // Cramer's rule for the minimum of the quadric: A p = -(q3, q6, q8).
        const double bx = -q[3], by = -q[6], bz = -q[8];
        position.x() = float(det3(bx, q[1], q[2], by, q[4], q[5], bz, q[5], q[7]) / det);
        position.y() = float(det3(q[0], bx, q[2], q[1], by, q[5], q[2], bz, q[7]) / det);
        position.z() = float(det3(q[0], q[1], bx, q[1], q[4], by, q[2], q[5], bz) / det);
        return quadric_error(q, position.x(), position.y(), position.z());
    }
    const Eigen::Vector3f &pi = vi.position;
    const Eigen::Vector3f &pj = vj.position;
    const Eigen::Vector3f mid = (pi + pj) * 0.5f;
    const double errorI = quadric_error(q, pi.x(), pi.y(), pi.z());
    const double errorJ = quadric_error(q, pj.x(), pj.y(), pj.z());
    const double errorMid = quadric_error(q, mid.x(), mid.y(), mid.z());
    const double error = std::min(errorI, std::min(errorJ, errorMid));
    // On ties the midpoint wins over j, and j over i.
    if (errorI == error)
        position = pi;
    if (errorJ == error)
        position = pj;
    if (errorMid == error)
        position = mid;
    return error;
}

template <typename T>
bool Simplify<T>::collapse_flips(const Eigen::Vector3f &position, int vertex, int other,
                                 std::vector<int> &scratch) const
{
    const SimplifyVertex<T> &v = vertices[std::size_t(vertex)];
    for (int k = 0; k < v.refCount; ++k) {
        const TriangleRef &ref = refs[std::size_t(v.refStart + k)];
        const SimplifyTriangle &t = triangles[std::size_t(ref.triangle)];
        if (t.deleted)
            continue;
        const int s = ref.corner;
        const int id1 = t.vertices[std::size_t((s + 1) % 3)];
        const int id2 = t.vertices[std::size_t((s + 2) % 3)];
        if (id1 == other || id2 == other) {
            scratch[std::size_t(k)] = 1;
            continue;
        }
        const Eigen::Vector3f e1 = vertices[std::size_t(id1)].position - position;
        const Eigen::Vector3f e2 = vertices[std::size_t(id2)].position - position;
        // A corner landing on a neighbour would leave a zero-area triangle behind.
        if (!(e1.squaredNorm() > 0.0f) || !(e2.squaredNorm() > 0.0f))
            return true;
        const Eigen::Vector3f d1 = unitOrZero(e1), d2 = unitOrZero(e2);
        if (std::fabs(d1.dot(d2)) > 0.999)
            return true;
        scratch[std::size_t(k)] = 0;
        const Eigen::Vector3f n = unitOrZero(d1.cross(d2));
        // A zero-area triangle has no orientation that could flip.
        if (t.normal.squaredNorm() > 0.0f && n.dot(t.normal) < 0.2)
            return true;
    }
    return false;
}

template <typename T>
void Simplify<T>::relink_triangles(int survivor, int vertex, const std::vector<int> &scratch)
{
    const SimplifyVertex<T> &v = vertices[std::size_t(vertex)];
    const int start = v.refStart, count = v.refCount;
    for (int k = 0; k < count; ++k) {
        // refs grows below, so the entry is copied, not referenced.
        const TriangleRef ref = refs[std::size_t(start + k)];
        SimplifyTriangle &t = triangles[std::size_t(ref.triangle)];
        if (t.deleted)
            continue;
        if (scratch[std::size_t(k)]) {
            t.deleted = true;
            ++mDeletedCount;
            continue;
        }
        t.vertices[std::size_t(ref.corner)] = survivor;
        t.dirty = true;
        Eigen::Vector3f p;
        for (int e = 0; e < 3; ++e)
            t.errors[std::size_t(e)] =
                float(edge_collapse_error(t.vertices[std::size_t(e)], t.vertices[std::size_t((e + 1) % 3)], p));
        refs.push_back(ref);
    }
}

template <typename T>
void Simplify<T>::blend(int i0, int i1, const Eigen::Vector3f &position)
{
    if constexpr (std::is_same_v<T, ExtraData>) {
        SimplifyVertex<T> &v0 = vertices[std::size_t(i0)];
        const SimplifyVertex<T> &v1 = vertices[std::size_t(i1)];
        const float d0 = (position - v0.position).norm();
        const float d1 = (position - v1.position).norm();
        const float sum = d0 + d1;
        const float w0 = sum > 0.0f ? 1.0f - d0 / sum : 0.5f;
        const float w1 = sum > 0.0f ? 1.0f - d1 / sum : 0.5f;
        for (std::size_t c = 0; c < v0.data.values.size(); ++c)
            v0.data.values[c] = w0 * v0.data.values[c] + w1 * v1.data.values[c];
    } else {
        (void)i0;
        (void)i1;
        (void)position;
    }
}

template <typename T>
void Simplify<T>::simplify_mesh(int targetCount, bool preserveBorder, double aggressiveness, bool verbose)
{
    parallelFor(triangles.size(), [&](std::size_t i) { triangles[i].deleted = false; });
    const int triangleCount = int(triangles.size());
    mDeletedCount = 0;
    std::vector<int> scratch0, scratch1;

    for (int iteration = 0; iteration < 100; ++iteration) {
        if (triangleCount - mDeletedCount <= targetCount)
            break;
        if (iteration % 5 == 0)
            update_mesh(iteration);
        parallelFor(triangles.size(), [&](std::size_t i) { triangles[i].dirty = false; });
        const double limit = threshold(iteration, aggressiveness);
        if (iteration % 5 == 0 && verbose)
            std::printf("iteration %d - triangles %d threshold %g\n", iteration, triangleCount - mDeletedCount, limit);

        bool done = false;
        for (std::size_t ti = 0; ti < triangles.size() && !done; ++ti) {
            {
                const SimplifyTriangle &t = triangles[ti];
                const double smallest = std::min(double(t.errors[0]), std::min(double(t.errors[1]), double(t.errors[2])));
                if (smallest > limit || t.deleted || t.dirty)
                    continue;
            }
            for (int j = 0; j < 3; ++j) {
                const SimplifyTriangle &t = triangles[ti];
                if (!(double(t.errors[std::size_t(j)]) < limit))
                    continue;
                const int i0 = t.vertices[std::size_t(j)];
                const int i1 = t.vertices[std::size_t((j + 1) % 3)];
                SimplifyVertex<T> &v0 = vertices[std::size_t(i0)];
                const SimplifyVertex<T> &v1 = vertices[std::size_t(i1)];
                if ((preserveBorder && v0.border) || !v0.collapsible || !v1.collapsible || v0.border != v1.border)
                    continue;
                // The reference list must stay addressable by signed 32-bit starts.
                if (refs.size() + std::size_t(v0.refCount) + std::size_t(v1.refCount) >
                    std::size_t(std::numeric_limits<std::int32_t>::max()))
                    continue;
                Eigen::Vector3f p;
                edge_collapse_error(i0, i1, p);
                scratch0.resize(std::size_t(v0.refCount));
                scratch1.resize(std::size_t(v1.refCount));
                if (collapse_flips(p, i0, i1, scratch0) || collapse_flips(p, i1, i0, scratch1))
                    continue;
                blend(i0, i1, p);
                v0.position = p;
                v0.quadric += v1.quadric;
                const int start = int(refs.size());
                const int oldCount = v0.refCount;
                relink_triangles(i0, i0, scratch0);
                relink_triangles(i0, i1, scratch1);
                // refs may have moved: take the vertex again.
                SimplifyVertex<T> &survivor = vertices[std::size_t(i0)];
                const int count = int(refs.size()) - start;
                if (count <= oldCount) {
                    if (count != 0)
                        std::copy(refs.begin() + start, refs.end(), refs.begin() + survivor.refStart);
                } else {
                    survivor.refStart = start;
                }
                survivor.refCount = count;
                break;
            }
            if (triangleCount - mDeletedCount <= targetCount)
                done = true;
        }
        if (done)
            break;
    }
    compact_mesh();
}

template <typename T>
void Simplify<T>::update_mesh(int iteration)
{
    if (iteration > 0) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            if (!triangles[i].deleted)
                triangles[kept++] = triangles[i];
        }
        triangles.resize(kept);
    }

    if (iteration == 0) {
        parallelFor(vertices.size(), [&](std::size_t i) { vertices[i].quadric = Quadric(); });
        parallelFor(triangles.size(), [&](std::size_t i) {
            SimplifyTriangle &t = triangles[i];
            const Eigen::Vector3f &p0 = vertices[std::size_t(t.vertices[0])].position;
            const Eigen::Vector3f &p1 = vertices[std::size_t(t.vertices[1])].position;
            const Eigen::Vector3f &p2 = vertices[std::size_t(t.vertices[2])].position;
            // A zero-area triangle keeps a zero normal, so it adds no quadric.
            t.normal = unitOrZero((p1 - p0).cross(p2 - p0));
        });
        for (const SimplifyTriangle &t : triangles) {
            const Eigen::Vector3f &n = t.normal;
            const float d = -n.dot(vertices[std::size_t(t.vertices[0])].position);
            const Quadric plane(n.x(), n.y(), n.z(), d);
            for (std::int32_t v : t.vertices)
                vertices[std::size_t(v)].quadric += plane;
        }
        parallelFor(triangles.size(), [&](std::size_t i) {
            SimplifyTriangle &t = triangles[i];
            Eigen::Vector3f p;
            for (int k = 0; k < 3; ++k)
                t.errors[std::size_t(k)] =
                    float(edge_collapse_error(t.vertices[std::size_t(k)], t.vertices[std::size_t((k + 1) % 3)], p));
        });
    }

    parallelFor(vertices.size(), [&](std::size_t i) {
        vertices[i].refStart = 0;
        vertices[i].refCount = 0;
    });
    for (const SimplifyTriangle &t : triangles)
        for (std::int32_t v : t.vertices)
            ++vertices[std::size_t(v)].refCount;
    std::int32_t start = 0;
    for (SimplifyVertex<T> &v : vertices) {
        v.refStart = start;
        start += v.refCount;
        v.refCount = 0;
    }
    refs.resize(triangles.size() * 3);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            SimplifyVertex<T> &v = vertices[std::size_t(triangles[i].vertices[std::size_t(k)])];
            refs[std::size_t(v.refStart + v.refCount)] = TriangleRef{std::int32_t(i), k};
            ++v.refCount;
        }
    }

    if (iteration == 0) {
        parallelFor(vertices.size(), [&](std::size_t i) { vertices[i].border = false; });
        std::vector<int> counts, ids;
        for (const SimplifyVertex<T> &v : vertices) {
            counts.clear();
            ids.clear();
            for (int j = 0; j < v.refCount; ++j) {
                const SimplifyTriangle &t = triangles[std::size_t(refs[std::size_t(v.refStart + j)].triangle)];
                for (std::int32_t id : t.vertices) {
                    const auto found = std::find(ids.begin(), ids.end(), id);
                    if (found == ids.end()) {
                        ids.push_back(id);
                        counts.push_back(1);
                    } else {
                        ++counts[std::size_t(found - ids.begin())];
                    }
                }
            }
            for (std::size_t j = 0; j < counts.size(); ++j)
                if (counts[j] == 1)
                    vertices[std::size_t(ids[j])].border = true;
        }
    }
}

template <typename T>
void Simplify<T>::compact_mesh()
{
    parallelFor(vertices.size(), [&](std::size_t i) { vertices[i].refCount = 0; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (triangles[i].deleted)
            continue;
        SimplifyTriangle &t = triangles[kept++];
        t = triangles[i];
        t.deleted = false;
        for (std::int32_t v : t.vertices)
            vertices[std::size_t(v)].refCount = 1;
    }
    triangles.resize(kept);
    std::int32_t next = 0;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (vertices[i].refCount == 0)
            continue;
        vertices[i].refStart = next;
        vertices[std::size_t(next)].position = vertices[i].position;
        vertices[std::size_t(next)].data = vertices[i].data;
        ++next;
    }
    for (SimplifyTriangle &t : triangles)
        for (std::int32_t &v : t.vertices)
            v = vertices[std::size_t(v)].refStart;
    vertices.resize(std::size_t(next));
}

template class Simplify<EmptyData>;
template class Simplify<ExtraData>;
