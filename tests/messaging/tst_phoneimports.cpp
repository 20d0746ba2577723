// What the downloads write: calls, contacts and received messages, with normalised numbers and duplicates judged
// against the stored rows and the batch itself.
#include "core/logic/UnitDM.h"
#include "messaging/logic/PhoneImports.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QtTest>

using namespace PhoneImports;
using PhoneRecords::Contact;

Q_DECLARE_METATYPE(PhoneImports::CallKind)

namespace {
// The set is built on the first call and shared by all tests. The three codes are the ones the
// callNumbers rows split off: 0571 as a four-digit area, 010 and 021 as three-digit ones.
const PhoneNumbers::AreaCodeSet& areas()
{
    static const PhoneNumbers::AreaCodeSet set({"010", "0571", "021"});
    return set;
}

// A fixed local time on a whole second. Offsets made with addSecs come out exact, and a value read
// back from the database can be compared for equality.
const QDateTime kT(QDate(2024, 3, 1), QTime(10, 0, 0));

// Stores a customer directly, past the import code, and returns its id. The id is read back as the
// highest CustomId, so nothing else may insert customers between the two statements. The company
// is always the name plus 公司, for instance 甲公司 for 甲, which messagesTakeTheirSender expects to
// find again.
int addCustomer(const QSqlDatabase& db, const QString& name, const QString& mobile, const QString& tel = {},
    const QString& node = {})
{
    // Stays an invalid QVariant when no node is named, so the customer then belongs to no class.
    // With a name, the class row is inserted first because its id goes into the customer row.
    QVariant nodeId;
    if (!node.isEmpty()) {
        Db::exec(db, "insert into S_ClassType (NodeName) values (?)", {node});
        nodeId = Db::scalar(db, "select max(ClassId) from S_ClassType");
    }
    Db::exec(db,
        "insert into S_CustomInfo (CustomName, mobileNo, ContactTel, nodeId, CustomCompany, MobileType) "
        "values (?, ?, ?, ?, ?, ?)",
        {name, mobile, tel, nodeId, name + QStringLiteral("公司"), QStringLiteral("移动")});
    return Db::scalar(db, "select max(CustomId) from S_CustomInfo").toInt();
}

// Writes a call row the way an earlier download might have left it. The number goes in exactly as
// given, without normalising, so that the duplicate tests can store forms such as +8613900001111
// or 013900001111.
void addStoredCall(const QSqlDatabase& db, const QString& number, const QDateTime& when)
{
    Db::exec(db,
        "insert into S_TelRecord (CustomId, userDefField1, userDefField2, userDefField10) values (-1, ?, ?, ?)",
        {number, QStringLiteral("座机来电"), DbDates::bind(when)});
}

// Fills only the four fields that most tests vary. A test that needs a home phone, a company or
// notes sets them on the returned contact.
Contact contact(const QString& name, const QString& mobile, const QString& nomaltel = {}, const QString& worktel = {})
{
    Contact c;
    c[PhoneRecords::CustomName] = name;
    c[PhoneRecords::MobileNo] = mobile;
    c[PhoneRecords::NomalTel] = nomaltel;
    c[PhoneRecords::WorkTel] = worktel;
    return c;
}
} // namespace

// Qt Test runs init before and cleanup after each test function, and once per data row, on one and
// the same object. Rows written by one test or row therefore must not be counted on by the next;
// whatever a test needs in the tables it adds itself.
class PhoneImportsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void callNumbers_data();
    void callNumbers();
    void callKindsAndDurations();
    void callDuplicatesWithin68Seconds_data();
    void callDuplicatesWithin68Seconds();
    void callsOfOneBatchAreJudgedTogether();
    void callsFindTheirCustomerByWholeNumbers();

    void contactsAreDeduplicated();
    void contactValuesAreStoredAsParsed();
    void namesWithoutNumbersAreImportedOnce();

    void senders_data();
    void senders();
    void messagesAreDuplicatesOnlyWithTheSameText();
    void messagesTakeTheirSender();

private:
    // Asked for anew at each use, because init opens the data module again for every test. A
    // connection kept in a member would outlive the module it came from.
    QSqlDatabase db() const { return DM_ADOConn->ADOConn(); }
    // Owned by the running test: set in init, released in cleanup, and null in between.
    std::unique_ptr<AppFolder> m_folder;
};

