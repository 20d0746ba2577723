/*
 * Checks how phone numbers are read, compared and looked up. The first tests are pure: raw text
 * goes through normalise or numbersIn, and matches or sameCaller compares the results against a
 * small fixed set of area codes. The later ones open a database in an AppFolder and follow a
 * customer's number from S_CustomInfo through a list of changed ids, S_CustomPhoneDirty, into the
 * index S_CustomPhone. There prepare sets up the triggers that fill the list, update works it off,
 * and customersOf answers from the index, so a lookup is current only after update has run.
 */
#include "core/logic/PhoneNumbers.h"
#include "core/logic/UnitDM.h"
#include "customers/logic/CustomerPhones.h"
#include "platform/logic/Database.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QtTest>

using namespace PhoneNumbers;

// Lets Kind be stored in a QVariant, which is how addColumn and QFETCH carry a row's values. The
// macro has to stand at global scope, outside the namespace that holds the enum.
Q_DECLARE_METATYPE(PhoneNumbers::Kind)

class PhoneNumbersTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the slot of the same name plus _data and runs it once per row, so
    // renaming one of a pair means renaming the other.
    void normalise_data();
    void normalise();
    void numbersInText_data();
    void numbersInText();
    void callerMatchesWholeNumbersOnly_data();
    void callerMatchesWholeNumbersOnly();
    void sameCallerIgnoresPrefixes();
    void validNumbers_data();
    void validNumbers();
    void areaCodesComeFromTheCityTable();

    void indexFindsCustomersByWholeNumbers();
    void indexFollowsEveryWriter();
    void missingTriggersRebuildTheIndex();
    void aBookIsReadInParts();

private:
    // 0999 is left out on purpose: the row with an unknown area relies on it. Dropping 0571 or 010
    // would turn landline rows into Other.
    static AreaCodeSet areas() { return AreaCodeSet({"010", "0571", "020", "0755"}); }
};

void PhoneNumbersTest::normalise_data()
{
    // Column names and types have to agree with the QFETCH lines in normalise(), because they are
    // matched at run time and not by the compiler.
    QTest::addColumn<QString>("input");
    QTest::addColumn<PhoneNumbers::Kind>("kind");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("number");
    const auto M = Kind::Mobile;
    const auto L = Kind::Landline;
    const auto O = Kind::Other;
    QTest::newRow("mobile") << "13900001111" << M << ""
                            << "13900001111";
    // A 0 in front is dropped only where a mobile number follows; in the landline rows the same 0
    // belongs to the area code.
    QTest::newRow("mobile with trunk 0") << "013900001111" << M << ""
                                         << "13900001111";
    QTest::newRow("+86 mobile") << "+8613900001111" << M << ""
                                << "13900001111";
    QTest::newRow("0086 mobile") << "008613900001111" << M << ""
                                 << "13900001111";
    QTest::newRow("86 mobile") << "8613900001111" << M << ""
                               << "13900001111";
    QTest::newRow("3-digit area") << "01087654321" << L << "010"
                                  << "87654321";
    QTest::newRow("4-digit area") << "057187654321" << L << "0571"
                                  << "87654321";
    // The area is found by the known codes, not by total length: 05718765432 splits into 0571 and
    // the seven digits 8765432.
    QTest::newRow("4-digit area, 7-digit local") << "05718765432" << L << "0571"
                                                 << "8765432";
    QTest::newRow("+86 landline") << "+8657187654321" << L << "0571"
                                  << "87654321";
    // With no known code to split at, nothing is cut off: the leading 0 stays in the number and
    // the area stays empty.
    QTest::newRow("unknown area kept whole") << "099987654321" << O << ""
                                             << "099987654321";
    QTest::newRow("local number") << "87654321" << L << ""
                                  << "87654321";
    QTest::newRow("service number") << "110" << O << ""
                                    << "110";
    // Eight digits alone do not make a local number. 87654321 is a Landline, while 12345678,
    // starting with 1, is Other.
    QTest::newRow("8 digits from 1") << "12345678" << O << ""
                                     << "12345678";
    // Only the 86 prefix is removed; another country's number keeps its plus sign and digits.
    QTest::newRow("foreign") << "+4930123456" << O << ""
                             << "+4930123456";
    QTest::newRow("star and hash") << "*21#" << O << ""
                                   << "*21#";
    QTest::newRow("empty") << "" << O << ""
                           << "";
}

