/*
 * Runs the calendar window's reminders through their whole life against a real database in a
 * temporary application folder, with a clock the tests set themselves. A reminder is written as a
 * row in Events, the store's alarm check finds it due, and the alert puts it in the pending list
 * that the pending window shows; it leaves again by being cleared, postponed, disarmed, replaced
 * or deleted. The windows, the data module and the clock are globals, so init builds them for each
 * test and cleanup takes them down. The pending window is shown and filled by posted events, so a
 * test has to let those run after a check before it looks at the screen.
 */
#include "core/Login.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "followup/EventEditDlg.h"
#include "followup/MySch.h"
#include "followup/NoticeWin.h"
#include "followup/logic/PendingReminders.h"
#include "followup/logic/Reminders.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/Registry.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTextCharFormat>
#include <QtTest>

namespace {
// Without a time this gives midnight of the day, in local time like the rest of the test data.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Reads the row straight from the database, so a test sees what was really written and not what
// the store holds in memory. A column name cannot be a bound parameter, so it goes into the
// statement text; pass fixed names here, while the record number is bound.
QVariant column(int recordId, const char* name)
{
    return Db::scalar(DM_ADOConn->ADOConn(),
        QStringLiteral("select %1 from Events where RecordID = ?").arg(QLatin1String(name)), {recordId});
}

// Objects given to deleteLater stay alive until control returns to the event loop that owns them,
// which does not happen inside a test function. Asking for this event type by name destroys them
// at once, for all receivers.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The calendar's alarm check and the events it posts: the pending window shows, and its grid takes the rows, in
// the events after the check's.
void checkAlarms()
{
    FMySch->store().checkAlarms();
    QCoreApplication::sendPostedEvents();
}

// Follow-up reminders "提醒1" ... numbered from 1001, all starting then, written as a statement over many rows writes them.
void insertReminders(int count, const QDateTime& start)
{
    // The recursive part counts from 1 up to count, so 2000 gives records 1001 to 3000 with keys
    // "1" to "2000", each 30 minutes long. The bound values follow the question marks in order:
    // count, start, end, resource. The rows go past the store, so it knows nothing of them until
    // it loads its events again.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                       "insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, AlarmSet, "
                       "AlarmAdvance, AlarmAdvanceType, SnoozeTime, RepeatCode, RepeatRangeEnd, UserField0, UserField1) "
                       "select 1000 + i, ?, ?, ?, '提醒' || i, 1, 15, 0, '1899-12-30 00:00:00', 0, "
                       "'1899-12-30 00:00:00', '1', cast(i as text) from n"),
        {count, DbDates::text(start), DbDates::text(start.addSecs(1800)), FMySch->store().resourceId()}));
}

// Rows the pending-reminder window's grid holds.
int gridRows()
{
    // No window, no grid and no model all count as 0 rows, so a 0 does not prove that the window
    // is there; check FNoticeWin as well.
    const auto* grid = FNoticeWin ? FNoticeWin->findChild<QTableView*>(QStringLiteral("AdvSG_notice")) : nullptr;
    return grid && grid->model() ? grid->model()->rowCount() : 0;
}
} // namespace

// Qt Test runs the private slots as tests, apart from init and cleanup, which it calls around each
// test and each data row, and the _data slots, which fill the table for the test of the same name.
// As the class is declared in a .cpp file, its moc output has to be included at the end.
class MySchTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsHiddenAndOnlyHides();
    void todayMarkMovesOnAtMidnight();
    void dueReminderComesToThePendingWindow();
    void pendingListKeepsTheOrderOfFirstAlert();
    void quietWhile_data();
    void quietWhile();
    void checkNoticeRebuildsThePendingWindow();
    void rebuildingNeedsAWindowAndNoDealing();
    void clearingMovesOrDisarms_data();
    void clearingMovesOrDisarms();
    void postponedReminderComesBackLater();
    void doMyEventDropsOnlyTheReplacedReminder();
    void manyRemindersAtOnce();
    void dueRemindersComeInOneAlertAndTheRowsAfterTheWindow();
    void timerCheckIsAnEventOfItsOwnAfterTheLoad();
    void reminderDeletedElsewhereLeavesThePendingWindow();
    void eventDialogDisarmsAPendingReminder();
    void cancelledEventDialogChangesNothing();

