/*
 * Drives the customer contact editor through real key presses and mouse clicks, then checks both
 * what the window shows and what reaches the database. Each test starts from a fresh fixture with
 * a fixed clock; text goes in through the typing helpers, a save writes the record together with
 * its reminder, and closing is followed by flushing deferred deletes so that the window's end can
 * be seen. Message boxes must be scripted on the fixture before the action that raises them, and
 * modal windows through the driver before the click that opens them. A scripted phone link stands
 * in for the network in the upload tests.
 */
#include "core/logic/UnitDM.h"
#include "followup/CommList.h"
#include "followup/EditHis.h"
#include "followup/FollowupLinks.h"
#include "followup/MySch.h"
#include "followup/NoticeWin.h"
#include "followup/SetupHis.h"
#include "followup/logic/CalendarUpload.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/FormBase.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "tests/followup/FollowupFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

using F = FollowupFixture;

namespace {
// A closed window goes away through a deferred delete, which Qt holds back until control returns
// to an event loop. A test function runs outside such a loop, so the events are sent by hand here.
// Only after this call does a QPointer to the window turn null.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The click is delivered synchronously: the button's slot has run when this returns. If the slot
// opens a modal window, the call blocks until that window is closed.
void click(QWidget* window, const char* name)
{
    QTest::mouseClick(child<QAbstractButton>(window, name), Qt::LeftButton);
}

// Types into a box as a user does: what was there is replaced.
void retype(QWidget* window, const char* name, const QString& text)
{
    // The name may belong to a date box, to an editable combo box or to a plain edit. findChild
    // matches type as well as name, so the first two lookups give null for another kind of widget,
    // and the plain edit is the last choice.
    QLineEdit* edit = nullptr;
    if (auto* box = window->findChild<DateTimeBox*>(QLatin1String(name)))
        edit = box->lineEdit();
    else if (auto* combo = window->findChild<QComboBox*>(QLatin1String(name)))
        edit = combo->lineEdit();
    else
        edit = child<QLineEdit>(window, name);
    // Selecting everything and pressing Delete empties the box before any typing. An empty text is
    // therefore valid input: it leaves the box cleared, which is how the tests remove a next
    // contact time.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
    // Enter ends the typing, as the user does.
    QTest::keyClick(edit, Qt::Key_Return);
}

// Gives the text as displayed, with an unpadded month such as 2024-9-17, not the padded form the
// database stores.
QString boxText(QWidget* window, const char* name)
{
    return child<DateTimeBox>(window, name)->text();
}

/** A phone link as the outbox will offer it: phones that answered, and uploads that answer as scripted. */
class ScriptedCalendarUpload : public CalendarUpload
{
public:
    // The script: tests set these fields before the action that reads them. By default the
    // handshake and the upload succeed but no phone is online.
    bool handshake = true;
    QStringList phones;
    bool uploadOk = true;
    // Each upload asked for is kept, including those answered with a failure, so the size counts
    // attempts and not successes.
    QList<CalendarEntry> uploads;
    int handshakesStarted = 0;

    bool handshakeOk() const override { return handshake; }
    void startHandshake() override { ++handshakesStarted; }
    QStringList onlinePhones(QString*) const override { return phones; }
    // Joins subject and customer id, for example "报价|7" for customer 7, so a test can tell from
    // the sent description which record and customer were passed in.
    QString contactSummary(const ContactRecords::Record& record, int customId) const override
    {
        return QStringLiteral("%1|%2").arg(record.recSubject).arg(customId);
    }
    void uploadReminder(
        const CalendarEntry& entry, QObject* context, std::function<void(bool, const QString&)> done) override
    {
        // The entry is recorded at once, while the answer waits for the event loop. The timer is
        // tied to the context object, so no answer arrives if that object is destroyed first.
        // uploadOk is read when the timer fires, not when the upload is asked for, so it must keep
        // its value until then.
        uploads << entry;
        // The answer comes later, as from the network.
        QTimer::singleShot(
            0, context, [this, done] { done(uploadOk, uploadOk ? QString() : QStringLiteral("连接超时")); });
    }
};

/** A window of the program, as any window the user opens. */
class SomeWindow : public FormBase
{
public:
    // Adds nothing to FormBase but a size; what matters is that showing it runs the show hook.
    SomeWindow() { resize(200, 100); }
};
} // namespace

