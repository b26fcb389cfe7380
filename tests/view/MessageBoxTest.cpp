#include "tests/common/gui/GuiTestHelpers.h"
#include "tests/common/gui/RecordingEventLogger.h"
#include "view/QmvMainThread.h"
#include "view/QmvMessageBoxes.h"
#include "view/QmvWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace korvenda::test;

namespace {

int messageBoxCount()
{
    int count = 0;
    for (QWidget *widget : QApplication::allWidgets())
        count += qobject_cast<QMessageBox *>(widget) != nullptr ? 1 : 0;
    return count;
}

} // namespace

TEST(MessageBoxes, AnswersAndLabels)
{
    struct Case
    {
        const char *name;
        std::function<void()> answer;
        QMessageBox::StandardButton expected;
    };
    const Case cases[] = {
        {"yes", [] { answerNextMessageBox(QMessageBox::Yes); }, QMessageBox::Yes},
        {"escape", [] { answerNextMessageBoxWithKey(Qt::Key_Escape); }, QMessageBox::No},
        {"exec -1",
         [] {
             answerNextModal([](QWidget *modal) {
                 auto *box = qobject_cast<QMessageBox *>(modal);
                 if (box != nullptr)
                     box->done(-1);
                 return box != nullptr;
             });
         },
         QMessageBox::Cancel},
        {"custom",
         [] {
             answerNextModal([](QWidget *modal) {
                 auto *box = qobject_cast<QMessageBox *>(modal);
                 if (box == nullptr)
                     return false;
                 for (QAbstractButton *button : box->buttons()) {
                     if (button->text() == QLatin1String("Later"))
                         button->click();
                 }
                 return true;
             });
         },
         QMessageBox::NoButton},
    };
    for (const Case &c : cases) {
        c.answer();
        QStringList labels;
        const QMessageBox::StandardButton result = QmvUtils::msgBox(
            nullptr, QMessageBox::Warning, QStringLiteral("Title"), QStringLiteral("Text"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll | QMessageBox::Ok, QMessageBox::No,
            [&](QMessageBox &box) {
                box.addButton(QStringLiteral("Later"), QMessageBox::ActionRole);
                for (auto b : {QMessageBox::Ok, QMessageBox::YesToAll})
                    labels << box.button(b)->text();
                if (QString(c.name) == QLatin1String("yes"))
                    box.show(), saveScreenshot(&box, QStringLiteral("warning"));
            });
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(labels, (QStringList{QStringLiteral("OK"), QStringLiteral("Yes to All")}));
        EXPECT_EQ(messageBoxCount(), 0) << "the box deletes itself";
    }
}

TEST(MessageBoxes, AboutOffersOnlyOk)
{
    QStringList buttons;
    answerNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box == nullptr)
            return false;
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        saveScreenshot(box, QStringLiteral("about"));
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    EXPECT_EQ(QmvUtils::msgBoxAbout(nullptr, QStringLiteral("About"), QStringLiteral("Korvenda")), QMessageBox::Ok);
    EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")});
}

TEST(MessageBoxes, NoticesPrecedeTheBox)
{
    RecordingEventLogger log;
    QmvUtils::reportException(QString());
    ASSERT_EQ(log.countEvents(), 1);
    EXPECT_EQ(log.readEvents()[0].name, QStringLiteral("reportException"));
    EXPECT_EQ(log.readEvents()[0].data, (QVariantMap{{QStringLiteral("notice"), QString()}}));

    int noticesWhileOpen = -1;
    QString title;
    answerNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box == nullptr)
            return false;
        noticesWhileOpen = log.countEvents();
        title = box->windowTitle();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->buttons().size(), 1);
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    QmvWidget::handleError(std::runtime_error("Ошибка чтения"), nullptr);
    EXPECT_EQ(noticesWhileOpen, 2);
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(log.readEvents()[1].name, QStringLiteral("handleError"));
    EXPECT_EQ(log.readEvents()[1].data.value(QStringLiteral("notice")).toString(), QStringLiteral("Ошибка чтения"));
}

TEST(MessageBoxes, NothingIsRecordedWithoutConsent)
{
    RecordingEventLogger log;
    HolOptions::instance().usageReporting = false;
    QmvUtils::reportException(QStringLiteral("x"));
    EXPECT_EQ(log.countEvents(), 0);
}

TEST(RunInMainThread, FromEightPoolThreads)
{
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    std::atomic<int> ranOnGui{0};
    std::atomic<int> returned{0};
    QList<QFuture<void>> futures;
    for (int i = 0; i < 8; ++i) {
        futures << QtConcurrent::run(&pool, [&] {
            bool ran = false;
            QmvUtils::runInMainThread([&] {
                ran = true;
                if (QThread::currentThread() == qApp->thread())
                    ++ranOnGui;
            });
            if (ran)
                ++returned;
        });
    }
    EXPECT_TRUE(waitUntil([&] { return returned.load() == 8; }));
    EXPECT_EQ(ranOnGui.load(), 8);
    pool.waitForDone();

    bool direct = false;
    QmvUtils::runInMainThread([&] { direct = true; });
    EXPECT_TRUE(direct) << "on the GUI thread the function runs at once";
}

TEST(RunInMainThread, ExceptionReachesTheCallerAndBoxesAreAnswered)
{
    std::atomic<bool> done{false};
    QString caught;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    answerNextMessageBox(QMessageBox::Yes);
    QFuture<void> future = QtConcurrent::run([&] {
        try {
            QmvUtils::runInMainThread([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error &e) {
            caught = QString::fromUtf8(e.what());
        }
        QmvUtils::runInMainThread([&] {
            answer = QmvUtils::msgBoxQuestion(nullptr, QStringLiteral("Go on?"), QStringLiteral("Really?"));
        });
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done.load(); }, 15000));
    future.waitForFinished();
    EXPECT_EQ(caught, QStringLiteral("boom"));
    EXPECT_EQ(answer, QMessageBox::Yes);
}
