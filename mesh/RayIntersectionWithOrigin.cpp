#include "mesh/RayIntersectionWithOrigin.h"

#include "mesh/TriangleMeshRayIntersectionCalculator.h"
#include "model/HolmvarenMesh.h"

#include <limits>

namespace {

Eigen::Vector3d originOf(const HolmvarenMesh &mesh)
{
    return Eigen::Vector3d(mesh.origin().x, mesh.origin().y, mesh.origin().z);
}

// Rounds to float; beyond float's range gives infinity (the largest double included).
float toFloat(double v)
{
    if (v > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (v < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return float(v);
}

} // namespace

RayIntersectionWithOrigin::RayIntersectionWithOrigin(const HolmvarenMesh &mesh)
    : RayIntersectionWithOrigin(MeshInterface(&mesh), originOf(mesh))
{
}

RayIntersectionWithOrigin::RayIntersectionWithOrigin(const TriangleMeshInterface<float> &source,
                                                     const Eigen::Vector3d &origin)
    : mCalculator(new TriangleMeshRayIntersectionCalculator(source)), mOrigin(origin)
{
}

RayIntersectionWithOrigin::RayIntersectionWithOrigin(std::unique_ptr<AbstractRayIntersectionCalculator<float>> calculator,
                                                     const Eigen::Vector3d &origin)
    : mCalculator(std::move(calculator)), mOrigin(origin)
{
}

RayIntersectionWithOrigin::~RayIntersectionWithOrigin() = default;

bool RayIntersectionWithOrigin::intersect(const Vector3 &origin, const Vector3 &direction, Vector3 *hit, double tMin,
                                          double tMax) const
{
    // The origin is read before the hit is written: callers may pass one vector for both.
    const Eigen::Vector3f localOrigin = (origin - mOrigin).cast<float>();
    const Eigen::Vector3f localDirection = direction.cast<float>();
    if (!hit)
        return mCalculator->intersect(localOrigin, localDirection, nullptr, toFloat(tMin), toFloat(tMax));
    Eigen::Vector3f localHit;
    if (!mCalculator->intersect(localOrigin, localDirection, &localHit, toFloat(tMin), toFloat(tMax)))
        return false;
    *hit = localHit.cast<double>() + mOrigin;
    return true;
}
