#include "core/CudaDevices.h"
#include "dense/DenseReconstructionOptionsNURVO.h"
#include "js/Project.h"
#include "mesh/SurfaceReconstruction.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using korvenda::test::kTryIt;
using korvenda::test::ScriptRunner;

namespace {

// What the surface road received, as one line.
QString describe(const SurfaceReconstruction &job, const DenseReconstructionOptionsNURVO &dense)
{
    QString range = QStringLiteral("none");
    if (job.sceneRange)
        range = QStringLiteral("%1,%2,%3/%4,%5,%6")
                    .arg(job.sceneRange->min.x())
                    .arg(job.sceneRange->min.y())
                    .arg(job.sceneRange->min.z())
                    .arg(job.sceneRange->max.x())
                    .arg(job.sceneRange->max.y())
                    .arg(job.sceneRange->max.z());
    return QStringLiteral("level %1 it %2 offset %3 voxels %4 simplify %5 tgv %6 mipmaps %7 range %8")
        .arg(dense.level)
        .arg(job.iterations)
        .arg(job.levelOffset)
        .arg(job.maxVoxelsInMemory)
        .arg(double(job.simplificationFactor))
        .arg(job.tgv)
        .arg(job.mipmaps)
        .arg(range);
}

struct ScriptSurfaceReconstruction : ::testing::Test
{
    ScriptRunner runner;
    QStringList received;

    void SetUp() override
    {
        runner.engine().project().setSurfaceRunner(
            [this](SurfaceReconstruction &job, std::shared_ptr<DenseReconstructionOptionsNURVO> dense) {
                received << describe(job, *dense);
                auto mesh = std::make_shared<HolmvarenMesh>();
                mesh->name = QStringLiteral("Mesh_%1").arg(received.size());
                return mesh;
            });
    }

    QString call(const QString &options)
    {
        const QStringList printed = runner.logged(
            kTryIt + QStringLiteral("tryIt(function () { return project.surfaceReconstruction(%1).name });").arg(options));
        return printed.value(0);
    }
};

TEST_F(ScriptSurfaceReconstruction, KeysAreReadInOrderAndConverted)
{
    const char *defaults = "level 2 it 500 offset 0.5 voxels 0 simplify 10 tgv 1 mipmaps 1 range none";
    struct Case
    {
        const char *options;
        const char *printed;
        const char *received; // null: the road is not reached
    } cases[] = {
        {"", "ok Mesh_1", defaults},
        {"undefined", "ok Mesh_2", defaults},
        {"{}", "ok Mesh_3", defaults},
        {"5", "TypeError: options must be an object", nullptr},
        {"null", "TypeError: options must be an object", nullptr},
        {"{tgv: 1}", "TypeError: tgv must be a boolean", nullptr},
        {"{iterations: '100'}", "TypeError: iterations must be a number", nullptr},
        {"{filteredSpawning: 0}", "TypeError: filteredSpawning must be a boolean", nullptr},
        {"{iterations: 99.7, levelOffset: -1.5, maxVoxelsInMemory: 2.5, simplificationFactor: 0.25, tgv: false}",
         "ok Mesh_4", "level 2 it 99 offset -1 voxels 2500000 simplify 4 tgv 0 mipmaps 1 range none"},
        {"{simplificationFactor: 1, mipmaps: false, level: ReconstructionLevel.Draft}", "ok Mesh_5",
         "level 5 it 500 offset 0.5 voxels 0 simplify 1 tgv 1 mipmaps 0 range none"},
        {"{level: 7}", "TypeError: 'level' is not a ReconstructionLevel", nullptr},
        {"{level: 'High'}", "TypeError: 'level' is not a ReconstructionLevel", nullptr},
        {"{sceneRange: 3}", "TypeError: sceneRange must be an object", nullptr},
        {"{sceneRange: {min: {x: 0, y: 0, z: 0}}}", "TypeError: sceneRange must have min and max objects", nullptr},
        {"{sceneRange: {min: {x: '0', y: 0, z: 0}, max: 5}}", "TypeError: sceneRange must have min and max objects",
         nullptr},
        {"{sceneRange: {min: {x: '0', y: 0, z: 0}, max: {x: 1, y: 1, z: 1}}}",
         "TypeError: sceneRange.min must have numeric x, y, z properties", nullptr},
        {"{sceneRange: {min: {x: 0, y: 0, z: 0}, max: {x: 1, y: 1}}}",
         "TypeError: sceneRange.max must have numeric x, y, z properties", nullptr},
        {"{sceneRange: {min: {x: -1, y: 2, z: 3}, max: {x: 4, y: 5.5, z: 6}}}", "ok Mesh_6",
         "level 2 it 500 offset 0.5 voxels 0 simplify 10 tgv 1 mipmaps 1 range -1,2,3/4,5.5,6"},
        // A bad late key: nothing runs.
        {"{iterations: 5, levelOffset: 2, tgv: true, mipmaps: 'yes'}", "TypeError: mipmaps must be a boolean", nullptr},
    };
    QStringList expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(call(QString::fromUtf8(c.options)), QString::fromUtf8(c.printed));
        if (c.received)
            expected << QString::fromUtf8(c.received);
        EXPECT_EQ(received, expected);
    }
    EXPECT_EQ(runner.project()->meshes().size(), 6u);
}