// Qt Test runs the private slots as tests in the order declared, with init and cleanup around each
// one and around each data row. The slot ending in _data supplies rows to its namesake. newEditor
// is no slot, so it is not taken for a test.
class EditHisTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recordedContactComesBackAsAReminder();
    void midnightMeansNine();
    void quickDatesAndTheIntervalBar();
    void dayLimitAndWeekendWarnings();
    void noCustomerAndUnsavedChanges();
    void storedRecordKeepsOrDropsItsReminder();
    void failedSaveKeepsTheWindowOpen();
    void uploadOffered_data();
    void uploadOffered();
    void uploadBeforeTheWriteAndOnlyOnce();
    void settingsWindow();
    void contactListOpensARecord();

private:
    TFEditHis* newEditor(int customId);

    std::unique_ptr<FollowupFixture> m_fixture;
    // Owns the link; CalendarUpload::install is given only the raw pointer, so it has to be
    // uninstalled before this is reset.
    std::unique_ptr<ScriptedCalendarUpload> m_link;
    // Counts the contacts-changed notifications since init: a finished save raises it by one, a
    // failed save leaves it alone.
    int m_recounts = 0;
};

void EditHisTest::init()
{
    // The fixture comes first because the show hook set below works through DM_ADOConn as soon as
    // a window is shown.
    m_fixture = std::make_unique<FollowupFixture>();
    m_recounts = 0;
    FollowupLinks::setContactsChanged([this] { ++m_recounts; });
    FormBase::setShowHook([] { DM_ADOConn->checkNotice(); });
}

