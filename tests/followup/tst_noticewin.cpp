/*
 * Exercises the reminder window from due events in a test book to what the user sees and what the
 * book holds afterwards. Reminders are written to Events, an alarm check turns the due ones into
 * pending rows, and the tests then press the window's commands and read back both the rows and the
 * table. Around each test, init() builds a new fixture and hooks the notice check and a
 * customer-card stub into the program, and cleanup() undoes that and checks that no window is
 * left. Window creation, deletion and grid filling happen in later events, so the helpers deliver
 * those events before a test looks. The last tests follow which windows Qt blocks while modal
 * windows are nested.
 */
#include "app/RoomLinks.h"
#include "core/logic/UnitDM.h"
#include "followup/CommList.h"
#include "followup/FollowupLinks.h"
#include "followup/MySch.h"
#include "followup/NoticeWin.h"
#include "followup/logic/PendingReminders.h"
#include "messaging/GroupSend.h"
#include "platform/DataGrid.h"
#include "platform/FormBase.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "tests/followup/FollowupFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/Peers.h"
#include "tests/support/SqlTrace.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QWindow>
#include <QtTest>

using F = FollowupFixture;

namespace {
// Objects given to deleteLater() go only when their DeferredDelete event is delivered, normally on
// return to the event loop. A test has to force that here before it can expect a QPointer such as
// FNoticeWin to have become null.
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

// Makes an event that runs 29 minutes, with the description used for two of the texts. The id
// returned is the highest in Events, which is the new one as long as ids grow. If DoMyEvent fails
// there is only a warning, and the id is that of some earlier event.
int reminder(const QString& kind, const QString& key, const QString& description, const QDateTime& start)
{
    QString error;
    if (!FMySch->DoMyEvent(
            kind, key, description, description, QString(), start, start.addSecs(29 * 60), true, 0, &error))
        qWarning("%s", qPrintable(error));
    return F::value(QStringLiteral("select max(RecordID) from Events")).toInt();
}

// Placeholders can bind values but not column names, so the name goes into the statement as text
// and must be a plain column of Events; the id is bound.
QVariant column(int recordId, const char* name)
{
    return F::value(QStringLiteral("select %1 from Events where RecordID = ?").arg(QLatin1String(name)), {recordId});
}

// Looks the button up on the current FNoticeWin at each call, because showing another window
// replaces that window and with it the buttons.
QPushButton* commandOf(const char* name)
{
    return child<QPushButton>(FNoticeWin, name);
}

// The grid as the user finds it: its rows come an event after the window is shown.
QTableView* gridOf()
{
    // The wait also ends at once when there is no window, so a test without one does not sit out
    // the timeout. Events run while it waits, and a timeout gives only a warning.
    if (!QTest::qWaitFor([] { return !FNoticeWin || FNoticeWin->rowsShown(); }))
        qWarning("the reminder window showed no rows in time");
    return child<QTableView>(FNoticeWin, "AdvSG_notice");
}

// Rows are counted from 1 as in the window's own calls, the model's from 0: {1, 3} selects model
// rows 0 and 2 over their full width. The former selection is replaced but the current index stays
// where it was, so a test that needs a certain current row calls selectAdvGridRow() too.
void selectRows(const QList<int>& rows)
{
    QItemSelection selection;
    for (int row : rows) {
        const QModelIndex left = gridOf()->model()->index(row - 1, 0);
        const QModelIndex right = gridOf()->model()->index(row - 1, PendingReminderModel::ColumnCount - 1);
        selection.select(left, right);
    }
    gridOf()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

/** A window of the program, as any window the user opens: showing it runs the notice check. */
class SomeWindow : public FormBase
{
public:
    SomeWindow() { resize(200, 100); }
};

/** Follows which windows Qt holds blocked behind a modal window. */
class BlockWatch : public QObject
{
public:
    // Windows blocked right now, each listed once, in the order they were blocked. The QPointer of
    // a window destroyed while blocked turns null but keeps its place in the list.
    QList<QPointer<QObject>> blocked;

protected:
    // Meant to be installed on qApp, where it sees the events of all widgets; child widgets are
    // passed over, so that only windows are recorded.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow())
            return false;
        if (event->type() == QEvent::WindowBlocked && !blocked.contains(watched))
            blocked << watched;
        else if (event->type() == QEvent::WindowUnblocked)
            blocked.removeAll(watched);
        // False lets the event travel on to its receiver, so watching does not change how blocking
        // works.
        return false;
    }
};
} // namespace

// Qt Test calls init() before and cleanup() after each test, and for a data-driven test around
// each row that its _data slot adds. The same object serves all of them, so a member keeps its
// value from one test to the next unless init() resets it.
class NoticeWinTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rowsCaptionAndLabels();
    void commandsFollowTheRow_data();
    void commandsFollowTheRow();
    void handlingOpensTheCardUnderTheDealingFlag();
    void handlingAFollowUpOpensTheContactList();
    void handlingAGoneRecordDoesNothing();
    void clearingMovesOrDisarms();
    void clearingTheLastReminderClosesTheWindow();
    void aClearingThatFailsKeepsTheRow();
    void clearAll();
    void clearAllAnswersAtOnceAndWritesOnAWorker();
    void clearedRemindersStayAwayUntilTheirNextDate_data();
    void clearedRemindersStayAwayUntilTheirNextDate();
    void snoozeTheSelectedRows();
    void birthdayTextsAreStaged();
    void showingAWindowDoesNotRebuildTheRows();
    void usableOverAModalWindowOpenedBefore();
    void blocksNoWindow();
    void usableOverTheModalWindowsBeneathOnceTheNewestEnds();

private:
    // Made by init() and given up to FollowupFixture::release() in cleanup(), so each test has a
    // book of its own.
    std::unique_ptr<FollowupFixture> m_fixture;
    // What the card stub was asked to open, oldest first; emptied by init().
    QList<FollowupLinks::CardRequest> m_cards;
    // Whether the calendar counted as dealing while the card stub ran last. init() does not reset
    // it, so it means something only after the test at hand has opened a card.
    bool m_dealingInCard = false;
    // Whether FNoticeWin was still the same window after a notice check made inside the card stub;
    // like the flag above, it is set only when a card is asked for.
    bool m_sameWindowInCard = false;
};

