#include "tests/js/ScriptRunner.h"

#include "model/HolmvarenProject.h"

#include <QFile>

namespace korvenda::test {

namespace {

QStringList &capturedLines()
{
    static QStringList lines;
    return lines;
}

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!context.file)
        return;
    const bool standardOutput = type == QtDebugMsg || type == QtInfoMsg;
    capturedLines().append((standardOutput ? QStringLiteral("out: ") : QStringLiteral("err: ")) + message);
}

} // namespace

ScriptRunner::ScriptRunner(const QStringList &commandLine)
    : ScriptRunner(HolmvarenProject::create(), commandLine)
{
}

ScriptRunner::ScriptRunner(const std::shared_ptr<HolmvarenProject> &project, const QStringList &commandLine)
    : mProject(project)
    , mEngine(std::make_unique<Holmvaren::js::Engine>(project, commandLine))
    , mPrevious(qInstallMessageHandler(capture))
{
    capturedLines().clear();
}

ScriptRunner::~ScriptRunner()
{
    mEngine.reset();
    qInstallMessageHandler(mPrevious);
}

bool ScriptRunner::run(const QString &source)
{
    writeFile(scriptPath(), source.toUtf8());
    return mEngine->run(scriptPath());
}

QStringList ScriptRunner::takeOutput()
{
    QStringList lines;
    lines.swap(capturedLines());
    return lines;
}

QStringList ScriptRunner::logged(const QString &source)
{
    takeOutput();
    run(source);
    QStringList lines;
    for (const QString &line : takeOutput()) {
        if (line.startsWith(QStringLiteral("out: ")))
            lines.append(line.mid(5));
        else
            ADD_FAILURE() << line.toStdString();
    }
    return lines;
}

} // namespace korvenda::test