void EditHisTest::cleanup()
{
    // Uninstall before destroying the link, or the installed pointer would dangle. The two hooks
    // are cleared before the fixture is released, so neither can run while the fixture is being
    // taken down.
    CalendarUpload::install(nullptr);
    m_link.reset();
    FollowupLinks::setContactsChanged({});
    FormBase::setShowHook(nullptr);
    // Whatever the release reports fails the test here, even when the test body itself passed.
    const QString problems = FollowupFixture::release(m_fixture);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

TFEditHis* EditHisTest::newEditor(int customId)
{
    // Made without a parent and not deleted by the tests: the window deletes itself after closing,
    // once flushDeletes has run.
    auto* editor = new TFEditHis;
    editor->setWindowTitle(QStringLiteral("添加客户跟踪记录"));
    // The customer must be set before the append, which fills the customer's fields and begins the
    // new record. With an id that matches no customer, the append warns instead.
    editor->setCustomId(customId);
    editor->BB_appendClick();
    editor->show();
    // Only a warning, because QVERIFY returns without a value and so cannot be used in a function
    // that returns a pointer.
    if (!QTest::qWaitForWindowExposed(editor))
        qWarning("editor not shown");
    return editor;
}

void EditHisTest::recordedContactComesBackAsAReminder()
{
    // Held in a QPointer so the test can see the window being destroyed after the save.
    const QPointer<TFEditHis> editor = newEditor(m_fixture->zhang);
    QCOMPARE(child<QLineEdit>(editor, "edtCustomName")->text(), QStringLiteral("张三"));
    QCOMPARE(child<QLineEdit>(editor, "edtCompany")->text(), QStringLiteral("北京贸易"));
    QCOMPARE(child<QLineEdit>(editor, "edtNodeName")->text(), QStringLiteral("北京客户"));
    QCOMPARE(child<QLineEdit>(editor, "edtRecNo")->text(), QStringLiteral("0000001"));
    QCOMPARE(child<QLineEdit>(editor, "edtWhoDo")->text(), QStringLiteral("管理员"));
    QCOMPARE(boxText(editor, "dtRecTime"), QStringLiteral("2024-9-17"));
    QVERIFY(child<QCheckBox>(editor, "chkIsDone")->isChecked());
    retype(editor, "cbbSubject", QStringLiteral("电话回访"));
    typeText(child<QPlainTextEdit>(editor, "memContent"), QStringLiteral("客户想看样品"));
    // The next contact in five minutes.
    retype(editor, "dtNextTime", QStringLiteral("2024-9-17 10:05:00"));
    QCOMPARE(child<QLabel>(editor, "lblPrompt")->text(), QStringLiteral("系统将于2024-9-17 10:05:00到期提醒"));
    retype(editor, "cbbNextContent", QStringLiteral("送样品"));
    m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成。"));
    click(editor, "BB_Save");
    flushDeletes();
    QVERIFY(!editor);
    // One save gives one notification, not one for each table written.
    QCOMPARE(m_recounts, 1);
    QSqlQuery row = Db::query(F::db(),
        QStringLiteral("select CHistoryID, recNo, recSubject, recContent, nextTime, NextContent, isDone, whoDo "
                       "from S_CustomHistory"));
    QVERIFY(row.next());
    const int id = row.value(0).toInt();
    QCOMPARE(row.value(1).toString(), QStringLiteral("0000001"));
    QCOMPARE(row.value(2).toString(), QStringLiteral("电话回访"));
    QCOMPARE(row.value(3).toString(), QStringLiteral("客户想看样品"));
    // Stored with a padded month, 2024-09-17, where the box showed 2024-9-17.
    QCOMPARE(row.value(4).toString(), QStringLiteral("2024-09-17 10:05:00"));
    QCOMPARE(row.value(5).toString(), QStringLiteral("送样品"));
    QCOMPARE(row.value(6).toInt(), 1);
    QCOMPARE(row.value(7).toString(), QStringLiteral("管理员"));
    QCOMPARE(F::contactEvents(id), 1);
    // The customer's last trace date takes the day of the record with the time set to zero, not
    // the moment of saving.
    QCOMPARE(F::value(QStringLiteral("select LastTraceDate from S_CustomInfo where CustomId = ?"), {m_fixture->zhang})
                 .toString(),
        QStringLiteral("2024-09-17 00:00:00"));

    // Five minutes later the alarm check brings it up once; a window shown brings it over that window.
    Clock::setFixed(F::at(2024, 9, 17, 10, 5));
    // The clock stands exactly on the due time, 10:05, which already counts as due.
    FMySch->store().checkAlarms();
    QVERIFY(FNoticeWin);
    QTRY_VERIFY(FNoticeWin->isVisible());
    QCOMPARE(FNoticeWin->reminderCount(), 1);
    QCOMPARE(FNoticeWin->cell(1, 1), QStringLiteral("北京贸易张三：提醒您联系"));
    // A second check at the same moment must not list the reminder twice.
    FMySch->store().checkAlarms();
    QCOMPARE(FNoticeWin->reminderCount(), 1);
    auto* other = new SomeWindow;
    // Showing this window runs the hook set in init, which calls checkNotice. The count must still
    // be 1 afterwards.
    other->show();
    QCoreApplication::processEvents();
    QVERIFY(FNoticeWin->isMinimized());
    QCOMPARE(FNoticeWin->reminderCount(), 1);
    other->close();
    // Row 1 is the only reminder, so clearing it also ends the notice window; its pointer is null
    // after the flush.
    QVERIFY(FNoticeWin->clearEvent(1));
    flushDeletes();
    QVERIFY(!FNoticeWin);
    // One minute on, the contact time is still in the past, but a cleared reminder must not come
    // back.
    Clock::setFixed(F::at(2024, 9, 17, 10, 6));
    FMySch->store().checkAlarms();
    QVERIFY(!FNoticeWin);
}

void EditHisTest::midnightMeansNine()
{
    TFEditHis* editor = newEditor(m_fixture->zhang);
    // Half a minute past midnight is replaced by nine o'clock of the same day, and the 30 seconds
    // are dropped too.
    retype(editor, "dtNextTime", QStringLiteral("2024-5-6 0:00:30"));
    QCOMPARE(boxText(editor, "dtNextTime"), QStringLiteral("2024-5-6 09:00:00"));
    QCOMPARE(child<QLabel>(editor, "lblPrompt")->text(), QStringLiteral("系统将于2024-5-6 09:00:00到期提醒"));
    QVERIFY(editor->isNextTimeChanged());
    // A cleared box empties the prompt.
    retype(editor, "dtNextTime", QString());
    QVERIFY(child<QLabel>(editor, "lblPrompt")->text().isEmpty());
    // No question is scripted for this close: the box is empty again, so nothing is left to save.
    editor->close();
    flushDeletes();
}

void EditHisTest::quickDatesAndTheIntervalBar()
{
    TFEditHis* editor = newEditor(m_fixture->zhang);
    // The record date has to be set before the quick choices are clicked, because they count from
    // it and not from today.
    retype(editor, "dtRecTime", QStringLiteral("2024-1-31"));
    click(editor, "chkQuick30");
    // 30 days from 31 January 2024: 29 February is day 29 of that leap year, so day 30 is 1 March.
    // The quick choices set the time to nine.
    QCOMPARE(boxText(editor, "dtNextTime"), QStringLiteral("2024-3-1 09:00:00"));
    auto* bar = child<QProgressBar>(editor, "pbInterval");
    QCOMPARE(bar->maximum(), 365);
    QCOMPARE(bar->value(), 30);
    // Collects the ticked quick boxes by name prefix. Comparing the whole list with a single name
    // also proves that the other choices were unticked.
    const auto ticked = [editor] {
        QStringList names;
        for (QCheckBox* box : editor->findChildren<QCheckBox*>()) {
            if (box->objectName().startsWith(QLatin1String("chkQuick")) && box->isChecked())
                names << box->objectName();
        }
        return names;
    };
    QCOMPARE(ticked(), QStringList {QStringLiteral("chkQuick30")});
    click(editor, "chkQuick7");
    // Counted from the record date again, 31 January plus 7, and not from the 1 March set by the
    // previous choice.
    QCOMPARE(boxText(editor, "dtNextTime"), QStringLiteral("2024-2-7 09:00:00"));
    QCOMPARE(ticked(), QStringList {QStringLiteral("chkQuick7")});
    // A time of its own: the bar counts the days and no choice is ticked.
    retype(editor, "dtNextTime", QStringLiteral("2025-3-3 10:00:00"));
    // 31 January 2024 to 31 January 2025 is 366 days, and 31 more lead to 3 March, 397 in all.
    // That exceeds the usual maximum of 365, so the maximum grows with the value.
    QCOMPARE(bar->maximum(), 397);
    QCOMPARE(bar->value(), 397);
    QVERIFY(ticked().isEmpty());
    retype(editor, "dtNextTime", QStringLiteral("2024-1-1 10:00:00"));
    // A next contact before the record date would give a negative interval; the bar shows 0 of 30
    // instead.
    QCOMPARE(bar->maximum(), 30);
    QCOMPARE(bar->value(), 0);
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("交流记录已修改，不保存退出吗？"), mrYes);
    editor->close();
    flushDeletes();
}