// Puts a stub in place of the customer card: it notes the request and answers mrCancel, so no
// modal card has to be closed. While it has control it also runs a notice check, as a window shown
// from the card would.
void NoticeWinTest::init()
{
    m_fixture = std::make_unique<FollowupFixture>();
    m_cards.clear();
    FormBase::setShowHook([] { DM_ADOConn->checkNotice(); });
    FollowupLinks::setCustomerCard([this](QWidget*, const FollowupLinks::CardRequest& request) {
        m_cards << request;
        // A window shown meanwhile rebuilds nothing under the handler.
        const QPointer<TFNoticeWin> before = FNoticeWin.data();
        // Read inside the handler, since the flag is expected to be down again once the command
        // returns.
        m_dealingInCard = FMySch->isDealing();
        DM_ADOConn->checkNotice();
        // A replacement window would arrive through posted events, so they are run before the two
        // windows are compared.
        QCoreApplication::processEvents();
        m_sameWindowInCard = FNoticeWin == before;
        return int(mrCancel);
    });
}

// The hooks go first, because the card stub captures this object and a window shown during the
// release would otherwise still run the notice check. A failing QVERIFY returns at once, so the
// release stands before the checks and is done in any case.
void NoticeWinTest::cleanup()
{
    FollowupLinks::setCustomerCard({});
    FollowupLinks::setGroupSend({});
    FormBase::setShowHook(nullptr);
    const QString problems = FollowupFixture::release(m_fixture);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QVERIFY(!FNoticeWin);
    QVERIFY(!ModalDriver::timedOut());
}

// Checks the row order, the caption's count, the hidden columns and the labels that follow the
// selected row.
void NoticeWinTest::rowsCaptionAndLabels()
{
    const int a = reminder(QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("甲"), F::at(2024, 9, 17, 9));
    const int b = reminder(QStringLiteral("2"), QString::number(m_fixture->zhang), QStringLiteral("张三：生日提醒"),
        F::at(2024, 9, 17, 0, 1));
    const int c = reminder(QStringLiteral("4"), QStringLiteral("8"), QStringLiteral("丙"), F::at(2024, 9, 17, 9, 30));
    checkAlarms();
    QVERIFY(FNoticeWin && FNoticeWin->isVisible());
    QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("3个提醒"));
    // Column 0 holds the pending numbers in order.
    QCOMPARE(FNoticeWin->reminderCount(), 3);
    // The rows follow the record numbers, not the start times: the birthday begins at 00:01,
    // before the other two, and is still row 2.
    QCOMPARE(FNoticeWin->cell(1, 0), QString::number(a));
    QCOMPARE(FNoticeWin->cell(2, 0), QString::number(b));
    QCOMPARE(FNoticeWin->cell(3, 0), QString::number(c));
    QCOMPARE(FNoticeWin->cell(2, 2), QStringLiteral("[今日寿星]"));
    // Hiding a column affects only the view, so cell() could read the ids in column 0 above.
    for (int hidden : {0, 3, 4, 5})
        QVERIFY(gridOf()->isColumnHidden(hidden));
    // Row 1 is selected; a click on another row shows that one.
    QCOMPARE(child<QLabel>(FNoticeWin, "ST_subject")->text(), QStringLiteral("甲"));
    // A real click needs a point in the viewport, so the middle of the visible Subject cell is
    // used. Model row 2 is grid row 3, the reminder of 9:30.
    QTest::mouseClick(gridOf()->viewport(), Qt::LeftButton, {},
        gridOf()->visualRect(gridOf()->model()->index(2, PendingReminderModel::Subject)).center());
    QCOMPARE(child<QLabel>(FNoticeWin, "ST_subject")->text(), QStringLiteral("丙"));
    // Month, day and hour carry no leading zero, minutes and seconds do, and the weekday follows
    // the time.
    QCOMPARE(child<QLabel>(FNoticeWin, "ST_beginTime")->text(), QStringLiteral("开始时间: 2024-9-17 9:30:00 星期二"));
}

// Each row gives a kind, a key, and whether the deal and open commands should be enabled. An event
// made in the calendar has nothing to deal with but can be opened, a birthday is the reverse, and
// the other kinds allow both.
void NoticeWinTest::commandsFollowTheRow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("deal");
    QTest::addColumn<bool>("open");
    QTest::newRow("made in the calendar") << QString() << QString() << false << true;
    QTest::newRow("birthday") << "2"
                              << "1" << true << false;
    QTest::newRow("service end") << "3"
                                 << "1" << true << true;
    QTest::newRow("next contact") << "1"
                                  << "5" << true << true;
    QTest::newRow("special reminder") << "5"
                                      << "5" << true << true;
}

// With a single pending reminder its row is the selected one, so the buttons show the state for
// the kind under test.
void NoticeWinTest::commandsFollowTheRow()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(bool, deal);
    QFETCH(bool, open);
    if (kind.isEmpty()) {
        CalendarStore& store = FMySch->store();
        // An event of the user's own does not come through DoMyEvent, so it is added to the store
        // under the next free id and then written by postEvents(). It starts at 9:00, an hour
        // before the clock, and so is due.
        store.addEvent(store.nextId(QStringLiteral("Events")), F::at(2024, 9, 17, 9), F::at(2024, 9, 17, 10));
        QVERIFY(store.postEvents());
    } else {
        reminder(kind, key, QStringLiteral("提醒"), F::at(2024, 9, 17, 9));
    }
    checkAlarms();
    QVERIFY(FNoticeWin);
    QCOMPARE(commandOf("BB_deal")->isEnabled(), deal);
    QCOMPARE(commandOf("BB_OpenItem")->isEnabled(), open);
}

// Handling must reach the right customer from two kinds of key, hold the dealing flag only while
// the card is open, and leave the reminder pending.
void NoticeWinTest::handlingOpensTheCardUnderTheDealingFlag()
{
    reminder(QStringLiteral("2"), QString::number(m_fixture->zhang), QStringLiteral("张三：生日提醒"),
        F::at(2024, 9, 17, 0, 1));
    // A birthday's key is the customer's own number, but the key of kind 5 is that of a history
    // record. The customer has to be found through the record: this one belongs to li, and li is
    // what the card request must name below.
    const int notice = F::addHistory(m_fixture->li, QStringLiteral("notice"), F::at(2024, 9, 1));
    reminder(QStringLiteral("5"), QString::number(notice), QStringLiteral("李四的纪念日"), F::at(2024, 9, 17, 0, 1));
    checkAlarms();
    QCOMPARE(FNoticeWin->reminderCount(), 2);
    // Kept to show afterwards that handling did not swap the window for a new one.
    const QPointer<TFNoticeWin> window = FNoticeWin.data();

    // A birthday opens its customer's card.
    QTest::mouseClick(commandOf("BB_deal"), Qt::LeftButton);
    QCOMPARE(m_cards.size(), 1);
    QCOMPARE(m_cards[0].customId, m_fixture->zhang);
    QCOMPARE(m_cards[0].caption, QStringLiteral("客户信息编辑"));
    QCOMPARE(m_cards[0].page, -1);
    QVERIFY(m_dealingInCard);
    QVERIFY(m_sameWindowInCard);
    // Up inside the card, down after it: the flag lasts exactly as long as the handling.
    QVERIFY(!FMySch->isDealing());
    // Handling clears nothing.
    QCOMPARE(FNoticeWin.data(), window.data());
    QCOMPARE(FNoticeWin->reminderCount(), 2);

    // A special reminder opens its customer's card on "特别提醒"; a double click handles as well.
    selectRows({2});
    // Moves the current row to 2 as well, which selectRows() leaves alone.
    FNoticeWin->selectAdvGridRow(2);
    FNoticeWin->AdvSG_noticeDblClick();
    QCOMPARE(m_cards.size(), 2);
    QCOMPARE(m_cards[1].customId, m_fixture->li);
    QCOMPARE(m_cards[1].page, 1);
    QVERIFY(m_cards[1].makeCurrent);
}

