#include "core/logic/UnitDM.h"
#include "followup/logic/CalendarStore.h"
#include "followup/logic/Reminders.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"
#include "tests/support/ScriptedMessages.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <sqlite3.h>

namespace {
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

int count(const QString& where, const QVariantList& values = {})
{
    return Db::scalar(db(), QStringLiteral("select count(*) from Events where ") + where, values).toInt();
}

QSqlRecord eventRow(const QString& kind, const QString& key)
{
    QSqlQuery q
        = Db::query(db(), QStringLiteral("select * from Events where UserField0 = ? and UserField1 = ?"), {kind, key});
    return q.next() ? q.record() : QSqlRecord();
}

int lastEventId()
{
    return Db::scalar(db(), QStringLiteral("select EventID from RecordIDS")).toInt();
}

// An event written straight into the table, as another program or an older version left it.
void insertEvent(int id, const QDateTime& start, int repeatCode = 0, const QDateTime& rangeEnd = {}, int resource = 1,
    bool armed = true)
{
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, AlarmSet, "
                       "AlarmAdvance, AlarmAdvanceType, SnoozeTime, RepeatCode, RepeatRangeEnd, UserField0, "
                       "UserField1) values (?,?,?,?,?,?,15,0,'1899-12-30 00:00:00',?,?,'','')"),
        {id, DbDates::bind(start), DbDates::bind(start.addSecs(1800)), resource, QStringLiteral("事件%1").arg(id),
            armed ? 1 : 0, repeatCode, DbDates::bind(rangeEnd.isValid() ? rangeEnd : at(1899, 12, 30))}));
}

QList<int> loadedIds(CalendarStore& store)
{
    QList<int> ids;
    for (const CalendarEvent& e : store.events())
        ids << e.RecordID;
    return ids;
}
} // namespace

class CalendarStoreTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void countersAreSeededFromTheTables_data();
    void countersAreSeededFromTheTables();
    void resourceNumbersComeFromTheirOwnCounter();
    void eachKindMakesItsEvent_data();
    void eachKindMakesItsEvent();
    void specialRemindersShareOneKeySpace();
    void clearingOnlyDeletes();
    void endNotAfterStartChangesNothing_data();
    void endNotAfterStartChangesNothing();
    void failedWriteKeepsTheOldReminder();
    void joinsTheCallersTransaction();
    void anotherWriterInBetweenFailsNoReminder();
    void loadsTheEventsOfItsRange();
    void dueAlarms_data();
    void dueAlarms();
    void alarmCheckFollowsTheDays();
    void alarmTimerChecksOnItsThread();
    void loadsInSlicesWhenAsked();

private:
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<CalendarStore> m_store;

    CalendarStore& connectedStore()
    {
        m_store = std::make_unique<CalendarStore>(TDM_ADOConn::kConnectionName);
        m_store->setAlarmTimerEnabled(false);
        QString error;
        if (!m_store->connectStore(&error))
            qWarning("connect: %s", qPrintable(error));
        return *m_store;
    }
};

void CalendarStoreTest::init()
{
    Clock::setFixed(at(2024, 9, 17, 10));
    m_folder = std::make_unique<AppFolder>();
    m_messages = std::make_unique<ScriptedMessages>();
    QVERIFY(m_folder->openDataModule());
}

void CalendarStoreTest::cleanup()
{
    m_store.reset();
    m_messages.reset();
    m_folder.reset();
    Clock::reset();
}

void CalendarStoreTest::countersAreSeededFromTheTables_data()
{
    QTest::addColumn<QList<int>>("events");
    QTest::addColumn<bool>("counterRow");
    QTest::addColumn<int>("nextEvent");
    QTest::newRow("empty tables") << QList<int>() << false << 1;
    QTest::newRow("largest event 57") << QList<int> {3, 57, 12} << false << 58;
    QTest::newRow("a counter row is left alone") << QList<int> {3, 57} << true << 101;
}

