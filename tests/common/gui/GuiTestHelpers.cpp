#include "tests/common/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace korvenda::test {

namespace {

QString screenshotFolder()
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QStringLiteral(KORVENDA_BINARY_DIR "/screenshots/") + program;
}

int channelDistance(QRgb a, QRgb b, bool withAlpha)
{
    int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    if (withAlpha)
        d = std::max(d, std::abs(qAlpha(a) - qAlpha(b)));
    return d;
}

QString rgbText(QRgb rgb)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb));
}

} // namespace

QString screenshotPath(const QString &name)
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString base = info != nullptr
                       ? QStringLiteral("%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                     QString::fromUtf8(info->name()))
                       : QStringLiteral("outside-test");
    base.replace('/', '_');
    if (!name.isEmpty())
        base += '-' + name;
    const QString folder = screenshotFolder();
    QDir().mkpath(folder);
    return folder + '/' + base + QStringLiteral(".png");
}

QString saveScreenshot(const QImage &image, const QString &name)
{
    const QString path = screenshotPath(name);
    if (image.isNull() || !image.save(path, "PNG")) {
        ADD_FAILURE() << "cannot write screenshot " << path.toStdString();
        return QString();
    }
    return path;
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    if (widget == nullptr) {
        ADD_FAILURE() << "no widget for screenshot " << name.toStdString();
        return QString();
    }
    return saveScreenshot(widget->grab().toImage(), name);
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

void answerNextModal(const std::function<bool(QWidget *modal)> &handle, int timeoutMs)
{
    auto *timer = new QTimer(qApp);
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, handle, timeoutMs]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible() && handle(modal)) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            ADD_FAILURE() << "no modal widget to answer within " << timeoutMs << " ms";
            timer->stop();
            timer->deleteLater();
            delete clock;
        }
    });
    timer->start();
}

void answerNextMessageBox(QMessageBox::StandardButton button, int timeoutMs)
{
    answerNextModal(
        [button](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (box == nullptr)
                return false;
            QAbstractButton *pressed = box->button(button);
            if (pressed == nullptr) {
                ADD_FAILURE() << "message box has no button " << int(button);
                box->reject();
                return true;
            }
            pressed->click();
            return true;
        },
        timeoutMs);
}

void answerNextMessageBoxWithKey(Qt::Key key, int timeoutMs)
{
    answerNextModal(
        [key](QWidget *modal) {
            if (qobject_cast<QMessageBox *>(modal) == nullptr)
                return false;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(modal, &press);
            QCoreApplication::sendEvent(modal, &release);
            return true;
        },
        timeoutMs);
}

void expectPixels(const QImage &image, const std::vector<ExpectedPixel> &table, int tolerance)
{
    for (const ExpectedPixel &p : table) {
        if (!image.valid(p.x, p.y)) {
            ADD_FAILURE() << "pixel (" << p.x << ", " << p.y << ") outside the image";
            continue;
        }
        const QRgb actual = image.pixel(p.x, p.y);
        EXPECT_LE(channelDistance(actual, p.rgb, false), tolerance)
            << "pixel (" << p.x << ", " << p.y << "): " << rgbText(actual).toStdString() << " instead of "
            << rgbText(p.rgb).toStdString();
    }
}

void expectBackgroundElsewhere(const QImage &image, const std::vector<ExpectedPixel> &table, QRgb background,
                               int tolerance)
{
    QSet<quint64> listed;
    for (const ExpectedPixel &p : table)
        listed.insert((quint64(quint32(p.y)) << 32) | quint32(p.x));
    int reported = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (listed.contains((quint64(quint32(y)) << 32) | quint32(x)))
                continue;
            const QRgb actual = image.pixel(x, y);
            if (channelDistance(actual, background, false) > tolerance && reported++ < 10)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << rgbText(actual).toStdString()
                              << " instead of the background " << rgbText(background).toStdString();
        }
    }
    EXPECT_EQ(reported, 0) << "pixels other than the background";
}

ImageComparison compareImages(const QImage &actual, const QImage &expected, const QString &name, int tolerance,
                              double maxFraction)
{
    ImageComparison result;
    result.sameSize = actual.size() == expected.size();
    if (!result.sameSize)
        return result;
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    QImage diff = e.convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&diff);
        painter.fillRect(diff.rect(), QColor(255, 255, 255, 180));
    }
    result.total = qint64(a.width()) * a.height();
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *re = reinterpret_cast<const QRgb *>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (channelDistance(ra[x], re[x], true) > tolerance) {
                ++result.differing;
                diff.setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    }
    result.matches = double(result.differing) <= maxFraction * double(result.total);
    if (result.differing > 0) {
        result.diffPath = screenshotPath(name + QStringLiteral("-diff"));
        diff.save(result.diffPath, "PNG");
    }
    return result;
}

} // namespace korvenda::test
