#include "dense/DepthmapCalculationAlgorithm.h"

#include "camera/Bundle.h"
#include "core/Approximator.h"
#include "dense/CudaErrorMessage.h"
#include "dense/DenseReconstructionOptionsNURVO.h"
#include "model/HolmvarenImageSet.h"
#include "nurvo/MapFile.h"
#include "nurvo/View.h"
#include "nurvo/ViewMaps.h"
#include "nurvo/Workspace.h"
#include "tests/common/TestHelpers.h"
#include "tests/dense/StageScene.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>

namespace {

using korvenda::test::StageScene;
using korvenda::test::TempDir;

std::shared_ptr<DenseReconstructionOptionsNURVO> lowOptions()
{
    auto options = std::make_shared<DenseReconstructionOptionsNURVO>(DenseReconstructionOptions::Low);
    options->devices.clear();
    return options;
}

struct Quality
{
    double medianRelativeError = 1.0;
    double coverage = 0.0;
};

// Compares the depth maps of every reference view with the ray-cast truth.
Quality depthQuality(const StageScene &scene, const Workspace &workspace, const Eigen::Vector3d &origin)
{
    std::vector<double> errors;
    std::size_t pixels = 0;
    for (const std::int32_t id : workspace.refViews) {
        const Workspace::ViewInfo &info = workspace.views[id];
        auto view = makeRefView(info.width, info.height, info.K);
        EXPECT_TRUE(mapsComplete(workspace, view, id, false)) << id;
        if (!loadDepthMap(workspace, id, false, *view))
            continue;
        const Eigen::Vector3d C = info.C.cast<double>() + origin - scene.shift;
        for (int y = 0; y < info.height; ++y)
            for (int x = 0; x < info.width; ++x) {
                ++pixels;
                const float d = view->depth(y, x);
                if (!(d > 0.f))
                    continue;
                const double truth = korvenda::test::trueDepth(scene, info.K.cast<double>(), info.R.cast<double>(), C,
                                                               Eigen::Vector2d(x, y));
                if (truth > 0.0)
                    errors.push_back(std::abs(d - truth) / truth);
            }
    }
    Quality quality;
    if (errors.empty())
        return quality;
    std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
    quality.medianRelativeError = errors[errors.size() / 2];
    quality.coverage = double(errors.size()) / double(pixels);
    return quality;
}

void readSpan(const QString &path, Eigen::Vector3f &minimum, Eigen::Vector3f &maximum)
{
    const QByteArray bytes = korvenda::test::readFile(path);
    ASSERT_EQ(bytes.size(), 24);
    for (int i = 0; i < 6; ++i) {
        const std::uint32_t bits = qFromLittleEndian<std::uint32_t>(bytes.constData() + 4 * i);
        float value;
        std::memcpy(&value, &bits, 4);
        (i < 3 ? minimum[i] : maximum[i - 3]) = value;
    }
}

// Checks that the span holds the true surface points (moved into workspace
// coordinates) that two reference views see well inside their images
// (workspace indices are the truth's view indices here), and that it is not
// grossly larger than the surface.
void expectSpanEncloses(const StageScene &scene, const Workspace &workspace, const Eigen::Vector3d &origin,
                        const Eigen::Vector3f &minimum, const Eigen::Vector3f &maximum)
{
    const auto &camera = scene.truth.cameras.front();
    const auto inner = [&camera](const Eigen::Vector2d &pixel) {
        return pixel.x() > 0.15 * camera.width && pixel.x() < 0.85 * camera.width && pixel.y() > 0.15 * camera.height &&
               pixel.y() < 0.85 * camera.height;
    };
    std::size_t seen = 0, inside = 0;
    Eigen::Vector3f lowest = Eigen::Vector3f::Constant(1e30f), highest = -lowest;
    for (const auto &point : scene.truth.points) {
        const Eigen::Vector3f p = (point.position + scene.shift - origin).cast<float>();
        lowest = lowest.cwiseMin(p);
        highest = highest.cwiseMax(p);
        int views = 0;
        for (const auto &observation : point.observations)
            if (std::count(workspace.refViews.begin(), workspace.refViews.end(), observation.view) &&
                inner(observation.pixel))
                ++views;
        if (views < 2)
            continue;
        ++seen;
        inside += (p.array() >= minimum.array()).all() && (p.array() <= maximum.array()).all() ? 1 : 0;
    }
    ASSERT_GT(seen, 50u);
    EXPECT_GE(double(inside), 0.98 * double(seen));
    EXPECT_LT((maximum - minimum).maxCoeff(), 2.f * (highest - lowest).maxCoeff());
}

TEST(DepthmapStageTest, DistortedFlightFarFromTheOrigin)
{
    TempDir dir;
    const Eigen::Vector3d first(1234.4, -7.5, 0.5);
    const auto scene = korvenda::test::makeStageScene("site-nadir", 8, 320, dir.path(), &first);
    scene->imageSet->setImagesEnabled({7}, false);

    DepthmapCalculationAlgorithm stage(scene->imageSet, lowOptions());
    EXPECT_FALSE(stage.workspace());
    EXPECT_EQ(stage.depthmapsPath(), dir.filePath("images/Kvproject/temp/depthmaps"));
    // An earlier run's files are removed.
    korvenda::test::writeFile(stage.depthmapsPath() + "/data/stale.bin", "x");
    Approximator::Run run;
    testing::internal::CaptureStdout();
    stage.run(run.root());
    testing::internal::GetCapturedStdout();
    const auto workspace = stage.workspace();
    ASSERT_TRUE(workspace);
    EXPECT_FALSE(QFile::exists(stage.depthmapsPath() + "/data/stale.bin"));

    // View 7 is disabled: no copy, no workspace view.
    ASSERT_EQ(workspace->views.size(), 7u);
    EXPECT_FALSE(QFile::exists(stage.depthmapsPath() + "/view_7.jpg"));
    EXPECT_EQ(workspace->views[0].imageName, "view_0.jpg");
    EXPECT_EQ(workspace->views[0].width, 80);
    // Workspace coordinates start at the rounded first centre (1234, -8, 1).
    const Eigen::Vector3d origin(1234, -8, 1);
    EXPECT_TRUE(workspace->views[0].C.isApprox(Eigen::Vector3f(0.4f, 0.5f, -0.5f), 1e-4f));
    ASSERT_GE(workspace->refViews.size(), 4u);

    const Quality quality = depthQuality(*scene, *workspace, origin);
    EXPECT_LT(quality.medianRelativeError, 0.01);
    EXPECT_GT(quality.coverage, 0.4);
    std::cout << "distorted: median relative error " << quality.medianRelativeError << ", coverage "
              << quality.coverage << std::endl;

    Eigen::Vector3f minimum, maximum;
    readSpan(QString::fromStdString(workspace->workingFolder) + "/span.bin", minimum, maximum);
    expectSpanEncloses(*scene, *workspace, origin, minimum, maximum);
}

TEST(DepthmapStageTest, RollingShutterFlight)
{
    TempDir dir;
    const auto scene = korvenda::test::makeStageScene("site-rolling", 6, 320, dir.path());
    auto options = lowOptions();
    options->threads = 2;
    DepthmapCalculationAlgorithm stage(scene->imageSet, options);
    Approximator::Run run;
    testing::internal::CaptureStdout();
    stage.run(run.root());
    testing::internal::GetCapturedStdout();
    const auto workspace = stage.workspace();
    ASSERT_EQ(workspace->views.size(), 6u);
    ASSERT_GE(workspace->refViews.size(), 3u);
    const Eigen::Vector3d c = scene->imageSet->bundle()->poses.begin()->second.center();
    const Eigen::Vector3d origin(std::round(c.x()), std::round(c.y()), std::round(c.z()));
    const Quality quality = depthQuality(*scene, *workspace, origin);
    EXPECT_LT(quality.medianRelativeError, 0.01);
    EXPECT_GT(quality.coverage, 0.4);
    std::cout << "rolling: median relative error " << quality.medianRelativeError << ", coverage "
              << quality.coverage << std::endl;
    Eigen::Vector3f minimum, maximum;
    readSpan(QString::fromStdString(workspace->workingFolder) + "/span.bin", minimum, maximum);
    expectSpanEncloses(*scene, *workspace, origin, minimum, maximum);
}

TEST(DepthmapStageTest, FailuresAreReportedClearly)
{
    TempDir dir;
    const auto scene = korvenda::test::makeStageScene("site-nadir", 3, 160, dir.path());

    // No options.
    DepthmapCalculationAlgorithm none(scene->imageSet, nullptr);
    Approximator::Run first;
    EXPECT_THROW(none.run(first.root()), std::logic_error);

    // No view computed: every view disabled.
    scene->imageSet->setAllImagesEnabled(false);
    DepthmapCalculationAlgorithm stage(scene->imageSet, lowOptions());
    Approximator::Run second;
    testing::internal::CaptureStdout();
    try {
        stage.run(second.root());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()).left(37), "Unknown error at dense reconstruction");
    }
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(QFile::exists(stage.depthmapsPath() + "/data/span.bin"));

    // A stop before the stage starts its maps leaves as a stop.
    scene->imageSet->setAllImagesEnabled(true);
    Approximator::Run third;
    third.control().stop();
    testing::internal::CaptureStdout();
    try {
        stage.run(third.root());
        ADD_FAILURE() << "no stop";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QCoreApplication::translate("ApproximatorHalter", "stopped"));
    }
    testing::internal::GetCapturedStdout();

    // A "depthmaps" that cannot be emptied (a file where the folder goes).
    QDir(stage.depthmapsPath()).removeRecursively();
    korvenda::test::writeFile(stage.depthmapsPath(), "x");
    Approximator::Run fourth;
    try {
        stage.run(fourth.root());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Failed cleaning working folder");
    }
}

} // namespace

