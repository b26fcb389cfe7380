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
