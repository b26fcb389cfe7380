#include "mesh/TriangleMeshRayIntersectionCalculator.h"

#include "mesh/bvh/Bvh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/parallel_for.h>

struct TriangleMeshRayIntersectionCalculator::Private
{
    bvh::Tree tree;
    // Indexed by the source's triangle index.
    std::vector<bvh::PrecomputedTriangle> triangles;
    Eigen::Matrix4f boundingBox = Eigen::Matrix4f::Identity();
    bool hasBoundingBox = false;

    void initialize(const TriangleMeshInterface<float> &source);
    bool intersect(const Vector3 &origin, const Vector3 &direction, Vector3 *hit, float tMin, float tMax) const;
    // Narrows [near, far] to the box; false when the ray misses it.
    bool clip(const Vector3 &origin, const Vector3 &direction, float &near, float &far) const;
};

namespace {

bvh::Vec3 toVec(const Eigen::Vector3f &p)
{
    return {p.x(), p.y(), p.z()};
}

bool finite(const bvh::Vec3 &p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

} // namespace

void TriangleMeshRayIntersectionCalculator::Private::initialize(const TriangleMeshInterface<float> &source)
{
    const std::uint64_t n = source.triangleCount();
    triangles.resize(n);
    std::vector<char> usable(n);
    tbb::parallel_for(std::uint64_t(0), n, [&](std::uint64_t i) {
        const TriangleMeshInterface<float>::Triangle t = source.triangle(i);
        const bvh::Vec3 a = toVec(t[0]), b = toVec(t[1]), c = toVec(t[2]);
        triangles[i] = bvh::PrecomputedTriangle(a, b, c);
        usable[i] = finite(a) && finite(b) && finite(c);
    });
    std::vector<std::uint64_t> ids;
    ids.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        if (usable[i])
            ids.push_back(i);
    }
    tree = bvh::build(triangles, ids);
}

bool TriangleMeshRayIntersectionCalculator::Private::clip(const Vector3 &origin, const Vector3 &direction, float &near,
                                                          float &far) const
{
    for (int row = 0; row < 3; ++row) {
        const float a = boundingBox(row, 0), b = boundingBox(row, 1), c = boundingBox(row, 2), d = boundingBox(row, 3);
        const float o = a * origin.x() + b * origin.y() + c * origin.z() + d;
        const float s = a * direction.x() + b * direction.y() + c * direction.z();
        if (std::abs(s) < 1e-6f * std::sqrt(a * a + b * b + c * c)) {
            if (o < 0 || o > 1)
                return false;
            continue;
        }
        float t0 = -o / s, t1 = (1 - o) / s;
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far)
            return false;
    }
    return far > 0;
}

bool TriangleMeshRayIntersectionCalculator::Private::intersect(const Vector3 &origin, const Vector3 &direction,
                                                               Vector3 *hit, float tMin, float tMax) const
{
    bvh::Ray ray{toVec(origin), toVec(direction), tMin, tMax};
    if (hasBoundingBox) {
        float near = 0, far = std::numeric_limits<float>::infinity();
        if (!clip(origin, direction, near, far))
            return false;
        ray.tMin = std::max(tMin - near, 0.0f);
        ray.tMax = std::min(far, tMax) - near;
        if (near > 0)
            ray.origin = toVec(origin + near * direction);
    }
    if (!hit)
        return bvh::intersectAny(tree, triangles, ray);
    bvh::Hit found;
    if (!bvh::intersectClosest(tree, triangles, ray, found))
        return false;
    const bvh::PrecomputedTriangle &t = triangles[found.primId];
    // Interpolated on the triangle: p0 - u e1 + v e2.
    *hit = Vector3(t.p0[0] - found.u * t.e1[0] + found.v * t.e2[0], t.p0[1] - found.u * t.e1[1] + found.v * t.e2[1],
                   t.p0[2] - found.u * t.e1[2] + found.v * t.e2[2]);
    return true;
}

TriangleMeshRayIntersectionCalculator::TriangleMeshRayIntersectionCalculator(const TriangleMeshInterface<float> &source)
    : d(new Private)
{
    d->initialize(source);
}

TriangleMeshRayIntersectionCalculator::~TriangleMeshRayIntersectionCalculator() = default;

bool TriangleMeshRayIntersectionCalculator::intersect(const Vector3 &origin, const Vector3 &direction, Vector3 *hit,
                                                      float tMin, float tMax) const
{
    return d->intersect(origin, direction, hit, tMin, tMax);
}

void TriangleMeshRayIntersectionCalculator::setBoundingBox(const std::optional<Eigen::Matrix4f> &transform)
{
    d->hasBoundingBox = transform.has_value();
    if (transform)
        d->boundingBox = *transform;
}