// A follow-up leads to the customer's contact list and not to the card. The reminder names one
// history record, while the list has to show the whole history of that record's customer.
void NoticeWinTest::handlingAFollowUpOpensTheContactList()
{
    const int record = F::addHistory(
        m_fixture->zhang, QStringLiteral("0000001"), F::at(2024, 9, 1), F::at(2024, 9, 17, 9), QStringLiteral("报价"));
    // A second contact of the same customer that no reminder refers to; the row count of 2 below
    // proves that the list is not limited to the reminder's record.
    F::addHistory(m_fixture->zhang, QStringLiteral("0000002"), F::at(2024, 9, 5));
    reminder(QStringLiteral("1"), QString::number(record), QStringLiteral("北京贸易张三：提醒您联系"),
        F::at(2024, 9, 17, 9));
    checkAlarms();
    QString title;
    QString heading;
    // A grid cannot have -1 rows, so a list that never opened cannot be taken for an empty one.
    int rows = -1;
    bool dealing = false;
    // Registered ahead of the click, because the click returns only after the modal list has
    // closed. Everything about the list is therefore read in here, and the list closed from here.
    ModalDriver::whenModal<TFCommList>([&](TFCommList* list) {
        title = list->windowTitle();
        heading = child<QLabel>(list, "lblHeading")->text();
        rows = list->grid()->model()->rowCount();
        dealing = FMySch->isDealing();
        QTest::mouseClick(child<QPushButton>(list, "BB_Close"), Qt::LeftButton);
    });
    QTest::mouseClick(commandOf("BB_deal"), Qt::LeftButton);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(title, QStringLiteral("联系记录"));
    QCOMPARE(heading, QStringLiteral("张三历史联系记录："));
    QCOMPARE(rows, 2);
    QVERIFY(dealing);
    QVERIFY(m_cards.isEmpty());
}

// Handling a reminder whose record cannot be found must open neither card nor list, and must keep
// the row pending.
void NoticeWinTest::handlingAGoneRecordDoesNothing()
{
    // The record is gone, and a key that is no number.
    reminder(QStringLiteral("1"), QStringLiteral("999"), QStringLiteral("已删除"), F::at(2024, 9, 17, 9));
    // Pasted into a condition, this key would hold for all records; handling it is expected to
    // find none.
    reminder(QStringLiteral("4"), QStringLiteral("1 or 1=1"), QStringLiteral("坏键"), F::at(2024, 9, 17, 9, 5));
    checkAlarms();
    QCOMPARE(FNoticeWin->reminderCount(), 2);
    for (int row : {1, 2}) {
        FNoticeWin->selectAdvGridRow(row);
        FNoticeWin->BB_dealClick();
    }
    QVERIFY(m_cards.isEmpty());
    // A list that was opened without being modal, or left hidden, would still be among the
    // top-level widgets.
    for (const QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!w->inherits("TFCommList"));
    QCOMPARE(FNoticeWin->reminderCount(), 2);
}

// Clearing has two outcomes: a reminder that does not repeat loses its alarm, and a yearly one
// keeps it and moves to its next date.
void NoticeWinTest::clearingMovesOrDisarms()
{
    const int once = reminder(QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("回访"), F::at(2024, 9, 17, 9));
    const int yearly = reminder(QStringLiteral("2"), QString::number(m_fixture->zhang),
        QStringLiteral("张三：生日提醒"), F::at(2024, 9, 17, 0, 1));
    checkAlarms();
    selectRows({1, 2});
    QTest::mouseClick(commandOf("BB_clear"), Qt::LeftButton);
    QCOMPARE(column(once, "AlarmSet").toInt(), 0);
    QCOMPARE(column(yearly, "AlarmSet").toInt(), 1);
    // This year's date, 17 September at 00:01, has already passed at the clock's 10:00, so the
    // next one is in 2025.
    QCOMPARE(column(yearly, "StartTime").toString(), QStringLiteral("2025-09-17 00:01:00"));
    QVERIFY(FMySch->noticeIds().isEmpty());
    // Cleared, they stay quiet.
    checkAlarms();
    // The first reminder has no alarm any more and the second lies a year ahead, so a further
    // check finds nothing due.
    QVERIFY(FMySch->noticeIds().isEmpty());
}

// Clears the reminders one by one and follows the window from two rows to its end and to its
// successor.
void NoticeWinTest::clearingTheLastReminderClosesTheWindow()
{
    reminder(QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("回访"), F::at(2024, 9, 17, 9));
    reminder(QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("报价"), F::at(2024, 9, 17, 9, 10));
    checkAlarms();
    QVERIFY(FNoticeWin->clearEvent(1));
    QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("1个提醒"));
    QCOMPARE(FNoticeWin->cell(1, 1), QStringLiteral("报价"));
    // Row 1 again: after the first clearing the second reminder moved up into its place.
    QVERIFY(FNoticeWin->clearEvent(1));
    // The window is deleted through a deferred event, so FNoticeWin turns null only after this.
    flushDeletes();
    QVERIFY(!FNoticeWin);
    // The next alert makes a new window.
    reminder(QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("送货"), F::at(2024, 9, 17, 9, 20));
    checkAlarms();
    QVERIFY(FNoticeWin && FNoticeWin->isVisible());
    QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("1个提醒"));
}

