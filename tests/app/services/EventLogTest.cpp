#include "app/services/AbstractEventLogger.h"
#include "app/services/EventData.h"
#include "app/services/HolOptions.h"
#include "app/services/TransformModel.h"
#include "tests/common/TestHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cstdio>

using namespace korvenda::test;

namespace {

// A log file of its own per test, with usage reporting on.
class EventLog : public ::testing::Test
{
protected:
    EventLog()
        : mReporting(HolOptions::instance().usageReporting)
    {
        HolOptions::instance().usageReporting = true;
        logger.setDatabasePath(dir.filePath(QStringLiteral("event_log.db")));
    }
    ~EventLog() override { HolOptions::instance().usageReporting = mReporting; }

    // Runs one statement on a connection of the test's own.
    QVariantList column(const QString &statement)
    {
        QVariantList values;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
            db.setDatabaseName(logger.databasePath());
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
            while (query.next())
                values << query.value(0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        return values;
    }

    TempDir dir;
    SQLITEEventLogger logger;

private:
    bool mReporting;
};

AbstractEventLogger::Event makeEvent(const QString &uuid, const QString &name = QStringLiteral("loadProject"))
{
    AbstractEventLogger::Event event;
    event.uuid = uuid;
    event.name = name;
    event.datetime = QStringLiteral("2024-05-17T14:03:59");
    event.clientID = QStringLiteral("client");
    event.sessionID = QStringLiteral("session");
    return event;
}

TEST_F(EventLog, DefaultPathIsInTheApplicationDataFolder)
{
    SQLITEEventLogger fresh;
    EXPECT_TRUE(fresh.databasePath().endsWith(QStringLiteral("/event_log.db")));
}

TEST_F(EventLog, CreatesTheTableWithItsExactStatement)
{
    EXPECT_EQ(logger.countEvents(), 0);
    const QVariantList sql = column(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'events'"));
    ASSERT_EQ(sql.size(), 1);
    EXPECT_EQ(sql[0].toString(),
              QStringLiteral("CREATE TABLE events (eventID INTEGER PRIMARY KEY AUTOINCREMENT, uuid VARCHAR, datetime "
                             "VARCHAR, type INTEGER, name VARCHAR, clientID VARCHAR, sessionID VARCHAR, data BLOB)"));
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql LIKE '%UNIQUE%uuid%'"))
                  .size(),
              1);
}

TEST_F(EventLog, RecordsEventsAndNoticesWithTheirFields)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    logger.logEvent(QStringLiteral("loadProject"), {});
    logger.logNotice(QStringLiteral("handleError"), {{QStringLiteral("notice"), QStringLiteral("bad")}});
    const QVector<AbstractEventLogger::Event> events = logger.readEvents();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].type, 0);
    EXPECT_EQ(events[0].name, QStringLiteral("loadProject"));
    EXPECT_TRUE(events[0].data.isEmpty());
    EXPECT_EQ(events[1].type, 1);
    EXPECT_EQ(events[1].data.value(QStringLiteral("notice")).toString(), QStringLiteral("bad"));
    for (const AbstractEventLogger::Event &event : events) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"))
                        .match(event.uuid)
                        .hasMatch())
            << event.uuid.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                        .match(event.datetime)
                        .hasMatch())
            << event.datetime.toStdString();
        EXPECT_GE(QDateTime::fromString(event.datetime, Qt::ISODate), before);
        EXPECT_EQ(event.clientID, HolOptions::instance().clientId);
        EXPECT_EQ(event.sessionID, logger.sessionID());
    }
    // The empty map is a zero entry count; the data column is QDataStream's map.
    const QVariantList blobs = column(QStringLiteral("SELECT data FROM events ORDER BY eventID"));
    ASSERT_EQ(blobs.size(), 2);
    EXPECT_EQ(blobs[0].toByteArray(), QByteArray(4, '\0'));
    EXPECT_EQ(blobs[1].toByteArray().left(4), QByteArray::fromHex("00000001"));
}