// When the check fails, Qt Test skips the test function itself. The folder is assigned before the
// check, so the member is set even if opening the data module fails.
void PhoneImportsTest::init()
{
    m_folder = std::make_unique<AppFolder>();
    QVERIFY(m_folder->openDataModule());
}

// The data module is closed while its folder object still exists; only then is the object
// destroyed. The other order would leave nothing to call closeDataModule on.
void PhoneImportsTest::cleanup()
{
    m_folder->closeDataModule();
    m_folder.reset();
}

// Each row gives the raw number and the three parts expected from it. A number ends up either as a
// mobile or as a landline, so one of the two is empty in every row, and an area code appears only
// beside a landline.
void PhoneImportsTest::callNumbers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("landline");
    QTest::addColumn<QString>("mobile");
    QTest::newRow("mobile") << "13900001111"
                            << ""
                            << ""
                            << "13900001111";
    QTest::newRow("mobile with 0") << "013900001111"
                                   << ""
                                   << ""
                                   << "13900001111";
    QTest::newRow("country code") << "8613900001111"
                                  << ""
                                  << ""
                                  << "13900001111";
    QTest::newRow("+86") << "+8613900001111"
                         << ""
                         << ""
                         << "13900001111";
    QTest::newRow("new prefix 199") << "19900001111"
                                    << ""
                                    << ""
                                    << "19900001111";
    // The five digits 17951 in front of the mobile number are dropped, which leaves the usual
    // eleven digits.
    QTest::newRow("IP prefix") << "1795113900001111"
                               << ""
                               << ""
                               << "13900001111";
    QTest::newRow("4-digit area") << "057187654321"
                                  << "0571"
                                  << "87654321"
                                  << "";
    // Eleven digits, just like a mobile number, so length alone can't decide. The leading 010 is a
    // known area code, and 87654321 remains as the landline.
    QTest::newRow("3-digit area") << "01087654321"
                                  << "010"
                                  << "87654321"
                                  << "";
    // Hyphen and blank are removed before the split: 021-6543 2100 becomes 02165432100, then 021
    // and 65432100.
    QTest::newRow("formatted") << "021-6543 2100"
                               << "021"
                               << "65432100"
                               << "";
    // A short number without an area code is kept whole in the landline part.
    QTest::newRow("service number") << "10086"
                                    << ""
                                    << "10086"
                                    << "";
    // The hyphen survives here, unlike in the formatted number above: -1 must stay -1 and not turn
    // into a number 1.
    QTest::newRow("withheld") << "-1"
                              << ""
                              << "-1"
                              << "";
}

void PhoneImportsTest::callNumbers()
{
    QFETCH(QString, number);
    QFETCH(QString, area);
    QFETCH(QString, landline);
    QFETCH(QString, mobile);
    const CallNumber n = analyseCallNumber(number, areas());
    QCOMPARE(n.areaCode, area);
    QCOMPARE(n.landline, landline);
    QCOMPARE(n.mobile, mobile);
}

