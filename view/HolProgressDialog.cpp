#include "view/HolProgressDialog.h"

#include "core/FormatDuration.h"
#include "view/QmvMessageBoxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const char *const kBlack = "QLabel { color : black; }";
const char *const kRed = "QLabel { color : red; }";
const int kBarRange = 100000;

QPushButton *makeButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

HolProgressDialog::HolProgressDialog(bool pausable, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , mNow([] { return Clock::now(); })
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
                   & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setMinimumWidth(450);

    mStatusLabel = new QLabel(this);
    mStatusLabel->setObjectName(QStringLiteral("statusLabel"));
    mStatusLabel->setWordWrap(true);
    mStatusLabel->setOpenExternalLinks(true);
    mStatusLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    mTimeLabel = new QLabel(this);
    mTimeLabel->setObjectName(QStringLiteral("timeLabel"));
    mTimeLabel->setWordWrap(true);
    mTimeLabel->hide();
    mProgressBar = new QProgressBar(this);
    mProgressBar->setObjectName(QStringLiteral("progressBar"));
    mProgressBar->setRange(0, 0);
    mProgressBar->setTextVisible(false);
    mRefreshTimer = new QTimer(this);
    mRefreshTimer->setInterval(1000);
    connect(mRefreshTimer, &QTimer::timeout, this, &HolProgressDialog::refreshTimes);

    mMinimizeButton = makeButton(tr("minimize"), "minimizeButton", this);
    mCloseButton = makeButton(tr("close"), "closeButton", this);
    mPauseButton = makeButton(tr("pause"), "pauseButton", this);
    mResumeButton = makeButton(tr("resume"), "resumeButton", this);
    mStopButton = makeButton(tr("stop"), "stopButton", this);
    for (QPushButton *button : {mMinimizeButton, mCloseButton, mPauseButton, mResumeButton, mStopButton})
        button->setAutoDefault(false);
    mCloseButton->hide();
    mResumeButton->hide();
    mPauseButton->setEnabled(pausable);
    mResumeButton->setEnabled(pausable);
    mStopButton->setEnabled(pausable);
    connect(mMinimizeButton, &QPushButton::clicked, this, &HolProgressDialog::minimizeAll);
    connect(mCloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(mPauseButton, &QPushButton::clicked, this, &HolProgressDialog::pause);
    connect(mResumeButton, &QPushButton::clicked, this, &HolProgressDialog::resume);
    connect(mStopButton, &QPushButton::clicked, this, &HolProgressDialog::confirmStop);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *button : {mMinimizeButton, mCloseButton, mPauseButton, mResumeButton, mStopButton})
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mStatusLabel);
    layout->addWidget(mTimeLabel);
    layout->addStretch(0);
    layout->addWidget(mProgressBar);
    layout->addLayout(buttons);

    setTitle(tr("operation_in_progress"));
    setStatus(tr("plese_wait"));
}

HolProgressDialog::~HolProgressDialog() = default;

void HolProgressDialog::setClock(Now now)
{
    mNow = std::move(now);
}

void HolProgressDialog::setTitle(const QString &title)
{
    mBaseTitle = title;
    setWindowTitle(title);
}

void HolProgressDialog::setStatus(const QString &text)
{
    mStatusLabel->setStyleSheet(QLatin1String(kBlack));
    mStatusLabel->setText(text);
}

void HolProgressDialog::setError(const QString &text)
{
    mStatusLabel->setStyleSheet(QLatin1String(kRed));
    mStatusLabel->setText(text);
}

void HolProgressDialog::onProgressEnable(bool on)
{
    if (on == mProgressEnabled)
        return;
    mProgressEnabled = on;
    mTimeLabel->setText(tr("n_a"));
    mTimeLabel->setVisible(on);
    mProgressBar->setTextVisible(on);
    mProgressBar->setRange(0, kBarRange);
    if (on) {
        if (!mStart)
            mStart = mNow();
        mRefreshTimer->start();
    } else {
        mRefreshTimer->stop();
    }
}

void HolProgressDialog::onProgressChange(double fraction, std::chrono::milliseconds elapsed,
                                         std::chrono::milliseconds /*remaining*/)
{
    if (!std::isfinite(fraction))
        return;
    const double p = std::clamp(fraction, 0.0, 1.0);
    if (int(p * 100) == int(mLastProgress * 100))
        return;
    const Clock::time_point now = mNow();
    std::chrono::milliseconds spent = elapsed;
    if (mStart)
        spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - *mStart - mPausedTotal);
    mLastProgress = p;
    mProgressBar->setValue(int(p * kBarRange));
    if (p > 0.0) {
        const long double rest = (long double)spent.count() / p * (1.0L - p);
        mEstimatedEnd = now + std::chrono::milliseconds(static_cast<long long>(rest));
    } else {
        mEstimatedEnd.reset();
    }
    refreshTimes();
}

void HolProgressDialog::refreshTimes()
{
    const Clock::time_point now = mNow();
    const QString na = QStringLiteral("N/A");
    const QString elapsed = mStart ? formatDuration(now - *mStart - mPausedTotal) : na;
    const QString remaining = mEstimatedEnd ? formatDuration(*mEstimatedEnd - now) : na;
    mTimeLabel->setText(QStringLiteral("%1, %2").arg(tr("elapsed").arg(elapsed), tr("remaining").arg(remaining)));
}

void HolProgressDialog::setFinished()
{
    mFinished = true;
    mRefreshTimer->stop();
    mMinimizeButton->hide();
    mCloseButton->show();
    mPauseButton->setEnabled(false);
    mStopButton->setEnabled(false);
    mCloseButton->setFocus();
    setStateTitle(tr("finished"));
}

void HolProgressDialog::minimizeAll()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && widget->isVisible())
            widget->setWindowState(widget->windowState() | Qt::WindowMinimized);
    }
}

void HolProgressDialog::pause()
{
    mResumeButton->show();
    mPauseButton->hide();
    mResumeButton->setFocus();
    mRefreshTimer->stop();
    mPauseStart = mNow();
    setStateTitle(tr("paused"));
    emit sigPause();
}

void HolProgressDialog::resume()
{
    mPauseButton->show();
    mResumeButton->hide();
    mPauseButton->setFocus();
    if (mPauseStart) {
        const Clock::duration span = mNow() - *mPauseStart;
        mPausedTotal += span;
        if (mEstimatedEnd)
            *mEstimatedEnd += span;
        mPauseStart.reset();
    }
    if (mProgressEnabled)
        mRefreshTimer->start();
    setWindowTitle(mBaseTitle);
    emit sigResume();
}

void HolProgressDialog::confirmStop()
{
    const QMessageBox::StandardButton answer =
        QmvUtils::msgBoxWarning(this, tr("stop_confirm"), tr("stop_confirm_text"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes || mFinished)
        return;
    if (mResumeButton->isVisible())
        emit sigResume();
    mPauseButton->setEnabled(false);
    mResumeButton->setEnabled(false);
    mStopButton->setEnabled(false);
    setStatus(tr("stopping_dots"));
    setStateTitle(tr("stopping"));
    emit sigStop();
}

void HolProgressDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void HolProgressDialog::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void HolProgressDialog::closeEvent(QCloseEvent *event)
{
    if (!mFinished) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void HolProgressDialog::setStateTitle(const QString &state)
{
    setWindowTitle(QStringLiteral("%1 (%2)").arg(mBaseTitle, state));
}
