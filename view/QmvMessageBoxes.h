#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// Message boxes with the application's button labels, and the notice of a
// failure. GUI thread only; workers go through runInMainThread.
namespace QmvUtils {

// Shows a modal box that deletes itself; returns the standard button clicked,
// NoButton for another button, Cancel when exec returned -1. configure (may
// be empty) may change the box before it runs.
QMessageBox::StandardButton msgBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                   const QString &text, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton,
                                   const std::function<void(QMessageBox &)> &configure = {});

QMessageBox::StandardButton msgBoxInformation(QWidget *parent, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                              QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton msgBoxQuestion(QWidget *parent, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton msgBoxWarning(QWidget *parent, const QString &title, const QString &text,
                                          QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton msgBoxCritical(QWidget *parent, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// Information box with only OK, its icon the window icon at 64 x 64.
QMessageBox::StandardButton msgBoxAbout(QWidget *parent, const QString &title, const QString &text);

// Labels the standard buttons of box from the catalogue (context "QmvUtils").
void translateButtons(QMessageBox &box);

// Records the notice "reportException" with {"notice": text} in the usage log.
void reportException(const QString &text);

} // namespace QmvUtils