void PhoneNumbersTest::normalise()
{
    QFETCH(QString, input);
    QFETCH(PhoneNumbers::Kind, kind);
    QFETCH(QString, area);
    QFETCH(QString, number);
    const Number n = PhoneNumbers::normalise(input, areas());
    QCOMPARE(n.number, number);
    // An empty input has no meaningful kind, so the kind given in the "empty" row is not compared.
    if (!number.isEmpty())
        QCOMPARE(n.kind, kind);
    QCOMPARE(n.areaCode, area);
}

void PhoneNumbersTest::numbersInText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("numbers"); // "area|number" or "number"
    QTest::newRow("area, hyphen, local") << "0571-87654321" << QStringList {"0571|87654321"};
    QTest::newRow("area in brackets") << "(0571)87654321" << QStringList {"0571|87654321"};
    QTest::newRow("landline and mobile") << "0571-87654321 13900001111" << QStringList {"0571|87654321", "13900001111"};
    QTest::newRow("one run") << "057187654321" << QStringList {"0571|87654321"};
    QTest::newRow("mobile in groups") << "139 0000 1111" << QStringList {"13900001111"};
    QTest::newRow("mobile with +86") << "+86 13900001111" << QStringList {"13900001111"};
    // A hyphen or bracket joins an area to its number, but other text between them breaks the
    // link, so 0571 is dropped here and the local number is reported without an area.
    QTest::newRow("area far from number") << "0571 区 87654321" << QStringList {"87654321"};
    QTest::newRow("comma list") << "13900001111,13800002222" << QStringList {"13900001111", "13800002222"};
    QTest::newRow("short runs ignored") << "分机 12" << QStringList {};
    // Unicode counts these as decimal digits, so a scan built on QChar::isDigit would wrongly find
    // a mobile number here.
    QTest::newRow("full-width digits ignored") << QStringLiteral("１３９００００１１１１") << QStringList {};
}

void PhoneNumbersTest::numbersInText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);
    QStringList found;
    // Area and number are folded into one string, such as "0571|87654321", so a single list
    // comparison covers the split, the order and the count of the numbers found.
    for (const Number& n : PhoneNumbers::numbersIn(text, areas()))
        found << (n.areaCode.isEmpty() ? n.number : n.areaCode + QLatin1Char('|') + n.number);
    QCOMPARE(found, numbers);
}

void PhoneNumbersTest::callerMatchesWholeNumbersOnly_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("match");
    QTest::newRow("same mobile") << "13912345678"
                                 << "13912345678" << true;
    QTest::newRow("mobile with 0 against stored") << "013912345678"
                                                  << "13912345678" << true;
    QTest::newRow("stored with +86") << "13912345678"
                                     << "+86 139 1234 5678" << true;
    QTest::newRow("8 digits inside a mobile") << "12345678"
                                              << "13912345678" << false;
    QTest::newRow("110 inside a mobile") << "110"
                                         << "13911012345" << false;
    QTest::newRow("110 alone") << "110"
                               << "110" << true;
    // An area missing on either side is no obstacle, so the local parts decide. Once both sides
    // have one, the areas must agree too, which is why 010 against 0571 fails below.
    QTest::newRow("landline with area against local") << "057187654321"
                                                      << "87654321" << true;
    QTest::newRow("landline with area against area-local") << "057187654321"
                                                           << "0571-87654321" << true;
    QTest::newRow("local against area-local") << "87654321"
                                              << "0571-87654321" << true;
    QTest::newRow("other area") << "01087654321"
                                << "0571-87654321" << false;
    QTest::newRow("local inside a longer local") << "7654321"
                                                 << "87654321" << false;
    // The last eight digits of 13987654321 are equal to the caller, yet a mobile number is
    // compared whole and never by its tail.
    QTest::newRow("mobile suffix of landline") << "87654321"
                                               << "13987654321" << false;
}

void PhoneNumbersTest::callerMatchesWholeNumbersOnly()
{
    QFETCH(QString, caller);
    QFETCH(QString, stored);
    QFETCH(bool, match);
    const Number c = PhoneNumbers::normalise(caller, areas());
    // A stored field may hold several numbers; one that matches is enough.
    bool any = false;
    for (const Number& s : PhoneNumbers::numbersIn(stored, areas()))
        any = any || PhoneNumbers::matches(c, s);
    QCOMPARE(any, match);
}

void PhoneNumbersTest::sameCallerIgnoresPrefixes()
{
    QVERIFY(sameCaller("013900001111", "13900001111", areas()));
    QVERIFY(sameCaller("+8613900001111", "13900001111", areas()));
    QVERIFY(sameCaller("057187654321", "+8657187654321", areas()));
    QVERIFY(!sameCaller("13900001111", "13900001112", areas()));
    // Two empty numbers are not the same caller, otherwise calls without a number would be taken
    // for one person.
    QVERIFY(!sameCaller("", "", areas()));
}

