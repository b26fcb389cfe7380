#include "core/CudaDevices.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMesh.h"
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

// Distance of p to the surface of the generator's plane with a box: the union of the half
// space z < 0 and the block (exact outside the union).
double planeAndBoxDistance(const synthetic::World &world, const Eigen::Vector3d &p)
{
    const synthetic::Box &box = world.boxes.at(0);
    const Eigen::Vector3d c = (box.min + box.max) / 2, h = (box.max - box.min) / 2;
    const Eigen::Vector3d q = (p - c).cwiseAbs() - h;
    const double block = q.cwiseMax(0.0).norm() + std::min(q.maxCoeff(), 0.0);
    return std::abs(std::min(p.z(), block));
}

// A script reconstructs the surface of the rendered plane with a box (six photographs of
// 1280 x 960 pixels with their true alignment) at the draft level on a machine without a CUDA
// device: depth maps, then the fusion's host road, give a mesh on the rendered surface.
TEST(ScriptSurfaceReconstructionScene, DraftMeshOfPlaneWithBoxOnTheHost)
{
    if (!SysUtils::cudaDeviceIndices().empty())
        GTEST_SKIP() << "a CUDA device is present: this test covers the road without one";
    korvenda::test::TempDir dir;
    const auto scene = korvenda::test::makeStageScene("plane-box-160", 6, 1280, dir.path());
    const auto project = korvenda::test::makeProject(*scene);
    ScriptRunner runner(project, {QStringLiteral("korvenda")});
    testing::internal::CaptureStdout();
    const QStringList printed = runner.logged(QStringLiteral(
        "var m = project.surfaceReconstruction({level: ReconstructionLevel.Draft});"
        "console.log(m.name.substring(0, 5), project.meshes.length, project.meshes[0].name == m.name);"));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(printed, QStringList{"Mesh_ 1 true"});
    const HolmvarenMesh::Ptr mesh = project->meshes().at(0);
    ASSERT_GT(mesh->triangles().size(), 300u);
    EXPECT_FALSE(QDir(scene->imageSet->directory().filePath(QStringLiteral("Kvproject/temp/depthmaps"))).exists());

    // Distance to the rendered surface, in the truth's frame, of the vertices within 2 m of the
    // block, where the arc of views looks. The maps are 80 x 60 pixels (a sixteenth of the
    // photographs' width), the finest voxels about 9 cm, and the mesh is reduced tenfold: the
    // block's edges are rounded by up to four voxels. Farther out, where the seen ground ends,
    // the surface bends up towards the unseen space (unvoted voxels count as full), as on any
    // border of the data.
    std::vector<double> errors;
    for (std::size_t i = 0; i < mesh->size(); ++i) {
        const PointXYZRGBL &p = mesh->point(i);
        const Eigen::Vector3d x = Eigen::Vector3d(p.x + mesh->origin().x, p.y + mesh->origin().y,
                                                  p.z + mesh->origin().z) -
                                  scene->shift;
        if (std::abs(x.x()) < 2.0 && std::abs(x.y()) < 2.0)
            errors.push_back(planeAndBoxDistance(scene->world, x));
    }
    ASSERT_GT(errors.size(), 100u);
    std::sort(errors.begin(), errors.end());
    const double median = errors[errors.size() / 2], p90 = errors[errors.size() * 9 / 10];
    std::cout << "draft surface: " << mesh->size() << " vertices, " << mesh->triangles().size()
              << " triangles, median error " << median << " m, 90 % within " << p90 << " m, max " << errors.back()
              << " m" << std::endl;
    EXPECT_LT(median, 0.06);
    EXPECT_LT(p90, 0.3);
    EXPECT_LT(errors.back(), 0.5);
}

} // namespace