namespace {

// Every file of the stage's map folder by name.
std::map<QString, QByteArray> mapFiles(const Workspace &workspace)
{
    std::map<QString, QByteArray> files;
    const QDir folder(QString::fromStdString(workspace.workingFolder));
    for (const QString &name : folder.entryList(QDir::Files))
        files[name] = korvenda::test::readFile(folder.filePath(name));
    return files;
}

} // namespace

TEST(DepthmapStageTest, ListedDeviceWithoutGpuFallsBackToTheCpu)
{
    TempDir dir;
    const auto scene = korvenda::test::makeStageScene("site-rolling", 4, 320, dir.path());
    auto options = lowOptions();
    options->threads = 2;
    std::map<QString, QByteArray> cpuOnly;
    {
        DepthmapCalculationAlgorithm stage(scene->imageSet, options);
        Approximator::Run run;
        testing::internal::CaptureStdout();
        stage.run(run.root());
        testing::internal::GetCapturedStdout();
        cpuOnly = mapFiles(*stage.workspace());
    }
    ASSERT_GE(cpuOnly.size(), 5u);

    options->devices = {0};
    DepthmapCalculationAlgorithm stage(scene->imageSet, options);
    Approximator::Run run;
    QStringList statuses;
    QObject context;
    QObject::connect(&run.root(), &Approximator::Base::statusChanged, &context,
                     [&statuses](bool, const QString &text) { statuses << text; }, Qt::DirectConnection);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    stage.run(run.root());
    const std::string errors = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(statuses.size(), 1) << errors;
    const bool driver = errors.find(" cuda error:35\n") != std::string::npos;
    EXPECT_TRUE(driver || errors.find(" cuda error:100\n") != std::string::npos) << errors;
    EXPECT_EQ(statuses.front(), driver ? cudaErrorMessage(35) : QStringLiteral("No graphics card with CUDA capability"));
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(mapFiles(*stage.workspace()), cpuOnly);
}

TEST(DepthmapStageTest, CudaCodesBecomeMessages)
{
    EXPECT_EQ(cudaErrorMessage(2), "Not enough memory on graphics card. Please free up some memory on GPU by closing "
                                   "other applications and try again.");
    EXPECT_TRUE(cudaErrorMessage(35).startsWith("Point Cloud calculation failed. Please update your graphics card"));
    EXPECT_EQ(cudaErrorMessage(100), "No graphics card with CUDA capability");
    EXPECT_EQ(cudaErrorMessage(701), "Not enough resources on graphics card. Please upgrade your graphics card.");
    EXPECT_EQ(cudaErrorMessage(7), "Unknown CUDA error at dense reconstruction (7).");
}
