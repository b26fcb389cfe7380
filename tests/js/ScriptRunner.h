#pragma once

#include "js/Engine.h"
#include "tests/common/TestHelpers.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

class HolmvarenProject;

// Readable test failures for texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace korvenda::test {

// path as a single-quoted script string literal.
inline QString quoted(const QString &path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

// A script prelude: tryIt(f) prints "ok" and f's result, or what f raised as
// "Type: message".
inline const QString kTryIt = QStringLiteral("function tryIt(f) { try { console.log('ok', f()) } "
                                             "catch (e) { console.log(e.name + ': ' + e.message) } }\n");

// Runs scripts in an engine over a project and collects what the message
// handler would print: "out: text" for standard output, "err: text" for
// standard error (only records with a source file, as the program prints).
class ScriptRunner
{
public:
    explicit ScriptRunner(const QStringList &commandLine = {QStringLiteral("korvenda")});
    ScriptRunner(const std::shared_ptr<HolmvarenProject> &project, const QStringList &commandLine);
    ~ScriptRunner();

    // Writes source to a file and runs it; returns run's result.
    bool run(const QString &source);
    // The lines printed since the last call, then forgets them.
    QStringList takeOutput();
    // Runs source and returns the lines it printed on standard output, unprefixed.
    QStringList logged(const QString &source);

    Holmvaren::js::Engine &engine() { return *mEngine; }
    const std::shared_ptr<HolmvarenProject> &project() const { return mProject; }
    QString scriptPath() const { return mDir.filePath(QStringLiteral("script.js")); }
    const TempDir &dir() const { return mDir; }

private:
    TempDir mDir;
    std::shared_ptr<HolmvarenProject> mProject;
    std::unique_ptr<Holmvaren::js::Engine> mEngine;
    QtMessageHandler mPrevious;
};

} // namespace korvenda::test
