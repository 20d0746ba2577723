/*
 * Checks how customer records are loaded, saved and looked up, against a real database and real
 * files in a folder set up afresh for each run. Most save tests fill a CustomerRecord, pass it
 * through the fixture's save() helper and then read the tables with cell() to see what reached the
 * disk. That helper also wires in a calendar store, so row, received messages, call records and
 * reminders can be checked as one transaction. The remaining tests call the rule functions
 * directly: identity numbers, e-mail shape, duplicate search, area tables, card counts. Dates that
 * matter are passed in as "today", so results do not depend on the clock.
 */
#include "core/logic/UnitDM.h"
#include "core/logic/AreaCodes.h"
#include "core/logic/PhoneNumbers.h"
#include "customers/logic/AreaAids.h"
#include "customers/logic/CardQueries.h"
#include "customers/logic/CustomerRecord.h"
#include "customers/logic/CustomerSave.h"
#include "followup/logic/CalendarStore.h"
#include "followup/logic/Reminders.h"
#include "messaging/logic/DialSetup.h"
#include "messaging/logic/PhoneRecords.h"
#include "messaging/logic/SendSettings.h"
#include "platform/logic/Database.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QStringEncoder>
#include <QtTest>

namespace {
// Asks the data module for its connection on each call instead of keeping a handle, because init()
// and cleanup() set up and drop the whole folder around each test. It must not be called before
// init() has opened the data module.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Runs a query for a single value, with the values bound to its question marks. The tests use it
// mostly after a save, to compare what is on file with what the record claims.
QVariant cell(const QString& sql, const QVariantList& values = {})
{
    return Db::scalar(db(), sql, values);
}

/// An 18-digit identity number with the right check character for a birthday.
QString idNumber(const QString& birthday, const QString& area = QStringLiteral("110105"))
{
    // Six area digits, eight birthday digits and a fixed "123" make 17 characters, for example
    // 110105 + 19800506 + 123. The birthday is not checked here, so impossible dates can be given
    // a matching check character on purpose.
    const QString first17 = area + birthday + QStringLiteral("123");
    return first17 + AreaAids::idCardCheckChar(first17);
}

// Inserts one call record and returns its id. The area code, the landline and the mobile number go
// to userDefField3, 4 and 5. The id is read back as the highest one in the table, which holds only
// while nothing else inserts between the two statements.
int addCall(const QVariant& customId, const QString& area, const QString& landline, const QString& mobile)
{
    Db::exec(db(),
        QStringLiteral("insert into S_TelRecord (CustomId, userDefField3, userDefField4, userDefField5) "
                       "values (?, ?, ?, ?)"),
        {customId, area, landline, mobile});
    return cell(QStringLiteral("select max(TelRecordID) from S_TelRecord")).toInt();
}

// Customer a call belongs to. The tests store -1 for a call nobody owns; a NULL would come back as
// 0 through toInt(), so the two stay distinguishable.
int callOwner(int telRecordId)
{
    return cell(QStringLiteral("select CustomId from S_TelRecord where TelRecordID = ?"), {telRecordId}).toInt();
}
} // namespace

// Fixture and test functions in one class. Each test begins with a new folder, database and
// calendar store, so customer ids start again at 1 and several tests rely on that. A slot named
// like another with _data appended supplies its rows, and Qt Test finds the pair by that name
// alone: rename both or neither.
class CustomerLogicTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for data-driven
    // tests around each row. Rows therefore cannot see one another's inserts, triggers or files.
    void init();
    void cleanup();

    void recordTellsChangesApart();
    void newCustomerGetsItsDefaults();
    void saveWritesOnlyWhatChanged();
    void textsAreStoredAsTyped_data();
    void textsAreStoredAsTyped();
    void tooLongTextIsRefusedAndNothingWritten();
    void failedStepRollsBackTheWholeSave_data();
    void failedStepRollsBackTheWholeSave();
    void remindersAreWrittenWithTheSave();
    void birthdayReminder_data();
    void birthdayReminder();
    void serviceEndReminder();
    void callRecordsAttachWholeNumbers_data();
    void callRecordsAttachWholeNumbers();
    void receivedMessagesTakeTheNewName();

    void emailPattern_data();
    void emailPattern();
    void birthFromIdCard_data();
    void birthFromIdCard();
    void nameDuplicateRule_data();
    void nameDuplicateRule();
    void duplicateStatementsTakeTextLiterally();
    void cityTable_data();
    void cityTable();
    void brokenCityTable_data();
    void brokenCityTable();
    void defaultArea();
    void xmlFilesNestedWithoutEndAreReadWithoutRecursion_data();
    void xmlFilesNestedWithoutEndAreReadWithoutRecursion();
    void belongNames_data();
    void belongNames();
    void countsOfACustomer();

private:
    // The default day, 2024-06-15, is part of the expected values: the last-contact date of a new
    // customer and the year chosen for a birthday reminder both come from it. Changing it means
    // changing those expectations.
    CustomerSave::Result save(
        CustomerRecord& record, const CustomerSaveMarks& marks = {}, const QDate& today = QDate(2024, 6, 15));

    // Declared before the store so that it is also destroyed after it, should cleanup() not have
    // run; the store works on the connection that was opened through this folder.
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<CalendarStore> m_store;
    // Counts calls of the rolledBack callback, reset in init(), so a test can tell one rollback
    // from none or from two.
    int m_rolledBack = 0;
};

void CustomerLogicTest::init()
{
    // The order matters: the folder comes first, then the data module opened in it, then the
    // store, which looks up that connection by name. Sharing the connection is what lets reminder
    // rows take part in the transaction of a customer save.
    m_folder = std::make_unique<AppFolder>();
    QVERIFY(m_folder->openDataModule());
    m_store = std::make_unique<CalendarStore>(TDM_ADOConn::kConnectionName);
    // Switched off before connecting, so that no alarm timer acts on the events while a test is
    // counting or comparing them.
    m_store->setAlarmTimerEnabled(false);
    QVERIFY(m_store->connectStore());
    m_rolledBack = 0;
}

void CustomerLogicTest::cleanup()
{
    // Reverse order of init(): the store lets go of the connection before the folder and what was
    // opened in it disappear.
    m_store.reset();
    m_folder.reset();
}

// Builds the request the way a caller would and runs the real save. The four marks say which
// follow-up work is wanted; in the tests below the first covers the mobile number, the third the
// birthday reminder and the fourth the service-end reminder.
CustomerSave::Result CustomerLogicTest::save(CustomerRecord& record, const CustomerSaveMarks& marks, const QDate& today)
{
    CustomerSave::Request request;
    request.marks = marks;
    request.directoryName = QStringLiteral("北京客户");
    request.today = today;
    // save() knows nothing of the calendar and hands each reminder to this callback. The result
    // and the error text of DoMyEvent go straight back, which is how a refused event can make the
    // whole save fail. The callback captures this and uses m_store, so the store must outlive the
    // save.
    request.reminders = [this](const ReminderRequest& r, QString* error) {
        return Reminders::DoMyEvent(
            *m_store, r.kind, r.key, r.description, r.note, r.hzDate, r.begin, r.end, r.create, r.advance, error);
    };
    request.rolledBack = [this] { ++m_rolledBack; };
    return CustomerSave::save(db(), record, request);
}

