#pragma once

#include "core/SuspendInhibitor.h"

#include <QList>

#include <atomic>
#include <functional>

class HolProgressDialog;

namespace korvenda::test {

// Counts the inhibit and uninhibit calls of the task runner's suspend
// inhibitor for the object's life.
class CountingInhibitors
{
public:
    CountingInhibitors();
    ~CountingInhibitors();

    int inhibits() const { return mInhibits.load(); }
    int uninhibits() const { return mUninhibits.load(); }

private:
    std::atomic<int> mInhibits{0};
    std::atomic<int> mUninhibits{0};
};

// The visible progress dialogs, newest last.
QList<HolProgressDialog *> progressDialogs();
// Calls act once with the first visible progress dialog (polled every 5 ms).
void onProgressDialog(const std::function<void(HolProgressDialog *)> &act);
// Presses Close on every finished progress dialog and waits for them to go.
void closeProgressDialogs();
// Clicks the dialog's button by object name ("stopButton", ...).
void clickDialogButton(HolProgressDialog *dialog, const char *name);

} // namespace korvenda::test