private:
    // A reminder through the calendar window, as the other windows write them.
    void addReminder(const QString& kind, const QString& key, const QString& description, const QDateTime& start,
        const QString& lunar = {})
    {
        // Each event ends 29 minutes after it starts, so one from 0:01 ends at 0:30. A failed
        // check here leaves just this helper; the calling test goes on, though it is already
        // marked as failed.
        QString error;
        QVERIFY2(FMySch->DoMyEvent(
                     kind, key, description, description, lunar, start, start.addSecs(29 * 60), true, 0, &error),
            qPrintable(error));
    }

    // Both are made in init and dropped in cleanup, after the windows that work on the folder's
    // database are gone.
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
};

void MySchTest::init()
{
    // The clock stands still at 10:00 on a Tuesday, so due times and overdue texts come out the
    // same on every run. It is set before the windows are built, because they take today's date
    // from it.
    Clock::setFixed(at(2024, 9, 17, 10));
    m_folder = std::make_unique<AppFolder>();
    m_messages = std::make_unique<ScriptedMessages>();
    // The expected texts such as "2024-9-17 0:01:00" depend on this format; without it they would
    // follow the machine's settings.
    ShortDateFormat::set(QStringLiteral("yyyy-M-d"));
    QVERIFY(m_folder->openDataModule());
    // These globals have no other owner here; cleanup deletes both.
    FMainFrm = new TFMainFrm;
    FMySch = new TFMySch;
    // The tests run the alarm check themselves.
    FMySch->store().setAlarmTimerEnabled(false);
}

void MySchTest::cleanup()
{
    // The windows go first, while the database they use is still open. The pending window has no
    // parent to delete it, so the check for a null FNoticeWin shows that it went with the calendar
    // window once the deferred deletes ran.
    delete FMySch.data();
    delete FMainFrm.data();
    flushDeletes();
    QVERIFY(!FNoticeWin);
    // The message check needs m_messages, so it comes before the reset. The clock goes back last,
    // so the next test does not inherit a fixed or running time.
    VERIFY_MESSAGES(*m_messages);
    m_messages.reset();
    m_folder.reset();
    Clock::reset();
}

void MySchTest::startsHiddenAndOnlyHides()
{
    QVERIFY(!FMySch->isVisible());
    QCOMPARE(FMySch->windowTitle(), QStringLiteral("日历"));
    QVERIFY(FMySch->store().isConnected());
    QCOMPARE(FMySch->store().resourceId(), 1);
    // Closing must hide the window and not delete it, since other code goes on using FMySch.
    // Running the deferred deletes brings out a delete-on-close, which would turn the pointer
    // null.
    FMySch->show();
    FMySch->close();
    flushDeletes();
    QVERIFY(FMySch && !FMySch->isVisible());
}

void MySchTest::todayMarkMovesOnAtMidnight()
{
    // The window from init was built under the fixed clock, so it is made again under one that
    // runs, starting two seconds before midnight. The alarm timer has to be switched off again for
    // the new store.
    delete FMySch.data();
    Clock::setRunningFrom(QDateTime(QDate(2024, 9, 17), QTime(23, 59, 58)));
    FMySch = new TFMySch;
    FMySch->store().setAlarmTimerEnabled(false);
    auto* nav = FMySch->findChild<QCalendarWidget*>(QStringLiteral("VpCal_main"));
    const QDate tuesday(2024, 9, 17);
    const QDate wednesday(2024, 9, 18);
    QCOMPARE(nav->dateTextFormat(tuesday).foreground().color(), QColor(Qt::red));
    QCOMPARE(nav->dateTextFormat(tuesday).fontWeight(), int(QFont::Bold));
    // A day that was never marked has no weight property at all. Testing for the property and not
    // for a normal weight also proves, after midnight, that the old mark was removed and not just
    // painted over.
    QVERIFY(!nav->dateTextFormat(wednesday).hasProperty(QTextFormat::FontWeight));
    // Past midnight the red day is the new one, without the window being opened again.
    QTRY_COMPARE_WITH_TIMEOUT(nav->dateTextFormat(wednesday).fontWeight(), int(QFont::Bold), 10000);
    QCOMPARE(nav->dateTextFormat(wednesday).foreground().color(), QColor(Qt::red));
    QVERIFY(!nav->dateTextFormat(tuesday).hasProperty(QTextFormat::FontWeight));
    QVERIFY(!nav->dateTextFormat(tuesday).hasProperty(QTextFormat::ForegroundBrush));
}

