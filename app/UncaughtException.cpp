#include "app/UncaughtException.h"

#include "app/HolmvarenApp.h"
#include "app/MessageHandler.h"

#include <QDebug>

#include <string>

int reportUncaughtException(std::exception_ptr error, HolmvarenApp *app)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
        qDebug().noquote() << "main" << __LINE__ << QStringLiteral("\"%1\"").arg(text);
    } catch (const std::string &e) {
        text = QString::fromStdString(e);
        qDebug().noquote() << "main" << __LINE__ << QStringLiteral("\"%1\"").arg(text);
    } catch (...) {
        text = QStringLiteral("Unknown main exception");
        qDebug().noquote() << "main" << __LINE__;
    }
    printError(text);
    if (app && !app->scriptMode())
        app->showErrorReport(text);
    return 1;
}
