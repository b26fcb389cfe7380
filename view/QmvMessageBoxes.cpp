#include "view/QmvMessageBoxes.h"

#include "app/services/AbstractEventLogger.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QIcon>

namespace QmvUtils {

namespace {

struct ButtonLabel
{
    QMessageBox::StandardButton button;
    const char *key;
};

const ButtonLabel kButtonLabels[] = {
    {QMessageBox::Ok, QT_TRANSLATE_NOOP("QmvUtils", "Ok")},
    {QMessageBox::Save, QT_TRANSLATE_NOOP("QmvUtils", "Save")},
    {QMessageBox::SaveAll, QT_TRANSLATE_NOOP("QmvUtils", "SaveAll")},
    {QMessageBox::Open, QT_TRANSLATE_NOOP("QmvUtils", "Open")},
    {QMessageBox::Yes, QT_TRANSLATE_NOOP("QmvUtils", "Yes")},
    {QMessageBox::YesToAll, QT_TRANSLATE_NOOP("QmvUtils", "YesToAll")},
    {QMessageBox::No, QT_TRANSLATE_NOOP("QmvUtils", "No")},
    {QMessageBox::NoToAll, QT_TRANSLATE_NOOP("QmvUtils", "NoToAll")},
    {QMessageBox::Abort, QT_TRANSLATE_NOOP("QmvUtils", "Abort")},
    {QMessageBox::Retry, QT_TRANSLATE_NOOP("QmvUtils", "Retry")},
    {QMessageBox::Ignore, QT_TRANSLATE_NOOP("QmvUtils", "Ignore")},
    {QMessageBox::Close, QT_TRANSLATE_NOOP("QmvUtils", "Close")},
    {QMessageBox::Cancel, QT_TRANSLATE_NOOP("QmvUtils", "Cancel")},
    {QMessageBox::Discard, QT_TRANSLATE_NOOP("QmvUtils", "Discard")},
    {QMessageBox::Help, QT_TRANSLATE_NOOP("QmvUtils", "Help")},
    {QMessageBox::Apply, QT_TRANSLATE_NOOP("QmvUtils", "Apply")},
    {QMessageBox::Reset, QT_TRANSLATE_NOOP("QmvUtils", "Reset")},
    {QMessageBox::RestoreDefaults, QT_TRANSLATE_NOOP("QmvUtils", "RestoreDefaults")},
};

} // namespace

QMessageBox::StandardButton msgBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                   const QString &text, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton,
                                   const std::function<void(QMessageBox &)> &configure)
{
    auto *box = new QMessageBox(icon, title, text, buttons, parent,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setDefaultButton(defaultButton);
    translateButtons(*box);
    if (configure)
        configure(*box);
    // The box is gone when exec returns; the clicked button is read as it is clicked.
    QMessageBox::StandardButton clicked = QMessageBox::NoButton;
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [box, &clicked](QAbstractButton *button) { clicked = box->standardButton(button); });
    const int code = box->exec();
    return code == -1 ? QMessageBox::Cancel : clicked;
}

QMessageBox::StandardButton msgBoxInformation(QWidget *parent, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    return msgBox(parent, QMessageBox::Information, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton msgBoxQuestion(QWidget *parent, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    return msgBox(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton msgBoxWarning(QWidget *parent, const QString &title, const QString &text,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
    return msgBox(parent, QMessageBox::Warning, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton msgBoxCritical(QWidget *parent, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    return msgBox(parent, QMessageBox::Critical, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton msgBoxAbout(QWidget *parent, const QString &title, const QString &text)
{
    return msgBox(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::NoButton,
                  [](QMessageBox &box) {
                      const QIcon icon = box.windowIcon();
                      const QSize size = icon.actualSize(QSize(64, 64));
                      box.setIconPixmap(icon.pixmap(size, QIcon::Normal, QIcon::Off));
                  });
}

void translateButtons(QMessageBox &box)
{
    for (const ButtonLabel &label : kButtonLabels) {
        if (QAbstractButton *button = box.button(label.button))
            button->setText(QCoreApplication::translate("QmvUtils", label.key));
    }
}

void reportException(const QString &text)
{
    SQLITEEventLogger::instance().logNotice(QStringLiteral("reportException"), {{QStringLiteral("notice"), text}});
}

} // namespace QmvUtils
