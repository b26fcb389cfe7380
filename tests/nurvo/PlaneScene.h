#pragma once

#include "nurvo/View.h"
#include "nurvo/Workspace.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace korvenda::test {

// A tilted, textured plane seen by one reference camera and a ring of source
// cameras, ray-cast exactly: grey images from 0 to 1 and the reference's true
// depth and camera-frame normal per pixel.
class PlaneScene
{
public:
    // sources cameras on a ring of radius baseline around the reference,
    // images of width x height.
    PlaneScene(int width, int height, int sources, float baseline = 1.6f)
    {
        std::mt19937 generator(1234u);
        std::uniform_real_distribution<float> uniform(0.f, 1.f);
        for (float &v : mNoise)
            v = uniform(generator);

        // World: the reference looks down -Z onto the plane through (0, 0, 0)
        // tilted 20 degrees about the y axis, from (0.3, -0.2, 10).
        mPlaneNormal = Eigen::Vector3f(std::sin(0.35f), 0.f, std::cos(0.35f));
        const float f = 1.1f * float(width);
        Eigen::Matrix3f K;
        K << f, 0.f, (width - 1) / 2.f, 0.f, f, (height - 1) / 2.f, 0.f, 0.f, 1.f;
        for (int i = 0; i <= sources; ++i) {
            Workspace::ViewInfo view;
            view.imageName = "view_" + std::to_string(i) + ".png";
            view.width = width;
            view.height = height;
            view.K = K;
            Eigen::Vector3f centre(0.3f, -0.2f, 10.f);
            if (i > 0) {
                const float angle = 2.f * 3.1415927f * float(i - 1) / float(sources) + 0.4f;
                centre += baseline * Eigen::Vector3f(std::cos(angle), std::sin(angle), 0.f);
            }
            view.C = centre;
            // Camera looks at the origin: z axis towards it, y roughly down.
            const Eigen::Vector3f zAxis = (-centre).normalized();
            const Eigen::Vector3f xAxis = Eigen::Vector3f(0.f, 1.f, 0.f).cross(zAxis).normalized() * -1.f;
            const Eigen::Vector3f yAxis = zAxis.cross(xAxis);
            view.R.row(0) = xAxis;
            view.R.row(1) = yAxis;
            view.R.row(2) = zAxis;
            view.depthMin = 5.f;
            view.depthMax = 20.f;
            workspace.views.push_back(view);
        }
        for (int i = 1; i <= sources; ++i)
            workspace.views[0].srcViews.push_back(i);
        workspace.refViews.push_back(0);
    }

    // Returns the reference view with its image, true depth in trueDepth and
    // true normal in trueNormal.
    std::shared_ptr<RefView> reference()
    {
        const Workspace::ViewInfo &info = workspace.views[0];
        auto view = makeRefView(info.width, info.height, info.K);
        render(info, view->image, &trueDepth, &trueNormal);
        return view;
    }

    // Returns the source views in the reference frame, with their true depth
    // maps when withDepth is set.
    std::vector<std::shared_ptr<SrcView>> sources(bool withDepth = false)
    {
        std::vector<std::shared_ptr<SrcView>> result;
        for (std::size_t i = 1; i < workspace.views.size(); ++i) {
            auto view = makeRelativeSrcView(workspace.views[0], workspace.views[i]);
            render(workspace.views[i], view->image, withDepth ? &view->depth : nullptr, nullptr);
            result.push_back(view);
        }
        return result;
    }

    // Renders a view's image (and, when asked, its depth and normal maps).
    void render(const Workspace::ViewInfo &info, Image<float> &image, Image<float> *depth,
                Image<Eigen::Vector3f> *normal) const
    {
        image.resize(info.width, info.height, true, 0.f);
        if (depth)
            depth->resize(info.width, info.height, true, 0.f);
        if (normal)
            normal->resize(info.width, info.height, true, Eigen::Vector3f::Zero());
        const Eigen::Matrix3f Kinv = info.K.inverse();
        const Eigen::Vector3f cameraNormal = info.R * mPlaneNormal;
        for (int y = 0; y < info.height; ++y) {
            for (int x = 0; x < info.width; ++x) {
                const Eigen::Vector3f ray = info.R.transpose() * (Kinv * Eigen::Vector3f(float(x), float(y), 1.f));
                const float t = -mPlaneNormal.dot(info.C) / mPlaneNormal.dot(ray);
                const Eigen::Vector3f X = info.C + t * ray;
                image(y, x) = texture(X);
                if (depth)
                    (*depth)(y, x) = t; // ray has camera z = 1
                if (normal)
                    (*normal)(y, x) = mPlaneNormal.dot(ray) < 0.f ? cameraNormal : Eigen::Vector3f(-cameraNormal);
            }
        }
    }

    Workspace workspace;
    Image<float> trueDepth;
    Image<Eigen::Vector3f> trueNormal;

private:
    // Value noise on a 0.25-unit grid over plane coordinates plus a slow wave.
    float texture(const Eigen::Vector3f &X) const
    {
        const Eigen::Vector3f u = Eigen::Vector3f(0.f, 1.f, 0.f).cross(mPlaneNormal).normalized();
        const Eigen::Vector3f v = mPlaneNormal.cross(u);
        const float a = X.dot(u) / 0.25f + 64.f, b = X.dot(v) / 0.25f + 64.f;
        const int ia = int(std::floor(a)), ib = int(std::floor(b));
        const float fa = a - float(ia), fb = b - float(ib);
        const auto at = [this](int i, int j) { return mNoise[((i & 127) * 131 + (j & 127)) & 16383]; };
        const float noise = (1 - fa) * (1 - fb) * at(ia, ib) + fa * (1 - fb) * at(ia + 1, ib) +
                            (1 - fa) * fb * at(ia, ib + 1) + fa * fb * at(ia + 1, ib + 1);
        return 0.15f + 0.6f * noise + 0.25f * (0.5f + 0.5f * std::sin(0.9f * X.dot(u) + 0.4f * X.dot(v)));
    }

    Eigen::Vector3f mPlaneNormal;
    float mNoise[16384];
};

} // namespace korvenda::test