TEST_F(ScriptSurfaceReconstruction, NumbersOutOfRangeAreRangeErrors)
{
    const char *cases[][2] = {
        {"{iterations: 100001}", "iterations"},
        {"{iterations: -1}", "iterations"},
        {"{levelOffset: 33}", "levelOffset"},
        {"{levelOffset: -32.5}", "levelOffset"},
        {"{maxVoxelsInMemory: 10000.5}", "maxVoxelsInMemory"},
        {"{maxVoxelsInMemory: -1}", "maxVoxelsInMemory"},
        {"{simplificationFactor: 0}", "simplificationFactor"},
        {"{simplificationFactor: 1.01}", "simplificationFactor"},
        {"{balancingMode: 3}", "balancingMode"},
        {"{meshExtractionMethod: -1}", "meshExtractionMethod"},
        {"{ctfLevels: -2}", "ctfLevels"},
        {"{minSamplesPerVoxel: -1}", "minSamplesPerVoxel"},
        {"{minVotesPerVoxel: -0.5}", "minVotesPerVoxel"},
        {"{regularization: NaN}", "regularization"},
        {"{relaxation: -0.1}", "relaxation"},
        {"{tolerance: Infinity}", "tolerance"},
        {"{emptySpaceWeight: -1}", "emptySpaceWeight"},
        {"{nearSurfaceWidthFactor: 0}", "nearSurfaceWidthFactor"},
        {"{occlusionWidthFactor: -Infinity}", "occlusionWidthFactor"},
        {"{alpha0: -1}", "alpha0"},
        {"{alpha1: NaN}", "alpha1"},
        {"{sceneRange: {min: {x: 0, y: 0, z: 0}, max: {x: 1, y: 0, z: 1}}}", "sceneRange"},
        {"{sceneRange: {min: {x: 0, y: 0, z: NaN}, max: {x: 1, y: 1, z: 1}}}", "sceneRange"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c[0]);
        const QString printed = call(QString::fromUtf8(c[0]));
        EXPECT_TRUE(printed.startsWith(QStringLiteral("RangeError: %1").arg(QString::fromUtf8(c[1]))))
            << printed.toStdString();
    }
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(call(QStringLiteral("{iterations: 100001}")),
              QStringLiteral("RangeError: iterations must be a finite number in range [0, 100000]"));
    EXPECT_EQ(call(QStringLiteral("{simplificationFactor: 0}")),
              QStringLiteral("RangeError: simplificationFactor must be a finite number in range (0, 1]"));
    EXPECT_EQ(call(QStringLiteral("{nearSurfaceWidthFactor: 0}")),
              QStringLiteral("RangeError: nearSurfaceWidthFactor must be a finite number greater than 0"));
    // The limits themselves are accepted.
    EXPECT_EQ(call(QStringLiteral("{iterations: 100000, levelOffset: -32, maxVoxelsInMemory: 10000, ctfLevels: -1}")),
              QStringLiteral("ok Mesh_1"));
}

// TV is refused before any depth map on either road; TGV without a device is accepted (the host
// road) and, on a project without photos, ends at the depth-map stage without adding a mesh.
TEST(ScriptSurfaceReconstructionHeadless, HostRoadWithoutDevice)
{
    if (!SysUtils::cudaDeviceIndices().empty())
        GTEST_SKIP() << "a CUDA device is present: this test covers the road without one";
    ScriptRunner runner;
    const QDir images(runner.dir().path());
    runner.project()->imageSet()->setDirectory(images);
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral("tryIt(function () { return project.surfaceReconstruction({tgv: false}) });"
                                "tryIt(function () { return project.surfaceReconstruction({maxVoxelsInMemory: 1}) });"
                                "console.log(project.meshes.length);"));
    ASSERT_EQ(printed.size(), 3);
    EXPECT_EQ(printed[0], QStringLiteral("Error: Invalid optimization method"));
    EXPECT_NE(printed[1], QStringLiteral("Error: No CUDA devices available"));
    EXPECT_TRUE(printed[1].contains(QStringLiteral("no depth map could be computed"))) << printed[1].toStdString();
    EXPECT_EQ(printed[2], QStringLiteral("0"));
    EXPECT_TRUE(runner.project()->meshes().empty());
    EXPECT_FALSE(QDir(images.filePath(QStringLiteral("Kvproject/temp/surface"))).exists());
}

