#pragma once

#include <QApplication>
#include <QString>
#include <QTranslator>

// The program's QApplication, one per process. The constructor is the whole
// start-up: identity, first-run migration, catalogues, command line, then
// script mode or the GUI start. It may throw; the entry point catches.
class HolmvarenApp : public QApplication
{
    Q_OBJECT

public:
    HolmvarenApp(int &argc, char **argv);

    // Queues a call of exit(code), so that the event loop ends as soon as it runs.
    void requestExit(int code);
    // Shows the modal error popup with the text of an exception that ended the program.
    void showErrorReport(const QString &message);
    // Whether the command line asked for script mode.
    bool scriptMode() const;
    // Set by the entry point before construction when the process found no
    // display and fell back to the offscreen platform: the window then
    // cannot be shown, only scripts run.
    static void setDisplayMissing(bool missing);

public slots:
    // Ends the event loop with code.
    void exit(int code);

private:
    bool isFirstRun() const;
    void migrateSettings();
    void migrateDataFolder();
    void normalizeLanguage();
    void installTranslators();
    void startScriptMode();
    // Camera calibrations, the EPSG resource and the CRS data folders.
    void initializeResources();
    // Runs the script against the project of the command line (or a new
    // one); returns the exit status: 0 when the script ran to its end.
    int runScript();
    void startGui();

    static bool displayMissing;

    QTranslator languageTranslator;
    QTranslator englishTranslator;
    bool mScriptMode = false;
};