// When the book refuses the change, the user gets a warning with the database's reason, and both
// the row and the alarm remain.
void NoticeWinTest::aClearingThatFailsKeepsTheRow()
{
    const int id = reminder(QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("回访"), F::at(2024, 9, 17, 9));
    checkAlarms();
    // raise(abort) makes any update of Events fail with this text, which gives a write error
    // without touching the file or its locks.
    QVERIFY(Db::exec(F::db(),
        QStringLiteral("create trigger stuck before update on Events begin select raise(abort, '磁盘已满'); end")));
    // Only the beginning is fixed, since the database's own message follows it; that part is
    // checked below.
    m_fixture->messages().expectPrefix(MsgIcon::Warning, QStringLiteral("无法清除提醒。\n\r\n\r"));
    QVERIFY(!FNoticeWin->clearEvent(1));
    QCOMPARE(FNoticeWin->reminderCount(), 1);
    QCOMPARE(column(id, "AlarmSet").toInt(), 1);
    QVERIFY(m_fixture->messages().shown().last().text.contains(QStringLiteral("磁盘已满")));
    QVERIFY(Db::exec(F::db(), QStringLiteral("drop trigger stuck")));
    // The reminder still alerts, once.
    checkAlarms();
    // Still one row: the failed clearing neither lost the reminder nor let the next check add it a
    // second time.
    QCOMPARE(FNoticeWin->reminderCount(), 1);
    QVERIFY(FNoticeWin->clearEvent(1));
    QCOMPARE(column(id, "AlarmSet").toInt(), 0);
}

// The command asks first. No must leave rows and alarms as they were, and Yes must disarm all five
// and close the window.
void NoticeWinTest::clearAll()
{
    for (int i = 0; i < 5; ++i)
        reminder(QStringLiteral("1"), QString::number(100 + i), QStringLiteral("回访"), F::at(2024, 9, 17, 8, i));
    checkAlarms();
    QCOMPARE(FNoticeWin->reminderCount(), 5);
    // The answer has to be lined up before the click, because the question is asked and answered
    // while the click is being handled.
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要清除所有提醒吗？"), mrNo);
    QTest::mouseClick(commandOf("BB_clearAll"), Qt::LeftButton);
    QCOMPARE(FNoticeWin->reminderCount(), 5);
    QCOMPARE(F::value(QStringLiteral("select count(*) from Events where AlarmSet = 1")).toInt(), 5);
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要清除所有提醒吗？"), mrYes);
    // Connected before the click starts the clearing, so that its end cannot be missed. The
    // signal's first argument tells whether the writing succeeded.
    QSignalSpy cleared(FMySch.data(), &TFMySch::noticesCleared);
    QTest::mouseClick(commandOf("BB_clearAll"), Qt::LeftButton);
    QVERIFY(cleared.wait(10000));
    QCOMPARE(cleared.first().first().toBool(), true);
    QCOMPARE(F::value(QStringLiteral("select count(*) from Events where AlarmSet = 1")).toInt(), 0);
    flushDeletes();
    QVERIFY(!FNoticeWin);
}

// Proves that clearing all does its writing away from the window thread: another connection holds
// the write lock, and the window has to close all the same. Once the lock is released, the book is
// compared with the outcome expected for each sort of reminder.
void NoticeWinTest::clearAllAnswersAtOnceAndWritesOnAWorker()
{
    // Due reminders of each sort the clearing treats its own way, written as the book holds them, many of each.
    const QString due = QStringLiteral("2024-09-16 08:00:00");
    // The recursive n counts from 1 to 200 and is joined with four sorts, making 800 rows. The id
    // is 1000 times the sort plus the count, so row 7 of sort 3 is 3007, and the ranges below pick
    // out one sort each. The single arg() fills every %1.
    const QString script = QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 200) "
        "insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, AlarmSet, AlarmAdvance, "
        "AlarmAdvanceType, RepeatCode, RepeatRangeEnd, UserField0, UserField1, UserField4) "
        "select 1000 * k.code + i, k.s, k.e, 1, '提醒', 1, 15, 0, k.repeat, k.rangeEnd, k.kind, i, '' from n, ("
        "select 1 as code, '%1' as s, '2024-09-16 08:30:00' as e, 0 as repeat, null as rangeEnd, '1' as kind "
        "union all select 2, '2023-09-17 00:01:00', '2023-09-17 00:30:00', 6, '2099-12-31 00:00:00', '2' "
        "union all select 3, '%1', '2024-09-16 08:30:00', 2, '2099-12-31 00:00:00', '' "
        "union all select 4, '%1', '2024-09-16 08:30:00', 2, '2024-09-20 00:00:00', '') as k")
                               .arg(due);
    QVERIFY(Db::exec(F::db(), script));
    // The rows were written past the store, so it has to load them before the alarm check can find
    // them.
    QVERIFY(FMySch->store().loadEvents());
    checkAlarms();
    QCOMPARE(FNoticeWin->reminderCount(), 800);

    // Another program holds the book for writing: the clearing waits for it, the window does not.
    QVERIFY(Db::open(QStringLiteral("holder"), Db::fileOf(F::db()), Db::OpenMode::ReadWrite));
    // As a guard it also runs when a check below fails and returns early; otherwise the open
    // connection would keep its lock on the book.
    const auto closeHolder = qScopeGuard([] { Db::close(QStringLiteral("holder")); });
    // BEGIN IMMEDIATE takes SQLite's write lock at once, with nothing written. Other connections
    // can still read, which the count of 800 below depends on.
    QVERIFY(Db::exec(Db::connection(QStringLiteral("holder")), QStringLiteral("BEGIN IMMEDIATE")));
    // Started after the rows were inserted and loaded, so that the updates it records are those of
    // the clearing.
    SqlTrace trace;
    trace.follow(F::db());
    QSignalSpy cleared(FMySch.data(), &TFMySch::noticesCleared);
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要清除所有提醒吗？"), mrYes);
    QTest::mouseClick(commandOf("BB_clearAll"), Qt::LeftButton);
    // Back at once: the rows are gone and the window closes, while nothing is written yet.
    flushDeletes();
    QVERIFY(!FNoticeWin);
    QVERIFY(FMySch->noticeIds().isEmpty());
    // The clearing counts as running from the click until its result is in, even though the window
    // has gone.
    QVERIFY(FMySch->isClearing());
    QCOMPARE(F::value(QStringLiteral("select count(*) from Events where AlarmSet = 1")).toInt(), 800);
    // Nor do they come back meanwhile.
    checkAlarms();
    // In the book all 800 are still armed and due, so the check has to leave them out because a
    // clearing is under way.
    QVERIFY(FMySch->noticeIds().isEmpty());
    QVERIFY(!FNoticeWin);

    // Releases the write lock, and with it the waiting worker.
    QVERIFY(Db::exec(Db::connection(QStringLiteral("holder")), QStringLiteral("ROLLBACK")));
    QVERIFY(cleared.wait(20000));
    QCOMPARE(cleared.first().first().toBool(), true);
    QVERIFY(!FMySch->isClearing());
    const auto count = [](const QString& where) {
        return F::value(QStringLiteral("select count(*) from Events where ") + where).toInt();
    };
    QCOMPARE(count(QStringLiteral("RecordID between 1001 and 1200 and AlarmSet = 0")), 200); // once: disarmed
    // From 2023-09-17 the first step gives 2024-09-17 00:01, which is past at 10:00, so the second
    // step to 2025 counts. The end moves along and the 29 minutes stay.
    QCOMPARE(count(QStringLiteral("RecordID between 2001 and 2200 and AlarmSet = 1 "
                                  "and StartTime = '2025-09-17 00:01:00' and EndTime = '2025-09-17 00:30:00'")),
        200); // yearly: to the first birthday after the clearing, past today's
    // 16 September 08:00 plus seven days is the 23rd, already ahead of the clock, and its range
    // runs on to 2099.
    QCOMPARE(count(QStringLiteral("RecordID between 3001 and 3200 and AlarmSet = 1 "
                                  "and StartTime = '2024-09-23 08:00:00' and EndTime = '2024-09-23 08:30:00'")),
        200); // weekly: a week on
    // The next date would also be the 23rd, but the range ends on the 20th. The alarm goes and the
    // start stays untouched.
    QCOMPARE(count(QStringLiteral("RecordID between 4001 and 4200 and AlarmSet = 0 and StartTime = '%1'").arg(due)),
        200); // weekly past its end: disarmed
    // Written in a few statements over every row, on a connection of its own off the window thread.
    const QStringList updates = trace.statements(QStringLiteral("update Events"), SqlTrace::Thread::Other);
    // The upper bound of three for 800 reminders rules out a statement for each reminder.
    QVERIFY2(updates.size() >= 1 && updates.size() <= 3, qPrintable(updates.join(QLatin1Char('\n'))));
    QVERIFY(trace.statements(QStringLiteral("update Events"), SqlTrace::Thread::Window).isEmpty());
    // Cleared, they stay quiet: each comes back at its next date, or never.
    checkAlarms();
    QVERIFY(FMySch->noticeIds().isEmpty());
}