void EditHisTest::dayLimitAndWeekendWarnings()
{
    // The limit and the Saturday switch are written before the editor is created, so that it opens
    // with them.
    IniFile settings(AppInfo::appFile(QStringLiteral("hissetup.ini")));
    QVERIFY(settings.writeInteger(QStringLiteral("HISSETUP"), QStringLiteral("NUM"), 2));
    QVERIFY(settings.writeBool(QStringLiteral("HISSETUP"), QStringLiteral("SAT"), true));
    // Saturday 21 September already holds a next contact and a special reminder.
    QString error;
    // The two reminders differ in kind and hour, 09:00 and 00:01, yet both count towards the day's
    // total of 2. That total equals the limit, and reaching it is already enough for the warning;
    // the new contact is not yet counted.
    QVERIFY(FMySch->DoMyEvent(QStringLiteral("1"), QStringLiteral("501"), QStringLiteral("x"), QString(), QString(),
        F::at(2024, 9, 21, 9), F::at(2024, 9, 21, 9, 30), true, 0, &error));
    QVERIFY(FMySch->DoMyEvent(QStringLiteral("4"), QStringLiteral("502"), QStringLiteral("x"), QString(), QString(),
        F::at(2024, 9, 21, 0, 1), F::at(2024, 9, 21, 0, 30), true, 0, &error));
    TFEditHis* editor = newEditor(m_fixture->zhang);
    m_fixture->messages()
        .expect(MsgIcon::Information, QStringLiteral("2024-09-21已经有提醒2条，超过了您设置的数量： 2"))
        .expect(MsgIcon::Information, QStringLiteral("2024-09-21是星期六。"));
    retype(editor, "dtNextTime", QStringLiteral("2024-9-21 10:00:00"));
    // The warnings only inform.
    QCOMPARE(boxText(editor, "dtNextTime"), QStringLiteral("2024-9-21 10:00:00"));
    // The date typed stays in the box despite the warnings, so closing has to ask about unsaved
    // changes.
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("交流记录已修改，不保存退出吗？"), mrYes);
    editor->close();
    flushDeletes();
}