void CalendarStoreTest::countersAreSeededFromTheTables()
{
    QFETCH(QList<int>, events);
    QFETCH(bool, counterRow);
    QFETCH(int, nextEvent);
    for (int id : events)
        insertEvent(id, at(2024, 9, 17, 9));
    if (counterRow)
        QVERIFY(Db::exec(db(), QStringLiteral("insert into RecordIDS (ResourceID, EventID) values (5, 100)")));
    CalendarStore& store = connectedStore();
    QVERIFY(store.isConnected());
    QCOMPARE(store.resourceId(), 1);
    QCOMPARE(Db::scalar(db(), QStringLiteral("select count(*) from RecordIDS")).toInt(), 1);
    QCOMPARE(store.nextId(QStringLiteral("Events")), nextEvent);
    QCOMPARE(store.nextId(QStringLiteral("Events")), nextEvent + 1);
}

void CalendarStoreTest::resourceNumbersComeFromTheirOwnCounter()
{
    CalendarStore& store = connectedStore();
    // The shipped database has the one resource 1, "Admin".
    QCOMPARE(store.nextId(QStringLiteral("resources")), 2);
    QCOMPARE(store.nextId(QStringLiteral("RESOURCES")), 3);
    QCOMPARE(store.nextId(QStringLiteral("anything else")), 1);
    QCOMPARE(lastEventId(), 1);
}

void CalendarStoreTest::eachKindMakesItsEvent_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<int>("preDays");
    QTest::addColumn<bool>("allDay");
    QTest::addColumn<int>("repeat");
    QTest::addColumn<QString>("rangeEnd");
    QTest::addColumn<int>("advance");
    QTest::addColumn<int>("advanceType");
    const QString zero = QStringLiteral("1899-12-30 00:00:00");
    const QString in30Years = QStringLiteral("2054-12-30 00:00:00");
    QTest::newRow("next contact, timed") << "1" << at(2024, 9, 20, 9, 30) << 0 << false << 0 << zero << 15 << 0;
    QTest::newRow("next contact at midnight") << "1" << at(2024, 9, 20) << 0 << true << 0 << zero << 15 << 0;
    QTest::newRow("birthday with lead days") << "2" << at(2024, 10, 3, 0, 1) << 3 << true << 6 << in30Years << 3 << 2;
    QTest::newRow("birthday without lead") << "2" << at(2024, 10, 3, 0, 1) << 0 << true << 6 << in30Years << 15 << 0;
    QTest::newRow("service end") << "3" << at(2024, 12, 1, 9, 30) << 0 << true << 0 << zero << 15 << 0;
    QTest::newRow("special once") << "4" << at(2024, 12, 1, 0, 1) << 0 << true << 0 << zero << 15 << 0;
    QTest::newRow("special yearly") << "5" << at(2024, 12, 1, 0, 1) << 2 << true << 6 << in30Years << 2 << 2;
}

void CalendarStoreTest::eachKindMakesItsEvent()
{
    QFETCH(QString, kind);
    QFETCH(QDateTime, begin);
    QFETCH(int, preDays);
    QFETCH(bool, allDay);
    QFETCH(int, repeat);
    QFETCH(QString, rangeEnd);
    QFETCH(int, advance);
    QFETCH(int, advanceType);
    CalendarStore& store = connectedStore();
    QString error;
    QVERIFY2(
        Reminders::DoMyEvent(store, kind, QStringLiteral("42"), QStringLiteral("张三：生日提醒"),
            QStringLiteral("备注"), QStringLiteral("1990-8-15"), begin, begin.addSecs(1740), true, preDays, &error),
        qPrintable(error));
    const QSqlRecord r = eventRow(kind, QStringLiteral("42"));
    QVERIFY(!r.isEmpty());
    QCOMPARE(r.value("RecordID").toInt(), 1);
    QCOMPARE(r.value("StartTime").toString(), DbDates::text(begin));
    QCOMPARE(r.value("EndTime").toString(), DbDates::text(begin.addSecs(1740)));
    QCOMPARE(r.value("ResourceID").toInt(), 1);
    QCOMPARE(r.value("Description").toString(), QStringLiteral("张三：生日提醒"));
    QCOMPARE(r.value("Notes").toString(), QStringLiteral("备注"));
    QCOMPARE(r.value("UserField4").toString(), QStringLiteral("1990-8-15"));
    QCOMPARE(r.value("Category").toInt(), 0);
    QCOMPARE(r.value("AllDayEvent").toInt(), allDay ? 1 : 0);
    QCOMPARE(r.value("AlarmSet").toInt(), 1);
    QCOMPARE(r.value("AlarmAdvance").toInt(), advance);
    QCOMPARE(r.value("AlarmAdvanceType").toInt(), advanceType);
    QCOMPARE(r.value("SnoozeTime").toString(), QStringLiteral("1899-12-30 00:00:00"));
    QCOMPARE(r.value("RepeatCode").toInt(), repeat);
    QCOMPARE(r.value("RepeatRangeEnd").toString(), rangeEnd);
    QCOMPARE(r.value("CustomInterval").toInt(), 0);
    // The store holds what the table holds.
    QVERIFY(store.setActiveDate(begin.date()));
    QCOMPARE(loadedIds(store), QList<int> {1});
    QCOMPARE(store.events().first().AlarmAdv, advance);
}

