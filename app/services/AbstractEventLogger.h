#pragma once

#include <QString>
#include <QVariantMap>
#include <QVector>

// The usage-event log: user actions (events) and errors shown or caught
// (notices), recorded locally for the event sender. Recording never fails
// loudly and happens only while usage reporting is switched on.
class AbstractEventLogger
{
public:
    struct Event
    {
        QString uuid;
        // 0 for an event, 1 for a notice.
        qint32 type = 0;
        QString name;
        QVariantMap data;
        QString datetime;
        QString clientID;
        QString sessionID;
    };

    // Copies the client id of HolOptions and makes a new session id.
    AbstractEventLogger();
    virtual ~AbstractEventLogger();

    // Stores the events that are not stored yet.
    virtual void insertEvents(const QVector<Event> &events) = 0;
    virtual qint32 countEvents() = 0;
    virtual QVector<Event> readEvents() = 0;
    // Deletes the stored events with the uuid of one of events; true when one was.
    virtual bool deleteEvents(const QVector<Event> &events) = 0;

    // Record a user action (type 0) or a notice (type 1) while
    // HolOptions::usageReporting is on; nothing otherwise. GUI thread.
    void logEvent(const QString &name, const QVariantMap &data);
    void logNotice(const QString &name, const QVariantMap &data);

    const QString &clientID() const { return mClientID; }
    const QString &sessionID() const { return mSessionID; }

private:
    void record(qint32 type, const QString &name, const QVariantMap &data);

    QString mClientID;
    QString mSessionID;
};

// The process-wide log. Until its database lands this logger stores nothing;
// tests install a recording logger through setInstanceForTesting.
class SQLITEEventLogger : public AbstractEventLogger
{
public:
    // Returns the installed test logger, else the process's own, made on first use.
    static AbstractEventLogger &instance();
    // Installs logger (not owned) behind instance; null restores the process's own.
    static void setInstanceForTesting(AbstractEventLogger *logger);

    void insertEvents(const QVector<Event> &events) override;
    qint32 countEvents() override;
    QVector<Event> readEvents() override;
    bool deleteEvents(const QVector<Event> &events) override;
};