void MySchTest::dueReminderComesToThePendingWindow()
{
    addReminder(QStringLiteral("2"), QStringLiteral("42"), QStringLiteral("张三：生日提醒"), at(2024, 9, 17, 0, 1));
    // This one starts the next morning, so it must not appear among the due ones at 10:00 today.
    addReminder(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("回访"), at(2024, 9, 18, 9, 30));
    QVERIFY(!FNoticeWin);
    checkAlarms();
    QVERIFY(FNoticeWin);
    QVERIFY(FNoticeWin->isVisible());
    // A window of its own, with its own taskbar button.
    QVERIFY(FNoticeWin->isWindow());
    QVERIFY(!FNoticeWin->parentWidget());
    QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("1个提醒"));
    QCOMPARE(FNoticeWin->reminderCount(), 1);
    // Rows of cell() count from 1 here, while columns count from 0: record number, subject, due
    // text, kind, key and start time.
    QCOMPARE(FNoticeWin->cell(1, 0), QStringLiteral("1"));
    QCOMPARE(FNoticeWin->cell(1, 1), QStringLiteral("张三：生日提醒"));
    QCOMPARE(FNoticeWin->cell(1, 2), QStringLiteral("[今日寿星]"));
    QCOMPARE(FNoticeWin->cell(1, 3), QStringLiteral("2"));
    QCOMPARE(FNoticeWin->cell(1, 4), QStringLiteral("42"));
    QCOMPARE(FNoticeWin->cell(1, 5), QStringLiteral("2024-9-17 0:01:00 星期二"));
    QCOMPARE(FNoticeWin->findChild<QLabel*>(QStringLiteral("ST_subject"))->text(), QStringLiteral("张三：生日提醒"));
    QCOMPARE(FNoticeWin->findChild<QLabel*>(QStringLiteral("ST_beginTime"))->text(),
        QStringLiteral("开始时间: 2024-9-17 0:01:00 星期二"));
    // Every check alerts again; the reminder stays one row.
    TFNoticeWin* window = FNoticeWin;
    checkAlarms();
    QCOMPARE(FNoticeWin.data(), window);
    QCOMPARE(FMySch->noticeIds(), QStringList {QStringLiteral("1")});
    QCOMPARE(FNoticeWin->reminderCount(), 1);
}