// Checks the two small conversions on their own first, then the same rules through writeCalls and
// the stored columns.
void PhoneImportsTest::callKindsAndDurations()
{
    // The first argument is the phone's call type, the second its duration in seconds. Type 2 is
    // dialled even when nobody answered, type 1 counts as received only with a duration above
    // zero, and type 3 is missed even with 12 seconds.
    QCOMPARE(callKindOf(2, "0"), CallKind::Dialled);
    QCOMPARE(callKindOf(1, "35"), CallKind::Received);
    QCOMPARE(callKindOf(1, "0"), CallKind::Missed);
    QCOMPARE(callKindOf(3, "12"), CallKind::Missed);
    // An empty or zero duration gives a bare 0 and not 0:00:00. Others are split into hours,
    // minutes and seconds: 3725 = 1 x 3600 + 2 x 60 + 5, so 1:02:05.
    QCOMPARE(durationText(""), QStringLiteral("0"));
    QCOMPARE(durationText("0"), QStringLiteral("0"));
    QCOMPARE(durationText("35"), QStringLiteral("0:00:35"));
    QCOMPARE(durationText("3725"), QStringLiteral("1:02:05"));

    // All three calls share the moment kT. They are still three calls because their numbers
    // differ.
    const CallsWritten w = writeCalls(db(),
        {{"13900001111", kT, CallKind::Received, "35"}, {"13900002222", kT, CallKind::Missed, ""},
            {"13900003333", kT, CallKind::Dialled, "0"}},
        areas());
    QVERIFY2(w.ok, qPrintable(w.error));
    QCOMPARE(w.added, 3);
    // Ordering by the record id gives the rows in the order they were written, so they can be
    // matched one by one with the expected list.
    QSqlQuery q = Db::query(db(),
        "select userDefField2, RecordTime, userDefField7, userDefField10, CustomId, "
        "userDefField5 from S_TelRecord order by TelRecordID");
    // The kind text names both direction and line type, here a mobile each time. The missed call
    // came with an empty duration and is stored with 0.
    const QStringList expected[] = {{"手机来电", "0:00:35"}, {"未接手机来电", "0"}, {"手机去电", "0"}};
    for (const QStringList& e : expected) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), e[0]);
        QCOMPARE(q.value(1).toString(), e[1]);
        QCOMPARE(q.value(2).toString(), QStringLiteral("1"));
        QCOMPARE(DbDates::fromValue(q.value(3)), kT);
        // No customer was added in this test, and -1 is what a call without a customer carries.
        QCOMPARE(q.value(4).toInt(), -1);
    }
}

// The rows probe both edges of the window. A stored call of the same number up to 67 seconds away,
// before or after, makes the download a duplicate; at 68 seconds it is a call of its own. The last
// two rows show that stored numbers are normalised before they are compared.
void PhoneImportsTest::callDuplicatesWithin68Seconds_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("offset"); // seconds of the stored call after the downloaded one
    QTest::addColumn<bool>("skipped");
    QTest::newRow("same moment") << "13900001111" << 0 << true;
    QTest::newRow("67 s before") << "13900001111" << -67 << true;
    QTest::newRow("68 s before") << "13900001111" << -68 << false;
    QTest::newRow("67 s after") << "13900001111" << 67 << true;
    QTest::newRow("68 s after") << "13900001111" << 68 << false;
    QTest::newRow("an hour later") << "13900001111" << 3600 << false;
    QTest::newRow("other number") << "13900002222" << 0 << false;
    QTest::newRow("stored with +86") << "+8613900001111" << 30 << true;
    QTest::newRow("stored as dialled with 0") << "013900001111" << -30 << true;
}

void PhoneImportsTest::callDuplicatesWithin68Seconds()
{
    QFETCH(QString, stored);
    QFETCH(int, offset);
    QFETCH(bool, skipped);
    // Only the stored call moves; the downloaded one stays at kT. An offset of -67 thus means the
    // stored call is 67 seconds older.
    addStoredCall(db(), stored, kT.addSecs(offset));
    // Written with blanks, so the downloaded number needs normalising too before it can match a
    // stored one.
    const CallsWritten w = writeCalls(db(), {{"139 0000 1111", kT, CallKind::Received, "5"}}, areas());
    QVERIFY2(w.ok, qPrintable(w.error));
    QCOMPARE(w.duplicates, skipped ? 1 : 0);
    QCOMPARE(w.added, skipped ? 0 : 1);
}

// The second call has the first one's number in another form and comes 30 seconds later, within
// the window, so it is skipped. The third is 120 seconds after the first and 90 after the skipped
// one, outside the window of either, and is added.
void PhoneImportsTest::callsOfOneBatchAreJudgedTogether()
{
    const CallsWritten w = writeCalls(db(),
        {{"13900001111", kT, CallKind::Received, "5"}, {"+8613900001111", kT.addSecs(30), CallKind::Received, "5"},
            {"13900001111", kT.addSecs(120), CallKind::Received, "5"}},
        areas());
    QVERIFY(w.ok);
    QCOMPARE(w.added, 2);
    QCOMPARE(w.duplicates, 1);
    // The same download again adds nothing.
    const CallsWritten again = writeCalls(db(), {{"13900001111", kT, CallKind::Received, "5"}}, areas());
    // The call is now judged against the rows the first batch stored, where before it was judged
    // against its own batch.
    QCOMPARE(again.added, 0);
    QCOMPARE(again.duplicates, 1);
}