// A record must report a change only when the content differs, not when its type or its form does.
// Otherwise opening a card and saving it untouched would write columns again and could overwrite
// newer values.
void CustomerLogicTest::recordTellsChangesApart()
{
    QVERIFY(Db::exec(db(), QStringLiteral("insert into S_CustomInfo (CustomName, CustomBirth, fee) values (?, ?, ?)"),
        {QStringLiteral("张三"), QStringLiteral("1980-05-06 00:00:00"), 12.5}));
    CustomerRecord r;
    QVERIFY(r.load(db(), 1));
    QVERIFY(!r.isModified());
    // The card writes empty texts where the row holds nothing, and the same date as another type.
    r.setValue(QStringLiteral("CustomCompany"), QString());
    r.setValue(QStringLiteral("custombirth"), QDateTime(QDate(1980, 5, 6), QTime(0, 0)));
    // Three harmless writes so far: an empty text over NULL, a date-time over the text "1980-05-06
    // 00:00:00", and the same number. The date was also addressed as "custombirth", so column
    // names are matched regardless of case.
    r.setValue(QStringLiteral("fee"), 12.5);
    QVERIFY(!r.isModified());
    r.setValue(QStringLiteral("CustomName"), QStringLiteral("张三丰"));
    // The changed columns are listed in lower case, whatever spelling setValue() was given.
    QCOMPARE(r.modifiedColumns(), QStringList {QStringLiteral("customname")});
    r.revert();
    QVERIFY(!r.isModified());
    // Loading an id that has no row reports false instead of presenting an empty record as a
    // customer.
    QVERIFY(!r.load(db(), 99));
}

// The first customer leaves the name, the postcode and userDefField3 unset, to show what save()
// fills in on its own for a new row. The second leaves out the registration date.
void CustomerLogicTest::newCustomerGetsItsDefaults()
{
    CustomerRecord r;
    r.setValue(QStringLiteral("nodeId"), 1);
    r.setValue(QStringLiteral("curDate"), QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
    r.setValue(QStringLiteral("CustomCompany"), QStringLiteral("长城 公司"));
    QVERIFY(r.isNew());
    const auto result = save(r);
    QVERIFY2(result.saved, qPrintable(result.error));
    // The record takes over the id of the inserted row, 1 in a fresh database, and counts as
    // unmodified, so a further save with the same object becomes an update.
    QCOMPARE(r.customId(), 1);
    QVERIFY(!r.isModified());
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select CustomName, userDefField3, postCode, AlarmDate, NAMEPY, COMPANYPY from S_CustomInfo"));
    QVERIFY(q.next());
    // The name must be an empty text and not NULL. The null check is needed beside the comparison,
    // because toString() turns NULL into an empty text as well and would hide the difference.
    QVERIFY(!q.value(0).isNull());
    QCOMPARE(q.value(0).toString(), QString());
    // These two columns receive a single blank, not an empty text, when nothing was entered.
    QCOMPARE(q.value(1).toString(), QStringLiteral(" "));
    QCOMPARE(q.value(2).toString(), QStringLiteral(" "));
    // The last-contact date AlarmDate is taken from the registration date curDate, not from
    // "today", which is 2024-06-15 in this save.
    QCOMPARE(q.value(3).toString(), QStringLiteral("2024-06-01 00:00:00"));
    QCOMPARE(q.value(4).toString(), QString());
    // COMPANYPY holds the first pinyin letter of each character and keeps blanks: 长城 公司 becomes
    // "CC GS".
    QCOMPARE(q.value(5).toString(), QStringLiteral("CC GS"));

    // Without a registration date the last contact is today.
    CustomerRecord second;
    second.setValue(QStringLiteral("CustomName"), QStringLiteral("李四"));
    QVERIFY(save(second).saved);
    QCOMPARE(cell(QStringLiteral("select AlarmDate from S_CustomInfo where CustomId = 2")).toString(),
        QStringLiteral("2024-06-15 00:00:00"));
    QCOMPARE(
        cell(QStringLiteral("select NAMEPY from S_CustomInfo where CustomId = 2")).toString(), QStringLiteral("LS"));
}

// Guards against lost updates. While a card is open other parts may change the same row, so a save
// may touch only the columns edited in the card and those derived from them.
void CustomerLogicTest::saveWritesOnlyWhatChanged()
{
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_CustomInfo (CustomName, NowPoint, RemainMoney, AlarmDate) values (?, 10, 5, ?)"),
        {QStringLiteral("王五"), QStringLiteral("2020-01-01 00:00:00")}));
    CustomerRecord r;
    QVERIFY(r.load(db(), 1));
    // A sale adds points while the card is open.
    QVERIFY(Db::exec(db(), QStringLiteral("update S_CustomInfo set NowPoint = 25")));
    // Only the name is edited. The record still holds 10 points from loading while the file says
    // 25, so writing all columns would bring the old 10 back.
    r.setValue(QStringLiteral("CustomName"), QStringLiteral("王小五"));
    QVERIFY(save(r).saved);
    QCOMPARE(cell(QStringLiteral("select NowPoint from S_CustomInfo")).toDouble(), 25.0);
    QCOMPARE(cell(QStringLiteral("select CustomName from S_CustomInfo")).toString(), QStringLiteral("王小五"));
    // The initials follow the name although nobody set them: 王小五 gives WXW.
    QCOMPARE(cell(QStringLiteral("select NAMEPY from S_CustomInfo")).toString(), QStringLiteral("WXW"));
    // The last-contact date is a default for new customers only; updating an existing one leaves
    // 2020-01-01 in place.
    QCOMPARE(
        cell(QStringLiteral("select AlarmDate from S_CustomInfo")).toString(), QStringLiteral("2020-01-01 00:00:00"));
    // What the record holds afterwards is what is on file.
    QCOMPARE(r.value(QStringLiteral("NowPoint")).toDouble(), 25.0);

    // A customer deleted meanwhile is not reported as saved.
    QVERIFY(Db::exec(db(), QStringLiteral("delete from S_CustomInfo")));
    // A fresh edit gives the save something to write. With the row gone it has to fail with its
    // own message, and the count of 0 below shows that it does not insert the customer anew.
    r.setValue(QStringLiteral("CustomName"), QStringLiteral("王五"));
    const auto result = save(r);
    QVERIFY(!result.saved);
    QCOMPARE(result.error, QStringLiteral("该客户资料已经不存在。"));
    QCOMPARE(cell(QStringLiteral("select count(*) from S_CustomInfo")).toInt(), 0);
}

