#include "dense/DenseReconstructionOptionsNURVO.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "js/Project.h"
#include "tests/js/ScriptRunner.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using korvenda::test::kTryIt;
using korvenda::test::ScriptRunner;

namespace {

TEST(ScriptDenseReconstruction, OptionsAreReadInOrderAndChecked)
{
    ScriptRunner runner;
    QStringList received;
    runner.engine().project().setDenseRunner(
        [&](HolmvarenProject &project, std::shared_ptr<DenseReconstructionOptionsNURVO> options, Approximator::Proxy &,
            Approximator::Proxy &) {
            received << QStringLiteral("level %1 devices %2 threads %3 minPoints %4 angle %5 color %6")
                            .arg(int(options->level))
                            .arg(options->devices.empty() ? QStringLiteral("none") : QStringLiteral("found"))
                            .arg(options->threads)
                            .arg(options->fusionMinPoints)
                            .arg(double(options->fusionMaxAngleError))
                            .arg(double(options->fusionMaxColorError));
            auto cloud = std::make_shared<HolmvarenPointCloud>();
            cloud->name = QStringLiteral("PointCloud_%1").arg(received.size());
            project.addPointCloud(cloud);
            return cloud;
        });
    struct Case
    {
        const char *options;
        const char *printed;
        const char *received;
    };
    const Case cases[] = {
        {"{}", "ok PointCloud_1", "level 2 devices all threads 0 minPoints 5 angle 0.785398 color 1e+10"},
        {"undefined", "ok PointCloud_2", "level 2 devices all threads 0 minPoints 5 angle 0.785398 color 1e+10"},
        {"{device: 2}", "TypeError: 'device' is not a Device", nullptr},
        {"{device: 'GPU'}", "TypeError: 'device' is not a Device", nullptr},
        {"{device: null}", "TypeError: 'device' is not a Device", nullptr},
        {"{device: 1.7, level: ReconstructionLevel.Draft}", "ok PointCloud_3",
         "level 5 devices all threads 0 minPoints 5 angle 0.785398 color 1e+10"},
        {"{level: 5}", "TypeError: 'level' is not a ReconstructionLevel", nullptr},
        {"{level: -1, device: 7}", "TypeError: 'device' is not a Device", nullptr},
        {"{level: -1}", "TypeError: 'level' is not a ReconstructionLevel", nullptr},
        {"{device: Device.CPU, maxThreads: 2.9, fusionMinPoints: 'x', level: ReconstructionLevel.Extreme}",
         "ok PointCloud_4", "level 1 devices none threads 2 minPoints 5 angle 0.785398 color 1e+10"},
        {"{device: Device.CPU, maxThreads: 0}", "RangeError: 'maxThreads' must be at least 1", nullptr},
        {"{device: Device.CPU, maxThreads: NaN}", "RangeError: 'maxThreads' must be finite", nullptr},
        {"{device: Device.CPU, maxThreads: '4'}", "TypeError: 'maxThreads' is not a number", nullptr},
        {"{device: Device.GPU, maxThreads: 'x', fusionMinPoints: 7.9, fusionMaxAngleError: 0.5}", "ok PointCloud_5",
         "level 2 devices all threads 0 minPoints 7 angle 0.5 color 1e+10"},
        {"{fusionMinPoints: -1}", "RangeError: 'fusionMinPoints' must be at least 0", nullptr},
        {"{fusionMinPoints: null}", "TypeError: 'fusionMinPoints' is not a number", nullptr},
        {"{fusionMaxColorError: Infinity}", "RangeError: 'fusionMaxColorError' must be finite", nullptr},
        {"{colorDispersion: true}", "TypeError: 'colorDispersion' is not a number", nullptr},
        {"{fusionMaxColorError: 20, spatialDispersion: 2, colorDispersion: 0.2, fusionMaxReprojectionError: 1}",
         "ok PointCloud_6", "level 2 devices all threads 0 minPoints 5 angle 0.785398 color 20"},
    };
    // The GPU choice keeps the devices found (none here without a graphics card).
    const QString found =
        DenseReconstructionOptionsNURVO(2).devices.empty() ? QStringLiteral("none") : QStringLiteral("found");
    QStringList expectedReceived;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        const QStringList printed = runner.logged(
            kTryIt + QStringLiteral("tryIt(function () { return project.denseReconstruction(%1).name });").arg(c.options));
        EXPECT_EQ(printed, QStringList{QString::fromUtf8(c.printed)});
        if (c.received)
            expectedReceived << QString::fromUtf8(c.received).replace(QStringLiteral("devices all"),
                                                                      QStringLiteral("devices ") + found);
        EXPECT_EQ(received, expectedReceived);
    }
    EXPECT_EQ(runner.logged(QStringLiteral("console.log(project.pointClouds.length, project.pointClouds[5].name)")),
              QStringList{"6 PointCloud_6"});
}

TEST(ScriptDenseReconstruction, AFailingStageAddsNothing)
{
    // A project without aligned images: the depth-map stage finds nothing to compute.
    ScriptRunner runner;
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral("tryIt(function () { return project.denseReconstruction({device: Device.CPU}) });"
                                "console.log(project.pointClouds.length);"));
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[0].startsWith(QStringLiteral("Error: "))) << printed[0].toStdString();
    EXPECT_EQ(printed[1], "0");
    EXPECT_TRUE(runner.project()->pointClouds().empty());
}

} // namespace
