#include "model/PointFilters.h"

PointClassPredicate PointClassPredicate::fromSelection(const PointClassSelection &selection)
{
    PointClassPredicate predicate;
    predicate.enabled = true;
    if (!selection.enabled) {
        predicate.allowed.fill(true);
        return predicate;
    }
    for (HolmvarenPointCloud::Code code : selection.codes)
        predicate.allowed[code] = true;
    return predicate;
}

PointClassPredicate PointClassPredicate::fromVisibleClasses(const HolmvarenPointCloud &cloud)
{
    PointClassPredicate predicate;
    predicate.enabled = true;
    for (const auto &[code, pointClass] : cloud.pointClasses())
        predicate.allowed[code] = pointClass.visible;
    return predicate;
}

PointClassIndexPredicate::PointClassIndexPredicate(const HolmvarenPointCloud &cloud,
                                                   const PointClassSelection &selection)
    : mCloud(cloud)
    , mPredicate(PointClassPredicate::fromSelection(selection))
{
}

bool PointBoxPredicate::operator()(const PointXYZRGBL &point) const
{
    const Eigen::Vector4d world(double(point.x) + origin.x, double(point.y) + origin.y, double(point.z) + origin.z,
                                1.0);
    const Eigen::Vector4d box = matrix * world;
    for (int axis = 0; axis < 3; ++axis) {
        const double t = box[axis] / box[3];
        if (!(t >= 0.0 && t < 1.0))
            return false;
    }
    return true;
}
