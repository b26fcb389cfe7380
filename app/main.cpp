#include "app/HolmvarenApp.h"
#include "app/MessageHandler.h"
#include "app/UncaughtException.h"

#include <QApplication>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Lowers the scheduling priority of the process (Linux clamps 30 to 19).
void lowerProcessPriority()
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(getpid()), 30);
}

} // namespace

int main(int argc, char **argv)
{
    lowerProcessPriority();
    qInstallMessageHandler(messageHandler);
    muteStandardStreams();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);

    // Lives until the process ends; set only once the constructor has returned.
    HolmvarenApp *app = nullptr;
    try {
        app = new HolmvarenApp(argc, argv);
        return QApplication::exec();
    } catch (...) {
        return reportUncaughtException(std::current_exception(), app);
    }
}