void CalendarStoreTest::specialRemindersShareOneKeySpace()
{
    CalendarStore& store = connectedStore();
    const QDateTime begin = at(2024, 10, 1, 0, 1);
    const QDateTime end = at(2024, 10, 1, 0, 30);
    const auto write = [&](const char* kind, bool create = true) {
        QString error;
        const bool ok = Reminders::DoMyEvent(store, QString::fromLatin1(kind), QStringLiteral("42"),
            QStringLiteral("x"), QStringLiteral("x"), QString(), begin, end, create, 0, &error);
        if (!ok)
            qWarning("%s", qPrintable(error));
        return ok;
    };
    // Customer 42 and contact record 42 share the number with special reminder 42.
    QVERIFY(write("2"));
    QVERIFY(write("3"));
    QVERIFY(write("1"));
    QVERIFY(write("4"));
    QVERIFY(write("5"));
    QCOMPARE(count(QStringLiteral("UserField0 in ('4','5') and UserField1 = '42'")), 1);
    QCOMPARE(count(QStringLiteral("UserField0 = '5' and UserField1 = '42'")), 1);
    QVERIFY(write("4"));
    QCOMPARE(count(QStringLiteral("UserField0 in ('4','5') and UserField1 = '42'")), 1);
    QCOMPARE(count(QStringLiteral("UserField0 = '4' and UserField1 = '42'")), 1);
    QCOMPARE(count(QStringLiteral("UserField0 in ('1','2','3') and UserField1 = '42'")), 3);
    // A second birthday write replaces the first.
    QVERIFY(write("2"));
    QCOMPARE(count(QStringLiteral("UserField0 = '2'")), 1);
    QCOMPARE(count(QStringLiteral("1 = 1")), 4);
    QCOMPARE(store.events().size(), 4);
}

void CalendarStoreTest::clearingOnlyDeletes()
{
    CalendarStore& store = connectedStore();
    QVERIFY(Reminders::DoMyEvent(store, QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("回访"),
        QStringLiteral("回访"), QString(), at(2024, 9, 20, 9), at(2024, 9, 20, 9, 30), true, 0));
    QVERIFY(Reminders::DoMyEvent(store, QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("回访"),
        QStringLiteral("回访"), QString(), at(2024, 9, 20, 9), at(2024, 9, 20, 9, 30), true, 0));
    QString error;
    QVERIFY(Reminders::DoMyEvent(store, QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("清除"),
        QStringLiteral("清除"), QString(), QDateTime(), QDateTime(), false, 0, &error));
    QCOMPARE(count(QStringLiteral("UserField1 = '9'")), 0);
    QCOMPARE(count(QStringLiteral("UserField1 = '10'")), 1);
    QCOMPARE(lastEventId(), 2);
    QCOMPARE(loadedIds(store), QList<int> {2});
}

void CalendarStoreTest::endNotAfterStartChangesNothing_data()
{
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    QTest::newRow("end at the start") << at(2024, 9, 20, 9) << at(2024, 9, 20, 9);
    QTest::newRow("end before the start") << at(2024, 9, 20, 9) << at(2024, 9, 20, 8);
    QTest::newRow("no start") << QDateTime() << at(2024, 9, 20, 8);
}

