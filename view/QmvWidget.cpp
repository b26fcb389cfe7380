#include "view/QmvWidget.h"

#include "app/services/AbstractEventLogger.h"
#include "view/QmvMessageBoxes.h"

void QmvWidget::handleError(const std::exception &error, QWidget *widget)
{
    const QString message = QString::fromUtf8(error.what());
    SQLITEEventLogger::instance().logNotice(QStringLiteral("handleError"), {{QStringLiteral("notice"), message}});
    QmvUtils::msgBoxCritical(widget, tr("error"), message, QMessageBox::Ok, QMessageBox::NoButton);
}