TEST_F(EventLog, EachUuidIsStoredOnceAndDeletesReportWhetherOneWent)
{
    logger.insertEvents({makeEvent(QStringLiteral("a")), makeEvent(QStringLiteral("b"))});
    logger.insertEvents({makeEvent(QStringLiteral("a"), QStringLiteral("again")), makeEvent(QStringLiteral("c"))});
    const QVector<AbstractEventLogger::Event> events = logger.readEvents();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].uuid, QStringLiteral("a"));
    EXPECT_EQ(events[0].name, QStringLiteral("loadProject"));
    EXPECT_EQ(events[2].uuid, QStringLiteral("c"));

    EXPECT_FALSE(logger.deleteEvents({}));
    EXPECT_FALSE(logger.deleteEvents({makeEvent(QStringLiteral("x"))}));
    EXPECT_EQ(logger.countEvents(), 3);
    EXPECT_TRUE(logger.deleteEvents({makeEvent(QStringLiteral("a")), makeEvent(QStringLiteral("x")),
                                     makeEvent(QStringLiteral("c"))}));
    ASSERT_EQ(logger.readEvents().size(), 1);
    EXPECT_EQ(logger.readEvents()[0].uuid, QStringLiteral("b"));
}

TEST_F(EventLog, DeletesMoreEventsThanOneStatementBinds)
{
    QVector<AbstractEventLogger::Event> events;
    for (int i = 0; i < 1200; ++i)
        events << makeEvent(QString::number(i));
    logger.insertEvents(events);
    ASSERT_EQ(logger.countEvents(), 1200);
    EXPECT_TRUE(logger.deleteEvents(events.mid(0, 1100)));
    EXPECT_EQ(logger.countEvents(), 100);
}

TEST_F(EventLog, KeepsOnlyTheNewestRowsUpToTheCap)
{
    logger.setMaxEvents(5);
    for (int i = 0; i < 8; ++i)
        logger.insertEvents({makeEvent(QString::number(i))});
    QStringList kept;
    for (const AbstractEventLogger::Event &event : logger.readEvents())
        kept << event.uuid;
    EXPECT_EQ(kept, QStringList({"3", "4", "5", "6", "7"}));
}

TEST_F(EventLog, MissingFolderStoresNothingAndCountsMinusOne)
{
    logger.setDatabasePath(dir.filePath(QStringLiteral("missing/event_log.db")));
    logger.logEvent(QStringLiteral("loadProject"), {});
    EXPECT_EQ(logger.countEvents(), -1);
    EXPECT_TRUE(logger.readEvents().isEmpty());
    EXPECT_FALSE(logger.deleteEvents({makeEvent(QStringLiteral("a"))}));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("missing"))).exists());
}

TEST_F(EventLog, NothingIsRecordedWithoutConsent)
{
    HolOptions::instance().usageReporting = false;
    logger.logEvent(QStringLiteral("loadProject"), {});
    logger.logNotice(QStringLiteral("handleError"), {});
    EXPECT_EQ(logger.countEvents(), 0);
}

TEST_F(EventLog, NoticesKeepOnlyFileNamesOfAbsolutePaths)
{
    const struct { const char *text, *expected; } cases[] = {
        {"Cannot read /home/ann/site/a.Kvp", "Cannot read a.Kvp"},
        {"File \"/tmp/x y/b.las\" is damaged", "File \"b.las\" is damaged"},
        {"open(file:///srv/c.tif) failed", "open(c.tif) failed"},
        {"'/a b/c d.txt' and '/' and (/srv/e.las)", "'c d.txt' and '/' and (e.las)"},
        {"ratio 1/2 and relative dir/e.txt stay", "ratio 1/2 and relative dir/e.txt stay"},
    };
    for (const auto &c : cases) {
        logger.logNotice(QStringLiteral("reportException"),
                         {{QStringLiteral("notice"), QString::fromUtf8(c.text)},
                          {QStringLiteral("list"), QStringList{QString::fromUtf8(c.text)}}});
        const AbstractEventLogger::Event event = logger.readEvents().last();
        EXPECT_EQ(event.data.value(QStringLiteral("notice")).toString(), QString::fromUtf8(c.expected)) << c.text;
        EXPECT_EQ(event.data.value(QStringLiteral("list")).toStringList(), QStringList{QString::fromUtf8(c.expected)});
    }
    // Events (user actions) are stored as given.
    logger.logEvent(QStringLiteral("loadProject"), {{QStringLiteral("path"), QStringLiteral("/a/b.Kvp")}});
    EXPECT_EQ(logger.readEvents().last().data.value(QStringLiteral("path")).toString(), QStringLiteral("/a/b.Kvp"));
}

