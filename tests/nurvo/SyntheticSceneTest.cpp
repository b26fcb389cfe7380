// The solver on the synthetic generator's plane with a box, rendered with true
// depth, through the workspace's files: images written as PNG, loaded with the
// view loaders, solved, and the maps written and found complete.
#include "nurvo/MapFile.h"
#include "nurvo/NURVO.h"
#include "nurvo/View.h"
#include "nurvo/ViewMaps.h"
#include "nurvo/Workspace.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/SceneOptions.h"
#include "tests/nurvo/SyntheticBoxScene.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

namespace {

using korvenda::test::BoxScene;
using korvenda::test::sceneOptions;
using korvenda::test::TempDir;

TEST(NURVOSyntheticScene, PlaneWithBox)
{
    struct Case
    {
        int width, height, sources, iterations;
    };
    for (const Case &c : {Case{64, 48, 2, 2}, Case{160, 120, 4, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.sources << " sources, "
                                        << c.iterations << " iterations");
        TempDir dir;
        BoxScene scene(c.width, c.height, c.sources, dir.path());
        korvenda::test::LoadedViews views;
        ASSERT_TRUE(korvenda::test::loadViews(scene.workspace, views));
        NURVO solver(views.ref, views.sources, sceneOptions(scene.workspace, c.iterations));
        ASSERT_TRUE(solver.run());

        // Depth over every kept pixel; normals and the kept share over the
        // plane's interior (ground points away from the box).
        const Workspace::ViewInfo &info = scene.workspace.views[0];
        const Eigen::Matrix3f Kinv = info.K.inverse();
        const Eigen::Vector3f planeNormal = info.R * Eigen::Vector3f(0.f, 0.f, 1.f);
        std::vector<double> depthErrors, normalErrors;
        int planeInterior = 0, planeKept = 0;
        for (int y = 5; y < c.height - 5; ++y) {
            for (int x = 5; x < c.width - 5; ++x) {
                const float truth = scene.trueDepth[std::size_t(y) * c.width + x];
                const float depth = views.ref->depth(y, x);
                if (depth > 0.f && truth > 0.f)
                    depthErrors.push_back(std::abs(depth - truth) / truth);
                const Eigen::Vector3f world = info.R.transpose() * (Kinv * Eigen::Vector3f(x, y, 1.f) * truth) + info.C;
                const bool plane = truth > 0.f && std::abs(world.z()) < 1e-3f &&
                                   (std::abs(world.x()) > 1.2f || std::abs(world.y()) > 1.1f);
                if (!plane)
                    continue;
                ++planeInterior;
                if (depth == 0.f)
                    continue;
                ++planeKept;
                normalErrors.push_back(std::acos(std::min(1.f, views.ref->normal(y, x).dot(planeNormal))));
            }
        }
        ASSERT_FALSE(depthErrors.empty());
        ASSERT_FALSE(normalErrors.empty());
        const auto median = [](std::vector<double> &v) {
            std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
            return v[v.size() / 2];
        };
        const double depthError = median(depthErrors), normalError = median(normalErrors);
        std::cout << "depth error " << depthError << ", normal error " << normalError << ", plane kept "
                  << double(planeKept) / planeInterior << "\n";
        EXPECT_LT(depthError, 0.01);
        EXPECT_LT(normalError, 10.0 * M_PI / 180.0);
        EXPECT_GE(double(planeKept), 0.5 * planeInterior);

        // The maps go to the workspace and are then complete.
        QDir().mkpath(QString::fromStdString(scene.workspace.workingFolder));
        writeViewMaps(scene.workspace, 0, false, *views.ref);
        EXPECT_TRUE(mapsComplete(scene.workspace, views.ref, 0, false));
    }
}

TEST(NURVOSyntheticScene, SameMapsWithOneAndFourThreads)
{
    TempDir dir;
    BoxScene scene(80, 60, 3, dir.path());
    QByteArray maps[2];
    const int threads[2] = {1, 4};
    const int previous = omp_get_max_threads();
    for (int run = 0; run < 2; ++run) {
        omp_set_num_threads(threads[run]);
        korvenda::test::LoadedViews views;
        ASSERT_TRUE(korvenda::test::loadViews(scene.workspace, views));
        NURVO(views.ref, views.sources, sceneOptions(scene.workspace, 1)).run();
        QDir().mkpath(QString::fromStdString(scene.workspace.workingFolder));
        writeViewMaps(scene.workspace, 0, false, *views.ref);
        for (const std::string &path :
             {scene.workspace.depthMapPath(0, false), scene.workspace.normalMapPath(0, false)}) {
            QFile file(QString::fromStdString(path));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            maps[run] += bytes;
        }
    }
    omp_set_num_threads(previous);
    EXPECT_EQ(maps[0], maps[1]);
}

} // namespace
