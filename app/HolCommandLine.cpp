#include "app/HolCommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

HolCommandLine HolCommandLine::parse(const QStringList &arguments)
{
    const QCommandLineOption scriptOption(QStringLiteral("script"),
                                          QStringLiteral("path to the script to execute."),
                                          QStringLiteral("path"));
    const QCommandLineOption advancedCrsOption(
        QStringLiteral("advanced-crs-mode"),
        QStringLiteral("enable advanced coordinate reference system controls"));
    QCommandLineParser parser;
    parser.addOption(scriptOption);
    parser.addOption(advancedCrsOption);
    parser.parse(arguments);

    HolCommandLine commandLine;
    commandLine.script = parser.isSet(scriptOption);
    commandLine.scriptPath = parser.value(scriptOption);
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty())
        commandLine.projectPath = positional.first();
    commandLine.advancedCrsMode = parser.isSet(advancedCrsOption);
    return commandLine;
}
