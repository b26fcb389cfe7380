#pragma once

#include <QDialog>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The modal dialog of a long task: status line, busy or percentage bar,
// elapsed and remaining time, and Minimize, Close, Pause, Resume and Stop.
// It deletes itself when closed, and refuses to close before setFinished, so
// the stream a running task writes to is never deleted under it.
class HolProgressDialog : public QDialog
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit HolProgressDialog(bool pausable, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~HolProgressDialog() override;

    // Replaces the clock of the time line (tests).
    void setClock(Now now);
    bool isFinished() const { return mFinished; }

public slots:
    void setTitle(const QString &title);
    // Status in black.
    void setStatus(const QString &text);
    // Status in red.
    void setError(const QString &text);
    void onProgressEnable(bool on);
    // Takes a progress report; non-finite fractions are ignored, the others
    // clamped to [0, 1]; the remaining time passed in is not used.
    void onProgressChange(double fraction, std::chrono::milliseconds elapsed, std::chrono::milliseconds remaining);
    void setFinished();
    void refreshTimes();
    void minimizeAll();
    void pause();
    void resume();
    void confirmStop();

signals:
    void sigPause();
    void sigResume();
    void sigStop();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setStateTitle(const QString &state);

    QString mBaseTitle;
    QLabel *mStatusLabel;
    QLabel *mTimeLabel;
    QProgressBar *mProgressBar;
    QTimer *mRefreshTimer;
    QPushButton *mMinimizeButton;
    QPushButton *mCloseButton;
    QPushButton *mPauseButton;
    QPushButton *mResumeButton;
    QPushButton *mStopButton;
    double mLastProgress = 0.0;
    bool mProgressEnabled = false;
    bool mFinished = false;
    Now mNow;
    std::optional<Clock::time_point> mStart;
    std::optional<Clock::time_point> mEstimatedEnd;
    std::optional<Clock::time_point> mPauseStart;
    Clock::duration mPausedTotal{0};
};