void CustomerLogicTest::textsAreStoredAsTyped_data()
{
    QTest::addColumn<QString>("text");
    // Texts that would break or widen a statement if they were pasted into it: SQL quotes and
    // comment marks, the LIKE wildcards % and _, and the GLOB signs [ ], * and ?.
    QTest::newRow("quote") << QStringLiteral("O'Brien");
    QTest::newRow("quotes and percent") << QStringLiteral("'%'; drop table S_CustomInfo; --");
    QTest::newRow("wildcards") << QStringLiteral("%_[a]*?");
    QTest::newRow("double quote and backslash") << QStringLiteral("\"12\",\\");
}

// Sends the same awkward text through seven columns and back, then through the duplicate searches.
// It holds only if the text reaches SQL as a bound value and pattern signs are neutralised.
void CustomerLogicTest::textsAreStoredAsTyped()
{
    QFETCH(QString, text);
    CustomerRecord r;
    r.setValue(QStringLiteral("nodeId"), 1);
    const QStringList columns = {QStringLiteral("CustomName"), QStringLiteral("CustomCompany"),
        QStringLiteral("mobileNo"), QStringLiteral("ContactTel"), QStringLiteral("ContactEmail"),
        QStringLiteral("CustomMemo"), QStringLiteral("MyDbField3")};
    for (const QString& c : columns)
        r.setValue(c, text);
    // The first two marks are set so that the follow-up steps for the phone numbers also run with
    // this text and not just the row itself.
    QVERIFY(save(r, {true, true, false, false}).saved);
    // A second record reads the row from the database, so the comparison cannot be satisfied by
    // values still held in the first one.
    CustomerRecord back;
    QVERIFY(back.load(db(), r.customId()));
    for (const QString& c : columns)
        QCOMPARE(back.text(c), text);

    // Another customer: the duplicate statements find the text only where it stands.
    QVERIFY(
        Db::exec(db(), QStringLiteral("insert into S_CustomInfo (mobileNo, ContactTel) values ('13800000000', 'x')")));
    for (const BoundQuery& dup : {AreaAids::duplicatesByMobile(text), AreaAids::duplicatesByTelephone(text),
             AreaAids::duplicatesByName(text), AreaAids::duplicatesByEmail(text)}) {
        QSqlQuery q
            = Db::query(db(), QStringLiteral("select count(*) from (") + dup.sql + QLatin1Char(')'), dup.values);
        QVERIFY(q.next());
        // Just the customer saved above may be found. A result of 2 would mean that the other row
        // matched as well, 0 that the text was altered on its way into the statement.
        QCOMPARE(q.value(0).toInt(), 1);
    }
}

void CustomerLogicTest::tooLongTextIsRefusedAndNothingWritten()
{
    CustomerRecord r;
    r.setValue(QStringLiteral("nodeId"), 1);
    // 200 times the same Chinese character. The limit for the name counts characters and not
    // bytes: 40 are allowed, however many bytes each takes in storage.
    r.setValue(QStringLiteral("CustomName"), QString(200, QChar(0x5f20)));
    const LengthFault fault = CustomerSave::firstTooLong(r);
    QCOMPARE(fault.column, QStringLiteral("CustomName"));
    QCOMPARE(fault.message(), QStringLiteral("姓名最多只能填写40个字，现在是200个字，请修改后再保存。"));
    // The refusal carries the same sentence that firstTooLong() produces, so a form can show the
    // message before trying to save.
    const auto result = save(r);
    QVERIFY(!result.saved);
    QCOMPARE(result.error, fault.message());
    QCOMPARE(cell(QStringLiteral("select count(*) from S_CustomInfo")).toInt(), 0);
    // Still -1, the id of a record that is not on file, so the same object can be corrected and
    // saved as a new customer. The next lines do just that.
    QCOMPARE(r.customId(), -1);

    // Exactly the limit passes; an unchanged long text of an older row does not stop a save.
    r.setValue(QStringLiteral("CustomName"), QString(40, QChar(0x5f20)));
    QVERIFY(save(r).saved);
    QVERIFY(Db::exec(db(), QStringLiteral("update S_CustomInfo set CustomAge = '1234567'")));
    // The overlong age was put in by a direct update, behind the record's back, and is now loaded
    // as an unchanged value. Only edited columns are measured, so setting the sex below saves
    // without complaint.
    QVERIFY(r.load(db(), 1));
    r.setValue(QStringLiteral("CustomSex"), QStringLiteral("男"));
    QVERIFY(save(r).saved);
}

// Each row names a trigger that makes one of the four tables written by a save refuse the write,
// together with the text expected in the error. In SQLite raise(abort) undoes only the failing
// statement and leaves the transaction open, so taking back the earlier steps is up to save()
// itself.
void CustomerLogicTest::failedStepRollsBackTheWholeSave_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("message");
    QTest::newRow("the row") << QStringLiteral(
        "create trigger refuse before update on S_CustomInfo begin select raise(abort, '客户资料写入被拒绝'); end")
                             << QStringLiteral("客户资料写入被拒绝");
    QTest::newRow("received messages") << QStringLiteral(
        "create trigger refuse before update on Receive_Sms begin select raise(abort, '短信写入被拒绝'); end")
                                       << QStringLiteral("短信写入被拒绝");
    QTest::newRow("reminders") << QStringLiteral(
        "create trigger refuse before insert on Events begin select raise(abort, '提醒写入被拒绝'); end")
                               << QStringLiteral("提醒写入被拒绝");
    QTest::newRow("call records") << QStringLiteral(
        "create trigger refuse before update on S_TelRecord begin select raise(abort, '通话记录写入被拒绝'); end")
                                  << QStringLiteral("通话记录写入被拒绝");
}

// Whichever step fails, the outcome must be the same: nothing of the save on file, the edits still
// in the record, one rollback reported and the connection free for the next transaction.
void CustomerLogicTest::failedStepRollsBackTheWholeSave()
{
    QFETCH(QString, trigger);
    QFETCH(QString, message);
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_CustomInfo (CustomName, mobileNo, nodeId, CustomBirth, userDefField5) "
                       "values ('赵六', '13800000001', 1, '1990-03-04 00:00:00', '不提醒')")));
    // A received message and an unowned call, both with the number the customer is about to get.
    // Without them the steps for messages and calls would have no row to update and their triggers
    // would never fire.
    QVERIFY(
        Db::exec(db(), QStringLiteral("insert into Receive_Sms (MobileNo, CustomName) values ('13900000002', '旧')")));
    const int call = addCall(-1, QString(), QString(), QStringLiteral("13900000002"));
    QVERIFY(Db::exec(db(), trigger));

    CustomerRecord r;
    QVERIFY(r.load(db(), 1));
    r.setValue(QStringLiteral("CustomName"), QStringLiteral("赵六六"));
    r.setValue(QStringLiteral("mobileNo"), QStringLiteral("13900000002"));
    // The customer was stored with 不提醒 and a birthday. Switching to the solar reminder makes the
    // save insert an event, which is what the trigger on Events waits for.
    r.setValue(QStringLiteral("userDefField5"), CustomerSave::kSolarReminder);
    const auto result = save(r, {true, false, true, false});
    QVERIFY(!result.saved);
    // The text raised by the trigger has to be part of the message, so the user learns the actual
    // reason and not just that saving failed.
    QVERIFY2(result.error.contains(message), qPrintable(result.error));
    QCOMPARE(m_rolledBack, 1);
    // Nothing of it is on file, and the record still holds what was typed.
    QCOMPARE(cell(QStringLiteral("select CustomName || mobileNo from S_CustomInfo")).toString(),
        QStringLiteral("赵六13800000001"));
    // The old name must be back as well, although in the rows for reminders and call records the
    // messages may already have been updated when the failure came.
    QCOMPARE(cell(QStringLiteral("select CustomName from Receive_Sms")).toString(), QStringLiteral("旧"));
    QCOMPARE(cell(QStringLiteral("select count(*) from Events")).toInt(), 0);
    QCOMPARE(callOwner(call), -1);
    // After a failure the record must not fall back to the values on file. The user can then
    // remove the cause and save again without retyping.
    QCOMPARE(r.text(QStringLiteral("CustomName")), QStringLiteral("赵六六"));
    QVERIFY(r.isModified());
    // No transaction is left open.
    QVERIFY(db().transaction());
    // SQLite refuses to begin a transaction inside another, so the begin above doubles as the test
    // for a leftover one; this rollback closes the probe again.
    QVERIFY(db().rollback());
}