void PhoneNumbersTest::validNumbers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    QTest::newRow("digits") << "13900001111" << true;
    QTest::newRow("plus") << "+8613900001111" << true;
    QTest::newRow("star hash") << "*21#" << true;
    QTest::newRow("letters") << "1390abc" << false;
    QTest::newRow("quote") << "139'; drop table" << false;
    QTest::newRow("path") << "../x" << false;
    QTest::newRow("plus inside") << "139+1" << false;
    // This row and the next pin the limit from both sides: 32 characters pass, 33 do not.
    QTest::newRow("33 characters") << QString(33, QLatin1Char('1')) << false;
    QTest::newRow("32 characters") << QString(32, QLatin1Char('1')) << true;
    QTest::newRow("empty") << "" << false;
}

void PhoneNumbersTest::validNumbers()
{
    QFETCH(QString, number);
    QFETCH(bool, valid);
    QCOMPARE(PhoneNumbers::isValid(number), valid);
}

void PhoneNumbersTest::areaCodesComeFromTheCityTable()
{
    const AreaCodeSet set = AreaCodeSet::fromFile(AppFolder::shippedFolder() + QStringLiteral("city.xml"));
    QVERIFY(set.contains("0571"));
    QVERIFY(set.contains("010"));
    QVERIFY(!set.contains("0999"));
    // A file that cannot be read gives an empty set instead of an error.
    QVERIFY(AreaCodeSet::fromFile("/nonexistent/city.xml").isEmpty());
}

namespace {
// Adds a customer and returns its id, read back as the highest in the table. That is the new row
// as long as ids rise and nothing else inserts in between.
int addCustomer(const QString& name, const QString& mobile, const QString& tel)
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    Db::exec(db, "insert into S_CustomInfo (CustomName, mobileNo, ContactTel) values (?, ?, ?)", {name, mobile, tel});
    return Db::scalar(db, "select max(CustomId) from S_CustomInfo").toInt();
}

// Looks a caller up the way the index has to be used: update first works off the listed changes,
// then customersOf reads. Calling it therefore also empties the pending list, which the tests
// below count on. A failed update only warns, and the lookup still runs.
QList<int> find(const QString& caller)
{
    const PhoneNumbers::AreaCodeSet set({"010", "0571"});
    QString error;
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    if (!CustomerPhones::update(db, set, &error))
        qWarning() << error;
    return CustomerPhones::customersOf(db, PhoneNumbers::normalise(caller, set), &error);
}
} // namespace

void PhoneNumbersTest::indexFindsCustomersByWholeNumbers()
{
    AppFolder folder;
    QVERIFY(folder.openDataModule());
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    const int a = addCustomer("甲", "13912345678", "");
    const int b = addCustomer("乙", "", "0571-87654321 13800002222");
    const int c = addCustomer("丙", "13700003333", "010-87654321");
    const int d = addCustomer("丁", "", "87654321");
    // The customers were added before prepare, so this also shows that rows already in the table
    // get into the index.
    QVERIFY(CustomerPhones::prepare(db));
    QCOMPARE(find("12345678"), QList<int>());
    QCOMPARE(find("110"), QList<int>());
    QCOMPARE(find("013912345678"), QList<int> {a});
    QCOMPARE(find("+8613800002222"), QList<int> {b});
    // The caller's area 0571 fits b, and d has no area to contradict it; c is left out because it
    // is stored under 010. The extra parentheses keep the comma in the braces from splitting the
    // macro's arguments.
    QCOMPARE(find("057187654321"), (QList<int> {b, d}));
    // Without an area the caller fits the local number under both codes, so b, c and d are all
    // found.
    QCOMPARE(find("87654321"), (QList<int> {b, c, d}));
    QCOMPARE(find("01087654321"), (QList<int> {c, d}));
    folder.closeDataModule();
}

