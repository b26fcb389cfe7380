#pragma once

#include <QObject>

class AbstractEventLogger;
class QTimer;
class SupervisorService;

// Moves stored usage events to the event service in batches of 200: an
// accepted batch is deleted from the log and the next pass follows at once;
// a 413 retries at half the size; any other failure, an empty log or a
// failed delete waits for the timer (10 minutes). A pass that finds usage
// reporting off empties the log and waits. GUI thread; one request at most.
class EventSender : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBatchSize = 200;
    static constexpr int kIntervalMinutes = 10;

    // Starts the first pass at once. Null logger or service: the process's own.
    explicit EventSender(QObject *parent = nullptr, AbstractEventLogger *logger = nullptr,
                         SupervisorService *service = nullptr, int intervalMs = kIntervalMinutes * 60000);

    static EventSender &instance();

    // True while no request is in flight and the timer runs.
    bool isWaiting() const;

private:
    void sendEvents(int batchSize);
    void wait();

    AbstractEventLogger *mLogger;
    SupervisorService *mService;
    QTimer *mTimer;
};
