#include "tests/app/ProgramFixture.h"
#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

using korvenda::test::Program;
using korvenda::test::readFile;
using korvenda::test::writeFile;

TEST_F(Program, StartsAndEndsSilentlyWithAnEmptyScript)
{
    const Run result = runEmptyScript();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.standardOutput.isEmpty());
    EXPECT_TRUE(result.standardError.isEmpty());
}

TEST_F(Program, WindowWithoutDisplaySaysSoAndFails)
{
    const Run result = run({}, 60000, false);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardOutput.isEmpty());
    EXPECT_EQ(result.standardError.toStdString(),
              "No display was found to show the window. Start Korvenda on a desktop, or run a script with "
              "--script FILE.js.\n");
}

TEST_F(Program, ScriptConsoleOutputReachesTheTerminalAndASuccessfulRunExitsWithZero)
{
    const QString script = mHome.filePath("s.js");
    writeFile(script, "console.log(argv.slice(1).join(' '), project.images.length);\nconsole.warn('careful');\n");
    const Run result = run({"--bogus", "--script", script, "--", "a", "b"});
    EXPECT_EQ(result.exitCode, 0);
    // "a" has no project suffix: the script runs against a new project.
    EXPECT_EQ(result.standardOutput.toStdString(), "a b 0\n");
    EXPECT_EQ(result.standardError.toStdString(), "careful\n");
}

TEST_F(Program, ScriptFailuresArePrintedAndExitWithFailureStatus)
{
    const QString syntax = mHome.filePath("syntax.js");
    writeFile(syntax, "var a = 1;\nvar b = 2;\nvar c = ;\n");
    Run result = run({"--script", syntax});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardOutput.isEmpty());
    EXPECT_TRUE(result.standardError.startsWith("Uncaught exception at line 3: SyntaxError: "))
        << result.standardError.toStdString();

    const QString thrower = mHome.filePath("throw.js");
    writeFile(thrower, "console.log('started');\nthrow new Error('stop');\n");
    result = run({"--script", thrower});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput.toStdString(), "started\n");
    EXPECT_EQ(result.standardError.toStdString(), "Uncaught exception at line 2: Error: stop\n");

    const QString missing = mHome.filePath("missing.js");
    result = run({"--script", missing});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.standardError.toStdString(), "Can not read script from path: " + missing.toStdString() + "\n");
}