// Records 100 events into the log named by the environment (run by the next test).
TEST(EventLogChild, Record100)
{
    const QString path = qEnvironmentVariable("KORVENDA_EVENT_LOG_CHILD");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as a child of TwoProcessesShareTheLog";
    HolOptions::instance().usageReporting = true;
    SQLITEEventLogger logger;
    logger.setDatabasePath(path);
    for (int i = 0; i < 100; ++i)
        logger.logEvent(QStringLiteral("child"), {{QStringLiteral("i"), i}});
}

TEST_F(EventLog, TwoProcessesShareTheLog)
{
    logger.countEvents(); // the file exists before the children start
    std::vector<std::unique_ptr<QProcess>> children;
    for (int run = 0; run < 2; ++run) {
        TempDir *tmp = new TempDir; // a TMPDIR of its own, freed with the test
        children.emplace_back(new QProcess);
        QProcess &child = *children.back();
        child.setProperty("tmp", QVariant::fromValue(static_cast<void *>(tmp)));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KORVENDA_EVENT_LOG_CHILD"), logger.databasePath());
        environment.insert(QStringLiteral("TMPDIR"), tmp->path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=EventLogChild.Record100")});
    }
    for (auto &child : children) {
        ASSERT_TRUE(child->waitForFinished(120000));
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().toStdString();
        delete static_cast<TempDir *>(child->property("tmp").value<void *>());
    }
    const QVector<AbstractEventLogger::Event> events = logger.readEvents();
    EXPECT_EQ(events.size(), 200);
    QSet<QString> uuids;
    for (const AbstractEventLogger::Event &event : events)
        uuids.insert(event.uuid);
    EXPECT_EQ(uuids.size(), 200);
}

TEST(EventData, JsonFormOfAnEvent)
{
    AbstractEventLogger::Event event = makeEvent(QStringLiteral("0b7f0e3c-1f1e-4a57-9c55-2a4f6f0f8e01"),
                                                 QStringLiteral("objectTransform"));
    event.type = 1;
    TransformModel model;
    model.setOffset(1, 2, 3);
    model.setRotation(10, 20, 30);
    model.setScale(2.5);
    event.data = model.toEventData({QStringLiteral("cloud 1"), QStringLiteral("mesh")}, false);
    const QJsonObject json = eventToJson(event);
    EXPECT_EQ(json.keys(), QStringList({"clientId", "created", "data", "id", "name", "sessionId", "typeId"}));
    EXPECT_EQ(json.value("id").toString(), event.uuid);
    EXPECT_EQ(json.value("typeId").toInt(-1), 1);
    EXPECT_EQ(json.value("created").toString(), QStringLiteral("2024-05-17T14:03:59"));
    const QJsonObject data = json.value("data").toObject();
    EXPECT_EQ(data.keys(), QStringList({"offset", "rotation", "scale", "target_objects", "transform_project",
                                        "transformation_point"}));
    EXPECT_EQ(QJsonDocument(data.value("offset").toObject()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"x":1,"y":2,"z":3})"));
    EXPECT_EQ(QJsonDocument(data.value("rotation").toObject()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"kappa":30,"omega":10,"phi":20})"));
    EXPECT_EQ(data.value("scale").toDouble(), 2.5);
    EXPECT_EQ(data.value("target_objects").toArray(), QJsonArray({"cloud 1", "mesh"}));
    EXPECT_EQ(data.value("transform_project"), QJsonValue(false));

    event.data.clear();
    EXPECT_EQ(eventToJson(event).value("data"), QJsonValue(QJsonObject()));
}

} // namespace