void CalendarStoreTest::endNotAfterStartChangesNothing()
{
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    CalendarStore& store = connectedStore();
    QVERIFY(Reminders::DoMyEvent(store, QStringLiteral("3"), QStringLiteral("8"), QStringLiteral("服务到期"), QString(),
        QString(), at(2024, 9, 20, 9), at(2024, 9, 20, 9, 30), true, 0));
    QString error;
    QVERIFY(!Reminders::DoMyEvent(store, QStringLiteral("3"), QStringLiteral("8"), QStringLiteral("新的"), QString(),
        QString(), begin, end, true, 0, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(
        eventRow(QStringLiteral("3"), QStringLiteral("8")).value("Description").toString(), QStringLiteral("服务到期"));
    QCOMPARE(lastEventId(), 1);
}

void CalendarStoreTest::failedWriteKeepsTheOldReminder()
{
    CalendarStore& store = connectedStore();
    QVERIFY(Reminders::DoMyEvent(store, QStringLiteral("2"), QStringLiteral("8"), QStringLiteral("李四：生日提醒"),
        QString(), QString(), at(2024, 10, 3, 0, 1), at(2024, 10, 3, 0, 30), true, 0));
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger no_events before insert on Events begin select raise(abort, '磁盘已满'); end")));
    QString error;
    QVERIFY(!Reminders::DoMyEvent(store, QStringLiteral("2"), QStringLiteral("8"), QStringLiteral("李四：生日提醒"),
        QString(), QString(), at(2024, 11, 5, 0, 1), at(2024, 11, 5, 0, 30), true, 0, &error));
    QVERIFY2(error.contains(QStringLiteral("磁盘已满")), qPrintable(error));
    // The old reminder is still there, in the table and in the store, and no number was used up.
    const QSqlRecord r = eventRow(QStringLiteral("2"), QStringLiteral("8"));
    QCOMPARE(r.value("StartTime").toString(), QStringLiteral("2024-10-03 00:01:00"));
    QCOMPARE(lastEventId(), 1);
    QCOMPARE(loadedIds(store), QList<int> {1});
    QCOMPARE(store.events().first().StartTime, at(2024, 10, 3, 0, 1));
    // No transaction is left open.
    QVERIFY(Db::exec(db(), QStringLiteral("BEGIN")));
    QVERIFY(Db::exec(db(), QStringLiteral("ROLLBACK")));
}

void CalendarStoreTest::joinsTheCallersTransaction()
{
    CalendarStore& store = connectedStore();
    {
        Db::Transaction save(db());
        QVERIFY(save.isActive());
        QVERIFY(Reminders::DoMyEvent(store, QStringLiteral("2"), QStringLiteral("8"), QStringLiteral("生日"), QString(),
            QString(), at(2024, 10, 3, 0, 1), at(2024, 10, 3, 0, 30), true, 0));
        // The caller's save fails afterwards: the reminder goes with it.
    }
    QCOMPARE(count(QStringLiteral("1 = 1")), 0);
    {
        Db::Transaction save(db());
        QVERIFY(Reminders::DoMyEvent(store, QStringLiteral("2"), QStringLiteral("8"), QStringLiteral("生日"), QString(),
            QString(), at(2024, 10, 3, 0, 1), at(2024, 10, 3, 0, 30), true, 0));
        QVERIFY(save.commit());
    }
    QCOMPARE(count(QStringLiteral("UserField0 = '2' and UserField1 = '8'")), 1);
}

namespace {
// Commits through a connection of its own at the first write of the window's connection, once that has read.
struct WriterInBetween {
    QString file;
    bool fired = false;
    bool committed = false;

    static int traced(unsigned, void* self, void* statement, void*)
    {
        auto* w = static_cast<WriterInBetween*>(self);
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))).trimmed().toLower();
        if (w->fired || !(sql.startsWith(QLatin1String("insert")) || sql.startsWith(QLatin1String("update"))
                || sql.startsWith(QLatin1String("delete"))))
            return 0;
        w->fired = true;
        sqlite3* other = nullptr;
        if (sqlite3_open(w->file.toUtf8().constData(), &other) == SQLITE_OK) {
            sqlite3_busy_timeout(other, 0);
            w->committed
                = sqlite3_exec(other, "create table another_writer (x)", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        sqlite3_close(other);
        return 0;
    }
};
} // namespace

void CalendarStoreTest::anotherWriterInBetweenFailsNoReminder()
{
    CalendarStore& store = connectedStore();
    // A worker's connection (the phone index, the outbox) commits while the reminder is being written: the
    // reminder waits its turn instead of failing at once.
    WriterInBetween writer {Db::fileOf(db())};
    sqlite3* handle = Db::handle(db());
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &WriterInBetween::traced, &writer);
    QString error;
    const bool ok = Reminders::DoMyEvent(store, QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("回访"),
        QString(), QString(), at(2024, 9, 17, 11), at(2024, 9, 17, 11, 30), true, 0, &error);
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    QVERIFY(writer.fired);
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(count(QStringLiteral("UserField0 = '1' and UserField1 = '7'")), 1);
    // The other writer came first or after; it was never lost either way.
    if (!writer.committed)
        QVERIFY(Db::exec(db(), QStringLiteral("create table another_writer (x)")));
    QVERIFY(Db::tableExists(db(), QStringLiteral("another_writer")));
}