void MySchTest::pendingListKeepsTheOrderOfFirstAlert()
{
    // Record numbers follow the order of adding: 1 starts at 11:00, 2 at 9:00 and 3 at 12:00. At
    // 10:00 just record 2 is due.
    addReminder(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("甲"), at(2024, 9, 17, 11));
    addReminder(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("乙"), at(2024, 9, 17, 9));
    addReminder(QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("丙"), at(2024, 9, 17, 12));
    checkAlarms();
    QCOMPARE(FMySch->noticeIds(), QStringList {QStringLiteral("2")});
    Clock::setFixed(at(2024, 9, 17, 12));
    checkAlarms();
    // At 12:00 records 1 and 3 are due too and join behind 2, which was there first. The list is
    // therefore 2, 1, 3 and not in order of record number.
    QCOMPARE(FMySch->noticeIds(), (QStringList {QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3")}));
    QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("3个提醒"));
    QCOMPARE(FNoticeWin->cell(1, 1), QStringLiteral("乙"));
    QCOMPARE(FNoticeWin->cell(2, 1), QStringLiteral("甲"));
    QCOMPARE(FNoticeWin->cell(3, 1), QStringLiteral("丙"));
    // It started at 11:00 and the clock now says 12:00, so it is one hour overdue.
    QCOMPARE(FNoticeWin->cell(2, 2), QStringLiteral("已过期 1 小时"));
}

void MySchTest::quietWhile_data()
{
    // The number picks the case in the switch of quietWhile; quiet says whether the check must
    // leave both the pending list and the window alone.
    QTest::addColumn<int>("situation");
    QTest::addColumn<bool>("quiet");
    QTest::newRow("dealing") << 0 << true;
    QTest::newRow("login window") << 1 << true;
    QTest::newRow("login window with another caption") << 2 << false;
    QTest::newRow("calendar in front") << 3 << true;
    QTest::newRow("event dialog in front") << 4 << true;
    QTest::newRow("main window in front") << 5 << false;
}

void MySchTest::quietWhile()
{
    QFETCH(int, situation);
    QFETCH(bool, quiet);
    addReminder(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("回访"), at(2024, 9, 17, 9, 30));
    std::unique_ptr<QWidget> other;
    // Activation is carried out by the window system some time after the call, so the helper waits
    // for it. The front-window cases would mean nothing if the check ran before the window was
    // active.
    const auto bringToFront = [](QWidget* w) {
        w->show();
        w->activateWindow();
        return QTest::qWaitForWindowActive(w);
    };
    switch (situation) {
    case 0:
        FMySch->setDealing(true);
        break;
    case 1:
    case 2:
        // The login window is built but never shown: its existence with its own caption is enough
        // to keep reminders quiet. Changing the caption ends that, as the second row proves.
        other = std::make_unique<TFLogin>();
        if (situation == 2)
            other->setWindowTitle(QStringLiteral("解锁"));
        break;
    case 3:
        QVERIFY(bringToFront(FMySch));
        break;
    case 4:
        other = std::make_unique<TDlgEventEdit>();
        QVERIFY(bringToFront(other.get()));
        break;
    case 5:
        QVERIFY(bringToFront(FMainFrm));
        break;
    }
    // A quiet check must leave no trace at all, neither a number in the pending list nor a hidden
    // window.
    checkAlarms();
    QCOMPARE(FMySch->noticeIds().isEmpty(), quiet);
    QCOMPARE(FNoticeWin.isNull(), quiet);
    if (!quiet)
        return;
    // Once the reason is gone the reminder shows at the next check.
    FMySch->setDealing(false);
    // All the possible reasons are undone together, whichever one this row used. The main window
    // then comes to the front, a situation the last row shows to be no hindrance.
    other.reset();
    FMySch->hide();
    QVERIFY(bringToFront(FMainFrm));
    checkAlarms();
    QCOMPARE(FMySch->noticeIds(), QStringList {QStringLiteral("1")});
    QVERIFY(FNoticeWin && FNoticeWin->isVisible());
}

void MySchTest::checkNoticeRebuildsThePendingWindow()
{
    addReminder(QStringLiteral("2"), QStringLiteral("42"), QStringLiteral("张三：生日提醒"), at(2024, 9, 17, 0, 1));
    checkAlarms();
    // A QPointer turns null when its window is destroyed, which lets the test see the old window
    // go; a plain pointer would be left dangling.
    QPointer<TFNoticeWin> first = FNoticeWin.data();
    DM_ADOConn->checkNotice();
    // It comes back once the window being shown is on screen.
    QCOMPARE(FNoticeWin.data(), first.data());
    // The rebuild is queued by checkNotice, so the old window is still the current one until the
    // events run.
    QCoreApplication::processEvents();
    QVERIFY(FNoticeWin && FNoticeWin != first);
    QVERIFY(!FNoticeWin->parentWidget());
    QVERIFY(FNoticeWin->isVisible());
    QVERIFY(FNoticeWin->isMinimized());
    QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("1个提醒"));
    // From 0:01 to 10:00 is 9 hours 59 minutes, shown as 9 full hours. The rebuilt window works
    // out this text itself, while an alert brings its own wording, checked further down.
    QCOMPARE(FNoticeWin->cell(1, 2), QStringLiteral("已过期 9 小时(生日提醒：9月17日)"));
    flushDeletes();
    QVERIFY(!first);
    // An alert keeps a minimized window minimized and shows the alert's text again.
    checkAlarms();
    QVERIFY(FNoticeWin->isMinimized());
    QCOMPARE(FNoticeWin->cell(1, 2), QStringLiteral("[今日寿星]"));
}

void MySchTest::rebuildingNeedsAWindowAndNoDealing()
{
    addReminder(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("回访"), at(2024, 9, 17, 9, 30));
    // No window yet: the rebuild makes none.
    FMySch->reOpen();
    QVERIFY(!FNoticeWin);
    checkAlarms();
    TFNoticeWin* window = FNoticeWin;
    FMySch->setDealing(true);
    // While a reminder is being dealt with, the rebuild must not replace the window under the
    // user's hands, so the same object has to remain.
    FMySch->reOpen();
    QCOMPARE(FNoticeWin.data(), window);
    FMySch->setDealing(false);
    // With the pending list emptied the new window stays hidden.
    QString error;
    // With the create flag false the call just removes the event of this kind and key; the empty
    // dates are not used for a new one.
    QVERIFY(FMySch->DoMyEvent(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("清除"), QStringLiteral("清除"),
        QString(), QDateTime(), QDateTime(), false, 0, &error));
    QVERIFY(FMySch->noticeIds().isEmpty());
    FMySch->reOpen();
    QVERIFY(FNoticeWin && FNoticeWin != window);
    QVERIFY(!FNoticeWin->isVisible());
}

void MySchTest::clearingMovesOrDisarms_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("lunar");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QString>("newStart");
    // Reminders that do not repeat are switched off and keep their start time.
    QTest::newRow("one-off") << "1" << at(2024, 9, 17, 9, 30) << QString() << false << "2024-09-17 09:30:00";
    QTest::newRow("special once") << "4" << at(2024, 9, 17, 0, 1) << QString() << false << "2024-09-17 00:01:00";
    QTest::newRow("yearly birthday") << "2" << at(2024, 9, 17, 0, 1) << QString() << true << "2025-09-17 00:01:00";
    // 17 September 2024 is the 15th day of the 8th lunar month, and the next such day is 6 October
    // 2025. Clearing therefore moves the event to that date, not to the same solar date a year
    // later as in the row above.
    QTest::newRow("lunar birthday") << "2" << at(2024, 9, 17, 0, 1) << "1990-8-15" << true << "2025-10-06 00:01:00";
    QTest::newRow("lunar special yearly")
        << "5" << at(2024, 9, 17, 0, 1) << "2000-8-15" << true << "2025-10-06 00:01:00";
}