void EditHisTest::noCustomerAndUnsavedChanges()
{
    auto* lost = new TFEditHis;
    // An id that is not in the customer table.
    lost->setCustomId(12345);
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("请重新选择客户，请检查！"));
    lost->BB_appendClick();
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("没有保存上，请检查！"));
    // The save refuses as well when the append could not begin a record: it returns false and
    // writes no row.
    QVERIFY(!lost->BB_SaveClick());
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory")).toInt(), 0);
    lost->close();

    const QPointer<TFEditHis> editor = newEditor(m_fixture->zhang);
    // Begun and untouched: it closes without a question, with Cancel.
    QVERIFY(!editor->hasUnsavedChanges());
    retype(editor, "cbbSubject", QStringLiteral("投诉"));
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("交流记录已修改，请保存！"));
    // Beginning another record over unsaved text is refused, and the typed subject must survive.
    click(editor, "BB_append");
    QCOMPARE(child<QComboBox>(editor, "cbbSubject")->currentText(), QStringLiteral("投诉"));
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("交流记录已修改，不保存退出吗？"), mrNo);
    click(editor, "BB_Close");
    QVERIFY(editor && editor->isVisible());
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("交流记录已修改，不保存退出吗？"), mrYes);
    click(editor, "BB_Close");
    // The result can still be read because the closed window is only destroyed by the flush that
    // follows.
    QCOMPARE(editor->modalResult(), int(mrCancel));
    flushDeletes();
    QVERIFY(!editor);
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory")).toInt(), 0);
    flushDeletes();
}

void EditHisTest::storedRecordKeepsOrDropsItsReminder()
{
    // The record and its reminder are put in directly, as if saved earlier. The event's second
    // argument is the record id, which links the two.
    const int id = F::addHistory(m_fixture->zhang, QStringLiteral("0000001"), F::at(2024, 9, 1), F::at(2024, 9, 30, 9));
    QString error;
    QVERIFY(FMySch->DoMyEvent(QStringLiteral("1"), QString::number(id), QStringLiteral("x"), QString(), QString(),
        F::at(2024, 9, 30, 9), F::at(2024, 9, 30, 9, 30), true, 0, &error));
    // Kept to show later that the same event row is still there, rather than one deleted and made
    // anew.
    const int event = F::value(QStringLiteral("select RecordID from Events")).toInt();

    auto* editor = new TFEditHis;
    QVERIFY(editor->EditState(id));
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QCOMPARE(child<QLabel>(editor, "lblPrompt")->text(), QStringLiteral("系统将于2024-9-30 09:00:00到期提醒"));
    // From 1 to 30 September is 29 days.
    QCOMPARE(child<QProgressBar>(editor, "pbInterval")->value(), 29);
    // No upload for a stored record, and no stamp of the customer's dates.
    QVERIFY(!child<QCheckBox>(editor, "chkUpload")->isEnabled());
    retype(editor, "cbbSubject", QStringLiteral("改过的摘要"));
    m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成。"));
    click(editor, "BB_Save");
    QCOMPARE(F::value(QStringLiteral("select RecordID from Events")).toInt(), event);
    // Saving a new record stamps this date; saving a stored one leaves it null.
    QVERIFY(F::value(QStringLiteral("select LastTraceDate from S_CustomInfo where CustomId = ?"), {m_fixture->zhang})
                .isNull());
    flushDeletes();

    editor = new TFEditHis;
    QVERIFY(editor->EditState(id));
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    // Emptying the next contact time and saving must remove the reminder and store null, not an
    // empty text or an old date.
    retype(editor, "dtNextTime", QString());
    m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成。"));
    click(editor, "BB_Save");
    QCOMPARE(F::contactEvents(id), 0);
    QVERIFY(F::value(QStringLiteral("select nextTime from S_CustomHistory where CHistoryID = ?"), {id}).isNull());
    flushDeletes();
}

