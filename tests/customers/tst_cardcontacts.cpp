/*
 * Drives the customer card through its own buttons and checks the outcome in the tab captions, in
 * S_CustomHistory and Events, and in the calendar held by FMySch. Each test starts from one stored
 * customer with the clock fixed at 17 September 2024, 10:00, so whether a reminder is due does not
 * depend on the real date. A modal window blocks the call that opens it, so its ModalDriver
 * handler and the expected messages are registered before the click. The FollowupLinks handlers
 * and FMySch are shared state, which cleanup takes down before the fixture.
 */
#include "app/RoomLinks.h"
#include "core/logic/UnitDM.h"
#include "customers/CustomerCommands.h"
#include "customers/EditPerson.h"
#include "followup/EditHis.h"
#include "followup/FollowupLinks.h"
#include "followup/MySch.h"
#include "followup/logic/ContactRecords.h"
#include "followup/logic/SpecialReminders.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/Registry.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {
QVariant cell(const QString& sql, const QVariantList& values = {})
{
    return Db::scalar(DM_ADOConn->ADOConn(), sql, values);
}

void click(QWidget* window, const char* name)
{
    QTest::mouseClick(child<QPushButton>(window, name), Qt::LeftButton);
}

// The old text is selected and deleted first, so the field ends up with just the given text even
// when it already held some. Real key events are sent, Return included, which a plain setText
// would bypass.
void typeAndEnter(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}
} // namespace

/** The customer card's "客户跟踪" tab and the card as the follow-up windows open it. */
class CardContactsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commandsNeedAStoredCustomer();
    void addChangeAndDeleteContactRecords();
    void cardOpenedForTheFollowUpWindows();
    void failedDeleteKeepsTheRecordAndItsReminder_data();
    void failedDeleteKeepsTheRecordAndItsReminder();

private:
    TFEditPerson* cardOf(int customId);

    std::unique_ptr<CustomerFixture> m_fixture;
    int m_customer = 0;
    int m_directory = 0;
};

// Runs before each test and each data row. The fixture has to come first, since the log-in, the
// directory and the customer are set up on top of it.
void CardContactsTest::init()
{
    m_fixture = std::make_unique<CustomerFixture>();
    Clock::setFixed(QDateTime(QDate(2024, 9, 17), QTime(10, 0)));
    ShortDateFormat::set(QStringLiteral("yyyy-M-d"));
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    m_directory = CustomerFixture::addDirectory(QStringLiteral("北京客户"));
    m_customer = CustomerFixture::addCustomer(
        QStringLiteral("张三"), m_directory, {{QStringLiteral("CustomCompany"), QStringLiteral("北京贸易")}});
    FMySch = new TFMySch;
    // Tests that need an alarm call checkAlarms themselves; a timer could raise one in between.
    FMySch->store().setAlarmTimerEnabled(false);
}