// Follows both reminders from the record into the Events table. UserField0 holds the kind, "2" for
// a birthday and "3" for the end of service, and UserField1 the customer id; the pair identifies
// an event when it is changed or removed later.
void CustomerLogicTest::remindersAreWrittenWithTheSave()
{
    CustomerRecord r;
    r.setValue(QStringLiteral("nodeId"), 1);
    r.setValue(QStringLiteral("CustomName"), QStringLiteral("钱七"));
    r.setValue(QStringLiteral("CustomBirth"), QDateTime(QDate(1985, 6, 20), QTime(0, 0)));
    r.setValue(QStringLiteral("userDefField5"), CustomerSave::kSolarReminder);
    r.setValue(QStringLiteral("userDefField4"), QStringLiteral("3"));
    r.setValue(QStringLiteral("endDate"), QDateTime(QDate(2025, 1, 31), QTime(0, 0)));
    QVERIFY(save(r, {false, false, true, true}).saved);
    QSqlQuery q = Db::query(
        db(), QStringLiteral("select UserField0, UserField1, Description, StartTime from Events order by UserField0"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("2"));
    QCOMPARE(q.value(1).toString(), QString::number(r.customId()));
    QCOMPARE(q.value(2).toString(), QStringLiteral("钱七:生日快乐[公历1985-6-20]"));
    // The birthday on 20 June is still ahead of the assumed day, 15 June 2024, so the event falls
    // in the same year and not in 2025.
    QCOMPARE(q.value(3).toString(), QStringLiteral("2024-06-20 00:00:01"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("3"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("钱七:服务到期提醒"));
    QVERIFY(!q.next());

    // Turning the reminder off removes the event; a save without the mark leaves the calendar alone.
    r.setValue(QStringLiteral("userDefField5"), CustomerSave::kNoReminder);
    QVERIFY(save(r, {false, false, false, false}).saved);
    QCOMPARE(cell(QStringLiteral("select count(*) from Events where UserField0 = '2'")).toInt(), 1);
    // The save before left the record unmodified, so another column is changed to give this one
    // something to write. The reminder setting itself is already on file as "none".
    r.setValue(QStringLiteral("CustomAge"), QStringLiteral("39"));
    QVERIFY(save(r, {false, false, true, false}).saved);
    // With the third mark set, the request for kind "2" arrives with create off and takes the
    // event away. The fourth mark is not set, so the service-end event stays.
    QCOMPARE(cell(QStringLiteral("select count(*) from Events where UserField0 = '2'")).toInt(), 0);
    QCOMPARE(cell(QStringLiteral("select count(*) from Events where UserField0 = '3'")).toInt(), 1);
}

// Covers the choice of the next birthday from a given day, in the solar and the lunar calendar,
// and the cases that yield no reminder. Both calendars write different texts: the solar one uses a
// narrow colon and leaves hzDate empty, the lunar one uses a wide colon and fills it.
void CustomerLogicTest::birthdayReminder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QString>("advance");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("create");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("hzDate");
    QTest::addColumn<int>("advanceDays");

    const QString solar = CustomerSave::kSolarReminder;
    const QString lunar = CustomerSave::kLunarReminder;
    // A birthday that falls on the day itself still counts for this year; the next row, one day
    // earlier, moves on to 2025.
    QTest::newRow("solar, today") << solar << QDate(1990, 6, 15) << "2" << QDate(2024, 6, 15) << true
                                  << QDate(2024, 6, 15) << "孙八:生日快乐[公历1990-6-15]"
                                  << "" << 2;
    QTest::newRow("solar, yesterday") << solar << QDate(1990, 6, 14) << "" << QDate(2024, 6, 15) << true
                                      << QDate(2025, 6, 14) << "孙八:生日快乐[公历1990-6-14]"
                                      << "" << 0;
    // In a year without 29 February the reminder comes on the 28th. The "x" as advance is not a
    // number and counts as 0 days.
    QTest::newRow("29 February, common year") << solar << QDate(1992, 2, 29) << "x" << QDate(2023, 1, 10) << true
                                              << QDate(2023, 2, 28) << "孙八:生日快乐[公历1992-2-29]"
                                              << "" << 0;
    QTest::newRow("29 February, leap year") << solar << QDate(1992, 2, 29) << "" << QDate(2024, 1, 10) << true
                                            << QDate(2024, 2, 29) << "孙八:生日快乐[公历1992-2-29]"
                                            << "" << 0;
    // 2024-02-09 is the last day (三十) of the twelfth month of lunar 2023, after 立春: the year of the dragon.
    QTest::newRow("lunar, new year's eve") << lunar << QDate(2024, 2, 9) << "" << QDate(2024, 6, 15) << true
                                           << QDate(2025, 1, 28) << "孙八：生日快乐[农历二零二三年腊月三十(属龙)]"
                                           << "2023-12-30" << 0;
    // hzDate is lunar year, month and day without padding. On 15 June 2024 both new-year dates
    // have passed, so the next ones are taken. For the eve above, day 30 does not exist in the
    // coming twelfth month, which has 29 days, so its last day, 2025-01-28, is used; this row
    // follows one day later.
    QTest::newRow("lunar, new year's day") << lunar << QDate(2024, 2, 10) << "1" << QDate(2024, 6, 15) << true
                                           << QDate(2025, 1, 29) << "孙八：生日快乐[农历二零二四年正月初一(属龙)]"
                                           << "2024-1-1" << 1;
    // 2023-04-01 lies in the leap second month of lunar 2023; the reminder falls on the ordinary month.
    QTest::newRow("lunar, leap month") << lunar << QDate(2023, 4, 1) << "" << QDate(2024, 1, 1) << true
                                       << QDate(2024, 3, 20) << "孙八：生日快乐[农历二零二三年闰二月十一(属兔)]"
                                       << "2023-2-11" << 0;
    // When no event is wanted the date is a fixed 1900-01-01 and the texts are empty, but the
    // advance is still read from the field: "5" stays 5. The same date appears below when the
    // birthday is missing, although a solar reminder was chosen.
    QTest::newRow("no reminder") << CustomerSave::kNoReminder << QDate(1990, 6, 15) << "5" << QDate(2024, 6, 15)
                                 << false << QDate(1900, 1, 1) << ""
                                 << "" << 5;
    QTest::newRow("no birthday") << solar << QDate() << "" << QDate(2024, 6, 15) << false << QDate(1900, 1, 1) << ""
                                 << "" << 0;
}

void CustomerLogicTest::birthdayReminder()
{
    QFETCH(QString, kind);
    QFETCH(QDate, birth);
    QFETCH(QString, advance);
    QFETCH(QDate, today);
    QFETCH(bool, create);
    QFETCH(QDate, day);
    QFETCH(QString, description);
    QFETCH(QString, hzDate);
    QFETCH(int, advanceDays);

    CustomerRecord r;
    r.setValue(QStringLiteral("userDefField5"), kind);
    // An invalid date stands for a customer without a birthday and is passed as an empty value, as
    // a NULL column would be, not as an invalid date-time.
    r.setValue(QStringLiteral("CustomBirth"), birth.isValid() ? QVariant(QDateTime(birth, QTime(0, 0))) : QVariant());
    r.setValue(QStringLiteral("userDefField4"), advance);
    // Id, name, day and date format are passed in and not taken from the record or the system. The
    // format yyyy-M-d is what makes the description read 1990-6-15 without leading zeros.
    const ReminderRequest req
        = CustomerSave::birthdayReminder(r, 42, QStringLiteral("孙八"), today, QStringLiteral("yyyy-M-d"));
    QCOMPARE(req.kind, QStringLiteral("2"));
    QCOMPARE(req.key, QStringLiteral("42"));
    QCOMPARE(req.note, QStringLiteral("生日快乐！"));
    QCOMPARE(req.create, create);
    QCOMPARE(req.begin.date(), day);
    QCOMPARE(req.description, description);
    QCOMPARE(req.hzDate, hzDate);
    QCOMPARE(req.advance, advanceDays);
    // The times mean something only for an event that is created: it runs from second 1 to second
    // 30 of the day, so it belongs clearly to that date.
    if (create) {
        QCOMPARE(req.begin.time(), QTime(0, 0, 1));
        QCOMPARE(req.end, QDateTime(day, QTime(0, 0, 30)));
    }
}

// Without an end date the request still comes back complete, but with create off and the start at
// 1900-01-01, so an existing event can be removed by kind and key. With a date, start and end are
// 30 seconds apart on that day, compared down to the millisecond.
void CustomerLogicTest::serviceEndReminder()
{
    CustomerRecord r;
    r.setValue(QStringLiteral("CustomName"), QStringLiteral("周九"));
    ReminderRequest req = CustomerSave::serviceEndReminder(r, 7);
    QVERIFY(!req.create);
    QCOMPARE(req.begin, QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    r.setValue(QStringLiteral("endDate"), QDateTime(QDate(2025, 3, 1), QTime(0, 0)));
    req = CustomerSave::serviceEndReminder(r, 7);
    QVERIFY(req.create);
    QCOMPARE(req.kind, QStringLiteral("3"));
    QCOMPARE(req.key, QStringLiteral("7"));
    QCOMPARE(req.description, QStringLiteral("周九:服务到期提醒"));
    QCOMPARE(req.begin, QDateTime(QDate(2025, 3, 1), QTime(0, 0, 0, 7)));
    QCOMPARE(req.end, QDateTime(QDate(2025, 3, 1), QTime(0, 0, 30, 7)));
    QCOMPARE(req.advance, 0);
}

// Decides when a call belongs to a customer from the free text in the telephone field. A landline
// has to equal a whole number in that text, alone or joined with the area code: 88889999 fits
// "0571-88889999", but 8888 and 9 do not, although both occur in it.
void CustomerLogicTest::callRecordsAttachWholeNumbers_data()
{
    QTest::addColumn<QString>("telephone");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("landline");
    QTest::addColumn<bool>("attached");
    QTest::newRow("area code, hyphen, local number") << "0571-88889999"
                                                     << "0571"
                                                     << "88889999" << true;
    QTest::newRow("local number among others") << "13800000000, 88889999; 0571"
                                               << ""
                                               << "88889999" << true;
    QTest::newRow("area code glued to the number") << "057188889999"
                                                   << "0571"
                                                   << "88889999" << true;
    QTest::newRow("part of a number") << "0571-88889999"
                                      << ""
                                      << "8888" << false;
    QTest::newRow("short number") << "0571-88889999"
                                  << ""
                                  << "9" << false;
    // 0571 stands between separators and is therefore a whole number like any other, so a call
    // recorded with just these digits is attached.
    QTest::newRow("area code alone") << "0571-88889999"
                                     << ""
                                     << "0571" << true;
    QTest::newRow("longer than the number") << "88889999"
                                            << ""
                                            << "888899990" << false;
    QTest::newRow("written with a hyphen") << "0571 88889999"
                                           << ""
                                           << "0571-88889999" << false;
    // Compare with the row above: a hyphenated call number is recognised when the customer's
    // number is written in one piece, but not when a blank separates its parts.
    QTest::newRow("glued, call written with hyphen") << "057188889999"
                                                     << ""
                                                     << "0571-88889999" << true;
}

// Tests the landline and the mobile search apart, by switching on one of the two flags in each
// call of attachCallRecords.
void CustomerLogicTest::callRecordsAttachWholeNumbers()
{
    QFETCH(QString, telephone);
    QFETCH(QString, area);
    QFETCH(QString, landline);
    QFETCH(bool, attached);
    const int call = addCall(-1, area, landline, QString());
    // Same number, but already owned by customer 9. Only calls stored with -1 may be taken over,
    // never those of someone else.
    const int someoneElses = addCall(9, area, landline, QString());
    const int mobileCall = addCall(-1, QString(), QString(), QStringLiteral("13800000000"));
    QString error;
    QVERIFY2(CustomerSave::attachCallRecords(db(), 5, QStringLiteral("13800000000"), telephone, false, true, &error),
        qPrintable(error));
    QCOMPARE(callOwner(call), attached ? 5 : -1);
    QCOMPARE(callOwner(someoneElses), 9);
    // The mobile number was passed along but its flag was off, so this call stays free. That also
    // holds for the row whose telephone text contains 13800000000.
    QCOMPARE(callOwner(mobileCall), -1);
    // One digit short of the stored number: mobile numbers, too, have to match as a whole and not
    // by their beginning.
    QVERIFY(CustomerSave::attachCallRecords(db(), 5, QStringLiteral("1380000000"), QString(), true, false, &error));
    QCOMPARE(callOwner(mobileCall), -1);
    QVERIFY(CustomerSave::attachCallRecords(db(), 5, QStringLiteral("13800000000"), QString(), true, false, &error));
    QCOMPARE(callOwner(mobileCall), 5);
}

// With the mobile mark set, a save copies directory, name, company and mobile type into the
// messages received from that number and takes over its free calls.
void CustomerLogicTest::receivedMessagesTakeTheNewName()
{
    QVERIFY(Db::exec(db(),
        QStringLiteral(
            "insert into Receive_Sms (MobileNo, CustomName) values ('13912345678', ''), ('13900000000', 'x')")));
    const int call = addCall(-1, QString(), QString(), QStringLiteral("13912345678"));
    CustomerRecord r;
    r.setValue(QStringLiteral("nodeId"), 1);
    r.setValue(QStringLiteral("CustomName"), QStringLiteral("吴十"));
    r.setValue(QStringLiteral("CustomCompany"), QStringLiteral("吴氏"));
    // Typed with blanks around it on purpose. The messages and calls hold the bare digits, so the
    // match further down works only if the number is trimmed first.
    r.setValue(QStringLiteral("mobileNo"), QStringLiteral(" 13912345678 "));
    r.setValue(QStringLiteral("MobileType"), QStringLiteral("移动"));
    // Without the mobile mark nothing else is touched.
    QVERIFY(save(r).saved);
    QCOMPARE(cell(QStringLiteral("select count(*) from Receive_Sms where CustomName = '吴十'")).toInt(), 0);
    QCOMPARE(callOwner(call), -1);
    r.setValue(QStringLiteral("CustomAge"), QStringLiteral("30"));
    QVERIFY(save(r, {true, false, false, false}).saved);
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select nodeName, CustomName, CustomCompany, MobileType from Receive_Sms where MobileNo = ?"),
        {QStringLiteral("13912345678")});
    QVERIFY(q.next());
    // The directory name does not come from the customer row but from the request, where the
    // save() helper sets it.
    QCOMPARE(q.value(0).toString(), QStringLiteral("北京客户"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("吴十"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("吴氏"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("移动"));
    // A message from another number keeps its name, so the update is limited to the customer's own
    // number.
    QCOMPARE(cell(QStringLiteral("select CustomName from Receive_Sms where MobileNo = '13900000000'")).toString(),
        QStringLiteral("x"));
    QCOMPARE(callOwner(call), r.customId());
}

// Several addresses may share the field, separated by a semicolon with an optional blank. A comma
// does not separate, and a semicolon with no address after it is refused, while a trailing blank
// is tolerated.
void CustomerLogicTest::emailPattern_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("valid");
    QTest::newRow("one") << "li.si@example.com" << true;
    QTest::newRow("two, semicolon and blank") << "a@b.cn; c-d@e.com.cn" << true;
    QTest::newRow("trailing blank") << "a@b.cn " << true;
    QTest::newRow("no dot after the at sign") << "a@bcn" << false;
    QTest::newRow("no at sign") << "ab.cn" << false;
    QTest::newRow("comma between") << "a@b.cn, c@d.cn" << false;
    QTest::newRow("trailing semicolon") << "a@b.cn;" << false;
}

void CustomerLogicTest::emailPattern()
{
    QFETCH(QString, email);
    QFETCH(bool, valid);
    QCOMPARE(CustomerSave::emailLooksValid(email), valid);
}

// Birth date and length verdict are expected separately, because they are independent: a number
// can have a proper length and no usable date, or a wrong length and a readable one.
void CustomerLogicTest::birthFromIdCard_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<bool>("lengthOk");
    QTest::newRow("18 digits") << idNumber(QStringLiteral("19800506")) << QDate(1980, 5, 6) << true;
    QTest::newRow("check character X, lower case")
        << QStringLiteral("11010519491231002x") << QDate(1949, 12, 31) << true;
    // The old form has 15 digits, with a two-digit year and no check character: 800506 is read as
    // 1980-05-06.
    QTest::newRow("15 digits") << QStringLiteral("110105800506123") << QDate(1980, 5, 6) << true;
    const QString good = idNumber(QStringLiteral("19800506"));
    QString wrongCheck = good;
    // Replaces the last character by one that is sure to differ: 2 if it was 1, otherwise 1.
    // Always writing the same digit could hit the right one by chance.
    wrongCheck[17] = good.at(17) == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
    QTest::newRow("wrong check digit") << wrongCheck << QDate() << true;
    // The check character fits this number, so the date alone is the reason for the refusal. The
    // same goes for the birthday in 2030 below, which lies after the assumed day in 2024.
    QTest::newRow("30 February") << idNumber(QStringLiteral("19990230")) << QDate() << true;
    QTest::newRow("month 13, 15 digits") << QStringLiteral("110105801306123") << QDate() << true;
    QTest::newRow("letters") << QStringLiteral("1101051980O50612") + QStringLiteral("3X") << QDate() << true;
    QTest::newRow("in the future") << idNumber(QStringLiteral("20300101")) << QDate() << true;
    // With the check character still to be typed, the birthday is already readable, while the
    // length is reported as wrong.
    QTest::newRow("17 characters") << QStringLiteral("11010519800506123") << QDate(1980, 5, 6) << false;
    QTest::newRow("too short") << QStringLiteral("110105198") << QDate() << false;
}

void CustomerLogicTest::birthFromIdCard()
{
    QFETCH(QString, number);
    QFETCH(QDate, birth);
    QFETCH(bool, lengthOk);
    QCOMPARE(AreaAids::idCardLengthOk(number), lengthOk);
    QCOMPARE(AreaAids::birthFromIdCard(number, QDate(2024, 6, 15)), birth);
}

// Decides whether a name is distinctive enough to search for duplicates. A lone character or a
// surname with a form of address such as 先生, 总经理 or 姐 fits many people and is left out; the title
// counts only at the end, so 王先生好 is checked.
void CustomerLogicTest::nameDuplicateRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("check");
    QTest::newRow("two-character name") << "张三" << true;
    QTest::newRow("surname and 先生") << "王先生" << false;
    QTest::newRow("surname and 总经理") << "李总经理" << false;
    QTest::newRow("surname and 姐") << "刘姐" << false;
    QTest::newRow("one character") << "王" << false;
    QTest::newRow("title inside a longer name") << "王先生好" << true;
}

void CustomerLogicTest::nameDuplicateRule()
{
    QFETCH(QString, name);
    QFETCH(bool, check);
    QCOMPARE(AreaAids::nameWantsDuplicateCheck(name), check);
}

void CustomerLogicTest::duplicateStatementsTakeTextLiterally()
{
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_CustomInfo (CustomName, mobileNo, ContactTel) values "
                       "('a', '13800001111', '0571-88889999'), ('b', '13900002222', '010 12345678')")));
    // Wraps a statement as a subquery and counts its rows, keeping the bound values in their
    // order. It returns -1 if the query gives no row, so a broken statement cannot pass for "no
    // duplicates", which is 0.
    const auto count = [](const BoundQuery& q) {
        QSqlQuery c = Db::query(db(), QStringLiteral("select count(*) from (") + q.sql + QLatin1Char(')'), q.values);
        return c.next() ? c.value(0).toInt() : -1;
    };
    // Part of a number is enough: 001111 lies within 13800001111.
    QCOMPARE(count(AreaAids::duplicatesByMobile(QStringLiteral("001111"))), 1);
    // Taken as wildcards, 13% would match both customers, and 1_8 below would match the 138 in the
    // first number. As plain text neither occurs, hence 0.
    QCOMPARE(count(AreaAids::duplicatesByMobile(QStringLiteral("13%"))), 0);
    QCOMPARE(count(AreaAids::duplicatesByMobile(QStringLiteral("1_8"))), 0);
    QCOMPARE(count(AreaAids::duplicatesByTelephone(QStringLiteral("88889999"))), 1);
    // The stored name is a small "a", so the search by name ignores the case of Latin letters.
    QCOMPARE(count(AreaAids::duplicatesByName(QStringLiteral("A"))), 1);
}

