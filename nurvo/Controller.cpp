#include "nurvo/ControllerImpl.h"
#include "nurvo/NURVO.h"

#include <tbb/blocked_range2d.h>
#include <tbb/parallel_reduce.h>

namespace nurvo {

DepthMapFailure::DepthMapFailure(std::int32_t view)
    : std::runtime_error("Depth map creation failed for: " + std::to_string(view)), mView(view)
{
}

void depthMapBox(const Workspace::ViewInfo &info, const RefView &refView, Eigen::Vector3f &minimum,
                 Eigen::Vector3f &maximum)
{
    using Box = std::pair<Eigen::Vector3f, Eigen::Vector3f>;
    const float big = std::numeric_limits<float>::max();
    const Box empty(Eigen::Vector3f::Constant(big), Eigen::Vector3f::Constant(-big));
    const Eigen::Matrix3f Rt = info.R.transpose();
    const auto &depth = refView.depth;
    const auto widen = [](Box &box, const Eigen::Vector3f &p) {
        for (int i = 0; i < 3; ++i) {
            if (p[i] < box.first[i])
                box.first[i] = p[i];
            if (p[i] > box.second[i])
                box.second[i] = p[i];
        }
    };
    tbb::task_group_context context;
    const Box box = tbb::parallel_reduce(
        tbb::blocked_range2d<int>(0, depth.Height(), 1, 0, depth.Width(), 1), empty,
        [&](const tbb::blocked_range2d<int> &range, Box box) {
            for (int y = range.rows().begin(); y != range.rows().end(); ++y)
                for (int x = range.cols().begin(); x != range.cols().end(); ++x)
                    if (depth(y, x) != 0.f)
                        widen(box, Rt * refView.unprojectPixel(Eigen::Vector2i(x, y)) + info.C);
            return box;
        },
        [](const Box &a, const Box &b) { return Box(a.first.cwiseMin(b.first), a.second.cwiseMax(b.second)); },
        tbb::auto_partitioner(), context);
    minimum = box.first;
    maximum = box.second;
}

} // namespace nurvo

template class Controller<NURVO>;