// The rows name the button to press. Clearing all and clearing a full selection take different
// ways to the book and must end with the same dates.
void NoticeWinTest::clearedRemindersStayAwayUntilTheirNextDate_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("全部清除") << QStringLiteral("BB_clearAll");
    QTest::newRow("清除提醒, every row selected") << QStringLiteral("BB_clear");
}

// Clears one overdue reminder of each repeat and compares the resulting dates with a separate
// calculation in Python. A new calendar on the same book must then raise only what is due by those
// dates.
void NoticeWinTest::clearedRemindersStayAwayUntilTheirNextDate()
{
    QFETCH(QString, command);
    // A book left alone for a while: its reminders lie several periods behind the clock (Tuesday 17 September 2024,
    // 10:00), one of each repeat.
    struct Row
    {
        // Becomes the event's description, names the case in a failure message, and is what the
        // last check finds an id by.
        const char* what;
        // Goes into RepeatCode. By the cases below: 0 once, 1 daily, 2 weekly, 3 monthly by
        // weekday, 4 monthly by date, 5 yearly by day number, 6 yearly by date, 7 every so many
        // days.
        int code;
        QString start;
        // The lunar date of birth, stored in UserField4; empty for a reminder that follows the
        // solar calendar.
        QString lunar;
        QString rangeEnd;
        int lead; // days; 0 for 15 minutes
        // Days between dates for code 7, stored in CustomInterval; 0 for the other codes.
        int interval;
    };
    const QString far = QStringLiteral("2050-12-30 00:00:00");
    // The cases lie at the edges of the date rule: days missing from some years or months (29
    // February, the 31st, lunar day 30), hours on either side of 10:00 today, a range already
    // over, and leads of several days.
    const QList<Row> rows {
        {"yearly birthday", 6, QStringLiteral("2020-12-14 00:01:00"), {}, far, 0, 0},
        {"yearly on 29 February", 6, QStringLiteral("2020-02-29 00:01:00"), {}, far, 0, 0},
        {"yearly, its hour this morning", 6, QStringLiteral("2021-09-17 08:00:00"), {}, far, 0, 0},
        {"yearly, again this afternoon", 6, QStringLiteral("2021-09-17 14:00:00"), {}, far, 0, 0},
        {"lunar birthday, its day this morning", 6, QStringLiteral("2021-09-21 00:01:00"), QStringLiteral("1990-8-15"),
            far, 0, 0},
        {"lunar birthday on a day 30", 6, QStringLiteral("2021-05-11 00:01:00"), QStringLiteral("1988-3-30"), far, 0,
            0},
        {"monthly on the 31st", 4, QStringLiteral("2024-01-31 09:00:00"), {}, far, 0, 0},
        {"monthly on a weekday", 3, QStringLiteral("2024-03-29 14:00:00"), {}, far, 0, 0},
        {"weekly", 2, QStringLiteral("2024-08-01 09:00:00"), {}, far, 0, 0},
        {"daily, again this afternoon", 1, QStringLiteral("2024-09-10 14:05:00"), {}, far, 0, 0},
        {"yearly by day number", 5, QStringLiteral("2021-03-01 09:00:00"), {}, far, 0, 0},
        {"every 10 days", 7, QStringLiteral("2024-08-01 09:00:00"), {}, far, 0, 10},
        {"weekly past its range end", 2, QStringLiteral("2024-07-01 09:00:00"), {},
            QStringLiteral("2024-09-01 00:00:00"), 0, 0},
        {"once", 0, QStringLiteral("2024-09-16 09:00:00"), {}, QStringLiteral("1899-12-30 00:00:00"), 0, 0},
        {"yearly, 30 days' lead", 6, QStringLiteral("2021-10-01 00:01:00"), {}, far, 30, 0},
        {"yearly, ahead but within its lead", 6, QStringLiteral("2024-09-19 00:01:00"), {}, far, 3, 0},
    };
    // The same events in the form the Python script reads, filled in the loop that writes them to
    // the book so that both sides start from equal data.
    QJsonArray events;
    QHash<int, QString> names;
    int id = 5000;
    for (const Row& r : rows) {
        // Counted up before use, so the 16 cases get the ids 5001 to 5016.
        ++id;
        names.insert(id, QString::fromUtf8(r.what));
        const QDateTime start = QDateTime::fromString(r.start, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString end = start.addSecs(29 * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // A lead in days is stored with type 2, one in minutes with type 0: 30 gives the pair 30
        // and 2, while 0 gives 15 and 0.
        const int leadType = r.lead > 0 ? 2 : 0;
        const int lead = r.lead > 0 ? r.lead : 15;
        // Inserted directly, because reminder() has no parameters for repeat, range, lead or lunar
        // date.
        QVERIFY(Db::exec(F::db(),
            QStringLiteral("insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, Category, "
                           "AllDayEvent, AlarmSet, AlarmAdvance, AlarmAdvanceType, SnoozeTime, RepeatCode, "
                           "RepeatRangeEnd, CustomInterval, UserField0, UserField1, UserField4) "
                           "values (?, ?, ?, 1, ?, 0, 0, 1, ?, ?, '1899-12-30 00:00:00', ?, ?, ?, '5', ?, ?)"),
            {id, r.start, end, names[id], lead, leadType, r.code, r.rangeEnd, r.interval, QString::number(id),
                r.lunar}));
        events.append(QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("code"), r.code},
            {QStringLiteral("start"), r.start}, {QStringLiteral("end"), end}, {QStringLiteral("rangeEnd"), r.rangeEnd},
            {QStringLiteral("lunar"), r.lunar}, {QStringLiteral("lead"), lead},
            {QStringLiteral("leadType"), leadType}});
    }
    QVERIFY(FMySch->store().loadEvents());
    checkAlarms();
    // All 16 are due before the clearing, even the one starting on 19 September: its lead of three
    // days puts the alert on the 16th.
    QCOMPARE(FNoticeWin->reminderCount(), int(rows.size()));

    // Clearing all asks first and writes on a worker, so the signal has to be awaited. Clearing
    // the selection asks nothing here and is done when the click returns.
    if (command == QStringLiteral("BB_clearAll")) {
        QSignalSpy cleared(FMySch.data(), &TFMySch::noticesCleared);
        m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要清除所有提醒吗？"), mrYes);
        QTest::mouseClick(commandOf("BB_clearAll"), Qt::LeftButton);
        QVERIFY(cleared.wait(10000));
        QCOMPARE(cleared.first().first().toBool(), true);
    } else {
        gridOf()->selectAll();
        QTest::mouseClick(commandOf("BB_clear"), Qt::LeftButton);
    }
    flushDeletes();
    QVERIFY(!FNoticeWin);

    // Where each lies now, against the same rule worked out apart (python3-lunardate for the lunar ones).
    QString error;
    // The moment sent along has to equal the test's fixed clock, or the two sides would look for
    // the next date from different times.
    const QByteArray peer = Peers::run(QStringLiteral("/usr/bin/python3"),
        {AppFolder::sourceFolder() + QStringLiteral("tests/followup/reminder_peer.py")},
        QJsonDocument(QJsonObject {{QStringLiteral("moment"), QStringLiteral("2024-09-17 10:00:00")},
                          {QStringLiteral("events"), events}})
            .toJson(),
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList dueByPeer;
    int lines = 0;
    for (const QString& line : QString::fromUtf8(peer).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        ++lines;
        // Seven fields: id, alarm flag, start date and time, end date and time, and whether the
        // reminder is due again. Each timestamp holds a space and so splits in two; the first case
        // reads "5001 1 2024-12-14 00:01:00 2024-12-14 00:30:00 0".
        const QStringList f = line.split(QLatin1Char(' '));
        QCOMPARE(f.size(), 7);
        const int eventId = f[0].toInt();
        QSqlQuery q = Db::query(
            F::db(), QStringLiteral("select AlarmSet, StartTime, EndTime from Events where RecordID = ?"), {eventId});
        QVERIFY(q.next());
        // Built as flag, start and end with single spaces, the same shape as fields 1 to 5 of the
        // script's line put together again.
        const QString program
            = QStringLiteral("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toString(), q.value(2).toString());
        const QString expected = QStringLiteral("%1 %2 %3 %4 %5").arg(f[1], f[2], f[3], f[4], f[5]);
        QVERIFY2(program == expected,
            qPrintable(names[eventId] + QStringLiteral(": ") + program + QStringLiteral(", not ") + expected));
        if (f[6] == QStringLiteral("1"))
            dueByPeer << QString::number(eventId);
    }
    // Without this, a script that answered for too few events would pass, since the loop checks
    // only the lines it gets.
    QCOMPARE(lines, int(rows.size()));

    // A new session on the same book: only a reminder whose next date has come (by its lead) is pending.
    delete FMySch.data();
    flushDeletes();
    // The new calendar knows nothing of the clearing just done, so what is pending now rests on
    // what was written to the book.
    FMySch = new TFMySch;
    // With the timer off, only the explicit check below can raise alarms.
    FMySch->store().setAlarmTimerEnabled(false);
    checkAlarms();
    QCOMPARE(FMySch->noticeIds(), dueByPeer);
    // The next date of this one is 2024-10-01, and 30 days earlier is 1 September, already past.
    // The reminder of 19 September with three days' lead is absent, because that date was the one
    // cleared.
    QCOMPARE(FMySch->noticeIds(), QStringList {QString::number(names.key(QStringLiteral("yearly, 30 days' lead")))});
    QVERIFY(FNoticeWin);
    QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("1个提醒"));
}

// Postponing writes a time to come back and takes the rows away for now; the alarms themselves are
// not cleared.
void NoticeWinTest::snoozeTheSelectedRows()
{
    QList<int> ids;
    for (int i = 0; i < 5; ++i)
        ids << reminder(
            QStringLiteral("1"), QString::number(100 + i), QStringLiteral("回访%1").arg(i), F::at(2024, 9, 17, 8, i));
    checkAlarms();
    auto* combo = child<QComboBox>(FNoticeWin, "SnoozeCombo");
    QCOMPARE(combo->currentText(), QStringLiteral("15 分钟"));
    QCOMPARE(combo->count(), 20);
    combo->setCurrentIndex(combo->findText(QStringLiteral("1 小时")));
    selectRows({1, 3, 5});
    QTest::mouseClick(commandOf("BB_pause"), Qt::LeftButton);
    for (int i = 0; i < 5; ++i) {
        // Grid rows 1, 3 and 5 are the indexes 0, 2 and 4, so the even ones are snoozed.
        const bool snoozed = i % 2 == 0;
        // One hour from the clock's 10:00 is 11:00. The rows left alone keep 1899-12-30, the value
        // of an event that is not snoozed.
        QCOMPARE(column(ids[i], "SnoozeTime").toString(),
            snoozed ? QStringLiteral("2024-09-17 11:00:00") : QStringLiteral("1899-12-30 00:00:00"));
    }
    QCOMPARE(FMySch->noticeIds(), (QStringList {QString::number(ids[1]), QString::number(ids[3])}));
    QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("2个提醒"));
    // Until the hour is over they stay away; then they come again.
    Clock::setFixed(F::at(2024, 9, 17, 10, 59));
    checkAlarms();
    QCOMPARE(FMySch->noticeIds().size(), 2);
    Clock::setFixed(F::at(2024, 9, 17, 11, 1));
    checkAlarms();
    // The three postponed reminders join the two that had stayed pending.
    QCOMPARE(FMySch->noticeIds().size(), 5);
    // Postponing every row hides the window, it is not freed.
    FNoticeWin->selectAdvGridRow(1);
    gridOf()->selectAll();
    const QPointer<TFNoticeWin> window = FNoticeWin.data();
    QTest::mouseClick(commandOf("BB_pause"), Qt::LeftButton);
    flushDeletes();
    // Unlike after a clearing, the window outlives the flush of deferred deletes: it is hidden and
    // has no rows.
    QVERIFY(window && !window->isVisible());
    QCOMPARE(window->reminderCount(), 0);
}