void CalendarStoreTest::loadsTheEventsOfItsRange()
{
    insertEvent(1, at(2024, 9, 17, 9)); // today
    insertEvent(2, at(2024, 10, 17, 9)); // 30 days ahead
    insertEvent(3, at(2024, 10, 27, 9)); // 40 days ahead
    insertEvent(4, at(2024, 8, 1, 9)); // 47 days ago
    insertEvent(5, at(2022, 9, 17, 0, 1), 6, at(2054, 12, 30)); // yearly, range open
    insertEvent(6, at(2020, 9, 17, 0, 1), 6, at(2023, 12, 30)); // yearly, range over
    insertEvent(7, at(2024, 9, 17, 9), 0, {}, 2); // another resource
    CalendarStore& store = connectedStore();
    QCOMPARE(loadedIds(store), (QList<int> {1, 2, 5}));
    QVERIFY(store.setActiveDate(QDate(2024, 10, 27)));
    // A yearly event belongs to the ranges its day falls in; its armed alarm is watched all the same.
    QCOMPARE(loadedIds(store), (QList<int> {2, 3}));
    QSignalSpy alerts(&store, &CalendarStore::alerted);
    store.checkAlarms();
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(alerts.first().first().value<QList<int>>(), QList<int> {5});
    QVERIFY(store.findEvent(5));
    QCOMPARE(store.findEvent(5)->StartTime, at(2022, 9, 17, 0, 1));
    QVERIFY(!store.findEvent(6));
    QVariantList values;
    QCOMPARE(CalendarStore::filterCriteria(false, {}, {}, 1, &values), QStringLiteral("ResourceID = ?"));
    QCOMPARE(values, QVariantList {1});
}

void CalendarStoreTest::dueAlarms_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("advance");
    QTest::addColumn<int>("advanceType");
    QTest::addColumn<QDateTime>("snooze");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("due");
    const QDateTime zero = calendarZeroDate();
    // Now is 17 September 2024, 10:00.
    QTest::newRow("passed") << at(2024, 9, 17, 9) << 15 << 0 << zero << true << true;
    QTest::newRow("in 14 minutes, 15 minutes' lead") << at(2024, 9, 17, 10, 14) << 15 << 0 << zero << true << true;
    QTest::newRow("exactly at its lead") << at(2024, 9, 17, 10, 15) << 15 << 0 << zero << true << false;
    QTest::newRow("in 16 minutes") << at(2024, 9, 17, 10, 16) << 15 << 0 << zero << true << false;
    QTest::newRow("in 2 hours, 3 hours' lead") << at(2024, 9, 17, 12) << 3 << 1 << zero << true << true;
    QTest::newRow("in 2 days, 3 days' lead") << at(2024, 9, 19, 10) << 3 << 2 << zero << true << true;
    QTest::newRow("in 4 days, 3 days' lead") << at(2024, 9, 21, 10) << 3 << 2 << zero << true << false;
    QTest::newRow("snoozed") << at(2024, 9, 17, 9) << 15 << 0 << at(2024, 9, 17, 10, 5) << true << false;
    QTest::newRow("snooze over") << at(2024, 9, 17, 9) << 15 << 0 << at(2024, 9, 17, 9, 55) << true << true;
    QTest::newRow("disarmed") << at(2024, 9, 17, 9) << 15 << 0 << zero << false << false;
}