TEST_F(Program, MissingProjectFileStopsBeforeTheScript)
{
    const QString script = mHome.filePath("s.js");
    writeFile(script, "console.log('ran');\n");
    const Run result = run({"--script", script, mHome.filePath("missing.Kvp")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardOutput.isEmpty());
    EXPECT_EQ(result.standardError.toStdString(), "File does not exist\n");
}

TEST_F(Program, ChosenLanguageWithoutTheTextFallsBackToEnglish)
{
    {
        QSettings settings(settingsPath("Korvenda Ltd."), QSettings::IniFormat);
        settings.setValue("language", ":/translations/i18n_de.qm");
    }
    const Run result = run({"--script", "missing.js"});
    EXPECT_EQ(result.standardError.toStdString(), "Can not read script from path: missing.js\n");
}

TEST_F(Program, OlderLanguageValueIsRewrittenAtStart)
{
    {
        QSettings settings(settingsPath("Korvenda Ltd."), QSettings::IniFormat);
        settings.setValue("language", ":/translations/i18n_jp.qm");
    }
    EXPECT_EQ(runEmptyScript().exitCode, 0);
    const QSettings settings(settingsPath("Korvenda Ltd."), QSettings::IniFormat);
    EXPECT_EQ(settings.value("language").toString(), QStringLiteral(":/translations/i18n_ja.qm"));
}

TEST_F(Program, FirstRunCarriesOverSettingsAndDataOfTheOlderName)
{
    const QString older = QStringLiteral("Kavrel nodos Ltd.");
    const QString current = QStringLiteral("Korvenda Ltd.");
    {
        QSettings settings(settingsPath(older), QSettings::IniFormat);
        settings.setValue("language", ":/translations/i18n_gr.qm");
        settings.setValue("unit_system", 1);
    }
    writeFile(dataPath(older, "event_log.db"), "log");
    writeFile(dataPath(older, "grids/.hidden"), "hidden");
    writeFile(dataPath(older, "kept.txt"), "older");
    writeFile(dataPath(current, "kept.txt"), "current");

    EXPECT_EQ(runEmptyScript().exitCode, 0);
    {
        const QSettings settings(settingsPath(current), QSettings::IniFormat);
        // Carried over, then rewritten to the catalogue's current name.
        EXPECT_EQ(settings.value("language").toString(), QStringLiteral(":/translations/i18n_el.qm"));
        EXPECT_EQ(settings.value("unit_system").toInt(), 1);
    }
    EXPECT_TRUE(QFileInfo::exists(dataPath(current, "event_log.db")));
    EXPECT_TRUE(QFileInfo::exists(dataPath(current, "grids/.hidden")));
    EXPECT_EQ(readFile(dataPath(current, "kept.txt")), QByteArray("current"));
    {
        const QSettings settings(settingsPath(older), QSettings::IniFormat);
        EXPECT_EQ(settings.value("language").toString(), QStringLiteral(":/translations/i18n_gr.qm"));
    }

    // Once the settings hold anything, the start is no longer a first run.
    {
        QSettings settings(settingsPath(older), QSettings::IniFormat);
        settings.setValue("settings/General/UsageReporting", true);
    }
    writeFile(dataPath(older, "later.txt"), "later");
    EXPECT_EQ(runEmptyScript().exitCode, 0);
    const QSettings settings(settingsPath(current), QSettings::IniFormat);
    EXPECT_FALSE(settings.contains("settings/General/UsageReporting"));
    EXPECT_FALSE(QFileInfo::exists(dataPath(current, "later.txt")));
}

TEST_F(Program, SavedProjectIsOpenedFromTheCommandLineWhateverTheSuffixCase)
{
    const QString saver = mHome.filePath("save.js");
    writeFile(saver, "project.setCoordinateSystem(32633);\nproject.save(argv[2]);\n");
    const QString project = mHome.filePath("p.Kvp");
    // Without a project before "--" the first script argument would name it.
    ASSERT_EQ(run({"--script", saver, "--", "new", project}).exitCode, 0);
    ASSERT_TRUE(QFileInfo::exists(project));
    const QString upper = mHome.filePath("P.KVP");
    ASSERT_TRUE(QFile::copy(project, upper));
    const QString noDot = mHome.filePath("pKvp");
    ASSERT_TRUE(QFile::copy(project, noDot));

    const QString show = mHome.filePath("show.js");
    writeFile(show, "console.log(JSON.stringify(argv.slice(1)), project.path === undefined ? 'new' : 'opened',"
                    " project.getCoordinateSystem().code);\n");
    Run result = run({"--script", show, project, "--", "a", "b"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput.toStdString(), "[\"a\",\"b\"] opened 32633\n");
    result = run({"--script", show, upper});
    EXPECT_EQ(result.standardOutput.toStdString(), "[] opened 32633\n");
    // The name passes the suffix test, but the loader knows no such file type.
    result = run({"--script", show, noDot});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput.toStdString(), "[] new \n");
}

// The main job of scripts/run: photographs into a project, then the saved project read back.
TEST_F(Program, SampleScriptsLoadPhotographsAndShowTheSavedProject)
{
    QString photos = korvenda::test::sharedDataPath("photos/lund/images");
    korvenda::test::TempDir generated;
    if (photos.isEmpty()) {
        ASSERT_EQ(korvenda::test::runTool(QStringLiteral(KORVENDA_SAMPLE_IMAGES), {generated.path()}), 0);
        photos = generated.path();
    }
    const int photoCount = QDir(photos).entryList({"*.jpg", "*.jpeg"}, QDir::Files).size();
    const QString project = mHome.filePath("sample.Kvp");

    Run result = run({"--script", KORVENDA_SOURCE_DIR "/examples/load_photos.js", "--", photos, project});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_TRUE(result.standardError.isEmpty());
    const QStringList lines = QString::fromUtf8(result.standardOutput).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), photoCount + 4);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("%1 photographs in ").arg(photoCount)));
    for (int i = 1; i <= photoCount; ++i) {
        EXPECT_TRUE(lines[i].contains("lat ") && lines[i].contains(" lon ")) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].contains("1024x768")) << lines[i].toStdString();
    }
    // Lund lies in UTM zone 33 north, the sample flight (Zurich) in zone 32.
    const QString zone = generated.path() == photos ? QStringLiteral("32") : QStringLiteral("33");
    EXPECT_EQ(lines[photoCount + 1],
              QStringLiteral("Coordinate system: WGS 84 / UTM zone %1N (EPSG:326%1)").arg(zone));
    EXPECT_EQ(lines[photoCount + 2], QStringLiteral("Telemetry: %1 photographs (Success)").arg(photoCount));
    EXPECT_EQ(lines.last(), "Saved " + project);

    result = run({"--script", KORVENDA_SOURCE_DIR "/examples/show_project.js", project});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QStringList shown = QString::fromUtf8(result.standardOutput).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(shown.size(), photoCount + 4);
    EXPECT_EQ(shown[0], "Project " + project);
    EXPECT_EQ(shown[2], QStringLiteral("Photographs: %1 in %2").arg(photoCount).arg(QDir(photos).canonicalPath()));
    EXPECT_EQ(shown.last(), QStringLiteral("Telemetry records: %1").arg(photoCount));
}

TEST_F(Program, ProjectArgumentOpensInTheWindow)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display (scripts/test runs the tests under xvfb-run)";
    KORVENDA_TOOL_OR_SKIP(xdotool, "xdotool");
    const QString saver = mHome.filePath("save.js");
    writeFile(saver, "project.save(argv[2]);\n");
    const QString project = mHome.filePath("site.Kvp");
    ASSERT_EQ(run({"--script", saver, "--", "new", project}).exitCode, 0);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", mHome.path());
    environment.insert("XDG_CONFIG_HOME", configFolder());
    environment.insert("XDG_DATA_HOME", dataFolder());
    environment.remove("QT_QPA_PLATFORM");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KORVENDA_PROGRAM), {project});
    ASSERT_TRUE(program.waitForStarted());
    // Other tests open and close windows on the same display; a search that
    // meets a window vanishing under it fails with an X error, so poll.
    const QString title = QRegularExpression::escape(QStringLiteral("Korvenda (4.2.1) - site [%1]").arg(project));
    QElapsedTimer clock;
    clock.start();
    bool found = false;
    QByteArray lastError;
    while (!found && clock.elapsed() < 30000 && program.state() == QProcess::Running) {
        QProcess search;
        search.start(xdotool, {"search", "--name", title});
        found = search.waitForFinished(10000) && search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
        lastError = search.readAllStandardError();
        if (!found)
            QThread::msleep(250);
    }
    const bool exited = program.state() != QProcess::Running;
    program.kill();
    program.waitForFinished();
    EXPECT_TRUE(found) << "no window titled with the project within 30 s"
                       << (exited ? " (the program ended: " + program.readAllStandardError().toStdString() + ")" : "")
                       << ": " << lastError.toStdString();
}