// Sending texts from the window must stage the customers of the selected birthdays only and drop
// whatever was staged before. Without the group-send window the command is switched off.
void NoticeWinTest::birthdayTextsAreStaged()
{
    reminder(QStringLiteral("2"), QString::number(m_fixture->zhang), QStringLiteral("张三：生日提醒"),
        F::at(2024, 9, 17, 0, 1));
    reminder(QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("回访"), F::at(2024, 9, 17, 9));
    reminder(QStringLiteral("2"), QString::number(m_fixture->li), QStringLiteral("李四：生日提醒"),
        F::at(2024, 9, 17, 0, 2));
    // A leftover row from some earlier send; the count of 2 below shows that it was removed.
    QVERIFY(Db::exec(F::db(), QStringLiteral("insert into Temp_Ready_sms (mobileNo) values ('old')")));
    checkAlarms();
    // Without the group-send window the command is not offered.
    auto* send = FNoticeWin->findChild<QAction*>(QStringLiteral("N_SendSms"));
    QVERIFY(send);
    QVERIFY(!send->isEnabled());
    QCOMPARE(send->toolTip(), QStringLiteral("尚未提供"));

    // The group send as the program registers it: it stages the customers, then shows the window, which empties
    // the staging when it closes. What the window found staged is read while it is open.
    RoomLinks::installFollowupMessages();
    QList<QStringList> staged;
    // Prepares for the next group-send window: the callback copies the staged rows and closes the
    // window. The copying has to happen in there, as closing empties the table, and the order by
    // mobile number makes the result predictable.
    const auto closeSend = [&] {
        ModalDriver::whenModal<TFGroupSend>([&](TFGroupSend* window) {
            staged.clear();
            QSqlQuery q = Db::query(F::db(),
                QStringLiteral("select mobileNo, CustomName, StrDef1, StrDef2, NodeName from Temp_Ready_sms "
                               "order by mobileNo"));
            while (q.next())
                staged.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toString(), q.value(4).toString()});
            window->close();
        });
    };
    closeSend();
    // A marker that the callback wipes. If the window never opens it stays, and the count of 2
    // below fails.
    staged.append({QStringLiteral("not opened")});
    gridOf()->selectAll();
    FNoticeWin->N_SendSmsClick();
    QVERIFY(!ModalDriver::timedOut());
    // All three rows were selected, but the follow-up in row 2 is no birthday and adds nobody.
    QCOMPARE(staged.size(), 2);
    QCOMPARE(staged[0],
        (QStringList {QStringLiteral("13800000001"), QStringLiteral("张三"), QStringLiteral("三哥"),
            QStringLiteral("12.50"), QStringLiteral("北京客户")}));
    QCOMPARE(staged[1][1], QStringLiteral("李四"));
    // No birthday among the rows: the staging is emptied and the window opens with nothing.
    selectRows({2});
    closeSend();
    // Needed here above all: the expected result is an empty list, and without the marker that
    // would also be the result of no window opening.
    staged.append({QStringLiteral("not opened")});
    FNoticeWin->N_SendSmsClick();
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(staged, QList<QStringList>());
}