void CardContactsTest::cleanup()
{
    // A test may have installed handlers here, as installCardFollowup does; they would outlive it
    // and reach the next one.
    FollowupLinks::setCustomerCard({});
    FollowupLinks::setContactsChanged({});
    delete FMySch.data();
    // Closed windows may still wait for their deferred delete. They are destroyed now, while the
    // fixture exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The verdict and its text are read before the fixture goes and checked after it, because a
    // failing QVERIFY2 returns at once and would skip the reset.
    const bool kept = m_fixture->messages().verify();
    const QString problems = m_fixture->messages().problems();
    m_fixture.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

// Loads a stored customer into a new card and shows it. Problems are logged as warnings, because
// the QVERIFY macros leave with a plain return, which a function returning a pointer cannot use.
// The caller closes or deletes the card.
TFEditPerson* CardContactsTest::cardOf(int customId)
{
    auto* card = new TFEditPerson;
    if (!card->EditState(QString::number(customId)))
        qWarning("customer %d not loaded", customId);
    card->show();
    if (!QTest::qWaitForWindowExposed(card))
        qWarning("card not shown");
    return card;
}

void CardContactsTest::commandsNeedAStoredCustomer()
{
    // A new customer that was not saved has no id for a contact record to belong to, so the three
    // buttons are off. The stored customer loaded below turns them on.
    auto* card = new TFEditPerson;
    card->setNewCustomerDirectory(m_directory, QStringLiteral("北京客户"));
    card->BB_appendClick();
    for (const char* name : {"BB_appendComm", "BB_editComm", "BB_deleteComm"})
        QVERIFY(!child<QPushButton>(card, name)->isEnabled());
    delete card;
    card = cardOf(m_customer);
    for (const char* name : {"BB_appendComm", "BB_editComm", "BB_deleteComm"})
        QVERIFY(child<QPushButton>(card, name)->isEnabled());
    card->close();
}

void CardContactsTest::addChangeAndDeleteContactRecords()
{
    TFEditPerson* card = cardOf(m_customer);
    auto* tabs = child<QTabWidget>(card, "pgcOther");
    QCOMPARE(tabs->tabText(0), QStringLiteral("客户跟踪(0)"));

    // Added through the contact editor, with a next contact.
    ModalDriver::whenModal<TFEditHis>([this](TFEditHis* editor) {
        QCOMPARE(editor->windowTitle(), QStringLiteral("添加客户跟踪记录"));
        QCOMPARE(child<QLineEdit>(editor, "edtCustomName")->text(), QStringLiteral("张三"));
        typeAndEnter(child<QComboBox>(editor, "cbbSubject")->lineEdit(), QStringLiteral("回访"));
        typeAndEnter(child<DateTimeBox>(editor, "dtNextTime")->lineEdit(), QStringLiteral("2024-9-20 10:00:00"));
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成。"));
        click(editor, "BB_Save");
    });
    click(card, "BB_appendComm");
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(tabs->tabText(0), QStringLiteral("客户跟踪(1)"));
    const int record = cell(QStringLiteral("select CHistoryID from S_CustomHistory")).toInt();
    // The reminder is tied to its record by UserField1, the record id as text, with '1' in
    // UserField0 as its kind. A count of one shows that typing the next contact created it once.
    QCOMPARE(cell(QStringLiteral("select count(*) from Events where UserField0 = '1' and UserField1 = ?"),
                 {QString::number(record)})
                 .toInt(),
        1);

    // Changed, and the list comes back to that record.
    CustomerFixture::addCustomer(QStringLiteral("别人"), m_directory);
    ModalDriver::whenModal<TFEditHis>([this](TFEditHis* editor) {
        QCOMPARE(editor->windowTitle(), QStringLiteral("修改客户跟踪记录"));
        typeAndEnter(child<QComboBox>(editor, "cbbSubject")->lineEdit(), QStringLiteral("再次回访"));
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成。"));
        click(editor, "BB_Save");
    });
    auto* grid = child<DataGrid>(card, "DBGE_His");
    grid->setCurrentRow(0);
    click(card, "BB_editComm");
    QVERIFY(!ModalDriver::timedOut());
    // Reads the first row without a filter; the count of 1 further down shows that the change
    // added no second record.
    QCOMPARE(cell(QStringLiteral("select recSubject from S_CustomHistory")).toString(), QStringLiteral("再次回访"));
    QCOMPARE(grid->currentRow(), 0);

    // Deleting asks first; No keeps it.
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrNo);
    click(card, "BB_deleteComm");
    QCOMPARE(cell(QStringLiteral("select count(*) from S_CustomHistory")).toInt(), 1);
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    click(card, "BB_deleteComm");
    QCOMPARE(cell(QStringLiteral("select count(*) from S_CustomHistory")).toInt(), 0);
    // The reminder went with its record. No other event was stored, so the whole table is empty.
    QCOMPARE(cell(QStringLiteral("select count(*) from Events")).toInt(), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("客户跟踪(0)"));
    card->close();
}

