#include "tests/common/gui/GuiTestHelpers.h"
#include "view/HolProgressDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace korvenda::test;
using namespace std::chrono_literals;

namespace {

class ProgressDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialog = new HolProgressDialog(true, nullptr);
        dialog->setClock([this] { return now; });
        dialog->show();
    }
    void TearDown() override
    {
        if (dialog) {
            dialog->setFinished();
            dialog->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString timeLine() const { return dialog->findChild<QLabel *>(QStringLiteral("timeLabel"))->text(); }
    int bar() const { return dialog->findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(); }
    QPushButton *button(const char *name) const { return dialog->findChild<QPushButton *>(QLatin1String(name)); }
    void report(double fraction) { dialog->onProgressChange(fraction, 0ms, 0ms); }

    HolProgressDialog::Clock::time_point now{std::chrono::hours(1000)};
    QPointer<HolProgressDialog> dialog;
};

} // namespace

TEST_F(ProgressDialog, WholePercentStepsAndEstimates)
{
    dialog->onProgressEnable(true);
    EXPECT_EQ(timeLine(), QStringLiteral("N/A"));
    now += 3s;
    dialog->refreshTimes();
    EXPECT_EQ(timeLine(), QStringLiteral("Elapsed: 3s, Remaining: N/A"));

    const int idle = bar();
    report(0.004);
    EXPECT_EQ(timeLine(), QStringLiteral("Elapsed: 3s, Remaining: N/A")) << "0.004 is dropped";
    EXPECT_EQ(bar(), idle);
    now += 7s; // 10 s in
    report(0.101);
    EXPECT_EQ(bar(), 10100);
    report(0.109);
    EXPECT_EQ(bar(), 10100) << "same whole percent";
    report(0.5);
    EXPECT_EQ(timeLine(), QStringLiteral("Elapsed: 10s, Remaining: 10s"));

    // A 10 s pause moves the end 10 s later and is not elapsed time.
    now += 2s;
    dialog->pause();
    now += 10s;
    dialog->resume();
    dialog->refreshTimes();
    EXPECT_EQ(timeLine(), QStringLiteral("Elapsed: 12s, Remaining: 8s"));

    struct Case
    {
        double fraction;
        int bar;
        const char *line;
    };
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 50000, "Elapsed: 12s, Remaining: 8s"},
        {std::numeric_limits<double>::infinity(), 50000, "Elapsed: 12s, Remaining: 8s"},
        {-1.0, 0, "Elapsed: 12s, Remaining: N/A"},
        {2.0, 100000, "Elapsed: 12s, Remaining: 0s"},
    };
    for (const Case &c : cases) {
        report(c.fraction);
        EXPECT_EQ(bar(), c.bar) << c.fraction;
        EXPECT_EQ(timeLine(), QLatin1String(c.line)) << c.fraction;
    }
}

TEST_F(ProgressDialog, EscapeAndCloseBeforeFinishedAreRefused)
{
    for (const int type : {int(QEvent::KeyPress), int(QEvent::KeyRelease)}) {
        QKeyEvent escape(QEvent::Type(type), Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog, &escape);
    }
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    dialog->pause();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &escape);
    EXPECT_TRUE(dialog->isVisible());

    dialog->setFinished();
    EXPECT_TRUE(button("closeButton")->isVisible());
    EXPECT_FALSE(button("minimizeButton")->isVisible());
    EXPECT_TRUE(dialog->windowTitle().endsWith(QStringLiteral("(Finished)")));
    button("closeButton")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "a finished dialog deletes itself on close";
}

TEST_F(ProgressDialog, StopWhilePausedResumesFirst)
{
    QStringList signalsSeen;
    QObject::connect(dialog, &HolProgressDialog::sigResume, [&] { signalsSeen << QStringLiteral("resume"); });
    QObject::connect(dialog, &HolProgressDialog::sigStop, [&] { signalsSeen << QStringLiteral("stop"); });
    dialog->setTitle(QStringLiteral("Mesh"));
    button("pauseButton")->click();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Mesh (Paused)"));
    answerNextMessageBox(QMessageBox::No);
    button("stopButton")->click();
    EXPECT_TRUE(signalsSeen.isEmpty()) << "No changes nothing";
    answerNextMessageBox(QMessageBox::Yes);
    button("stopButton")->click();
    EXPECT_EQ(signalsSeen, (QStringList{QStringLiteral("resume"), QStringLiteral("stop")}));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Mesh (Stopping)"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("statusLabel"))->text(),
              QStringLiteral("Stopping... May take a while for CPU to fully stop."));
    for (const char *name : {"pauseButton", "resumeButton", "stopButton"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
}

TEST(ProgressDialogStates, NotPausableKeepsRunControlDisabled)
{
    auto *dialog = new HolProgressDialog(false, nullptr);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Operation in progress..."));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("statusLabel"))->text(),
              QStringLiteral("Busy, please wait..."));
    for (const char *name : {"pauseButton", "resumeButton", "stopButton"})
        EXPECT_FALSE(dialog->findChild<QPushButton *>(QLatin1String(name))->isEnabled()) << name;
    EXPECT_GE(dialog->minimumWidth(), 450);
    saveScreenshot(dialog, QStringLiteral("busy"));
    dialog->setFinished();
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
