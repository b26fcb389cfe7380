#pragma once

#include "tests/common/TestHelpers.h"
#include "tests/common/gui/RecordingEventLogger.h"
#include "view/QmvHolmvaren.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

class QAction;
class QMainWindow;
class QTabWidget;

namespace korvenda::test {

// The action of that text in the menu-bar menu named menuKey, or null.
QAction *findAction(QMainWindow *window, const char *menuKey, const QString &text);
// The texts of the enabled tabs, in order.
QStringList enabledTabs(QTabWidget *tabs);

// A main window on a clean settings store, with scripted file dialogs and a
// usage-event log in memory; every action counts as built.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the window at 1600 x 900 (there is no window manager to maximise
    // it) and lets its queued start-up run.
    void openWindow();
    // The data of every recorded event of that name, oldest first.
    QList<QVariantMap> events(const QString &name) const;

    std::unique_ptr<QmvHolmvaren> window;
    RecordingEventLogger log;
    TempDir folder;
    // The answers of the next open, save and folder dialogs (empty: cancelled).
    QStringList openAnswers;
    QStringList saveAnswers;
    QStringList folderAnswers;
    int saveDialogs = 0;
};

} // namespace korvenda::test
