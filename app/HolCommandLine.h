#pragma once

#include <QString>
#include <QStringList>

// The program's command line. Parsing never fails: unknown options, a
// missing value and extra arguments are ignored; there is no help or version
// option.
struct HolCommandLine
{
    // Whether the option "script" was given (script mode).
    bool script = false;
    // The value of "script": the path of the script to run.
    QString scriptPath;
    // The first positional argument (also one after "--"), or empty: the
    // project of script mode.
    QString projectPath;
    // Whether "advanced-crs-mode" was given.
    bool advancedCrsMode = false;

    // Parses arguments, the program path first (QCoreApplication::arguments()).
    static HolCommandLine parse(const QStringList &arguments);
};