// Measures with 500 rows that replacing the window and repeating the alarm check leave the row
// model alone, and that a newly due reminder costs a single insertion.
void NoticeWinTest::showingAWindowDoesNotRebuildTheRows()
{
    for (int i = 0; i < 500; ++i)
        reminder(QStringLiteral("1"), QString::number(1000 + i), QStringLiteral("回访%1").arg(i),
            F::at(2024, 9, 17, 8).addSecs(i * 7));
    checkAlarms();
    // The rows belong to the calendar's model and not to the window, so a replacement window can
    // show them without their being made again.
    PendingReminderModel* pending = FMySch->pendingList();
    QCOMPARE(pending->rowCount(), 500);
    QCOMPARE(FNoticeWin->reminderCount(), 500);
    FNoticeWin->selectAdvGridRow(3);
    QSignalSpy resets(pending, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(pending, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(pending, &QAbstractItemModel::rowsRemoved);
    // The model's count of rows read so far; the difference later on shows how much the new
    // windows asked for.
    const int readBefore = pending->rowsRead();

    // Every window shown brings the pending window back: the rows are not made again.
    for (int i = 0; i < 3; ++i) {
        const QPointer<TFNoticeWin> before = FNoticeWin.data();
        auto* window = new SomeWindow;
        window->show();
        QCoreApplication::processEvents();
        // Each window shown makes a new pending window, so the pointer differs from the one
        // before.
        QVERIFY(FNoticeWin && FNoticeWin != before);
        QVERIFY(FNoticeWin->isMinimized());
        QCOMPARE(FNoticeWin->reminderCount(), 500);
        QCOMPARE(FNoticeWin->windowTitle(), QStringLiteral("500个提醒"));
        window->close();
        flushDeletes();
    }
    // The alarm check of every minute, with nothing new due: the window and the user's choice of row stay.
    const QPointer<TFNoticeWin> window = FNoticeWin.data();
    // Chosen again, because the choice made earlier belonged to a window that has since been
    // replaced.
    FNoticeWin->selectAdvGridRow(3);
    Clock::setFixed(F::at(2024, 9, 17, 10, 1));
    checkAlarms();
    QCOMPARE(FNoticeWin.data(), window.data());
    // Grid row 3 is model row 2.
    QCOMPARE(gridOf()->currentIndex().row(), 2);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserts.size(), 0);
    QCOMPARE(removes.size(), 0);
    // Only the rows on screen were read.
    QVERIFY2(
        pending->rowsRead() - readBefore <= 4 * 100, qPrintable(QString::number(pending->rowsRead() - readBefore)));
    // A new reminder coming due adds its row and nothing else.
    reminder(QStringLiteral("1"), QStringLiteral("2000"), QStringLiteral("新的"), F::at(2024, 9, 17, 10, 5));
    // The new reminder starts at 10:05 and is expected among the rows by 10:02, since its alert
    // comes ahead of the start.
    Clock::setFixed(F::at(2024, 9, 17, 10, 2));
    checkAlarms();
    QCOMPARE(resets.size(), 0);
    // One insertion and no reset, so the 500 rows already there were not touched.
    QCOMPARE(inserts.size(), 1);
    QCOMPARE(FNoticeWin->reminderCount(), 501);
}

// The pending window made when a modal window shows must stay usable above it, yet be blocked by a
// modal window opened later. ShowModal() does not return until the window ends, so a timer makes
// the observations.
void NoticeWinTest::usableOverAModalWindowOpenedBefore()
{
    reminder(QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("回访"), F::at(2024, 9, 17, 9));
    checkAlarms();
    const QPointer<TFNoticeWin> beforeModal = FNoticeWin.data();
    BlockWatch watch;
    qApp->installEventFilter(&watch);
    QPointer<TFNoticeWin> overModal;
    // This flag and the next start with the values that fail, so a run that never reaches the
    // observations cannot pass.
    bool blockedOverModal = true;
    bool blockedByNewer = false;
    auto* modal = new SomeWindow;
    int ticks = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++ticks;
        // The modal window's show makes the pending window anew, over it.
        if (!overModal && FNoticeWin && FNoticeWin != beforeModal) {
            overModal = FNoticeWin.data();
            // From here the ticks count the time since the new window was seen, no longer the wait
            // for it.
            ticks = 0;
        }
        // Five ticks, about 50 ms, leave time for a blocking event to arrive before the state is
        // read.
        if (overModal && ticks == 5) {
            // Stopped before box.exec(), whose event loop would otherwise run this handler again
            // inside itself.
            poll.stop();
            blockedOverModal = watch.blocked.contains(overModal.data());
            // A modal window opened later blocks it, as it blocks every other window.
            QDialog box(modal);
            QTimer::singleShot(50, &box, [&] {
                blockedByNewer = watch.blocked.contains(overModal.data());
                box.accept();
            });
            box.exec();
        }
        // Ends the modal window when the observations are done, or after some three seconds
        // without a result, so that a failure cannot hang the test.
        if (!poll.isActive() || ticks > 300)
            modal->setModalResult(mrCancel);
    });
    poll.start();
    modal->ShowModal();
    qApp->removeEventFilter(&watch);
    QVERIFY(overModal);
    QVERIFY(!blockedOverModal);
    QVERIFY(blockedByNewer);
    flushDeletes();
}

