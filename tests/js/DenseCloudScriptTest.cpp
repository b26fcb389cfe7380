#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/dense/StageScene.h"
#include "tests/js/ScriptRunner.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using korvenda::test::ScriptRunner;

namespace {

// A script computes the dense cloud of a rendered flight with true poses on
// the CPU road, without any window: the cloud lies on the rendered surface.
TEST(ScriptDenseCloud, RenderedFlightHeadless)
{
    korvenda::test::TempDir dir;
    const Eigen::Vector3d first(1234.4, -7.5, 0.5);
    const auto scene = korvenda::test::makeStageScene("site-nadir", 6, 320, dir.path(), &first);
    const auto project = korvenda::test::makeProject(*scene);
    ScriptRunner runner(project, {QStringLiteral("korvenda")});
    testing::internal::CaptureStdout();
    const QStringList printed = runner.logged(QStringLiteral(
        "var pc = project.denseReconstruction({device: Device.CPU, level: ReconstructionLevel.Low, maxThreads: 4});"
        "console.log(pc.name.substring(0, 11), project.pointClouds.length, project.pointClouds[0].name == pc.name);"));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(printed, QStringList{"PointCloud_ 1 true"});
    const auto cloud = project->pointClouds().at(0);
    EXPECT_EQ(cloud->origin(), (Origin{1234, -8, 1}));
    EXPECT_TRUE(cloud->hasNormals());
    ASSERT_GT(cloud->size(), 1000u);
    // The depth maps are gone, the temporary folder stays.
    EXPECT_FALSE(QDir(scene->imageSet->directory().filePath(QStringLiteral("Kvproject/temp/depthmaps"))).exists());

    // Vertical distance to the rendered surface, in the truth's frame.
    std::vector<double> errors;
    double lowest = 1e30, highest = -1e30;
    for (std::size_t i = 0; i < cloud->size(); ++i) {
        const PointXYZRGBL &p = cloud->point(i);
        const Eigen::Vector3d x =
            Eigen::Vector3d(p.x + cloud->origin().x, p.y + cloud->origin().y, p.z + cloud->origin().z) - scene->shift;
        synthetic::Ray ray;
        ray.origin = x + Eigen::Vector3d(0, 0, 50);
        ray.direction = Eigen::Vector3d(0, 0, -1);
        double distance = 0.0;
        if (!scene->world.intersect(ray, 1e4, distance))
            continue;
        errors.push_back(std::abs(50.0 - distance));
        lowest = std::min(lowest, x.z());
        highest = std::max(highest, x.z());
    }
    ASSERT_GT(errors.size(), cloud->size() * 9 / 10);
    std::sort(errors.begin(), errors.end());
    const double median = errors[errors.size() / 2], p90 = errors[errors.size() * 9 / 10];
    std::cout << "headless dense cloud: " << cloud->size() << " points, median vertical error " << median
              << " m, 90 % within " << p90 << " m" << std::endl;
    EXPECT_LT(median, 0.06);
    EXPECT_LT(p90, 0.25);
}

} // namespace
