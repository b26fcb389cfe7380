#include "app/HolmvarenApp.h"
#include "app/MessageHandler.h"
#include "app/ThreadWaitPolicy.h"
#include "app/UncaughtException.h"
#include "core/ProcessPriority.h"
#include "view/QmvMetaTypes.h"

#include <QApplication>

int main(int argc, char **argv)
{
    restartWithPassiveThreadWaits(argv);
    setProcessPriority(1);
    qInstallMessageHandler(messageHandler);
    muteStandardStreams();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    // Headless runs (scripts on a server) get Qt's offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        HolmvarenApp::setDisplayMissing(true);
    }
    registerMetaTypes();

    // Lives until the process ends; set only once the constructor has returned.
    HolmvarenApp *app = nullptr;
    try {
        app = new HolmvarenApp(argc, argv);
        return QApplication::exec();
    } catch (...) {
        return reportUncaughtException(std::current_exception(), app);
    }
}
