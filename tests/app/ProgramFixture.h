#pragma once

#include "tests/common/TestHelpers.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace korvenda::test {

// Runs the program with settings and data folders of its own below a
// temporary home, so nothing of the user's is read or written.
class Program : public ::testing::Test
{
protected:
    struct Run
    {
        int exitCode = -1;
        QByteArray standardOutput;
        QByteArray standardError;
    };

    // A run that takes longer than timeoutMs fails (exit code -1). Without a
    // display the window cannot start: runs that only need the start-up give
    // an empty script.
    Run run(const QStringList &arguments, int timeoutMs = 60000, bool withDisplay = true)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", mHome.path());
        environment.insert("XDG_CONFIG_HOME", configFolder());
        environment.insert("XDG_DATA_HOME", dataFolder());
        if (withDisplay) {
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                environment.remove(name);
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KORVENDA_PROGRAM), arguments);
        Run result;
        if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitCode = process.exitCode();
        result.standardOutput = process.readAllStandardOutput();
        result.standardError = process.readAllStandardError();
        return result;
    }

    // Writes source to a new script file in the home folder and runs it
    // against a new project, with arguments after "--".
    Run runScript(const QString &source, const QStringList &arguments = {}, int timeoutMs = 60000)
    {
        const QString script = mHome.filePath(QStringLiteral("script-%1.js").arg(++mScripts));
        writeFile(script, source.toUtf8());
        return run(QStringList{QStringLiteral("--script"), script, QStringLiteral("--")} + arguments, timeoutMs);
    }

    Run runEmptyScript()
    {
        const QString script = mHome.filePath("empty.js");
        writeFile(script, "");
        return run({"--script", script});
    }

    QString configFolder() const { return mHome.filePath("config"); }
    QString dataFolder() const { return mHome.filePath("data"); }
    QString settingsPath(const QString &organization) const
    {
        return configFolder() + "/" + organization + "/Korvenda.conf";
    }
    QString dataPath(const QString &organization, const QString &name) const
    {
        return dataFolder() + "/" + organization + "/Korvenda/" + name;
    }

    korvenda::test::TempDir mHome;
    int mScripts = 0;
};

} // namespace korvenda::test