void PhoneImportsTest::callsFindTheirCustomerByWholeNumbers()
{
    const int mobile = addCustomer(db(), "甲", "139 0000 1111");
    const int landline = addCustomer(db(), "乙", "", "0571-87654321");
    // A substring search would find this customer for both short numbers: 1008 is the start of
    // 10086, and -1 follows it. The id is not kept because no call may be linked to it.
    addCustomer(db(), "丙", "", "10086-1 110");
    // Again one moment for all, with four different numbers, so every call is added and the rows
    // can be read back in this order.
    const CallsWritten w = writeCalls(db(),
        {{"+8613900001111", kT, CallKind::Received, "5"}, {"057187654321", kT, CallKind::Received, "5"},
            {"1008", kT, CallKind::Received, "5"}, {"-1", kT, CallKind::Missed, ""}},
        areas());
    QVERIFY(w.ok);
    QCOMPARE(w.added, 4);
    QSqlQuery q
        = Db::query(db(), "select CustomId, userDefField3, userDefField4 from S_TelRecord order by TelRecordID");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), mobile);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), landline);
    // The area code and the rest of the landline go into separate columns, although the customer's
    // own number is stored in one piece with a hyphen.
    QCOMPARE(q.value(1).toString(), QStringLiteral("0571"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("87654321"));
    // "1008" and "-1" are parts of 丙's numbers, never his.
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), -1);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), -1);
}

// Two rules apply. An equal mobile makes a duplicate whatever the name is, as with 甲二 and 甲;
// without a mobile, name and phone must both be equal. Both are tried against stored customers and
// against earlier contacts of the same list.
void PhoneImportsTest::contactsAreDeduplicated()
{
    addCustomer(db(), "甲", "139 0000 1111");
    addCustomer(db(), "张三", "", "0571-87654321");
    const QList<Contact> contacts = {
        contact("甲二", "+86 139-0000-1111"), // the stored mobile, written otherwise
        contact("张三", "", "057187654321"), // name and usual phone stored
        contact("张三", "", "", "(0571)87654321"), // the work phone when the usual one is empty
        contact("李四", "", "057187654321"), // another name: not the same person
        contact("王五", "13800002222"),
        contact("王五二", "8613800002222"), // the same mobile earlier in this batch
        contact("赵六", "", "010-62345678"),
        contact("赵六", "", "01062345678"), // name and phone earlier in this batch
        contact("孙七", "", ""), // nothing to compare: never a duplicate
        contact("孙七", "", ""),
    };
    const ContactsWritten w = writeContacts(db(), contacts, 1, areas(), QDate(2024, 3, 1));
    QVERIFY2(w.ok, qPrintable(w.error));
    // The five are 甲二, both 张三, 王五二 and the second 赵六. Added are 李四, 王五, the first 赵六 and both 孙七.
    QCOMPARE(w.duplicates, 5);
    QCOMPARE(w.added, 5);
    // The third argument of writeContacts becomes nodeId. The two customers stored beforehand have
    // no node, so this counts the imported ones alone.
    QCOMPARE(Db::scalar(db(), "select count(*) from S_CustomInfo where nodeId = 1").toInt(), 5);
}