void MySchTest::clearingMovesOrDisarms()
{
    QFETCH(QString, kind);
    QFETCH(QDateTime, start);
    QFETCH(QString, lunar);
    QFETCH(bool, armed);
    QFETCH(QString, newStart);
    addReminder(kind, QStringLiteral("42"), QStringLiteral("生日"), start, lunar);
    checkAlarms();
    QCOMPARE(FMySch->noticeIds(), QStringList {QStringLiteral("1")});
    // The event is the first in a new database, so its record number is 1. Clearing has to change
    // both the pending list and the stored row, and both are looked at.
    QVERIFY(FMySch->ToDeleteEvent(QStringLiteral("1")));
    QVERIFY(FMySch->noticeIds().isEmpty());
    QCOMPARE(column(1, "AlarmSet").toInt(), armed ? 1 : 0);
    QCOMPARE(column(1, "StartTime").toString(), newStart);
    // The end must move along with the start: 0:01 plus 29 minutes gives 00:30 on the new day.
    // Taking the first ten characters of newStart gives that day, and both lunar rows start at
    // 0:01, so the fixed time fits them.
    if (!lunar.isEmpty())
        QCOMPARE(column(1, "EndTime").toString(), newStart.left(10) + QStringLiteral(" 00:30:00"));
    // Cleared, it stays quiet.
    checkAlarms();
    QVERIFY(FMySch->noticeIds().isEmpty());
    // A number that is not loaded is left alone.
    QVERIFY(!FMySch->ToDeleteEvent(QStringLiteral("99")));
}

void MySchTest::postponedReminderComesBackLater()
{
    addReminder(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("回访"), at(2024, 9, 17, 9, 30));
    checkAlarms();
    // Postponing takes the reminder off the pending list but leaves its alarm on, with the new
    // time in SnoozeTime. With 10:15 chosen, the check at 10:14 finds nothing and the one at 10:16
    // brings it back.
    QVERIFY(FMySch->calcSnooze(QStringLiteral("1"), at(2024, 9, 17, 10, 15)));
    QVERIFY(FMySch->noticeIds().isEmpty());
    QCOMPARE(column(1, "SnoozeTime").toString(), QStringLiteral("2024-09-17 10:15:00"));
    QCOMPARE(column(1, "AlarmSet").toInt(), 1);
    Clock::setFixed(at(2024, 9, 17, 10, 14));
    checkAlarms();
    QVERIFY(FMySch->noticeIds().isEmpty());
    Clock::setFixed(at(2024, 9, 17, 10, 16));
    checkAlarms();
    QCOMPARE(FMySch->noticeIds(), QStringList {QStringLiteral("1")});
    QVERIFY(!FMySch->calcSnooze(QStringLiteral("99"), at(2024, 9, 18)));
}