void EditHisTest::failedSaveKeepsTheWindowOpen()
{
    const QPointer<TFEditHis> editor = newEditor(m_fixture->zhang);
    retype(editor, "cbbSubject", QStringLiteral("回访"));
    retype(editor, "dtNextTime", QStringLiteral("2024-9-20 10:00:00"));
    // The trigger makes the reminder's insert fail while the contact record itself could be
    // written. The save has to be all or nothing: a count of 0 below shows that no record stays
    // behind without its reminder.
    QVERIFY(Db::exec(F::db(),
        QStringLiteral("create trigger full before insert on Events begin select raise(abort, '磁盘已满'); end")));
    m_fixture->messages().expectPrefix(MsgIcon::Error, QStringLiteral("无法保存客户交流记录。\n\r\n\r保存出错。"));
    click(editor, "BB_Save");
    QVERIFY(editor && editor->isVisible());
    // The input still counts as unsaved, so the user can try again with the same window.
    QVERIFY(editor->hasUnsavedChanges());
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory")).toInt(), 0);
    QCOMPARE(m_recounts, 0);
    QVERIFY(Db::exec(F::db(), QStringLiteral("drop trigger full")));
    m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成。"));
    click(editor, "BB_Save");
    // The retry leaves exactly one record and one reminder, with nothing doubled by the failed
    // attempt.
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory")).toInt(), 1);
    QCOMPARE(F::value(QStringLiteral("select count(*) from Events")).toInt(), 1);
    QCOMPARE(editor->modalResult(), int(mrOk));
    flushDeletes();
}

void EditHisTest::uploadOffered_data()
{
    // The names and types here must match the QFETCH calls in the test. The first four columns set
    // the scene, the last three are what the window must show.
    QTest::addColumn<QString>("phoneType");
    QTest::addColumn<bool>("withLink");
    QTest::addColumn<bool>("handshake");
    QTest::addColumn<QStringList>("phones");
    QTest::addColumn<bool>("tickEnabled");
    QTest::addColumn<bool>("listEnabled");
    QTest::addColumn<QString>("shown");
    const QString wifi = QStringLiteral("安卓(Wifi)");
    QTest::newRow("no phone link yet") << wifi << false << true << QStringList() << false << false << QString();
    // This row and the next have a phone online and fail on one other condition, so the online
    // phone must not be shown.
    QTest::newRow("not a Wi-Fi phone type")
        << QStringLiteral("常规") << true << true << QStringList {"A"} << false << false << QString();
    QTest::newRow("no handshake") << wifi << true << false << QStringList {"A"} << false << false << QString();
    QTest::newRow("no phone online") << wifi << true << true << QStringList() << false << false << QString();
    // With a single phone the upload can be ticked, but the list stays disabled as there is
    // nothing to choose.
    QTest::newRow("one phone") << wifi << true << true << QStringList {"华为"} << true << false << "华为";
    QTest::newRow("two phones, the default among them")
        << wifi << true << true << QStringList {"小米", "华为"} << true << true << "华为";
    // The default phone is not among those online, so the first one online is shown.
    QTest::newRow("two phones, the default not online")
        << wifi << true << true << QStringList {"小米", "OPPO"} << true << true << "小米";
}

void EditHisTest::uploadOffered()
{
    QFETCH(QString, phoneType);
    QFETCH(bool, withLink);
    QFETCH(bool, handshake);
    QFETCH(QStringList, phones);
    QFETCH(bool, tickEnabled);
    QFETCH(bool, listEnabled);
    QFETCH(QString, shown);
    QVERIFY(Db::exec(F::db(), QStringLiteral("update S_ComSetup set userDefField2 = ?"), {phoneType}));
    // Reads the changed setup row again; the update alone would leave the values loaded earlier in
    // use.
    DM_ADOConn->SelectComSetup();
    IniFile defaults(AppInfo::appFile(QStringLiteral("DefaultHisCal.ini")));
    QVERIFY(defaults.writeString(QStringLiteral("MOBILE"), QStringLiteral("name"), QStringLiteral("华为")));
    QVERIFY(defaults.writeBool(QStringLiteral("MOBILE"), QStringLiteral("checked"), true));
    if (withLink) {
        // Without a link nothing is installed and m_link stays null. The link must be in place
        // before the editor is created, as the later checks look at its opening state.
        m_link = std::make_unique<ScriptedCalendarUpload>();
        m_link->handshake = handshake;
        m_link->phones = phones;
        CalendarUpload::install(m_link.get());
    }
    TFEditHis* editor = newEditor(m_fixture->zhang);
    auto* tick = child<QCheckBox>(editor, "chkUpload");
    QCOMPARE(tick->isEnabled(), tickEnabled);
    // The stored default is "checked", so the box is ticked exactly when it is enabled; one column
    // serves both checks.
    QCOMPARE(tick->isChecked(), tickEnabled);
    QCOMPARE(child<QComboBox>(editor, "cbbPhone")->isEnabled(), listEnabled);
    QCOMPARE(child<QComboBox>(editor, "cbbPhone")->currentText(), shown);
    // A tick that comes from the defaults is not a change by the user, so no question is scripted
    // for this close.
    editor->close();
    flushDeletes();
}

