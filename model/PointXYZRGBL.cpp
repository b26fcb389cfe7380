#include "model/PointXYZRGBL.h"

#include <cfloat>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

namespace {

struct Box
{
    Eigen::Vector3d min = Eigen::Vector3d::Constant(DBL_MAX);
    Eigen::Vector3d max = Eigen::Vector3d::Constant(-DBL_MAX);

    // A comparison with NaN is false, so NaN coordinates change nothing.
    void add(double value, int axis)
    {
        if (min[axis] > value)
            min[axis] = value;
        if (max[axis] < value)
            max[axis] = value;
    }
};

} // namespace

Eigen::Vector3d boundingBox(const PointXYZRGBL *begin, const PointXYZRGBL *end, Eigen::Vector3d &min,
                            Eigen::Vector3d &max)
{
    if (begin == end) {
        min.setZero();
        max.setZero();
        return Eigen::Vector3d::Zero();
    }
    const Box box = tbb::parallel_reduce(
        tbb::blocked_range<const PointXYZRGBL *>(begin, end, 64 * 1024), Box(),
        [](const tbb::blocked_range<const PointXYZRGBL *> &range, Box box) {
            for (const PointXYZRGBL *p = range.begin(); p != range.end(); ++p) {
                box.add(double(p->x), 0);
                box.add(double(p->y), 1);
                box.add(double(p->z), 2);
            }
            return box;
        },
        [](Box a, const Box &b) {
            a.min = a.min.cwiseMin(b.min);
            a.max = a.max.cwiseMax(b.max);
            return a;
        });
    min = box.min;
    max = box.max;
    return (min + max) / 2.0;
}

Eigen::Vector3d boundingBox(const std::vector<PointXYZRGBL> &points, Eigen::Vector3d &min, Eigen::Vector3d &max)
{
    return boundingBox(points.data(), points.data() + points.size(), min, max);
}