void CustomerLogicTest::cityTable_data()
{
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("foundCity");
    QTest::addColumn<QString>("areaCode");
    QTest::addColumn<QString>("province");
    QTest::addColumn<QString>("postCode");
    QTest::newRow("by city") << "北京"
                             << ""
                             << "北京"
                             << "010"
                             << "北京"
                             << "100000";
    // cityKey() turns typed input into the form used in the table: " 北京市 " loses its blanks and
    // the ending 市.
    QTest::newRow("city typed with 市") << AreaAids::cityKey(QStringLiteral(" 北京市 ")) << ""
                                        << "北京"
                                        << "010"
                                        << "北京"
                                        << "100000";
    // Several cities share the code 028; the first one in the file wins, so the order of entries
    // in city.xml is part of the result.
    QTest::newRow("by code, first of several") << ""
                                               << "028"
                                               << "成都"
                                               << "028"
                                               << "四川"
                                               << "610000";
    QTest::newRow("unknown city") << "北平"
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "";
    QTest::newRow("unknown code") << ""
                                  << "0000"
                                  << ""
                                  << ""
                                  << ""
                                  << "";
}

void CustomerLogicTest::cityTable()
{
    QFETCH(QString, city);
    QFETCH(QString, code);
    QFETCH(QString, foundCity);
    QFETCH(QString, areaCode);
    QFETCH(QString, province);
    QFETCH(QString, postCode);
    AreaEntry e;
    const QString file = m_folder->file(QStringLiteral("city.xml"));
    // An empty city in the data row means that the lookup goes by area code. An empty foundCity
    // likewise means that nothing is to be found, and then the fields of the entry have to remain
    // empty too.
    const auto found = city.isEmpty() ? AreaAids::findAreaCode(file, code, &e) : AreaAids::findCity(file, city, &e);
    QCOMPARE(found, foundCity.isEmpty() ? AreaAids::Lookup::NotFound : AreaAids::Lookup::Found);
    QCOMPARE(e.city, foundCity);
    QCOMPARE(e.areaCode, areaCode);
    QCOMPARE(e.province, province);
    QCOMPARE(e.postCode, postCode);
}