void EditHisTest::uploadBeforeTheWriteAndOnlyOnce()
{
    QVERIFY(
        Db::exec(F::db(), QStringLiteral("update S_ComSetup set userDefField2 = ?"), {QStringLiteral("安卓(Wifi)")}));
    DM_ADOConn->SelectComSetup();
    m_link = std::make_unique<ScriptedCalendarUpload>();
    m_link->phones = {QStringLiteral("小米"), QStringLiteral("华为")};
    CalendarUpload::install(m_link.get());
    const QPointer<TFEditHis> editor = newEditor(m_fixture->zhang);
    // No default is stored in this test, so the box starts unticked and the click turns the upload
    // on. The phone offered is the first online, 小米.
    click(editor, "chkUpload");
    QVERIFY(child<QCheckBox>(editor, "chkUpload")->isChecked());
    retype(editor, "cbbSubject", QStringLiteral("报价"));

    // The entry needs a time and a content.
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("您选择了上传到手机，请填写下次联系日期。"));
    // The missing time is reported before the missing content, one message for each save, and
    // neither attempt reaches the phone.
    click(editor, "BB_Save");
    retype(editor, "dtNextTime", QStringLiteral("2024-9-20 10:00:00"));
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("您选择了上传到手机，请填写下次联系内容。"));
    click(editor, "BB_Save");
    retype(editor, "cbbNextContent", QStringLiteral("签合同"));
    QVERIFY(m_link->uploads.isEmpty());

    // A failed upload writes nothing.
    m_link->uploadOk = false;
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("上传到手机出错：连接超时"));
    click(editor, "BB_Save");
    QTRY_COMPARE(m_link->uploads.size(), 1);
    // The attempt is recorded during the click, but the answer comes later. Waiting for the
    // scripted message makes sure the answer was handled before the rows are counted.
    QTRY_VERIFY(m_fixture->messages().pending() == 0);
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory")).toInt(), 0);

    // Uploaded, then the write fails: the retry writes without a second upload.
    m_link->uploadOk = true;
    // This time the record's own insert fails, after the phone has already accepted the entry.
    QVERIFY(Db::exec(F::db(),
        QStringLiteral(
            "create trigger full before insert on S_CustomHistory begin select raise(abort, '磁盘已满'); end")));
    m_fixture->messages().expectPrefix(MsgIcon::Error, QStringLiteral("无法保存客户交流记录。"));
    click(editor, "BB_Save");
    QTRY_COMPARE(m_link->uploads.size(), 2);
    QTRY_VERIFY(m_fixture->messages().pending() == 0);
    // The second attempt, which was a full upload because the first had failed.
    const CalendarUpload::CalendarEntry sent = m_link->uploads.last();
    QCOMPARE(sent.phone, QStringLiteral("小米"));
    QCOMPARE(sent.title, QStringLiteral("签合同"));
    QCOMPARE(sent.description, QStringLiteral("报价|%1").arg(m_fixture->zhang));
    QCOMPARE(sent.start, F::at(2024, 9, 20, 10));
    // The entry lasts half an hour from the next contact time: 10:00 to 10:30.
    QCOMPARE(sent.end, F::at(2024, 9, 20, 10, 30));
    QVERIFY(!sent.allDay);
    QVERIFY(Db::exec(F::db(), QStringLiteral("drop trigger full")));
    m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成。\r\n上传到手机完成。"));
    click(editor, "BB_Save");
    // Still 2: the entry accepted before the failed write is not sent again. No waiting is needed,
    // since without an upload the save completes within the click.
    QCOMPARE(m_link->uploads.size(), 2);
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory")).toInt(), 1);
    flushDeletes();
    QVERIFY(!editor);
    // The phone used becomes the default one.
    const IniFile defaults(AppInfo::appFile(QStringLiteral("DefaultHisCal.ini")));
    QCOMPARE(defaults.readString(QStringLiteral("MOBILE"), QStringLiteral("name")), QStringLiteral("小米"));
    QVERIFY(defaults.readBool(QStringLiteral("MOBILE"), QStringLiteral("checked")));
}

