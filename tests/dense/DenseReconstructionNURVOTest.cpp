#include "dense/DenseReconstructionNURVO.h"

#include "camera/Bundle.h"
#include "camera/Pose.h"
#include "core/Approximator.h"
#include "core/ProjectFolders.h"
#include "dense/DenseReconstructionOptionsNURVO.h"
#include "dense/DepthmapCalculationAlgorithm.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "model/HolmvarenPointCloud.h"
#include "nurvo/Point.h"
#include "nurvo/Workspace.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/TruthMapScene.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <omp.h>
#include <tbb/global_control.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using korvenda::test::TempDir;
using korvenda::test::TruthMapScene;

TEST(DenseReconstructionNURVOTest, FusedRecordsBecomeCloudPoints)
{
    Point point;
    point.position[0] = 1.5f;
    point.normal[1] = 1.f;
    point.scale = 0.75f;
    point.red = 10;
    point.green = 20;
    point.blue = 30;
    const PointXYZRGBL p = cloudPointOf(point);
    EXPECT_EQ(p.scale, 2.f);
    std::uint32_t colour;
    std::memcpy(&colour, &p.blue, 4);
    EXPECT_EQ(colour, 0xFF0A141Eu);
    EXPECT_EQ(p.x, 1.5f);
    EXPECT_EQ(p.normalY, 1.f);
    EXPECT_EQ(p.w, 1.f);
    EXPECT_EQ(p.confidence, 1.f);
    EXPECT_EQ(p.label, 0u);
}

// A ground and a sphere seen by seven cameras, as the depth-map stage would
// leave them in "depthmaps", under an image set whose first pose has the
// centre (1234.4, -7.5, 0.5).
struct Fixture
{
    explicit Fixture(const TempDir &dir)
        : scene((dir.filePath("Kvproject/temp/depthmaps")).toStdString()), imageSet(std::make_shared<HolmvarenImageSet>())
    {
        imageSet->setDirectory(QDir(dir.path()));
        imageSet->bundle()->poses[3] = Pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(1234.4, -7.5, 0.5));
        imageSet->bundle()->poses[7] = Pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, 0));
        scene.spheres.push_back({Eigen::Vector3f(0.3f, -0.2f, 1.f), 1.f});
        scene.addCamera(Eigen::Vector3f(0, 0, 10), Eigen::Vector3f(0, 0, 0), 80, 60, 70.f);
        for (int i = 0; i < 6; ++i) {
            const float angle = float(i) * 1.0471976f;
            scene.addCamera(Eigen::Vector3f(2.5f * std::cos(angle), 2.5f * std::sin(angle), 9.5f),
                            Eigen::Vector3f(0, 0, 0), 80, 60, 70.f);
        }
        scene.write();
    }

    std::shared_ptr<HolmvarenPointCloud> run(const std::shared_ptr<DenseReconstructionOptionsNURVO> &options,
                                             std::string *log = nullptr, QStringList *statuses = nullptr)
    {
        DenseReconstructionNURVO algorithm(imageSet, options);
        algorithm.setWorkspace(scene.workspace);
        Approximator::Run progress;
        if (statuses)
            QObject::connect(&progress.root(), &Approximator::Base::statusChanged,
                             [statuses](bool, const QString &text) { statuses->append(text); });
        testing::internal::CaptureStdout();
        std::shared_ptr<HolmvarenPointCloud> cloud;
        try {
            cloud = runDenseReconstruction(algorithm, progress.root());
        } catch (...) {
            testing::internal::GetCapturedStdout();
            throw;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        if (log)
            *log = out;
        return cloud;
    }

    TruthMapScene scene;
    std::shared_ptr<HolmvarenImageSet> imageSet;
};

std::shared_ptr<DenseReconstructionOptionsNURVO> options()
{
    return std::make_shared<DenseReconstructionOptionsNURVO>(DenseReconstructionOptions::Low);
}