// Imports one phone book twice. A contact with a name but no number is compared with stored
// customers that have no number either, not with the rest of its own batch; this is why two 冯一 get
// in the first time and neither does the second time.
void PhoneImportsTest::namesWithoutNumbersAreImportedOnce()
{
    addCustomer(db(), "周八", "");
    addCustomer(db(), "吴九", "13900009999");
    addCustomer(db(), "郑十", "", "0571-87651010");
    Contact homeOnly = contact("陈二", "");
    homeOnly[PhoneRecords::HomeTel] = QStringLiteral("0571-86001234");
    Contact companyOnly = contact("", "");
    companyOnly[PhoneRecords::CompanyName] = QStringLiteral("某公司");
    const QList<Contact> book = {
        contact("周八", ""), // the stored customer of that name without numbers
        contact("吴九", ""), // namesakes with a number are other people
        contact("郑十", ""), // the same
        contact("冯一", ""), // twice on the phone: the book has both
        contact("冯一", ""),
        homeOnly, // the home phone when the usual and the work phone are empty
        companyOnly, // no name to go by
    };
    const ContactsWritten first = writeContacts(db(), book, 1, areas(), QDate(2024, 3, 1));
    QVERIFY2(first.ok, qPrintable(first.error));
    // Only 周八 is already there. 吴九 and 郑十 have stored namesakes, but those have numbers.
    QCOMPARE(first.duplicates, 1);
    QCOMPARE(first.added, 6);
    // The same phone book a month later.
    const ContactsWritten again = writeContacts(db(), book, 1, areas(), QDate(2024, 4, 1));
    QVERIFY2(again.ok, qPrintable(again.error));
    // Now the import of the first run is stored as well, so 吴九, 郑十, both 冯一 and 陈二 join 周八 as
    // duplicates. Only the contact with nothing but a company is added again.
    QCOMPARE(again.duplicates, 6);
    QCOMPARE(again.added, 1);
    QCOMPARE(Db::scalar(db(), "select count(*) from S_CustomInfo where CustomName = '冯一'").toInt(), 2);
    QCOMPARE(Db::scalar(db(), "select count(*) from S_CustomInfo where CustomName = '周八'").toInt(), 1);
    // One is the customer with a mobile added at the start, the other the import without a number
    // from the first run.
    QCOMPARE(Db::scalar(db(), "select count(*) from S_CustomInfo where CustomName = '吴九'").toInt(), 2);
}