// A failed depth-map stage takes its folder with it and leaves everything else in place.
TEST(ScriptSurfaceReconstructionHeadless, FailedDepthMapStageLeavesNoDepthMaps)
{
    if (!SysUtils::cudaDeviceIndices().empty())
        GTEST_SKIP() << "a CUDA device is present: this test covers the road without one";
    ScriptRunner runner;
    const QDir images(runner.dir().path());
    runner.project()->imageSet()->setDirectory(images);
    ASSERT_TRUE(images.mkpath(QStringLiteral("Kvproject/temp/bundle")));
    const QStringList kept{QStringLiteral("photo.jpg"), QStringLiteral("Kvproject/temp/bundle/kept.bin")};
    for (const QString &name : kept) {
        QFile file(images.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("user data");
    }
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral("tryIt(function () { return project.surfaceReconstruction({maxVoxelsInMemory: 1}) });"));
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("no depth map could be computed"))) << printed[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(images.filePath(QStringLiteral("Kvproject/temp/depthmaps"))));
    for (const QString &name : kept)
        EXPECT_TRUE(QFileInfo::exists(images.filePath(name))) << name.toStdString();
}

// A project without photos and without a file works in a private folder: the failed road
// leaves nothing in the current directory (no "Kvproject/temp" there).
TEST(ScriptSurfaceReconstructionHeadless, AProjectWithoutPhotosLeavesNothingInTheCurrentDirectory)
{
    if (!SysUtils::cudaDeviceIndices().empty())
        GTEST_SKIP() << "a CUDA device is present: this test covers the road without one";
    ScriptRunner runner;
    korvenda::test::TempDir start;
    const korvenda::test::CurrentFolderScope inStart(start.path());
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral("tryIt(function () { return project.surfaceReconstruction({maxVoxelsInMemory: 1}) });"));
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].startsWith(QStringLiteral("Error"))) << printed[0].toStdString();
    EXPECT_TRUE(runner.project()->meshes().empty());
    EXPECT_TRUE(QDir(start.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "nothing in the current directory";
}

// The working folder lies in the project's temporary folder: below the image folder, else below
// the project file's folder, else in a private folder of the system's temporary folder that goes
// with the call. It never follows the current directory.
TEST(ScriptSurfaceReconstructionFolders, WorkingFolderIsNeverRelative)
{
    struct Case
    {
        const char *name;
        bool imageFolder;
        bool projectFile;
    };
    const Case cases[] = {{"image folder", true, true}, {"project file only", false, true}, {"neither", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptRunner runner;
        const QDir root(runner.dir().path());
        const QString images = root.filePath(QStringLiteral("photos"));
        const QString projects = root.filePath(QStringLiteral("projects"));
        if (c.imageFolder)
            runner.project()->imageSet()->setDirectory(QDir(images));
        if (c.projectFile)
            runner.project()->setPath(QDir(projects).filePath(QStringLiteral("site.Kvp")));
        QString folder;
        runner.engine().project().setSurfaceRunner(
            [&folder](SurfaceReconstruction &job, std::shared_ptr<DenseReconstructionOptionsNURVO>) {
                folder = job.workingFolder.path();
                return std::make_shared<HolmvarenMesh>();
            });
        runner.logged(QStringLiteral("project.surfaceReconstruction();"));
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_TRUE(QDir::isAbsolutePath(folder)) << folder.toStdString();
        if (c.imageFolder) {
            EXPECT_EQ(folder, QDir(images).filePath(QStringLiteral("Kvproject/temp/surface")));
        } else if (c.projectFile) {
            EXPECT_EQ(folder, QDir(projects).filePath(QStringLiteral("Kvproject/temp/surface")));
        } else {
            EXPECT_TRUE(folder.startsWith(QDir::tempPath() + QLatin1Char('/'))) << folder.toStdString();
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(folder).path())) << "the private folder is removed";
        }
    }
}

} // namespace