// Neither an alert nor the rebuild after another window's show may make the pending window modal
// or block a window of the program.
void NoticeWinTest::blocksNoWindow()
{
    reminder(QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("回访"), F::at(2024, 9, 17, 9));
    BlockWatch watch;
    qApp->installEventFilter(&watch);
    // Removes the filter on the early return of a failed check as well, before the watch goes out
    // of scope.
    const auto done = qScopeGuard([&] { qApp->removeEventFilter(&watch); });
    checkAlarms();
    QVERIFY(FNoticeWin && FNoticeWin->isVisible());
    // Shown by an alert, and made anew (minimized) after a window was shown: never a modal window, so that it
    // holds no other window of the program, whatever owns it.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    auto* other = new SomeWindow;
    other->show();
    // The minimized replacement appears only after further events, so the check is repeated until
    // it holds or times out.
    QTRY_VERIFY(FNoticeWin && FNoticeWin->isMinimized());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY2(watch.blocked.isEmpty(), "a window of the program was blocked");
    other->close();
    flushDeletes();
}

// Nests modal windows and checks that the pending window made over the inner one is not blocked by
// the outer one once the inner ends, nor after a third has come and gone.
void NoticeWinTest::usableOverTheModalWindowsBeneathOnceTheNewestEnds()
{
    reminder(QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("回访"), F::at(2024, 9, 17, 9));
    checkAlarms();
    BlockWatch watch;
    qApp->installEventFilter(&watch);
    const auto done = qScopeGuard([&] { qApp->removeEventFilter(&watch); });
    // A modal window, and over it a second one of no owner (as a card opened from a list): the pending window is
    // made over the second. When the second ends, the pending window stays usable over the first, also after a
    // third window that held it meanwhile (opened while the calendar deals, so nothing is made anew) ends.
    QPointer<TFNoticeWin> overSecond;
    // True until observed otherwise, so that a run cut short fails.
    bool blockedOverFirst = true;
    auto* first = new SomeWindow;
    // Runs once the first window's event loop has started, which places the second window above
    // the first.
    QTimer::singleShot(0, first, [&] {
        auto* second = new SomeWindow;
        // Taken before the second window is shown, so the poll can recognise the pending window
        // which that show brings about.
        const QPointer<TFNoticeWin> beforeSecond = FNoticeWin.data();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, second, [&] {
            if (FNoticeWin && FNoticeWin != beforeSecond) {
                poll.stop();
                overSecond = FNoticeWin.data();
                second->setModalResult(mrCancel);
            }
        });
        poll.start(10);
        // A way out when no new pending window appears: the second window ends after three
        // seconds, overSecond stays null and the test fails instead of hanging.
        QTimer::singleShot(3000, second, [second] { second->setModalResult(mrCancel); });
        second->ShowModal();
        {
            // Holds the dealing flag for this block. The third window's show then leaves the
            // pending window as it is, so the same window gets blocked and released.
            const TFMySch::Dealing dealing;
            auto* third = new SomeWindow;
            QTimer::singleShot(50, third, [third] { third->setModalResult(mrCancel); });
            third->ShowModal();
        }
        // Waits 100 ms for the unblocking events to arrive. A pending window that has disappeared
        // by then counts as blocked.
        QTimer::singleShot(100, first, [&] {
            blockedOverFirst = !overSecond || watch.blocked.contains(overSecond.data());
            first->setModalResult(mrCancel);
        });
    });
    first->ShowModal();
    QVERIFY(overSecond);
    QVERIFY(!blockedOverFirst);
    flushDeletes();
}

ORVANE_TEST_CLASS(NoticeWinTest)

#include "tst_noticewin.moc"
