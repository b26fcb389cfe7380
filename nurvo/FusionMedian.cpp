#include "nurvo/FusionMedian.h"

#include "nurvo/AbstractProgress.h"
#include "nurvo/FusedPointFile.h"
#include "nurvo/FusionOctree.h"
#include "nurvo/OctreeEntryIterator.h"

#include <omp.h>
#include <tbb/parallel_pipeline.h>

#include <algorithm>
#include <cstddef>

namespace nurvo::fusion {

namespace {

constexpr std::size_t kCellsInFlight = 5;

Eigen::Vector3f vec(const float *v)
{
    return Eigen::Vector3f(v[0], v[1], v[2]);
}

} // namespace

std::vector<Point> FusionMedian::smoothAlongNormals(const Octree &tree)
{
    const std::vector<Point> &points = *tree.points;
    std::vector<std::uint64_t> order;
    order.reserve(points.size());
    for (auto it = OctreeEntryIterator::begin(tree), end = OctreeEntryIterator::end(tree); it != end; ++it)
        order.push_back(**it);

    std::vector<float> offsets(order.size(), 0.f);
    const int threads = omp_get_max_threads();
    const int chunk = std::max<int>(1, int(order.size() / std::size_t(std::max(1, threads * threads))));
#pragma omp parallel
    {
        std::vector<std::uint64_t> neighbours;
        std::vector<float> distances;
#pragma omp for schedule(dynamic, chunk)
        for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(order.size()); ++i) {
            const Point &p = points[order[i]];
            const Eigen::Vector3f x = vec(p.position), n = vec(p.normal);
            neighbours.clear();
            distances.clear();
            tree.tubeQuery(x, n, p.scale, neighbours);
            for (const std::uint64_t k : neighbours) {
                const Point &q = points[k];
                const float cosine = std::clamp(vec(q.normal).dot(n), -1.f, 1.f);
                if (cosine > tree.minNormalCosine)
                    distances.push_back((vec(q.position) - x).dot(n));
            }
            if (!distances.empty())
                offsets[i] = upperMedian(distances);
        }
    }
    std::vector<Point> moved(order.size());
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(order.size()); ++i) {
        Point p = points[order[i]];
        for (int a = 0; a < 3; ++a)
            p.position[a] = p.position[a] + offsets[i] * p.normal[a];
        moved[i] = p;
    }
    return moved;
}

std::unique_ptr<std::vector<Point>> FusionMedian::fusePoints(const std::vector<Point> &points)
{
    if (points.size() < 2)
        return nullptr;
    const std::vector<Point> first = Octree(points).collapse();
    const std::vector<Point> moved = smoothAlongNormals(Octree(first));
    return std::make_unique<std::vector<Point>>(Octree(moved).collapse());
}

std::unique_ptr<std::vector<Point>> FusionMedian::processCell(const std::string &path)
{
    return fusePoints(readCellPoints(path));
}

void FusionMedian::run(const std::vector<std::string> &cellFiles, const std::string &outputPath,
                       AbstractProgress *progress)
{
    createFusedPointFile(outputPath);
    if (progress)
        progress->setTotal(static_cast<std::int32_t>(cellFiles.size()));
    std::size_t next = 0;
    tbb::parallel_pipeline(
        kCellsInFlight,
        tbb::make_filter<void, std::size_t>(tbb::filter_mode::serial_in_order,
                                                   [&](tbb::flow_control &control) -> std::size_t {
                                                       if (next >= cellFiles.size()) {
                                                           control.stop();
                                                           return 0;
                                                       }
                                                       return next++;
                                                   }) &
            tbb::make_filter<std::size_t, std::shared_ptr<std::vector<Point>>>(
                tbb::filter_mode::parallel,
                [&](std::size_t cell) {
                    return std::shared_ptr<std::vector<Point>>(processCell(cellFiles[cell]).release());
                }) &
            // In order, so the file does not depend on which cell finished first.
            tbb::make_filter<std::shared_ptr<std::vector<Point>>, void>(
                tbb::filter_mode::serial_in_order, [&](std::shared_ptr<std::vector<Point>> points) {
                    appendPoints(outputPath, progress,
                                 points ? std::make_unique<std::vector<Point>>(std::move(*points)) : nullptr);
                }));
}

} // namespace nurvo::fusion