void MySchTest::doMyEventDropsOnlyTheReplacedReminder()
{
    addReminder(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("回访"), at(2024, 9, 17, 9, 30));
    // Same key, other kind: an event is found by both together, so removing kind 1 with key 5 must
    // not touch this one.
    addReminder(QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("张三：生日提醒"), at(2024, 9, 17, 0, 1));
    checkAlarms();
    QCOMPARE(FMySch->noticeIds(), (QStringList {QStringLiteral("1"), QStringLiteral("2")}));
    QString error;
    // Only deleted: its reminder leaves, the other one stays where it was.
    QVERIFY(FMySch->DoMyEvent(QStringLiteral("1"), QStringLiteral("6"), QStringLiteral("清除"), QStringLiteral("清除"),
        QString(), QDateTime(), QDateTime(), false, 0, &error));
    // Nothing has key 6, so the call succeeds without removing anything.
    QCOMPARE(FMySch->noticeIds(), (QStringList {QStringLiteral("1"), QStringLiteral("2")}));
    QVERIFY(FMySch->DoMyEvent(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("清除"), QStringLiteral("清除"),
        QString(), QDateTime(), QDateTime(), false, 0, &error));
    QCOMPARE(FMySch->noticeIds(), QStringList {QStringLiteral("2")});
    QCOMPARE(FNoticeWin->reminderCount(), 1);
    QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("1个提醒"));
    // Replaced by one still due: the new event comes at the next check.
    addReminder(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("回访"), at(2024, 9, 17, 9, 45));
    // Writing the new event takes nothing into the pending list by itself. It gets record number 3
    // and joins at the end with the next check.
    QCOMPARE(FMySch->noticeIds(), QStringList {QStringLiteral("2")});
    checkAlarms();
    QCOMPARE(FMySch->noticeIds(), (QStringList {QStringLiteral("2"), QStringLiteral("3")}));
}

void MySchTest::manyRemindersAtOnce()
{
    addReminder(QStringLiteral("2"), QStringLiteral("42"), QStringLiteral("张三：生日提醒"), at(2024, 9, 17, 0, 1));
    addReminder(QStringLiteral("2"), QStringLiteral("43"), QStringLiteral("李四：生日提醒"), at(2024, 9, 17, 0, 1));
    addReminder(QStringLiteral("4"), QStringLiteral("7"), QStringLiteral("特别提醒"), at(2024, 9, 17, 8));
    addReminder(QStringLiteral("1"), QStringLiteral("42"), QStringLiteral("回访"), at(2024, 9, 17, 9));
    checkAlarms();
    QCOMPARE(FMySch->noticeIds().size(), 4);
    // Builds a request of 29 minutes. For a removal the start is invalid and so is the end worked
    // out from it, which does no harm as create is false. The description holds Chinese text and
    // so has to be read as UTF-8.
    const auto request = [](const char* kind, const char* key, const char* text, const QDateTime& start, bool create) {
        ReminderRequest r;
        r.kind = QLatin1String(kind);
        r.key = QLatin1String(key);
        r.description = QString::fromUtf8(text);
        r.begin = start;
        r.end = start.addSecs(29 * 60);
        r.create = create;
        return r;
    };
    const auto count = [](const char* where) {
        return Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select count(*) from Events where ") + where).toInt();
    };
    // A request that cannot be written: nothing of the others is either.
    QString error;
    ReminderRequest wrong = request("2", "44", "王五", at(2025, 1, 1, 0, 1), true);
    // An event that ends when it starts is refused. The valid request stands before it in the
    // list, so an unchanged row for key 42 proves that nothing is kept from a batch that fails.
    wrong.end = wrong.begin;
    QVERIFY(!Reminders::DoMyEvents(
        FMySch->store(), {request("2", "42", "张三：新", at(2025, 9, 17, 0, 1), true), wrong}, &error));
    QCOMPARE(error, QStringLiteral("提醒的结束时间必须晚于开始时间。"));
    QCOMPARE(count("UserField0 = '2' and UserField1 = '42' and Description = '张三：生日提醒'"), 1);

    // Replaced, removed and added at once; the special kinds share their keys; the contact record keeps its own.
    QVERIFY2(Reminders::DoMyEvents(FMySch->store(),
                 {request("2", "42", "张三：新", at(2025, 9, 17, 0, 1), true),
                     request("2", "43", "", QDateTime(), false), request("5", "7", "每年", at(2025, 3, 1, 8), true),
                     request("2", "45", "赵六", at(2025, 2, 1, 0, 1), true)},
                 &error),
        qPrintable(error));
    QCOMPARE(count("UserField0 = '2' and UserField1 = '42'"), 1);
    QCOMPARE(count("UserField0 = '2' and UserField1 = '42' and Description = '张三：新'"), 1);
    QCOMPARE(count("UserField0 = '2' and UserField1 = '43'"), 0);
    // Kinds 4 and 5 count as one reminder per key: writing the yearly one removed the one-time one
    // with key 7.
    QCOMPARE(count("UserField0 in ('4', '5') and UserField1 = '7'"), 1);
    QCOMPARE(count("UserField0 = '5' and UserField1 = '7' and RepeatCode = 6"), 1);
    QCOMPARE(count("UserField0 = '2' and UserField1 = '45'"), 1);
    QCOMPARE(count("UserField0 = '1' and UserField1 = '42'"), 1);
    // The replaced and removed reminders leave the pending list; the contact record stays.
    DM_ADOConn->checkNotice();
    QCoreApplication::processEvents();
    // The calls went to the store and not through the calendar window, so the pending list catches
    // up in checkNotice. The new events start in 2025 and are not due, which leaves the contact
    // record alone.
    QCOMPARE(FMySch->noticeIds().size(), 1);
}

