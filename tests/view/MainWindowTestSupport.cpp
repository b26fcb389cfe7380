#include "tests/view/MainWindowTestSupport.h"

#include "tests/common/gui/GuiTestHelpers.h"
#include "tests/view/ViewTestSupport.h"
#include "view/QmvFileDialogs.h"
#include "view/QmvMetaTypes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTabWidget>

namespace korvenda::test {

namespace {

QString takeFirst(QStringList &answers)
{
    return answers.isEmpty() ? QString() : answers.takeFirst();
}

} // namespace

QAction *findAction(QMainWindow *window, const char *menuKey, const QString &text)
{
    auto *menu = window->menuBar()->findChild<QMenu *>(QString::fromLatin1(menuKey));
    for (QAction *action : menu ? menu->actions() : QList<QAction *>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QStringList enabledTabs(QTabWidget *tabs)
{
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->isTabEnabled(i))
            names << tabs->tabText(i);
    }
    return names;
}

void MainWindowTest::SetUp()
{
    registerMetaTypes();
    QSettings().clear();
    QmvHolmvaren::setAllActionsBuiltForTesting(true);
    QmvUtils::FileDialogProvider provider;
    provider.openFileName = [this](QWidget *, const QString &, const QString &, const QString &, QString *,
                                   QFileDialog::Options) { return takeFirst(openAnswers); };
    provider.openFileNames = [this](QWidget *, const QString &, const QString &, const QString &, QString *,
                                    QFileDialog::Options) { return QStringList{takeFirst(openAnswers)}; };
    provider.existingDirectory = [this](QWidget *, const QString &, const QString &, QFileDialog::Options) {
        return takeFirst(folderAnswers);
    };
    provider.saveFileName = [this](QWidget *, const QString &, const QString &, const QString &, QString *,
                                   QFileDialog::Options) {
        ++saveDialogs;
        return takeFirst(saveAnswers);
    };
    QmvUtils::setFileDialogProvider(provider);
}

void MainWindowTest::TearDown()
{
    closeProgressDialogs();
    window.reset();
    QmvUtils::setFileDialogProvider({});
    QmvHolmvaren::setAllActionsBuiltForTesting(false);
}

void MainWindowTest::openWindow()
{
    window = std::make_unique<QmvHolmvaren>();
    window->resize(1600, 900);
    window->show();
    ASSERT_TRUE(waitUntil([this]() { return !events(QStringLiteral("startup")).isEmpty(); }));
}

QList<QVariantMap> MainWindowTest::events(const QString &name) const
{
    QList<QVariantMap> found;
    for (const auto &event : const_cast<RecordingEventLogger &>(log).readEvents()) {
        if (event.name == name)
            found << event.data;
    }
    return found;
}

} // namespace korvenda::test