void CardContactsTest::cardOpenedForTheFollowUpWindows()
{
    // The follow-up side reaches the card through FollowupLinks, so the opener must be registered
    // before a request is made.
    RoomLinks::installCardFollowup();
    QVERIFY(FollowupLinks::hasCustomerCard());
    // As the contact editor opens it: no new customer, no contact commands, also after a save.
    ModalDriver::whenModal<TFEditPerson>([this](TFEditPerson* card) {
        QCOMPARE(card->windowTitle(), QStringLiteral("人员信息编辑"));
        QCOMPARE(card->currentCustomId(), m_customer);
        for (const char* name : {"BB_append", "BB_appendComm", "BB_editComm", "BB_deleteComm"})
            QVERIFY(!child<QPushButton>(card, name)->isEnabled());
        card->setFieldValue(QStringLiteral("CustomMemo"), QStringLiteral("改"));
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        QVERIFY(card->SaveCustomer());
        for (const char* name : {"BB_appendComm", "BB_editComm", "BB_deleteComm"})
            QVERIFY(!child<QPushButton>(card, name)->isEnabled());
        click(card, "BB_Close");
    });
    FollowupLinks::CardRequest request;
    request.customId = m_customer;
    request.caption = QStringLiteral("人员信息编辑");
    request.recordCommandsOff = true;
    // Blocks until the handler above closes the card. The result is mrOk in this run, where the
    // customer was saved before closing.
    QCOMPARE(FollowupLinks::openCustomerCard(nullptr, request), int(mrOk));
    QVERIFY(!ModalDriver::timedOut());

    // As the pending window opens it for a special reminder: on "特别提醒", the current card.
    TFEditPerson* seen = nullptr;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        // Serves afterwards as proof that the handler ran. The card itself is examined in here, as
        // it may be gone once the call returns.
        seen = card;
        QCOMPARE(child<QTabWidget>(card, "pgcOther")->currentIndex(), 1);
        QCOMPARE(FEditPerson.data(), card);
        click(card, "BB_Close");
    });
    // The request is reused with the same customer and caption. Pages count from 0, so page 1 is
    // the second tab.
    request.recordCommandsOff = false;
    request.page = 1;
    request.makeCurrent = true;
    FollowupLinks::openCustomerCard(nullptr, request);
    QVERIFY(seen);
    // A customer that is gone opens nothing.
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("该客户资料已经不存在。"));
    // No customer has this id, so the opener warns and returns mrCancel. No modal handler is
    // registered, because no card may appear.
    request.customId = 9999;
    QCOMPARE(FollowupLinks::openCustomerCard(nullptr, request), int(mrCancel));
}

// Two kinds of record times two failing tables. Whichever delete runs first, one of the two
// triggers lets it pass and stops the other, so a half-finished delete is covered for both kinds.
void CardContactsTest::failedDeleteKeepsTheRecordAndItsReminder_data()
{
    QTest::addColumn<QString>("tab"); // "record" or "notice"
    QTest::addColumn<QString>("trigger"); // the step that fails
    QTest::newRow("record: its row") << "record"
                                     << "before delete on S_CustomHistory";
    QTest::newRow("record: its reminder") << "record"
                                          << "before delete on Events";
    QTest::newRow("notice: its row") << "notice"
                                     << "before delete on S_CustomHistory";
    QTest::newRow("notice: its reminder") << "notice"
                                          << "before delete on Events";
}

