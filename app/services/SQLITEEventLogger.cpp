#include "app/services/AbstractEventLogger.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>

#include <atomic>

namespace {

std::atomic<AbstractEventLogger *> testLogger{nullptr};
QAtomicInteger<quint64> connectionCounter;

const char *const kUniqueIndex = "CREATE UNIQUE INDEX IF NOT EXISTS events_uuid ON events (uuid)";
// Waits this long for another copy of the program that holds the file.
const int kBusyTimeoutMs = 5000;
// Below SQLite's smallest limit on bound values (999).
const int kDeleteChunk = 500;

QByteArray encodeData(const QVariantMap &data)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << data;
    return bytes;
}

QVariantMap decodeData(const QByteArray &bytes)
{
    QVariantMap data;
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_15);
    stream >> data;
    if (stream.status() != QDataStream::Ok)
        return {};
    return data;
}

bool run(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    return query.exec(statement);
}

// BEGIN IMMEDIATE takes the write lock at once, so the busy timeout covers it.
class WriteTransaction
{
public:
    explicit WriteTransaction(QSqlDatabase &db)
        : mDb(db)
        , mOpen(run(db, QStringLiteral("BEGIN IMMEDIATE")))
    {
    }
    ~WriteTransaction()
    {
        if (mOpen)
            run(mDb, QStringLiteral("ROLLBACK"));
    }
    bool isOpen() const { return mOpen; }
    bool commit()
    {
        mOpen = !run(mDb, QStringLiteral("COMMIT"));
        return !mOpen;
    }

private:
    QSqlDatabase &mDb;
    bool mOpen;
};

} // namespace

const char *SQLITEEventLogger::createStatement()
{
    return "CREATE TABLE IF NOT EXISTS events (eventID INTEGER PRIMARY KEY AUTOINCREMENT, uuid VARCHAR, "
           "datetime VARCHAR, type INTEGER, name VARCHAR, clientID VARCHAR, sessionID VARCHAR, data BLOB)";
}

SQLITEEventLogger::SQLITEEventLogger()
    : mConnectionName(QStringLiteral("korvenda_event_log_%1").arg(++connectionCounter))
    , mDatabasePath(QStringLiteral("%1/event_log.db")
                        .arg(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)))
{
}

SQLITEEventLogger::~SQLITEEventLogger()
{
    closeDatabase();
}

AbstractEventLogger &SQLITEEventLogger::instance()
{
    if (AbstractEventLogger *installed = testLogger.load())
        return *installed;
    // Never destroyed: Qt's connection registry is gone by the time statics
    // are destroyed. The connection is closed with the application object.
    static SQLITEEventLogger *logger = [] {
        auto *made = new SQLITEEventLogger;
        qAddPostRoutine([] { logger->closeDatabase(); });
        return made;
    }();
    return *logger;
}

void SQLITEEventLogger::setInstanceForTesting(AbstractEventLogger *logger)
{
    testLogger.store(logger);
}

void SQLITEEventLogger::setDatabasePath(const QString &path)
{
    closeDatabase();
    mDatabasePath = path;
}

void SQLITEEventLogger::closeDatabase()
{
    if (!QSqlDatabase::contains(mConnectionName))
        return;
    QSqlDatabase::database(mConnectionName, false).close();
    QSqlDatabase::removeDatabase(mConnectionName);
}

bool SQLITEEventLogger::openDatabase()
{
    QSqlDatabase db = QSqlDatabase::contains(mConnectionName)
                          ? QSqlDatabase::database(mConnectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mConnectionName);
    if (db.isOpen())
        return true;
    db.setDatabaseName(mDatabasePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open())
        return false;
    // Write-ahead logging: a recorded event costs no sync of the whole file,
    // and readers in other copies of the program do not block writers.
    run(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    run(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (run(db, QString::fromLatin1(createStatement())) && run(db, QString::fromLatin1(kUniqueIndex)))
        return true;
    db.close();
    return false;
}

void SQLITEEventLogger::insertEvents(const QVector<Event> &events)
{
    if (events.isEmpty() || !openDatabase())
        return;
    QSqlDatabase db = QSqlDatabase::database(mConnectionName, false);
    WriteTransaction transaction(db);
    if (!transaction.isOpen())
        return;
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT OR IGNORE INTO events (uuid, datetime, type, name, clientID, sessionID, data) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const Event &event : events) {
        insert.addBindValue(event.uuid);
        insert.addBindValue(event.datetime);
        insert.addBindValue(event.type);
        insert.addBindValue(event.name);
        insert.addBindValue(event.clientID);
        insert.addBindValue(event.sessionID);
        insert.addBindValue(encodeData(event.data));
        insert.exec();
    }
    // Keeps the newest mMaxEvents rows; the subquery is empty (NULL) while
    // there are fewer.
    QSqlQuery trim(db);
    trim.prepare(QStringLiteral("DELETE FROM events WHERE eventID < "
                                "(SELECT eventID FROM events ORDER BY eventID DESC LIMIT 1 OFFSET ?)"));
    trim.addBindValue(qMax(mMaxEvents, 1) - 1);
    trim.exec();
    transaction.commit();
}

qint32 SQLITEEventLogger::countEvents()
{
    if (!openDatabase())
        return -1;
    QSqlQuery query(QSqlDatabase::database(mConnectionName, false));
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM events")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

QVector<AbstractEventLogger::Event> SQLITEEventLogger::readEvents()
{
    QVector<Event> events;
    if (!openDatabase())
        return events;
    QSqlQuery query(QSqlDatabase::database(mConnectionName, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT uuid, datetime, type, name, clientID, sessionID, data FROM events")))
        return events;
    while (query.next()) {
        Event event;
        event.uuid = query.value(0).toString();
        event.datetime = query.value(1).toString();
        event.type = query.value(2).toInt();
        event.name = query.value(3).toString();
        event.clientID = query.value(4).toString();
        event.sessionID = query.value(5).toString();
        event.data = decodeData(query.value(6).toByteArray());
        events.push_back(event);
    }
    return events;
}

bool SQLITEEventLogger::deleteEvents(const QVector<Event> &events)
{
    if (events.isEmpty() || !openDatabase())
        return false;
    QSqlDatabase db = QSqlDatabase::database(mConnectionName, false);
    WriteTransaction transaction(db);
    if (!transaction.isOpen())
        return false;
    int deleted = 0;
    for (int first = 0; first < events.size(); first += kDeleteChunk) {
        const int count = qMin(kDeleteChunk, events.size() - first);
        QStringList marks;
        for (int i = 0; i < count; ++i)
            marks << QStringLiteral("?");
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM events WHERE uuid IN (%1)").arg(marks.join(QLatin1Char(','))));
        for (int i = 0; i < count; ++i)
            query.addBindValue(events[first + i].uuid);
        if (!query.exec())
            return false;
        deleted += query.numRowsAffected();
    }
    return transaction.commit() && deleted > 0;
}
