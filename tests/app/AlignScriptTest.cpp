#include "tests/app/ProgramFixture.h"
#include "tests/common/SharedPhotos.h"
#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

using korvenda::test::Program;

namespace {

// The oriented and total counts of align.js's "oriented N/M" line; -1 when missing.
std::pair<int, int> orientedCount(const QByteArray &output)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^oriented (\\d+)/(\\d+)$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(output));
    if (!match.hasMatch())
        return {-1, -1};
    return {match.captured(1).toInt(), match.captured(2).toInt()};
}

} // namespace

// The sample flight: photographs in, an aligned project saved, one camera
// per view in the saved project.
TEST_F(Program, AlignScriptOrientsTheSampleFlightAndSaves)
{
    korvenda::test::TempDir photos;
    ASSERT_EQ(korvenda::test::runTool(QStringLiteral(KORVENDA_SAMPLE_IMAGES), {photos.path()}), 0);
    const int photoCount = QDir(photos.path()).entryList({"*.jpg"}, QDir::Files).size();
    const QString project = mHome.filePath("aligned.Kvp");
    Run result = run({"--script", KORVENDA_SOURCE_DIR "/examples/align.js", "--", photos.path(), project, "--epsg",
                      "32632", "--threads", "3"},
                     300000);
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_TRUE(result.standardOutput.contains("Telemetry: " + QByteArray::number(photoCount) + " photographs (Success)"))
        << result.standardOutput.toStdString();
    const auto [oriented, total] = orientedCount(result.standardOutput);
    EXPECT_EQ(total, photoCount);
    EXPECT_EQ(oriented, photoCount) << result.standardOutput.toStdString();

    // The saved project holds the same alignment.
    QByteArray stats;
    ASSERT_EQ(korvenda::test::runTool(QStringLiteral(KORVENDA_BUNDLE_STATS), {project}, &stats), 0);
    EXPECT_TRUE(stats.startsWith(QStringLiteral("oriented=%1/%2 ").arg(oriented).arg(total).toUtf8()))
        << stats.toStdString();
}

// Bad command lines and an empty folder end the run with a failure status.
TEST_F(Program, AlignScriptFailuresExitWithFailureStatus)
{
    korvenda::test::TempDir empty;
    const QString script = KORVENDA_SOURCE_DIR "/examples/align.js";
    Run result = run({"--script", script, "--", empty.path(), mHome.filePath("a.Kvp")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardError.contains("Need more images for reconstruction")) << result.standardError.toStdString();
    EXPECT_FALSE(QFileInfo::exists(mHome.filePath("a.Kvp")));
    result = run({"--script", script, "--", empty.path(), mHome.filePath("a.Kvp"), "--mode", "sideways"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardError.contains("unknown option --mode sideways")) << result.standardError.toStdString();
}

// The shared photographs of Lund (29, no camera in EXIF), a nearly straight walk: the global
// mode loses most views (translation averaging on collinear cameras); the incremental and hybrid
// modes orient at least as many and 24 or more. About a minute per mode, so it runs only when
// asked for.
TEST_F(Program, AlignScriptOrientsLund)
{
    const QString folder = korvenda::test::sharedDataPath("photos/lund/images");
    if (folder.isEmpty())
        GTEST_SKIP() << "shared data photos/lund/images missing";
    // The photographs are copied: the alignment writes its working folder beside them.
    korvenda::test::TempDir photos;
    ASSERT_TRUE(korvenda::test::copySharedPhotos(folder, photos.path()));
    // The incremental mode always runs; the global and hybrid modes take
    // minutes more and run with KORVENDA_TEST_LUND_ALIGNMENT=1.
    QStringList modes{"incremental"};
    if (!qEnvironmentVariableIsEmpty("KORVENDA_TEST_LUND_ALIGNMENT"))
        modes << "global" << "hybrid";
    std::map<QString, int> oriented;
    for (const QString &mode : modes) {
        SCOPED_TRACE(mode.toStdString());
        const QString project = mHome.filePath("lund-" + mode + ".Kvp");
        const Run result = run({"--script", KORVENDA_SOURCE_DIR "/examples/align.js", "--", photos.path(), project,
                                "--epsg", "32633", "--mode", mode},
                               900000);
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        const auto [count, total] = orientedCount(result.standardOutput);
        EXPECT_EQ(total, 29);
        oriented[mode] = count;
    }
    for (const QString &mode : {QStringLiteral("incremental"), QStringLiteral("hybrid")}) {
        if (!oriented.count(mode))
            continue;
        EXPECT_GE(oriented[mode], 24) << mode.toStdString();
        if (oriented.count("global"))
            EXPECT_GE(oriented[mode], oriented["global"]) << mode.toStdString();
    }
}