// Saves a contact record or a special notice together with its reminder, makes the delete fail
// through a database trigger, then repeats it without the trigger. The first attempt must leave
// both rows and the tab count alone, the second must remove both.
void CardContactsTest::failedDeleteKeepsTheRecordAndItsReminder()
{
    QFETCH(QString, tab);
    QFETCH(QString, trigger);
    const bool record = tab == QLatin1String("record");
    QString error;
    int savedId = 0;
    if (record) {
        ContactRecords::Record saved;
        ContactRecords::SaveRequest request;
        request.record.customId = m_customer;
        request.record.recNo = QStringLiteral("0000001");
        request.record.recTime = QDateTime(QDate(2024, 9, 17), QTime(9, 0));
        request.record.recSubject = QStringLiteral("回访");
        // Due already: the calendar shows it.
        request.record.nextTime = QDateTime(QDate(2024, 9, 17), QTime(9, 30));
        request.stampCustomer = true;
        request.nextTimeChanged = true;
        request.reminderDescription = QStringLiteral("张三：提醒您联系");
        QVERIFY2(
            ContactRecords::save(DM_ADOConn->ADOConn(), FMySch->store(), request, &saved, &error), qPrintable(error));
        savedId = saved.id;
    } else {
        SpecialReminders::Record saved;
        SpecialReminders::Record notice;
        notice.customId = m_customer;
        notice.recTime = QDateTime(QDate(2024, 9, 17), QTime(9, 0));
        notice.whoDo = SpecialReminders::kOnce;
        // Due in December, long after the fixed clock, so this branch has no alarm to check; the
        // checkAlarms steps below are for the contact record.
        notice.nextTime = QDateTime(QDate(2024, 12, 1), QTime(0, 0));
        notice.recSubject = QStringLiteral("结婚纪念日");
        QVERIFY2(SpecialReminders::saveNotice(DM_ADOConn->ADOConn(), FMySch->store(), notice, QStringLiteral("张三"),
                     QDate(2024, 9, 17), &saved, &error),
            qPrintable(error));
        savedId = saved.id;
    }
    const QString key = QString::number(savedId);
    // Spliced into the in (...) list, because one placeholder binds one value. The record id stays
    // bound, as text.
    const QString kinds = record ? QStringLiteral("'1'") : QStringLiteral("'4','5'");
    const auto reminders = [&] {
        return cell(
            QStringLiteral("select count(*) from Events where UserField1 = ? and UserField0 in (%1)").arg(kinds), {key})
            .toInt();
    };
    const auto rows = [&] {
        return cell(QStringLiteral("select count(*) from S_CustomHistory where CHistoryID = ?"), {savedId}).toInt();
    };
    QCOMPARE(reminders(), 1);
    QCOMPARE(rows(), 1);

    if (record) {
        // At 10:00 the reminder for 9:30 is due, so the check yields one notice id. The same check
        // after the failed delete is measured against this.
        FMySch->store().checkAlarms();
        QCOMPARE(FMySch->noticeIds().size(), 1);
    }
    TFEditPerson* card = cardOf(m_customer);
    // A failing check returns from the test at once; the guard still deletes the card, before
    // cleanup releases the fixture. If the card is already destroyed the QPointer is null, and
    // deleting null does nothing.
    const auto gone = qScopeGuard([card = QPointer<TFEditPerson>(card)] { delete card.data(); });
    auto* tabs = child<QTabWidget>(card, "pgcOther");
    const int page = record ? 0 : 1;
    const char* grid = record ? "DBGE_His" : "DBGE_Notice";
    const char* remove = record ? "BB_deleteComm" : "btnNoticeDel";
    const QString caption = record ? QStringLiteral("客户跟踪(%1)") : QStringLiteral("特别提醒(%1)");
    tabs->setCurrentIndex(page);
    QCOMPARE(tabs->tabText(page), caption.arg(1));
    child<DataGrid>(card, grid)->setCurrentRow(0);

    // The failing step takes the other back with it: the record keeps its reminder.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("create trigger refuse %1 begin select raise(abort, '磁盘已满'); end").arg(trigger)));
    // The question is answered Yes, then the delete runs into the trigger. For the error just the
    // beginning is compared, whatever detail follows it.
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    m_fixture->messages().expectPrefix(MsgIcon::Error, QStringLiteral("无法删除。"));
    click(card, remove);
    VERIFY_MESSAGES(m_fixture->messages());
    QCOMPARE(rows(), 1);
    QCOMPARE(reminders(), 1);
    QCOMPARE(tabs->tabText(page), caption.arg(1));
    if (record) {
        // The calendar in memory still holds the reminder the file holds.
        FMySch->store().checkAlarms();
        QCOMPARE(FMySch->noticeIds().size(), 1);
    }

    // Without the fault both go together.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("drop trigger refuse")));
    // The row is not selected again: the failed attempt has to leave the selection usable for a
    // second click.
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    click(card, remove);
    VERIFY_MESSAGES(m_fixture->messages());
    QCOMPARE(rows(), 0);
    QCOMPARE(reminders(), 0);
    QCOMPARE(tabs->tabText(page), caption.arg(0));
}

ORVANE_TEST_CLASS(CardContactsTest)

#include "tst_cardcontacts.moc"