void EditHisTest::settingsWindow()
{
    TFEditHis* editor = newEditor(m_fixture->zhang);
    // Must be registered before the click, which does not return while the settings window is
    // open. A failed check in here leaves only the lambda, not the test function.
    ModalDriver::whenModal<TFSetupHis>([this](TFSetupHis* setup) {
        QCOMPARE(setup->windowTitle(), QStringLiteral("跟踪提醒设置"));
        child<QSpinBox>(setup, "edtNum")->setValue(3);
        child<QCheckBox>(setup, "chkSun")->setChecked(true);
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("设置完成！"));
        click(setup, "BB_Save");
    });
    QTest::mouseClick(child<QLabel>(editor, "lblNextTime"), Qt::LeftButton);
    QVERIFY(!ModalDriver::timedOut());
    // The open editor takes over the new values without being created again.
    QCOMPARE(editor->settings().num, 3);
    QVERIFY(editor->settings().sun);
    QVERIFY(!editor->settings().sat);
    editor->close();
    flushDeletes();
}

void EditHisTest::contactListOpensARecord()
{
    const int older
        = F::addHistory(m_fixture->zhang, QStringLiteral("0000002"), F::at(2024, 9, 1), {}, QStringLiteral("甲"));
    const int newer
        = F::addHistory(m_fixture->zhang, QStringLiteral("0000010"), F::at(2024, 9, 2), {}, QStringLiteral("乙"));
    // These two carry a word in place of a number, and the third belongs to another customer; all
    // three must be missing from the list.
    F::addHistory(m_fixture->zhang, QStringLiteral("notice"), F::at(2024, 9, 3));
    F::addHistory(m_fixture->zhang, QStringLiteral("remark"), F::at(2024, 9, 3));
    F::addHistory(m_fixture->li, QStringLiteral("0000003"), F::at(2024, 9, 3));
    auto* list = new TFCommList;
    list->setCusomInf(m_fixture->zhang, QStringLiteral("张三"));
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    // The same model pointer is used again after the record has been edited, so the grid has to
    // refresh its model and not replace it.
    auto* model = list->grid()->model();
    // His contact records only, the highest number first.
    QCOMPARE(model->rowCount(), 2);
    const int idColumn = list->grid()->columnOf(QStringLiteral("CHistoryID"));
    QCOMPARE(model->index(0, idColumn).data().toInt(), newer);
    QCOMPARE(model->index(1, idColumn).data().toInt(), older);
    // The find box goes to the row that shows the text.
    list->grid()->setCurrentRow(0);
    QVERIFY(list->grid()->findNext(QStringLiteral("甲")));
    QCOMPARE(list->grid()->currentRow(), 1);

    // The current row is 1 from the search, so the view button opens the older record and not the
    // top one.
    ModalDriver::whenModal<TFEditHis>([this](TFEditHis* editor) {
        QCOMPARE(editor->windowTitle(), QStringLiteral("客户交流记录编辑"));
        QVERIFY(child<QLabel>(editor, "lblNotice1")->isVisible());
        retype(editor, "cbbSubject", QStringLiteral("甲改"));
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成。"));
        click(editor, "BB_Save");
    });
    click(list, "BB_View");
    QVERIFY(!ModalDriver::timedOut());
    // The list shows the new text, on the same row.
    QCOMPARE(list->grid()->currentRow(), 1);
    QCOMPARE(model->index(1, list->grid()->columnOf(QStringLiteral("recSubject"))).data().toString(),
        QStringLiteral("甲改"));
    list->close();
    flushDeletes();

    // A customer without records: the command does nothing.
    auto* empty = new TFCommList;
    empty->setCusomInf(m_fixture->li + 100, QStringLiteral("无名"));
    // No modal window is scripted here, so an editor opened by mistake would block the test.
    empty->BB_viewClick();
    QCOMPARE(empty->grid()->model()->rowCount(), 0);
    empty->close();
    flushDeletes();
}

// The class is declared in a .cpp with Q_OBJECT, so the moc output has to be included after it, at
// the end.
ORVANE_TEST_CLASS(EditHisTest)

#include "tst_edithis.moc"