void CustomerLogicTest::xmlFilesNestedWithoutEndAreReadWithoutRecursion_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("depth");
    // Each of these read an element's text by recursion, once per level: a million levels brought the program down.
    for (const char* reader : {"city", "area codes", "is area code", "default area", "dial setup"}) {
        // A million levels would exhaust the stack of a reader that descends by calling itself.
        // The row with 500 levels expects the same answers, so the outcome must not hinge on sheer
        // size.
        QTest::newRow(QByteArray(reader).append(", a million deep").constData()) << reader << 1000000;
        QTest::newRow(QByteArray(reader).append(", 500 deep").constData()) << reader << 500;
    }
    // These skip what they do not read; their files are bounded as well.
    for (const char* reader : {"send settings", "phone contacts", "upload list"})
        QTest::newRow(QByteArray(reader).append(", 200,000 deep").constData()) << reader << 200000;
}

// Writes a file in which the one element a reader looks for holds deeply nested tags in place of
// plain text. Each reader has to return, and to report an error or come back with its empty or
// default value.
void CustomerLogicTest::xmlFilesNestedWithoutEndAreReadWithoutRecursion()
{
    QFETCH(QString, reader);
    QFETCH(int, depth);
    // At a million levels this is three bytes per opening and four per closing tag, about 7 MB.
    // The "010" at the bottom is a code that would be accepted if a reader collected text through
    // all levels.
    const QByteArray nested = QByteArray("<a>").repeated(depth) + "010" + QByteArray("</a>").repeated(depth);
    QByteArray content;
    if (reader == "city" || reader == "area codes" || reader == "is area code")
        content = "<全国地级市><Area><城市>北京</城市><区号>" + nested + "</区号></Area></全国地级市>";
    else if (reader == "default area")
        content = "<默认地区设置><MyNode><城市>" + nested + "</城市></MyNode></默认地区设置>";
    else if (reader == "dial setup")
        content = "<拨号设置><MyNode><本地区号>" + nested + "</本地区号></MyNode></拨号设置>";
    else if (reader == "send settings")
        content = "<短信群发设置><MyNode><群发数>" + nested + "</群发数></MyNode></短信群发设置>";
    else if (reader == "phone contacts")
        content = "<downloadpb><pbrec><customname>" + nested + "</customname></pbrec></downloadpb>";
    else
        content = "<DATAPACKET><ROWDATA>" + nested + "</ROWDATA></DATAPACKET>";
    const QString file = m_folder->file(QStringLiteral("nested.xml"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
    // Closed before reading, because the readers open the file by its name and would otherwise
    // miss data still in the buffer.
    out.close();
    if (reader == "city") {
        AreaEntry entry;
        QVERIFY(AreaAids::findCity(file, QStringLiteral("北京"), &entry) == AreaAids::Lookup::Error);
    } else if (reader == "area codes") {
        QVERIFY(PhoneNumbers::AreaCodeSet::fromFile(file).isEmpty());
    } else if (reader == "is area code") {
        QVERIFY(!AreaCodes::isAreaCode(file, QStringLiteral("010")));
    } else if (reader == "default area") {
        DefaultArea area;
        AreaAids::readDefaultArea(file, &area);
        QCOMPARE(area.city, QString());
    } else if (reader == "dial setup") {
        QCOMPARE(DialSetup::read(file).localAreaCode, QString());
    } else if (reader == "send settings") {
        // Compared with a default-constructed object, not with a number, so the test stays right
        // if the default changes.
        QCOMPARE(SendSettings::read(file).batchCount, SendSettings().batchCount);
    } else if (reader == "phone contacts") {
        // The name's elements are skipped: a record without a name.
        const PhoneRecords::ContactFile read = PhoneRecords::readContacts(file);
        QCOMPARE(read.contacts.size(), 1);
        QCOMPARE(read.contacts.first()[PhoneRecords::CustomName], QString());
    } else {
        QVERIFY(PhoneRecords::readUploadList(file).contacts.isEmpty());
    }
}

void CustomerLogicTest::brokenCityTable_data()
{
    QTest::addColumn<QByteArray>("content");
    // The lookup result is kept as int, so the enum needs no registration as a metatype to serve
    // as a data column.
    QTest::addColumn<int>("lookup");
    // Empty content tells the test not to create the file at all.
    QTest::newRow("missing") << QByteArray() << int(AreaAids::Lookup::Error);
    QTest::newRow("not XML") << QByteArray("<全国地级市><Area><城市>北京") << int(AreaAids::Lookup::Error);
    // Well-formed XML with a different root is a table without entries, not a read error, so the
    // answer differs from that for cut-off XML above.
    QTest::newRow("another root") << QByteArray("<cities><Area><城市>北京</城市></Area></cities>")
                                  << int(AreaAids::Lookup::NotFound);
    // The note holds the same city with the code 999. Only Area elements count, and the test
    // checks that 010 is returned.
    QTest::newRow("other children first") << QByteArray(
        "<全国地级市><note><城市>北京</城市><区号>999</区号></note><Area><城市>北京</城市><区号>010</区号></Area></"
        "全国地级市>") << int(AreaAids::Lookup::Found);
}

void CustomerLogicTest::brokenCityTable()
{
    QFETCH(QByteArray, content);
    QFETCH(int, lookup);
    const QString file = m_folder->file(QStringLiteral("broken.xml"));
    if (!content.isEmpty()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    AreaEntry e;
    QString error;
    QCOMPARE(int(AreaAids::findCity(file, QStringLiteral("北京"), &e, &error)), lookup);
    // An error text is expected exactly when the lookup fails for a technical reason. A city that
    // is merely absent leaves it empty, so a caller can tell the two apart.
    QCOMPARE(error.isEmpty(), lookup != int(AreaAids::Lookup::Error));
    if (lookup == int(AreaAids::Lookup::Found))
        QCOMPARE(e.areaCode, QStringLiteral("010"));
}

void CustomerLogicTest::defaultArea()
{
    const QString file = m_folder->file(QStringLiteral("DefaultArea.xml"));
    DefaultArea area;
    // No file has been written at this point, so a missing default area is reported as false.
    QVERIFY(!AreaAids::readDefaultArea(file, &area));
    // The default-area dialog writes the file in GB2312.
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<默认地区设置><MyNode><城市>杭州</城市><省份>浙江</省份>"
        "<区号>0571</区号><邮编>310000</邮编><地址>文三路</地址><县区>西湖区</县区></MyNode></默认地区设置>");
    QStringEncoder gb("GB2312");
    // Whether Qt can encode GB2312 depends on how it was built, so this fails early and clearly
    // instead of comparing garbled text later.
    QVERIFY(gb.isValid());
    {
        // The braces end the life of the file object, which closes it and flushes its buffer
        // before readDefaultArea() opens the same path.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(gb.encode(xml));
    }
    QVERIFY(AreaAids::readDefaultArea(file, &area));
    QCOMPARE(area.city, QStringLiteral("杭州"));
    QCOMPARE(area.province, QStringLiteral("浙江"));
    QCOMPARE(area.areaCode, QStringLiteral("0571"));
    QCOMPARE(area.postCode, QStringLiteral("310000"));
    QCOMPARE(area.address, QStringLiteral("文三路"));
    QCOMPARE(area.county, QStringLiteral("西湖区"));
    {
        QFile f(file);
        // WriteOnly alone truncates, so nothing of the GB2312 file remains. The new content has
        // another element ahead of MyNode and only the city in it, and the reader turns it down,
        // whereas the city table skips foreign elements.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<默认地区设置><Other/><MyNode><城市>杭州</城市></MyNode></默认地区设置>");
    }
    QVERIFY(!AreaAids::readDefaultArea(file, &area));
}

// The tokens are quoted ids, each ended by a comma. A slash follows a known name whenever another
// token comes after it, even one that no longer exists: 12 and then 4 gives "北方/", while 4 and
// then 12 gives "北方". A token without its comma yields nothing.
void CustomerLogicTest::belongNames_data()
{
    QTest::addColumn<QString>("tokens");
    QTest::addColumn<QString>("line");
    QTest::newRow("both exist") << "\"3\",\"12\","
                                << "南方/北方";
    QTest::newRow("first gone") << "\"4\",\"12\","
                                << "北方";
    QTest::newRow("last gone") << "\"12\",\"4\","
                               << "北方/";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no comma after the token") << "\"3\""
                                              << "";
}

void CustomerLogicTest::belongNames()
{
    QFETCH(QString, tokens);
    QFETCH(QString, line);
    const QMap<int, QString> names = {{3, QStringLiteral("南方")}, {12, QStringLiteral("北方")}};
    QCOMPARE(CardQueries::belongNames(tokens, names), line);
}

// Messages are counted by mobile number, calls and sales by customer id; the row for 138 checks
// that other numbers are left out.
void CustomerLogicTest::countsOfACustomer()
{
    QVERIFY(Db::exec(db(), QStringLiteral("insert into S_SmsLog (MobileNo) values ('139'), ('139'), ('138')")));
    QVERIFY(Db::exec(db(), QStringLiteral("insert into Receive_Sms (MobileNo) values ('139')")));
    addCall(4, QString(), QString(), QString());
    QVERIFY(Db::exec(db(),
        QStringLiteral(
            "insert into S_SaleMaster (SaleNo, CustomID, SaleMoney) values ('1', 4, 10.4), ('2', 4, 20.3)")));
    CustomerCounts c;
    QString error;
    QVERIFY(CardQueries::counts(db(), 4, QStringLiteral("139"), &c, &error));
    QCOMPARE(c.sentSms, 2);
    QCOMPARE(c.receivedSms, 1);
    QCOMPARE(c.calls, 1);
    // 10.4 and 20.3 make 30.7, shown as 31. Rounding each sale first would give 30, so the sum is
    // rounded once at the end.
    QCOMPARE(CardQueries::saleButtonText(c), QStringLiteral("销售记录(2笔31元)"));
    QCOMPARE(CardQueries::saleButtonHint(c), QStringLiteral("销售记录一共2笔，总计31元"));
    // The same struct is used again for a customer without number or sales. The old counts must be
    // overwritten with zeros and not added to or left standing.
    QVERIFY(CardQueries::counts(db(), 5, QString(), &c, &error));
    QCOMPARE(c.sentSms, 0);
    QCOMPARE(CardQueries::saleButtonText(c), QStringLiteral("销售记录(0笔0元)"));
}

ORVANE_TEST_CLASS(CustomerLogicTest)
#include "tst_customerlogic.moc"
