#include "camera/CameraCalibrations.h"
#include "camera/CameraParameters.h"
#include "camera/PinholeBrownT2.h"
#include "tests/js/ScriptRunner.h"

#include <gtest/gtest.h>

using korvenda::test::ScriptRunner;

TEST(Engine, ConsolePrintsLogOnStandardOutputAndWarningsOnStandardError)
{
    ScriptRunner runner;
    EXPECT_TRUE(runner.run(QStringLiteral("console.log('x');\nconsole.info('i', 2);\nconsole.warn('w');\nconsole.error('e');")));
    EXPECT_EQ(runner.takeOutput(), (QStringList{"out: x", "out: i 2", "err: w", "err: e"}));
}

TEST(Engine, UncaughtErrorsArePrintedWithTheirLineAndFailTheRun)
{
    ScriptRunner runner;
    EXPECT_FALSE(runner.run(QStringLiteral("var a = 1;\nvar b = 2;\nvar c = ;\n")));
    QStringList output = runner.takeOutput();
    ASSERT_EQ(output.size(), 1);
    EXPECT_TRUE(output.first().startsWith(QStringLiteral("err: Uncaught exception at line 3: SyntaxError: ")))
        << output.first().toStdString();

    EXPECT_FALSE(runner.run(QStringLiteral("\n\n\n\n\nconsole.log('before');\nthrow new Error('stop');\nconsole.log('after');")));
    EXPECT_EQ(runner.takeOutput(), (QStringList{"out: before", "err: Uncaught exception at line 7: Error: stop"}));

    // A thrown value that is not an Error object ends the script too.
    EXPECT_FALSE(runner.run(QStringLiteral("throw 'plain';")));
    EXPECT_EQ(runner.takeOutput(), (QStringList{"err: Uncaught exception: plain"}));

    // A caught error is no failure; nor is a last expression with a value.
    EXPECT_TRUE(runner.run(QStringLiteral("try { null.x } catch (e) { console.log(e.name) }\n42")));
    EXPECT_EQ(runner.takeOutput(), (QStringList{"out: TypeError"}));
}

TEST(Engine, EmptyScriptRunsSilently)
{
    ScriptRunner runner;
    EXPECT_TRUE(runner.run(QString()));
    EXPECT_TRUE(runner.run(QStringLiteral("// only a comment")));
    EXPECT_TRUE(runner.takeOutput().isEmpty());
}

TEST(Engine, MissingScriptIsReportedAndNothingRuns)
{
    ScriptRunner runner;
    const QString path = runner.dir().filePath(QStringLiteral("missing.js"));
    EXPECT_FALSE(runner.engine().run(path));
    EXPECT_EQ(runner.takeOutput(), (QStringList{"err: Can not read script from path: " + path}));
}

TEST(Engine, ArgvHoldsTheScriptPathAndTheArgumentsAfterTheFirstDoubleDash)
{
    {
        ScriptRunner runner({"korvenda", "--script", "s.js", "p.Kvp"});
        EXPECT_EQ(runner.logged(QStringLiteral("console.log(argv.length, argv[0])")),
                  QStringList{QStringLiteral("1 ") + runner.scriptPath()});
    }
    ScriptRunner runner({"korvenda", "--script", "s.js", "p.Kvp", "--", "a", "--", "b"});
    EXPECT_EQ(runner.logged(QStringLiteral("console.log(JSON.stringify(argv.slice(1)), argv.length)")),
              QStringList{QStringLiteral("[\"a\",\"--\",\"b\"] 4")});
}

TEST(Engine, GlobalScopeHoldsProjectFactoryAndPrelude)
{
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "console.log(global.project === project, typeof fs, typeof __factory, typeof io.importPolygons);"
                  "var a = Vector3(1, 2, 3), b = new Vector3(4, 5, 6);"
                  "console.log(a.x + a.y + a.z, b.z, typeof PointCloud.merge);")),
              (QStringList{"true object object function", "6 6 function"}));
}

TEST(Engine, EnumerationsMapNamesAndValuesAndAreFrozen)
{
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "console.log(ReconstructionLevel.High, ReconstructionLevel[1], ReconstructionLevel.Draft);"
                  "console.log(TelemetryFormat[1], TelemetryFormat.Custom, TelemetryFormat[3]);"
                  "console.log(FeaturesLevel.Normal, FeaturesLevel[0]);"
                  "Device.GPU = 5; console.log(Device.GPU, Object.isFrozen(Device));"
                  "console.log(BundleAdjustmentMode.Incremental, MeshReconstructionLevel.Low,"
                  " TextureResolutionLevel.Quarter, PairSelection.Mixed);"
                  "console.log(ImportStatus.Success_Partial, ImportStatus[1], TelemetryColumnType.IMAGE,"
                  " TelemetryColumnType.ALT, TelemetryColumnType[32], Object.isFrozen(TelemetryColumnType));")),
              (QStringList{"1 High 4", "undefined 3 Custom", "1 undefined", "1 true", "2 3 2 3",
                           "3 Error 1 6 TARGET_DISTANCE true"}));
}

TEST(Engine, ImportCameraParametersReportsFailureByItsResult)
{
    ScriptRunner runner;
    const QString calibration = runner.dir().filePath(QStringLiteral("camera.Kvcamera"));
    CameraIntrinsicParameters parameters;
    parameters.camera_make = QStringLiteral("Maker");
    parameters.camera_model = QStringLiteral("Model");
    parameters.camera = std::make_shared<PinholeBrownT2>(400, 300, 500.0, 200.0, 150.0);
    writeCameraParameters(calibration, parameters);
    korvenda::test::writeFile(runner.dir().filePath(QStringLiteral("other.Kvcamera")), "not a camera");
    EXPECT_EQ(runner.logged(QStringLiteral("console.log(importCameraParameters('%1/missing.Kvcamera'),"
                                           " importCameraParameters('%1/other.Kvcamera'),"
                                           " importCameraParameters('%1/camera.Kvcamera'))")
                                .arg(runner.dir().path())),
              QStringList{QStringLiteral("false false true")});
    clearCameraCalibrations();
}
