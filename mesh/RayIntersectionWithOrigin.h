#pragma once

#include "mesh/TriangleMeshInterface.h"
#include "model/AbstractRayIntersectionCalculator.h"

#include <Eigen/Core>

#include <memory>

class HolmvarenMesh;

// The double-precision front of a mesh's ray queries: rays in project coordinates are
// shifted by the mesh's local origin into the single-precision calculator and hits shifted
// back. Built once per mesh; refers to the mesh no longer afterwards.
class RayIntersectionWithOrigin : public AbstractRayIntersectionCalculator<double>
{
public:
    explicit RayIntersectionWithOrigin(const HolmvarenMesh &mesh);
    // A source whose coordinates are relative to origin.
    RayIntersectionWithOrigin(const TriangleMeshInterface<float> &source, const Eigen::Vector3d &origin);
    RayIntersectionWithOrigin(std::unique_ptr<AbstractRayIntersectionCalculator<float>> calculator,
                              const Eigen::Vector3d &origin);
    ~RayIntersectionWithOrigin() override;

    using AbstractRayIntersectionCalculator<double>::intersect;
    bool intersect(const Vector3 &origin, const Vector3 &direction, Vector3 *hit, double tMin,
                   double tMax) const override;

    const Eigen::Vector3d &origin() const { return mOrigin; }

private:
    std::unique_ptr<AbstractRayIntersectionCalculator<float>> mCalculator;
    Eigen::Vector3d mOrigin;
};
