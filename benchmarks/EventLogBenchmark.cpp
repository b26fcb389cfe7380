// Recording one usage event into a log that already holds 10,000 unsent
// events: the shipped logger (unique index, INSERT OR IGNORE) beside the
// read-everything-then-insert scheme without an index.
#include "app/services/AbstractEventLogger.h"
#include "app/services/HolOptions.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

constexpr int kStored = 10000;

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "korvenda_services_benchmarks";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

QVector<AbstractEventLogger::Event> storedEvents()
{
    QVector<AbstractEventLogger::Event> events;
    for (int i = 0; i < kStored; ++i) {
        AbstractEventLogger::Event event;
        event.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        event.name = QStringLiteral("loadProject");
        event.data = {{QStringLiteral("images"), i}};
        events << event;
    }
    return events;
}

void BM_RecordWithIndex(benchmark::State &state)
{
    application();
    HolOptions::instance().usageReporting = true;
    QTemporaryDir dir;
    SQLITEEventLogger logger;
    logger.setMaxEvents(kStored * 100);
    logger.setDatabasePath(dir.filePath(QStringLiteral("event_log.db")));
    logger.insertEvents(storedEvents());
    for (auto _ : state)
        logger.logEvent(QStringLiteral("objectTransform"), {{QStringLiteral("scale"), 2.0}});
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordWithIndex)->Unit(benchmark::kMillisecond);

void BM_RecordReadingEverythingFirst(benchmark::State &state)
{
    application();
    QTemporaryDir dir;
    const QString connection = QStringLiteral("unindexed");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dir.filePath(QStringLiteral("event_log.db")));
        db.open();
        QSqlQuery(db).exec(QString::fromLatin1(SQLITEEventLogger::createStatement()));
        const auto insert = [&db](const AbstractEventLogger::Event &event) {
            QByteArray blob;
            QDataStream out(&blob, QIODevice::WriteOnly);
            out << event.data;
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT INTO events (uuid, datetime, type, name, clientID, sessionID, data) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?)"));
            for (const QVariant &value : {QVariant(event.uuid), QVariant(event.datetime), QVariant(event.type),
                                          QVariant(event.name), QVariant(event.clientID), QVariant(event.sessionID),
                                          QVariant(blob)})
                query.addBindValue(value);
            query.exec();
        };
        QSqlQuery(db).exec(QStringLiteral("BEGIN"));
        for (const AbstractEventLogger::Event &event : storedEvents())
            insert(event);
        QSqlQuery(db).exec(QStringLiteral("COMMIT"));
        AbstractEventLogger::Event event = storedEvents().first();
        for (auto _ : state) {
            QSqlQuery read(db);
            read.exec(QStringLiteral("SELECT uuid, datetime, type, name, clientID, sessionID, data FROM events"));
            QSet<QString> uuids;
            while (read.next()) {
                QVariantMap data;
                QByteArray blob = read.value(6).toByteArray();
                QDataStream in(&blob, QIODevice::ReadOnly);
                in >> data;
                uuids.insert(read.value(0).toString());
            }
            event.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            if (!uuids.contains(event.uuid))
                insert(event);
        }
    }
    QSqlDatabase::removeDatabase(connection);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordReadingEverythingFirst)->Unit(benchmark::kMillisecond);

} // namespace