// One contact with awkward values is written and read back column by column. It is the only
// customer in the table, so the query needs no condition.
void PhoneImportsTest::contactValuesAreStoredAsParsed()
{
    Contact c = contact(QStringLiteral("老王😀"), QStringLiteral("15300001111"), QStringLiteral("021-1"),
        QStringLiteral("0571-87654321"));
    c[PhoneRecords::CompanyName] = QStringLiteral("A&B <C>");
    c[PhoneRecords::Notes] = QStringLiteral("特别关注");
    c[PhoneRecords::Nickname] = QStringLiteral("王哥");
    c[PhoneRecords::Birthday] = QStringLiteral("1980-05-06");
    c[PhoneRecords::HomeTel] = QString(300, QChar(u'9')); // longer than the phone column
    const ContactsWritten w = writeContacts(db(), {c}, 7, areas(), QDate(2024, 3, 1));
    QVERIFY2(w.ok, qPrintable(w.error));
    QSqlQuery q = Db::query(db(),
        "select CustomName, CustomCompany, MobileType, MyField11, MyField10, CustomBirth, curDate, NAMEPY, nodeId, "
        "length(ContactTel), ContactTel from S_CustomInfo");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("老王😀"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("A&B <C>"));
    // The operator name isn't part of the contact; it is derived from the mobile number
    // 15300001111.
    QCOMPARE(q.value(2).toString(), QStringLiteral("电信"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("特别关注"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("王哥"));
    QCOMPARE(DbDates::fromValue(q.value(5)).date(), QDate(1980, 5, 6));
    QCOMPARE(DbDates::fromValue(q.value(6)).date(), QDate(2024, 3, 1));
    // The column holds the initials of the name's pinyin, L and W for 老王. Only the start is
    // checked, which leaves open what the emoji adds.
    QVERIFY(q.value(7).toString().startsWith(QStringLiteral("LW")));
    QCOMPARE(q.value(8).toInt(), 7);
    // The joined phones are cut to 100 characters and the contact is still stored. The parts are
    // the usual phone, the work phone and the home phone with a blank between them: 5 + 1 + 13 + 1
    // = 20 characters, so 80 of the 300 nines remain.
    QCOMPARE(q.value(9).toInt(), 100);
    QVERIFY(q.value(10).toString().startsWith(QStringLiteral("021-1 0571-87654321 999")));
}

// The country code is dropped only where a mobile number is left. Length can't decide it:
// 8613900001111 and 1065912345678 both have 13 characters, and only the first is shortened. In
// +861065912345 the rest is no mobile number, so even the prefix stays.
void PhoneImportsTest::senders_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("stored");
    QTest::newRow("14 characters") << "+8613900001111"
                                   << "13900001111";
    QTest::newRow("13 characters") << "8613900001111"
                                   << "13900001111";
    QTest::newRow("11 characters") << "13900001111"
                                   << "13900001111";
    QTest::newRow("13-digit service number") << "1065912345678"
                                             << "1065912345678";
    QTest::newRow("+86 service number") << "+861065912345"
                                        << "+861065912345";
    QTest::newRow("short") << "10086"
                           << "10086";
}

void PhoneImportsTest::senders()
{
    QFETCH(QString, sender);
    QFETCH(QString, stored);
    QCOMPARE(storedSender(sender, areas()), stored);
}

// A message is a duplicate when sender, time and text are all equal, with the sender compared in
// its normalised form. The third message therefore repeats the first, although its number is
// written differently.
void PhoneImportsTest::messagesAreDuplicatesOnlyWithTheSameText()
{
    // 252 UTF-16 units in all: 150, then a surrogate pair for the emoji, then 100. A cut anywhere
    // in the middle would show in the comparison below.
    const QString longText = QString(150, QChar(u'长')) + QStringLiteral("😀") + QString(100, QChar(u'x'));
    const QList<Message> batch = {
        {"+8613900001111", kT, QStringLiteral("第一条")},
        {"13900001111", kT, QStringLiteral("第二条")}, // the same second, another text: a second message
        {"8613900001111", kT, QStringLiteral("第一条")}, // the same again in this batch
        {"13900001111", kT, QStringLiteral("OK")},
        {"13900001111", kT, QStringLiteral("ok")}, // texts compare with case
        {"10086", kT, longText},
    };
    MessagesWritten w = writeMessages(db(), batch, areas());
    QVERIFY2(w.ok, qPrintable(w.error));
    QCOMPARE(w.added, 5);
    QCOMPARE(w.duplicates, 1);
    // The list has one entry per message of the batch, in the duplicate's place too: true means
    // that the message is in the table now, not that this call put it there.
    QCOMPARE(w.stored, QList<bool>(6, true));
    // The whole text is kept.
    QCOMPARE(Db::scalar(db(), "select sms_content from Receive_Sms where MobileNo = '10086'").toString(), longText);
    // Reading the same messages again stores nothing.
    w = writeMessages(db(), batch, areas());
    QCOMPARE(w.added, 0);
    // All six count this time, the five stored ones and the one that was already a duplicate
    // within the batch.
    QCOMPARE(w.duplicates, 6);
    QCOMPARE(Db::scalar(db(), "select count(*) from Receive_Sms").toInt(), 5);
}

// A sender who is a customer brings name, company and class name into the message row. The
// customer's number is stored with blanks and the sender arrives with +86, so the match needs both
// normalised.
void PhoneImportsTest::messagesTakeTheirSender()
{
    addCustomer(db(), "甲", "139 0000 1111", {}, "老客户");
    const MessagesWritten w = writeMessages(
        db(), {{"+8613900001111", kT, "a"}, {"15300001111", kT, "b"}, {"10659123", kT, "c"}}, areas(), true);
    QVERIFY(w.ok);
    QSqlQuery q = Db::query(db(),
        "select MobileNo, MobileType, nodeName, CustomName, CustomCompany, sms_time from Receive_Sms order by sms_id");
    // Unknown senders get 未知 in the three customer columns, while the operator is still worked out
    // from the number itself.
    const QStringList expected[] = {
        {"13900001111", "移动", "老客户", "甲", "甲公司"},
        {"15300001111", "电信", "未知", "未知", "未知"},
        {"10659123", "小灵通", "未知", "未知", "未知"},
    };
    for (const QStringList& e : expected) {
        QVERIFY(q.next());
        // The first five columns of the query stand in the same order as the expected texts. The
        // time is checked separately because it needs the conversion from the stored form.
        for (int i = 0; i < e.size(); ++i)
            QCOMPARE(q.value(i).toString(), e[i]);
        QCOMPARE(DbDates::fromValue(q.value(5)), kT);
    }
}

ORVANE_TEST_CLASS(PhoneImportsTest)
#include "tst_phoneimports.moc"
