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
    // HolOptions::usageReporting is on; nothing otherwise. A notice's texts
    // keep only the file names of absolute paths. GUI thread.
    void logEvent(const QString &name, const QVariantMap &data);
    void logNotice(const QString &name, const QVariantMap &data);

    const QString &clientID() const { return mClientID; }
    const QString &sessionID() const { return mSessionID; }

private:
    void record(qint32 type, const QString &name, const QVariantMap &data);

    QString mClientID;
    QString mSessionID;
};

// The process-wide log: the table "events" of the SQLite file
// "<AppLocalDataLocation>/event_log.db", shared by every running copy of the
// program. Each logger has a connection of its own, opened lazily on the
// thread that uses it; a file that cannot be opened stores nothing, reads
// nothing and counts -1. Every uuid is stored once, and only the newest
// maxEvents rows are kept.
class SQLITEEventLogger : public AbstractEventLogger
{
public:
    static constexpr int kDefaultMaxEvents = 10000;

    SQLITEEventLogger();
    ~SQLITEEventLogger() override;

    // Returns the installed test logger, else the process's own, made on first use.
    static AbstractEventLogger &instance();
    // Installs logger (not owned) behind instance; null restores the process's own.
    static void setInstanceForTesting(AbstractEventLogger *logger);

    const QString &databasePath() const { return mDatabasePath; }
    // Closes the connection; the next operation opens path.
    void setDatabasePath(const QString &path);
    int maxEvents() const { return mMaxEvents; }
    void setMaxEvents(int count) { mMaxEvents = count; }

    void insertEvents(const QVector<Event> &events) override;
    qint32 countEvents() override;
    QVector<Event> readEvents() override;
    bool deleteEvents(const QVector<Event> &events) override;

    // The table's create statement, as stored in sqlite_master.
    static const char *createStatement();

private:
    bool openDatabase();
    void closeDatabase();

    QString mConnectionName;
    QString mDatabasePath;
    int mMaxEvents = kDefaultMaxEvents;
};
