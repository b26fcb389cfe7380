#include "nurvo/Fusion.h"

#include "nurvo/AbstractProgress.h"
#include "nurvo/CompressedPoint.h"
#include "nurvo/IOError.h"
#include "nurvo/MapFile.h"
#include "nurvo/OutOfCoreOctree.h"
#include "nurvo/ProgressIncrementor.h"
#include "nurvo/View.h"
#include "nurvo/Workspace.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>

#include <cmath>
#include <iostream>
#include <utility>

namespace {

using PointList = std::vector<CompressedPoint>;

// Reads the view's colour, depth, mask and normals; false with one line on
// standard error when any of them is missing or does not fit the view.
std::shared_ptr<SrcView> loadView(const Workspace &workspace, std::int32_t index, bool geometric, bool useMasks)
{
    const Workspace::ViewInfo &info = workspace.views[std::size_t(index)];
    std::shared_ptr<SrcView> view = makeWorldSrcView(info);
    const std::string depthPath = workspace.depthMapPath(index, geometric);
    bool ok = readColorImage(workspace.imagePath(index), view->color, info.width, info.height) &&
              view->color.Width() == info.width && view->color.Height() == info.height &&
              readFloatImage(depthPath, view->depth, info.width, info.height);
    if (ok && useMasks) {
        Image<unsigned char> mask;
        ok = readByteImage(workspace.maskPath(index, geometric), mask, info.width, info.height);
        if (ok)
            for (int y = 0; y < info.height; ++y)
                for (int x = 0; x < info.width; ++x)
                    if (mask(y, x) == 0)
                        view->depth(y, x) = 0.f;
    }
    if (ok) {
        Image<HalfAngles> angles;
        ok = readHalfAngleImage(workspace.normalMapPath(index, geometric), angles, info.width, info.height);
        normalsFromHalfAngles(angles, view->normal);
    }
    if (!ok) {
        std::cerr << "Failed to load view (" << depthPath << ")" << std::endl;
        return nullptr;
    }
    return view;
}

// The points of one row, in column order; only finite positive depths with a
// finite positive footprint count.
void rowPoints(const SrcView &view, int y, PointList &out)
{
    for (int x = 0; x < view.width; ++x) {
        const float d = view.depth(y, x);
        if (!(d > 0.f) || !std::isfinite(d))
            continue;
        const Eigen::Vector3f &n = view.normal(y, x);
        const float scale = view.pixelFootprint(Eigen::Vector2f(float(x), float(y)), n, d);
        if (!(scale > 0.f) || !std::isfinite(scale))
            continue;
        Point point;
        const Eigen::Vector3f X = view.unprojectPixel(Eigen::Vector2i(x, y));
        const Eigen::Vector3f N = view.directionFromView(n);
        for (int a = 0; a < 3; ++a) {
            point.position[a] = X[a];
            point.normal[a] = N[a];
        }
        point.scale = scale;
        point.viewIndex = -1;
        const auto &color = view.color(y, x);
        point.red = color.r();
        point.green = color.g();
        point.blue = color.b();
        out.push_back(compressPoint(point));
    }
}

} // namespace

Fusion::Fusion(std::shared_ptr<Workspace> workspace, std::string folder)
    : workspace(std::move(workspace)), folder(std::move(folder))
{
}

std::vector<std::string> Fusion::run(bool geometric, const Eigen::Vector3f &sceneMin, const Eigen::Vector3f &sceneMax,
                                     AbstractProgress *progress)
{
    if (progress)
        progress->setTotal(static_cast<std::int32_t>(workspace->refViews.size()));
    OutOfCoreOctree tree(folder, sceneMin, sceneMax);
    // Rows keep their own lists, gathered in row order, so the points of a
    // view come in the same order on any number of threads.
    std::vector<PointList> rows;

    std::size_t next = 0;
    tbb::parallel_pipeline(
        std::size_t(std::max(1, maxLiveTokens)),
        tbb::make_filter<void, std::int32_t>(tbb::filter_mode::serial_in_order,
                                             [&](tbb::flow_control &control) -> std::int32_t {
                                                 if (next >= workspace->refViews.size()) {
                                                     control.stop();
                                                     return -1;
                                                 }
                                                 return workspace->refViews[next++];
                                             }) &
            tbb::make_filter<std::int32_t, std::shared_ptr<SrcView>>(
                tbb::filter_mode::serial_out_of_order,
                [&](std::int32_t index) { return loadView(*workspace, index, geometric, useMasks); }) &
            tbb::make_filter<std::shared_ptr<SrcView>, std::shared_ptr<PointList>>(
                tbb::filter_mode::serial_out_of_order,
                [&](const std::shared_ptr<SrcView> &view) -> std::shared_ptr<PointList> {
                    if (!view)
                        return nullptr;
                    rows.resize(std::size_t(view->height));
                    tbb::parallel_for(0, view->height, [&](int y) {
                        rows[std::size_t(y)].clear();
                        rowPoints(*view, y, rows[std::size_t(y)]);
                    });
                    auto points = std::make_shared<PointList>();
                    for (const PointList &row : rows)
                        points->insert(points->end(), row.begin(), row.end());
                    return points;
                }) &
            tbb::make_filter<std::shared_ptr<PointList>, void>(
                tbb::filter_mode::serial_out_of_order, [&](const std::shared_ptr<PointList> &points) {
                    ProgressIncrementor unit(progress, 1);
                    tree.insert(points ? *points : PointList());
                }));

    // One more maintenance after the last batch, so that the cells do not
    // depend on where the batches of the views fell between two updates.
    tree.update();
    for (auto &entry : tree.nodes)
        if (!entry.second->points.empty() && !entry.second->flush())
            throw nurvo::IOError("Error flushing to files");
    std::cout << "run 111 tree.totalPoints() = " << tree.totalPoints() << std::endl;
    std::vector<std::string> files;
    for (const auto &entry : tree.nodes)
        if (entry.second->pointsOnDisk != 0)
            files.push_back(entry.second->path);
    return files;
}
