#pragma once

#include "mesh/TriangleMeshInterface.h"
#include "model/AbstractRayIntersectionCalculator.h"

#include <Eigen/Core>

#include <memory>
#include <optional>

// A bounding-volume hierarchy over the triangles of one source, answering ray queries in
// the source's single-precision coordinates. Holds its own copy of the geometry: the source
// is read only by the constructor. Queries may run on any number of threads at once.
class TriangleMeshRayIntersectionCalculator : public AbstractRayIntersectionCalculator<float>
{
public:
    // Triangles with a corner that is not finite are left out and never hit. Throws
    // std::length_error for a mesh whose tree would need more than 2^28 nodes.
    explicit TriangleMeshRayIntersectionCalculator(const TriangleMeshInterface<float> &source);
    ~TriangleMeshRayIntersectionCalculator() override;

    using AbstractRayIntersectionCalculator<float>::intersect;
    bool intersect(const Vector3 &origin, const Vector3 &direction, Vector3 *hit, float tMin,
                   float tMax) const override;

    // Clips queries to the box that T maps onto the unit cube (rows 1 to 3 are used); none
    // clears it. Not to be called while queries run.
    void setBoundingBox(const std::optional<Eigen::Matrix4f> &transform);

    struct Private;

private:
    std::unique_ptr<Private> d;
};