void MySchTest::dueRemindersComeInOneAlertAndTheRowsAfterTheWindow()
{
    insertReminders(2000, at(2024, 9, 17, 8));
    CalendarStore& store = FMySch->store();
    // The rows were written directly to the database, so the store has to load them before a check
    // can find them.
    QVERIFY(store.loadEvents());
    QSignalSpy alerts(&store, &CalendarStore::alerted);
    // The spies tell how the list was filled: one reset for the whole batch, where adding rows one
    // by one would show up as inserts and make 2000 reminders slow.
    QSignalSpy resets(FMySch->pendingList(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(FMySch->pendingList(), &QAbstractItemModel::rowsInserted);
    store.checkAlarms();
    // One alert with every due reminder.
    QCOMPARE(alerts.size(), 1);
    const QList<int> due = alerts.first().first().value<QList<int>>();
    QCOMPARE(due.size(), 2000);
    QCOMPARE(due.first(), 1001);
    QCOMPARE(due.last(), 3000);
    // The check makes the window, with its caption; it shows, and its grid gets the rows all at once, in the
    // events after the check's.
    QVERIFY(FNoticeWin);
    QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("2000个提醒"));
    QCOMPARE(gridRows(), 0);
    QTRY_VERIFY(FNoticeWin->isVisible());
    QTRY_COMPARE(gridRows(), 2000);
    QCOMPARE(FNoticeWin->findChild<QLabel*>(QStringLiteral("ST_subject"))->text(), QStringLiteral("提醒1"));
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inserts.size(), 0);
    const auto* grid = FNoticeWin->findChild<QTableView*>(QStringLiteral("AdvSG_notice"));
    QCOMPARE(grid->currentIndex().row(), 0);
    // The model counts its rows from 0, so row 1999 is the 2000th reminder.
    QCOMPARE(grid->model()->index(1999, PendingReminderModel::Subject).data().toString(), QStringLiteral("提醒2000"));
    QCOMPARE(grid->model()->index(1999, PendingReminderModel::DueText).data().toString(),
        QStringLiteral("已过期 2 小时"));
    // Record number, kind, key and start time are there for the code to use; the user sees the
    // subject and the due text.
    for (int hidden : {0, 3, 4, 5})
        QVERIFY(grid->isColumnHidden(hidden));
    // The next check finds them all again: the rows stay as they are.
    checkAlarms();
    QCOMPARE(alerts.size(), 2);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inserts.size(), 0);
    QCOMPARE(gridRows(), 2000);
}

void MySchTest::timerCheckIsAnEventOfItsOwnAfterTheLoad()
{
    // These are due at 8:00 on the next day. No load is asked for here, as the timer's check has
    // to do that itself after the change of day.
    insertReminders(2000, at(2024, 9, 18, 8));
    CalendarStore& store = FMySch->store();
    store.setIncrementalLoading(1);
    // The next morning the timer's check loads the events of the new day's range first, in slices.
    Clock::setFixed(at(2024, 9, 18, 9));
    QObject context;
    bool windowWithALoad = false;
    QSignalSpy reloaded(&store, &CalendarStore::reloaded);
    // The load's last event may not also run the check, or the user would wait for both at once.
    // If it did, the window would already exist when the queued call runs and the flag would be
    // set. The flag keeps a true value over several loads.
    connect(&store, &CalendarStore::reloaded, &context, [&] {
        // Queued now, this runs once the event that ended the load is over.
        QMetaObject::invokeMethod(
            &context, [&] { windowWithALoad = windowWithALoad || FNoticeWin; }, Qt::QueuedConnection);
    });
    // From here the store's own timer drives the check; the waits below run the event loop so that
    // it can fire.
    store.setAlarmTimerEnabled(true);
    QTRY_VERIFY(FNoticeWin);
    QVERIFY(reloaded.size() > 0);
    QCOMPARE(store.activeDate(), QDate(2024, 9, 18));
    // The check and the window came in an event after the one that ended the load.
    QVERIFY(!windowWithALoad);
    QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("2000个提醒"));
    QTRY_COMPARE(gridRows(), 2000);
    // The timer is stopped before cleanup, as in the other tests, so that no check starts while
    // the windows are taken down.
    store.setAlarmTimerEnabled(false);
}