void PhoneNumbersTest::indexFollowsEveryWriter()
{
    AppFolder folder;
    QVERIFY(folder.openDataModule());
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    // Here prepare comes before the first customer, so whatever reaches the index from now on is
    // noted by the triggers.
    QVERIFY(CustomerPhones::prepare(db));
    const int a = addCustomer("甲", "13912345678", "");
    QCOMPARE(find("13912345678"), QList<int> {a});
    QCOMPARE(CustomerPhones::pending(db), 0);

    // A second connection (another program, or the shell) changes and deletes customers.
    {
        QString error;
        QVERIFY2(Db::open("other", folder.file("DudizURE.mdb"), Db::OpenMode::ReadWrite, &error), qPrintable(error));
        const QSqlDatabase other = Db::connection("other");
        QVERIFY(Db::exec(other, "update S_CustomInfo set mobileNo = '13600004444' where CustomId = ?", {a}));
        QVERIFY(Db::exec(other, "insert into S_CustomInfo (CustomName, ContactTel) values ('乙', '13912345678')"));
        Db::close("other");
    }
    // One entry is the changed customer and one the new customer. Triggers live in the database,
    // so writes made through the other connection are listed as well.
    QCOMPARE(CustomerPhones::pending(db), 2);
    QCOMPARE(find("13600004444"), QList<int> {a});
    // The number has moved: a must lose its old entry when it is read again, and only the new
    // customer may answer to it.
    QCOMPARE(find("13912345678").size(), 1);
    QVERIFY(find("13912345678").first() != a);
    QVERIFY(Db::exec(db, "delete from S_CustomInfo"));
    QCOMPARE(find("13600004444"), QList<int>());
    // Deleted customers are listed too, and the update inside find has removed their index rows.
    QCOMPARE(Db::scalar(db, "select count(*) from S_CustomPhone").toInt(), 0);
    folder.closeDataModule();
}

void PhoneNumbersTest::missingTriggersRebuildTheIndex()
{
    AppFolder folder;
    QVERIFY(folder.openDataModule());
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    QVERIFY(CustomerPhones::prepare(db));
    const int a = addCustomer("甲", "13912345678", "");
    QCOMPARE(find("13912345678"), QList<int> {a});
    // A rebuild of the table drops its triggers; what changed meanwhile is not listed.
    QVERIFY(Db::exec(db, "drop trigger TR_CustomInfo_PhoneUpdate"));
    QVERIFY(Db::exec(db, "update S_CustomInfo set mobileNo = '13600004444'"));
    // Zero although the number has changed: the pending count alone cannot reveal a change made
    // while a trigger was missing.
    QCOMPARE(CustomerPhones::pending(db), 0);
    QVERIFY(CustomerPhones::prepare(db));
    // Finding a trigger gone, prepare lists the existing customer again, since it cannot know
    // which rows changed meanwhile.
    QCOMPARE(CustomerPhones::pending(db), 1);
    QCOMPARE(find("13912345678"), QList<int>());
    QCOMPARE(find("13600004444"), QList<int> {a});
    folder.closeDataModule();
}

void PhoneNumbersTest::aBookIsReadInParts()
{
    AppFolder folder;
    QVERIFY(folder.openDataModule());
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    QVERIFY(CustomerPhones::prepare(db));
    QList<int> ids;
    for (int i = 0; i < 5; ++i)
        ids << addCustomer(QStringLiteral("客户%1").arg(i), QStringLiteral("1391234000%1").arg(i), "");
    const auto area = AreaCodeSet::fromFile(AppFolder::shippedFolder() + QStringLiteral("city.xml"));
    // Each part is a transaction of its own over the lowest ids still listed; the rest stay listed.
    const struct
    {
        // The limit handed to update, then the customers it should report as read, then the ids
        // still listed. Five customers at two a time give 2, 2, 1 and finally 0 read, leaving 3,
        // 1, 0 and 0.
        int most;
        int read;
        int left;
    } parts[] = {{2, 2, 3}, {2, 2, 1}, {2, 1, 0}, {2, 0, 0}};
    for (const auto& part : parts) {
        // Starts at -1 so that the last part, which expects 0, passes only if update really writes
        // the count.
        int read = -1;
        QString error;
        QVERIFY2(CustomerPhones::update(db, area, &error, &read, part.most), qPrintable(error));
        QCOMPARE(read, part.read);
        QCOMPARE(CustomerPhones::pending(db), part.left);
        // With 3 left the lowest listed id is ids[2], with 1 left it is ids[4], which proves the
        // parts are taken from the low end. When none are left min() yields null, so the check is
        // skipped.
        if (part.left > 0)
            QCOMPARE(Db::scalar(db, "select min(CustomId) from S_CustomPhoneDirty").toInt(), ids[5 - part.left]);
    }
    QCOMPARE(Db::scalar(db, "select count(distinct CustomId) from S_CustomPhone").toInt(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(find(QStringLiteral("1391234000%1").arg(i)), QList<int> {ids[i]});
    folder.closeDataModule();
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included at the
// end, after the class is complete.
ORVANE_TEST_CLASS(PhoneNumbersTest)
#include "tst_phonenumbers.moc"