TEST(DenseReconstructionNURVOTest, CloudOfExactMapsAtTheRoundedOrigin)
{
    TempDir dir;
    Fixture fixture(dir);
    std::string log;
    QStringList statuses;
    const auto cloud = fixture.run(options(), &log, &statuses);
    EXPECT_TRUE(statuses.contains("Running dense reconstruction")) << statuses.join(", ").toStdString();
    EXPECT_TRUE(statuses.contains("Saving results")) << statuses.join(", ").toStdString();
    EXPECT_EQ(log.substr(0, log.find("run 111")),
              "spatial_dispersion: 3\ncolor_dispersion: 0.3\nfusion_min_points: 5\n"
              "fusion_max_reprojection_error: 1.8\nfusion_max_angle_error: 45\nfusion_max_color_error: 1e+10\n"
              "Scene span not found, using workspace min/max\n");
    ASSERT_TRUE(cloud);
    EXPECT_TRUE(cloud->hasNormals());
    EXPECT_EQ(cloud->origin(), (Origin{1234, -8, 1}));
    ASSERT_GT(cloud->size(), 1000u);
    std::size_t near = 0;
    for (std::size_t i = 0; i < cloud->size(); ++i) {
        const PointXYZRGBL &p = cloud->point(i);
        // Stored coordinates stay those of the workspace.
        near += fixture.scene.distanceToSurface(Eigen::Vector3f(p.x, p.y, p.z)) < p.scale * 0.75f / 2.f ? 1 : 0;
        ASSERT_EQ(p.alpha, 255);
    }
    EXPECT_GT(double(near), 0.99 * double(cloud->size()));
    // The working folder is cleaned; masks stay beside the maps.
    EXPECT_TRUE(QDir(dir.filePath("Kvproject/temp/pc")).isEmpty());
    EXPECT_TRUE(fs::exists(fixture.scene.workspace->maskPath(0, false)));
}

TEST(DenseReconstructionNURVOTest, SameCloudOnOneAndEightThreads)
{
    TempDir dir;
    Fixture fixture(dir);
    // A span file that is too short counts as missing.
    korvenda::test::writeFile(QString::fromStdString(fixture.scene.workspace->workingFolder + "/span.bin"), "short");
    std::vector<PointXYZRGBL> first;
    for (const int threads : {1, 8}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
        omp_set_num_threads(threads);
        std::string log;
        const auto cloud = fixture.run(options(), &log);
        EXPECT_NE(log.find("Scene span not found"), std::string::npos);
        std::vector<PointXYZRGBL> points(cloud->pointsBegin(), cloud->pointsEnd());
        if (first.empty())
            first = points;
        ASSERT_EQ(points.size(), first.size()) << threads;
        EXPECT_EQ(std::memcmp(points.data(), first.data(), points.size() * sizeof(PointXYZRGBL)), 0) << threads;
    }
    omp_set_num_threads(omp_get_num_procs());
}

TEST(DenseReconstructionNURVOTest, FailuresAreReported)
{
    TempDir dir;
    Fixture fixture(dir);
    DenseReconstructionNURVO algorithm(fixture.imageSet, options());
    Approximator::Run run;
    try {
        algorithm.run(run.root());
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Workplace not initialized");
    }
    DenseReconstructionNURVO none(fixture.imageSet, nullptr);
    none.setWorkspace(fixture.scene.workspace);
    EXPECT_THROW(none.run(run.root()), std::logic_error);

    // A mask that cannot be written is a disk error.
    fs::create_directory(fixture.scene.workspace->maskPath(2, false));
    testing::internal::CaptureStderr();
    try {
        fixture.run(options());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QCoreApplication::translate("HolReconstruction", "error_dense_io"));
        EXPECT_NE(QString::fromUtf8(e.what()), "error_dense_io");
    }
    testing::internal::GetCapturedStderr();
}

// A project without photos has no image folder: the working folders go below
// the project file's folder, else into a private folder, never into the
// current directory, and a failed run adds nothing.
TEST(DenseReconstructionNURVOTest, WorkingFoldersAreNeverRelative)
{
    TempDir start, projects;
    const korvenda::test::CurrentFolderScope inStart(start.path());
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved project" : "unsaved project");
        HolmvarenProject project;
        if (saved)
            project.setPath(QDir(projects.path()).filePath(QStringLiteral("site.Kvp")));
        const ProjectWorkingBase base(project.imageSet()->directory(), project.path());
        EXPECT_EQ(base.isPrivate(), !saved);
        const DenseReconstructionNURVO algorithm(project.imageSet(), options(), base);
        const DepthmapCalculationAlgorithm stage(project.imageSet(), options(), base);
        EXPECT_EQ(algorithm.workingFolder.path(), base.tempFilePath(QStringLiteral("pc")));
        EXPECT_EQ(stage.depthmapsPath(), base.tempFilePath(QStringLiteral("depthmaps")));
        const DenseReconstructionNURVO own(project.imageSet(), options());
        const DepthmapCalculationAlgorithm ownStage(project.imageSet(), options());
        EXPECT_TRUE(own.workingFolder.isAbsolute()) << own.workingFolder.path().toStdString();
        EXPECT_TRUE(QDir::isAbsolutePath(ownStage.depthmapsPath())) << ownStage.depthmapsPath().toStdString();

        Approximator::Run depthmaps, reconstruction;
        testing::internal::CaptureStdout();
        EXPECT_ANY_THROW(reconstructDenseCloud(project, options(), depthmaps.root(), reconstruction.root()));
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(project.pointClouds().empty());
    }
    EXPECT_TRUE(QDir(start.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "nothing in the current directory";
}

} // namespace
