#include "io/registry/FormatRegistry.h"

#include "model/HolmvarenExternalViewGroup.h"
#include "model/HolmvarenTrajectory.h"
#include "tests/common/TestHelpers.h"
#include "tests/io/formats/FormatTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;

TEST(FileWrappers, SavedCloudsLoadNamedCompleteAndUnmodified)
{
    TempDir dir;
    auto cloud = makeCloud<HolmvarenPointCloud>({1, 2, 3}, {pointAt(0, 0, 0), pointAt(1, 1, 1)});
    const QString path = dir.filePath("a.b.ply");
    const LoadSaveResult saved = HolmvarenPointCloud::save(pointCloudFormatForFile(path), *cloud, path, nullptr,
                                                           CsHandler::defaultHandler());
    EXPECT_EQ(saved.code, 1);

    HolmvarenPointCloud::Ptr loaded;
    std::shared_ptr<HolmvarenExternalViewGroup> group;
    std::shared_ptr<HolmvarenTrajectory> trajectory;
    Approximator::Run run;
    HolmvarenPointCloud::load(pointCloudFormatForFile(path), loaded, group, trajectory, path, &run.root(),
                              CsHandler::defaultHandler());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name, "a.b");
    EXPECT_EQ(loaded->size(), 2u);
    EXPECT_EQ(loaded->history().size(), 1);
    EXPECT_FALSE(loaded->isModified());
    EXPECT_EQ(loaded->thread(), QCoreApplication::instance()->thread());
    EXPECT_FALSE(group);
    EXPECT_FALSE(trajectory);
}

TEST(FileWrappers, FailuresBecomeExceptions)
{
    TempDir dir;
    const QString path = dir.filePath("bad.ply");
    writeFile(path, "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nend_header\n1\n");
    HolmvarenPointCloud::Ptr cloud;
    try {
        HolmvarenPointCloud::load(pointCloudFormatForFile(path), cloud, path, nullptr, CsHandler::defaultHandler());
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Error loading PLY point cloud - parse error");
    }
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->name, "bad");

    const QString xyz = dir.filePath("p.xyz");
    EXPECT_THROW(HolmvarenPointCloud::load(pointCloudFormatForFile(xyz), cloud, xyz, nullptr,
                                           CsHandler::defaultHandler()),
                 std::invalid_argument);
    const QString txt = dir.filePath("p.txt");
    EXPECT_THROW(HolmvarenPointCloud::load(pointCloudFormatForFile(txt), cloud, txt, nullptr,
                                           CsHandler::defaultHandler()),
                 std::runtime_error);

    const QString meshPath = dir.filePath("site.2024.obj");
    writeFile(meshPath, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
    HolmvarenMesh::Ptr mesh;
    EXPECT_THROW(HolmvarenMesh::load(meshFormatForFile(meshPath), mesh, meshPath, nullptr,
                                     CsHandler::defaultHandler()),
                 std::invalid_argument);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->name, "site.2024");

    writeFile(meshPath, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 4 3\n");
    HolmvarenMesh::load(meshFormatForFile(meshPath), mesh, meshPath, nullptr, CsHandler::defaultHandler());
    EXPECT_EQ(mesh->size(), 4u);
    EXPECT_EQ(mesh->triangles().size(), 2u);
    EXPECT_FALSE(mesh->isModified());

    const QString stl = dir.filePath("m.stl");
    EXPECT_THROW(HolmvarenMesh::load(meshFormatForFile(stl), mesh, stl, nullptr, CsHandler::defaultHandler()),
                 std::invalid_argument);
    writeFile(dir.filePath("file"), "x");
    const QString unwritable = dir.filePath("file") + "/m.stl";
    EXPECT_THROW(HolmvarenMesh::save(meshFormatForFile(unwritable), *mesh, unwritable, nullptr,
                                     CsHandler::defaultHandler()),
                 std::invalid_argument);
}

} // namespace
