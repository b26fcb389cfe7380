#pragma once

#include <QPair>
#include <QString>
#include <QVector>

// Labelled time stamps whose differences go to the debug log.
class TimingLog
{
public:
    // Records the system-clock time (nanoseconds since its epoch) with label.
    void mark(const QString &label);
    // Writes one "Diff" line per consecutive pair and one "Total" line from the
    // first to the last mark; the marks stay.
    void report() const;

    const QVector<QPair<qint64, QString>> &marks() const { return mMarks; }

private:
    QVector<QPair<qint64, QString>> mMarks;
};
