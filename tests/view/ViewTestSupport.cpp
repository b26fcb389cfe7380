#include "tests/view/ViewTestSupport.h"

#include "tests/common/gui/GuiTestHelpers.h"
#include "view/HolProgressDialog.h"
#include "view/QmvTaskRunner.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace korvenda::test {

namespace {

class CountingInhibitor : public SysUtils::PlatformSuspendInhibitor
{
public:
    CountingInhibitor(std::atomic<int> &inhibits, std::atomic<int> &uninhibits)
        : mInhibits(inhibits)
        , mUninhibits(uninhibits)
    {
    }
    void inhibit() override { ++mInhibits; }
    void uninhibit() override { ++mUninhibits; }

private:
    std::atomic<int> &mInhibits;
    std::atomic<int> &mUninhibits;
};

} // namespace

CountingInhibitors::CountingInhibitors()
{
    QmvUtils::setSuspendInhibitorFactory([this] {
        return std::make_unique<SysUtils::SuspendInhibitor>(std::make_unique<CountingInhibitor>(mInhibits, mUninhibits));
    });
}

CountingInhibitors::~CountingInhibitors()
{
    QmvUtils::setSuspendInhibitorFactory({});
}

QList<HolProgressDialog *> progressDialogs()
{
    QList<HolProgressDialog *> result;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<HolProgressDialog *>(widget); dialog != nullptr && dialog->isVisible())
            result.append(dialog);
    }
    return result;
}

void onProgressDialog(const std::function<void(HolProgressDialog *)> &act)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act]() {
        const QList<HolProgressDialog *> dialogs = progressDialogs();
        if (dialogs.isEmpty())
            return;
        timer->stop();
        timer->deleteLater();
        act(dialogs.last());
    });
    timer->start();
}

void closeProgressDialogs()
{
    for (HolProgressDialog *dialog : progressDialogs()) {
        EXPECT_TRUE(dialog->isFinished());
        clickDialogButton(dialog, "closeButton");
    }
    EXPECT_TRUE(waitUntil([] { return progressDialogs().isEmpty(); }));
}

void clickDialogButton(HolProgressDialog *dialog, const char *name)
{
    auto *button = dialog->findChild<QPushButton *>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

} // namespace korvenda::test