void MySchTest::reminderDeletedElsewhereLeavesThePendingWindow()
{
    addReminder(QStringLiteral("2"), QStringLiteral("42"), QStringLiteral("张三：生日提醒"), at(2024, 9, 17, 0, 1));
    addReminder(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("回访"), at(2024, 9, 17, 9, 30));
    checkAlarms();
    QCOMPARE(FMySch->noticeIds().size(), 2);
    // Deleting a customer clears his reminders through the store, not through this window.
    QString error;
    // Going to the store directly removes the event but tells the calendar window nothing;
    // checkNotice is what brings the pending list and window up to date.
    QVERIFY2(Reminders::DoMyEvent(
                 FMySch->store(), QStringLiteral("2"), QStringLiteral("42"), {}, {}, {}, {}, {}, false, 0, &error),
        qPrintable(error));
    DM_ADOConn->checkNotice();
    QCoreApplication::processEvents();
    QCOMPARE(FMySch->noticeIds(), QStringList {QStringLiteral("2")});
    QVERIFY(FNoticeWin);
    QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("1个提醒"));
    QCOMPARE(FNoticeWin->reminderCount(), 1);
    QCOMPARE(FNoticeWin->cell(1, 1), QStringLiteral("回访"));
}

void MySchTest::eventDialogDisarmsAPendingReminder()
{
    addReminder(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("甲"), at(2024, 9, 17, 8));
    addReminder(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("乙"), at(2024, 9, 17, 9));
    addReminder(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("丙"), at(2024, 9, 17, 9, 30));
    checkAlarms();
    QCOMPARE(FMySch->noticeIds().size(), 3);
    // The dialog is modal and openEvent does not return until it closes, so what to do with it has
    // to be set up beforehand. Each openEvent that shows a dialog needs its own call.
    const auto disarm = [] {
        ModalDriver::whenModal<TDlgEventEdit>([](TDlgEventEdit* dialog) {
            dialog->findChild<QCheckBox*>(QStringLiteral("chkAlarmSet"))->setChecked(false);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        });
    };
    disarm();
    FMySch->openEvent(QStringLiteral("2"));
    QVERIFY(!ModalDriver::timedOut());
    // Disarming in the dialog takes the reminder out at once, without another check. The rows
    // below close up, so record 3 moves from row 3 to row 2.
    QCOMPARE(FMySch->noticeIds(), (QStringList {QStringLiteral("1"), QStringLiteral("3")}));
    QCOMPARE(column(2, "AlarmSet").toInt(), 0);
    QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("2个提醒"));
    QCOMPARE(FNoticeWin->reminderCount(), 2);
    QCOMPARE(FNoticeWin->cell(2, 1), QStringLiteral("丙"));
    // A number not in the pending list opens nothing.
    FMySch->openEvent(QStringLiteral("2"));
    // The last reminders leave: the window is emptied and hidden, not left with rows to clear twice.
    disarm();
    FMySch->openEvent(QStringLiteral("1"));
    disarm();
    FMySch->openEvent(QStringLiteral("3"));
    QVERIFY(!ModalDriver::timedOut());
    QVERIFY(FMySch->noticeIds().isEmpty());
    QCOMPARE(FNoticeWin->reminderCount(), 0);
    QVERIFY(!FNoticeWin->isVisible());
}

void MySchTest::cancelledEventDialogChangesNothing()
{
    addReminder(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("甲"), at(2024, 9, 17, 8));
    checkAlarms();
    ModalDriver::whenModal<TDlgEventEdit>([](TDlgEventEdit* dialog) {
        // The box is changed before cancelling so that there is an edit to throw away. Both the
        // pending list and the stored row must still show the reminder as armed.
        dialog->findChild<QCheckBox*>(QStringLiteral("chkAlarmSet"))->setChecked(false);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    FMySch->openEvent(QStringLiteral("1"));
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(FMySch->noticeIds(), QStringList {QStringLiteral("1")});
    QCOMPARE(column(1, "AlarmSet").toInt(), 1);
}

ORVANE_TEST_CLASS(MySchTest)

#include "tst_mysch.moc"
