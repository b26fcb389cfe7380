#pragma once

#include "camera/mvg/image/ImageIo.h"
#include "nurvo/View.h"
#include "nurvo/ViewMaps.h"
#include "nurvo/Workspace.h"

#include <Eigen/Geometry>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace korvenda::test {

// Exact depth, normal and colour maps of an analytic scene (the ground plane
// z = 0 and optionally a sphere) written into a workspace: PNG colour images,
// depth and normal map files of the photometric family. Every view is a
// reference view with all the others as sources, nearest first.
class TruthMapScene
{
public:
    struct Sphere
    {
        Eigen::Vector3f centre;
        float radius;
    };

    explicit TruthMapScene(const std::string &folder) : workspace(std::make_shared<Workspace>())
    {
        workspace->imageFolder = folder;
        workspace->workingFolder = folder + "/data";
        std::filesystem::create_directories(workspace->workingFolder);
    }

    // Adds a camera at centre looking at target (y axis roughly -world y).
    void addCamera(const Eigen::Vector3f &centre, const Eigen::Vector3f &target, int width, int height, float focal)
    {
        Workspace::ViewInfo view;
        view.imageName = "view_" + std::to_string(workspace->views.size()) + ".png";
        view.width = width;
        view.height = height;
        view.K << focal, 0.f, (width - 1) / 2.f, 0.f, focal, (height - 1) / 2.f, 0.f, 0.f, 1.f;
        const Eigen::Vector3f z = (target - centre).normalized();
        Eigen::Vector3f x = Eigen::Vector3f(0, 1, 0).cross(z);
        if (x.squaredNorm() < 1e-8f)
            x = Eigen::Vector3f(1, 0, 0);
        x = -x.normalized();
        if (std::abs(z.z() + 1.f) < 1e-6f)
            x = Eigen::Vector3f(1, 0, 0);
        const Eigen::Vector3f y = z.cross(x);
        view.R.row(0) = x;
        view.R.row(1) = y;
        view.R.row(2) = z;
        view.C = centre;
        view.depthMin = 1.f;
        view.depthMax = 100.f;
        workspace->views.push_back(view);
    }

    // The surface's colour at a world point: smooth enough that neighbouring
    // pixels of different views agree.
    static mvg::image::RGBColor colourAt(const Eigen::Vector3f &p)
    {
        const auto channel = [](float v) { return static_cast<unsigned char>(std::lround(128.f + 90.f * std::sin(v))); };
        return mvg::image::RGBColor(channel(1.3f * p.x()), channel(1.1f * p.y()), channel(0.9f * (p.x() + p.z())));
    }

    // Distance along the unit ray to the first surface, infinity for none;
    // normal receives the surface normal there.
    float trace(const Eigen::Vector3f &origin, const Eigen::Vector3f &dir, Eigen::Vector3f &normal) const
    {
        float best = std::numeric_limits<float>::infinity();
        if (dir.z() < 0.f) {
            best = -origin.z() / dir.z();
            normal = Eigen::Vector3f(0, 0, 1);
        }
        for (const Sphere &s : spheres) {
            const Eigen::Vector3f oc = origin - s.centre;
            const float b = oc.dot(dir), c = oc.squaredNorm() - s.radius * s.radius;
            const float disc = b * b - c;
            if (disc < 0.f)
                continue;
            const float t = -b - std::sqrt(disc);
            if (t > 0.f && t < best) {
                best = t;
                normal = (origin + t * dir - s.centre).normalized();
            }
        }
        return best;
    }

    // Distance from a world point to the nearest surface.
    float distanceToSurface(const Eigen::Vector3f &p) const
    {
        float best = std::abs(p.z());
        for (const Sphere &s : spheres)
            best = std::min(best, std::abs((p - s.centre).norm() - s.radius));
        return best;
    }

    // Renders and writes every view; depthFactor scales the stored depths of
    // one view (its maps then disagree with the others).
    void write(int scaledView = -1, float depthFactor = 1.f)
    {
        for (std::size_t i = 0; i < workspace->views.size(); ++i) {
            const Workspace::ViewInfo &info = workspace->views[i];
            auto view = makeWorldSrcView(info);
            view->depth = Image<float>(info.width, info.height, true, 0.f);
            view->normal = Image<Eigen::Vector3f>(info.width, info.height, true, Eigen::Vector3f::Zero());
            view->color = Image<mvg::image::RGBColor>(info.width, info.height, true, mvg::image::RGBColor(0, 0, 0));
            for (int y = 0; y < info.height; ++y)
                for (int x = 0; x < info.width; ++x) {
                    const Eigen::Vector3f ray = info.R.transpose() * (info.K.inverse() * Eigen::Vector3f(x, y, 1.f));
                    Eigen::Vector3f n;
                    const float t = trace(info.C, ray.normalized(), n);
                    if (!std::isfinite(t))
                        continue;
                    const Eigen::Vector3f hit = info.C + t * ray.normalized();
                    const float depth = (info.R * (hit - info.C)).z();
                    view->depth(y, x) = depth * (int(i) == scaledView ? depthFactor : 1.f);
                    view->normal(y, x) = info.R * n;
                    view->color(y, x) = colourAt(hit);
                }
            mvg::image::WriteImage(workspace->imagePath(std::int32_t(i)), view->color);
            writeViewMaps(*workspace, std::int32_t(i), false, *view);
        }
        workspace->refViews.clear();
        for (std::size_t i = 0; i < workspace->views.size(); ++i) {
            workspace->refViews.push_back(std::int32_t(i));
            std::vector<std::pair<float, std::int32_t>> others;
            for (std::size_t j = 0; j < workspace->views.size(); ++j)
                if (j != i)
                    others.emplace_back((workspace->views[j].C - workspace->views[i].C).norm(), std::int32_t(j));
            std::sort(others.begin(), others.end());
            workspace->views[i].srcViews.clear();
            for (const auto &other : others)
                workspace->views[i].srcViews.push_back(other.second);
        }
    }

    std::shared_ptr<Workspace> workspace;
    std::vector<Sphere> spheres;
};

} // namespace korvenda::test