void CalendarStoreTest::dueAlarms()
{
    QFETCH(QDateTime, start);
    QFETCH(int, advance);
    QFETCH(int, advanceType);
    QFETCH(QDateTime, snooze);
    QFETCH(bool, armed);
    QFETCH(bool, due);
    CalendarStore& store = connectedStore();
    CalendarEvent* e = store.addEvent(store.nextId(QStringLiteral("Events")), start, start.addSecs(1800));
    e->AlarmAdv = advance;
    e->AlarmAdvType = advanceType;
    e->SnoozeTime = snooze;
    e->AlarmSet = armed;
    QVERIFY(store.postEvents());
    QVERIFY(store.loadEvents());
    QSignalSpy alerts(&store, &CalendarStore::alerted);
    store.checkAlarms();
    QCOMPARE(alerts.size(), due ? 1 : 0);
    if (due) {
        QCOMPARE(alerts.first().first().value<QList<int>>(), QList<int> {1});
        // An event being displayed stays quiet.
        store.setDisplaying(1, true);
        store.checkAlarms();
        QCOMPARE(alerts.size(), 1);
        store.setDisplaying(1, false);
        store.checkAlarms();
        QCOMPARE(alerts.size(), 2);
    }
}

void CalendarStoreTest::alarmCheckFollowsTheDays()
{
    insertEvent(1, at(2024, 11, 20, 9)); // 64 days ahead: not loaded today
    CalendarStore& store = connectedStore();
    QVERIFY(store.events().isEmpty());
    QSignalSpy alerts(&store, &CalendarStore::alerted);
    Clock::setFixed(at(2024, 11, 20, 9, 1));
    store.checkAlarms();
    QCOMPARE(store.activeDate(), QDate(2024, 11, 20));
    QCOMPARE(alerts.size(), 1);
    // A range chosen elsewhere stays.
    QVERIFY(store.setActiveDate(QDate(2025, 3, 1)));
    Clock::setFixed(at(2024, 11, 21, 9));
    store.checkAlarms();
    QCOMPARE(store.activeDate(), QDate(2025, 3, 1));
}

void CalendarStoreTest::alarmTimerChecksOnItsThread()
{
    insertEvent(1, at(2024, 9, 17, 9));
    CalendarStore store(TDM_ADOConn::kConnectionName);
    QSignalSpy alerts(&store, &CalendarStore::alerted);
    QVERIFY(store.connectStore());
    QVERIFY(store.alarmTimer().isActive());
    QCOMPARE(store.alarmTimer().thread(), QThread::currentThread());
    // The first check comes by itself once the event loop runs.
    QTRY_COMPARE(alerts.size(), 1);
    QVERIFY(store.alarmTimer().isActive());
    store.setAlarmTimerEnabled(false);
    QVERIFY(!store.alarmTimer().isActive());
}

void CalendarStoreTest::loadsInSlicesWhenAsked()
{
    // 3,000 armed events, due for an hour, and 3,000 more of the range that are not armed.
    QVERIFY(Db::exec(db(),
        QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000) "
            "insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, AlarmSet, "
            "AlarmAdvance, AlarmAdvanceType, SnoozeTime, RepeatCode, RepeatRangeEnd, UserField0, UserField1) "
            "select i, '2024-09-17 09:00:00', '2024-09-17 09:30:00', 1, 'e' || i, i % 2, 15, 0, "
            "'1899-12-30 00:00:00', 0, '1899-12-30 00:00:00', '1', cast(i as text) from n")));
    CalendarStore sliced(TDM_ADOConn::kConnectionName);
    sliced.setIncrementalLoading(1);
    QSignalSpy alerts(&sliced, &CalendarStore::alerted);
    QSignalSpy reloaded(&sliced, &CalendarStore::reloaded);
    QVERIFY(sliced.connectStore());
    // The thread is handed back before the events are all there; the first check waits for them.
    QVERIFY(sliced.isLoading());
    QTRY_COMPARE(reloaded.size(), 1);
    QVERIFY(!sliced.isLoading());
    // One alert with every due event.
    QTRY_COMPARE(alerts.size(), 1);
    const QList<int> due = alerts.first().first().value<QList<int>>();
    QCOMPARE(due.size(), 3000);
    QCOMPARE(due.first(), 1);
    QCOMPARE(due.last(), 5999);
    QCOMPARE(sliced.watchedAlarms(), 3000);
    // The same events as a load at once.
    CalendarStore& whole = connectedStore();
    QCOMPARE(loadedIds(sliced), loadedIds(whole));
    QCOMPARE(whole.watchedAlarms(), 3000);
}

ORVANE_TEST_CLASS(CalendarStoreTest)

#include "tst_calendarstore.moc"
