#pragma once

#include "nurvo/View.h"
#include "nurvo/ViewMaps.h"
#include "nurvo/Workspace.h"
#include "tools/synthetic/Presets.h"
#include "tools/synthetic/Render.h"

#include <QImage>
#include <QString>

#include <Eigen/Geometry>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace korvenda::test {

// The synthetic generator's plane with a box, rendered with true depth: a
// reference 6 m above the box and sources on a ring of 1.6 m around it, all
// looking at the box's centre. The images are written as PNG into folder (the
// workspace's image folder); trueDepth is the reference's camera z per pixel.
struct BoxScene
{
    BoxScene(int width, int height, int sources, const QString &folder)
    {
        const synthetic::World world = synthetic::planeWithBox();
        const synthetic::Intrinsics camera =
            synthetic::Intrinsics::make(synthetic::CameraType::Pinhole, width, height, 1.0 * width);
        workspace.imageFolder = folder.toStdString();
        workspace.workingFolder = workspace.imageFolder + "/data";
        synthetic::RenderOptions options;
        options.depth = true;
        options.supersampling = 2;
        for (int i = 0; i <= sources; ++i) {
            synthetic::Pose pose;
            pose.centre = Eigen::Vector3d(0.2, -0.1, 6.0);
            if (i > 0) {
                const double angle = 2.0 * M_PI * (i - 1) / sources + 0.3;
                pose.centre += 1.6 * Eigen::Vector3d(std::cos(angle), std::sin(angle), 0.0);
            }
            const Eigen::Vector3d z = (Eigen::Vector3d(0.0, 0.0, 0.4) - pose.centre).normalized();
            const Eigen::Vector3d x = Eigen::Vector3d(0.0, 1.0, 0.0).cross(z).normalized() * -1.0;
            pose.rotation.row(0) = x;
            pose.rotation.row(1) = z.cross(x);
            pose.rotation.row(2) = z;
            const synthetic::RenderedView rendered = synthetic::render(world, camera, pose, options);
            Workspace::ViewInfo view;
            view.imageName = "view_" + std::to_string(i) + ".png";
            view.width = width;
            view.height = height;
            view.K << float(camera.parameters[0]), 0.f, float(camera.parameters[1]), 0.f, float(camera.parameters[0]),
                float(camera.parameters[2]), 0.f, 0.f, 1.f;
            view.R = pose.rotation.cast<float>();
            view.C = pose.centre.cast<float>();
            view.depthMin = 4.f;
            view.depthMax = 8.f;
            workspace.views.push_back(view);
            rendered.image.save(QString::fromStdString(workspace.imagePath(i)));
            if (i == 0)
                trueDepth = rendered.depth;
        }
        for (int i = 1; i <= sources; ++i)
            workspace.views[0].srcViews.push_back(i);
        workspace.refViews.push_back(0);
    }

    Workspace workspace;
    std::vector<float> trueDepth;
};

struct LoadedViews
{
    std::shared_ptr<RefView> ref;
    std::vector<std::shared_ptr<SrcView>> sources;
};

// Loads the reference view and its sources (relative to it) with the view
// loaders; false when an image cannot be read.
inline bool loadViews(const Workspace &workspace, LoadedViews &loaded)
{
    const Workspace::ViewInfo &r = workspace.views[0];
    loaded.ref = makeRefView(r.width, r.height, r.K);
    if (!loadViewData(workspace, 0, false, false, *loaded.ref))
        return false;
    for (int s : r.srcViews) {
        auto source = makeRelativeSrcView(r, workspace.views[s]);
        if (!loadViewData(workspace, s, false, false, *source))
            return false;
        loaded.sources.push_back(source);
    }
    return true;
}

} // namespace korvenda::test
