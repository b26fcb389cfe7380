#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"
#include "tests/mesh/PoissonTestSupport.h"

#include <gtest/gtest.h>

using korvenda::test::kTryIt;
using korvenda::test::ScriptRunner;

namespace {

TEST(ScriptMeshCalculation, ChecksItsArgumentsAndNamesTheMesh)
{
    ScriptRunner runner;
    HolmvarenPointCloud::Ptr sphere =
        korvenda::test::sphereCloud(3000, 5.0, Eigen::Vector3d::Zero(), Origin{500000.0, 5400000.0, 100.0});
    sphere->name = QStringLiteral("ball");
    HolmvarenPointCloud::Ptr bare = korvenda::test::sphereCloud(50, 1.0, Eigen::Vector3d::Zero(), Origin());
    bare->name = QStringLiteral("bare");
    bare->setHasNormals(false);
    runner.project()->addPointCloud(sphere);
    runner.project()->addPointCloud(bare);
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral(
                     "var ball = project.pointClouds[0], bare = project.pointClouds[1];"
                     "tryIt(function () { return project.calculateMesh(undefined, {level: 9}) });"
                     "tryIt(function () { return project.calculateMesh(null, {maxTriangles: 'abc'}) });"
                     "tryIt(function () { return project.calculateMesh(ball, {level: 4}) });"
                     "tryIt(function () { return project.calculateMesh(ball, {level: -1}) });"
                     "tryIt(function () { return project.calculateMesh(ball, {level: '3'}) });"
                     "tryIt(function () { return project.calculateMesh(ball, {level: 3, maxTriangles: 'abc'}) });"
                     "tryIt(function () { return project.calculateMesh(ball, {level: 3, maxTriangles: -5}) });"
                     "tryIt(function () { return project.calculateMesh(ball, {level: 3, maxTriangles: NaN}) });"
                     // Accepted levels reach the calculation, which refuses the cloud.
                     "tryIt(function () { return project.calculateMesh(bare, {level: 2.5}) });"
                     "tryIt(function () { return project.calculateMesh(bare, {}) });"
                     "console.log(project.meshes.length);"
                     "var m = project.calculateMesh(ball, {level: MeshReconstructionLevel.Low});"
                     "console.log(m.name, project.meshes.length);"
                     "var s = project.calculateMesh(ball, {level: 3.5, maxTriangles: 1000.9});"
                     "console.log(s.name, project.meshes.length);"));
    EXPECT_EQ(printed, (QStringList{
                           "Error: point_cloud is not a PointCloud",
                           "Error: point_cloud is not a PointCloud",
                           "TypeError: 'level' is not a MeshReconstructionLevel",
                           "TypeError: 'level' is not a MeshReconstructionLevel",
                           "TypeError: 'level' is not a MeshReconstructionLevel",
                           "TypeError: 'maxTriangles' is not a number",
                           "RangeError: 'maxTriangles' must be at least 0",
                           "RangeError: 'maxTriangles' must be finite",
                           "Error: Input point cloud has no normals which are required",
                           "Error: Input point cloud has no normals which are required",
                           "0",
                           "ball 1",
                           "ball 2",
                       }));
    const auto &meshes = runner.project()->meshes();
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_GT(meshes[0]->triangles().size(), 1000u);
    EXPECT_LE(meshes[1]->triangles().size(), 1000u);
    EXPECT_GT(meshes[1]->triangles().size(), 500u);
    EXPECT_EQ(meshes[0]->origin(), sphere->origin());
}

} // namespace
