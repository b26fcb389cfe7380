#pragma once

#include "js/Project.h"

#include <QJSEngine>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class HolmvarenProject;

namespace Holmvaren::js {

// The host of one script run: the JavaScript engine with its global scope
// (console, enumerations, __factory and the prelude, project, global, fs, io,
// argv). Used on one thread only. Destroys the script project object first,
// then the engine with every object it owns.
class Engine : public QObject
{
    Q_OBJECT

public:
    // argv of the scripts: the arguments after the first "--" of the
    // application's command line.
    Engine(const std::shared_ptr<HolmvarenProject> &project, QObject *parent = nullptr);
    // The same with the command line given (the program path first).
    Engine(const std::shared_ptr<HolmvarenProject> &project, const QStringList &commandLine,
           QObject *parent = nullptr);
    ~Engine() override;

    // Reads and evaluates one script file while keeping the computer from
    // suspending. Reports a failure on standard error (through the message
    // handler) and returns false when the file cannot be read or the script
    // ends with an uncaught exception; true when it ran to its end.
    bool run(const QString &scriptPath);

    QJSEngine &scriptEngine() { return mEngine; }
    Project &project() { return mProject; }

    // The arguments after the first "--" (none without it).
    static QStringList scriptArguments(const QStringList &commandLine);

private:
    void registerEnumerations();
    void evaluatePrelude();
    void publishObjects(const QStringList &commandLine);
    // Evaluates program (empty file name, line 1); reports an error result.
    void evaluate(const QString &program);
    // Reports result unless it is undefined (a normal end); returns whether it reported.
    bool reportUncaught(const QJSValue &result);

    QJSEngine mEngine;
    Project mProject;
};

} // namespace Holmvaren::js
