#include "core/logic/AreaCodes.h"
#include "core/logic/HomeCounters.h"
#include "core/logic/MainDefaults.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/TextCodec.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace HomeCounters;

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

void exec(const QString& sql, const QVariantList& values = {})
{
    QString error;
    QVERIFY2(Db::exec(db(), sql, values, &error), qPrintable(error));
}

// One row of a group, stamped at a moment.
void insertRow(Group group, const QString& moment)
{
    switch (group) {
    case Group::Customers:
        exec(QStringLiteral("insert into S_CustomInfo (nodeId, CustomName, curDate) values (1, '客户', ?)"), {moment});
        break;
    case Group::History:
        // A record counts while its customer exists.
        exec(QStringLiteral("insert or ignore into S_CustomInfo (CustomId, nodeId, CustomName) values (1, 1, '客户')"));
        exec(QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime) values (1, '3', ?)"), {moment});
        break;
    case Group::Sales:
        exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID) values ('x', ?, 1)"), {moment});
        break;
    case Group::Messages:
        exec(
            QStringLiteral("insert into S_SmsLog (isOk, MobileNo, CurTime) values ('是', '13800000000', ?)"), {moment});
        break;
    }
}

const QDate kWednesday(2024, 5, 15);

QString cityXml(const QString& body, const QString& root = QStringLiteral("全国地级市"))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1>%2</%1>\n").arg(root, body);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

Q_DECLARE_METATYPE(HomeCounters::Group)

class HomeCountersTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void periods_data();
    void periods();
    void eachGroupCountsItsDayWeekAndMonth_data();
    void eachGroupCountsItsDayWeekAndMonth();
    void remindersAndMemosCountOnlyInTheTotal();
    void recordsOfDeletedCustomersAreNotCounted();
    void failedMessagesAreNotCountedAsSent();
    void callsOfTheDayByKind();
    void aFailingStatementGivesTheDatabaseError();
    void everyCounterSearchesAnIndex();
    void rewardStrip_data();
    void rewardStrip();

    void isAreaCode_data();
    void isAreaCode();
    void isAreaCodeReadsALegacyEncodedFile();
    void defaultClass_data();
    void defaultClass();
    void unreadableNodeIdFile();
    void quickSaleCustomer_data();
    void quickSaleCustomer();

private:
    std::unique_ptr<AppFolder> m_folder;
};

void HomeCountersTest::init()
{
    m_folder = std::make_unique<AppFolder>();
    ScriptedMessages none;
    QVERIFY(m_folder->openDataModule());
    VERIFY_MESSAGES(none);
}

void HomeCountersTest::cleanup()
{
    m_folder.reset();
}

void HomeCountersTest::periods_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("monday");
    QTest::addColumn<QDate>("sunday");
    QTest::addColumn<QDate>("monthFirst");
    QTest::addColumn<QDate>("monthLast");
    QTest::newRow("wednesday") << kWednesday << QDate(2024, 5, 13) << QDate(2024, 5, 19) << QDate(2024, 5, 1)
                               << QDate(2024, 5, 31);
    QTest::newRow("monday is its own week's first")
        << QDate(2024, 5, 13) << QDate(2024, 5, 13) << QDate(2024, 5, 19) << QDate(2024, 5, 1) << QDate(2024, 5, 31);
    QTest::newRow("sunday belongs to the week before")
        << QDate(2024, 5, 19) << QDate(2024, 5, 13) << QDate(2024, 5, 19) << QDate(2024, 5, 1) << QDate(2024, 5, 31);
    QTest::newRow("leap february") << QDate(2024, 2, 29) << QDate(2024, 2, 26) << QDate(2024, 3, 3) << QDate(2024, 2, 1)
                                   << QDate(2024, 2, 29);
    QTest::newRow("week across the new year")
        << QDate(2024, 12, 31) << QDate(2024, 12, 30) << QDate(2025, 1, 5) << QDate(2024, 12, 1) << QDate(2024, 12, 31);
}

void HomeCountersTest::periods()
{
    QFETCH(QDate, day);
    QFETCH(QDate, monday);
    QFETCH(QDate, sunday);
    QFETCH(QDate, monthFirst);
    QFETCH(QDate, monthLast);
    const Periods p = Periods::of(day);
    QCOMPARE(p.today, day);
    QCOMPARE(p.weekFirst, monday);
    QCOMPARE(p.weekLast, sunday);
    QCOMPARE(p.monthFirst, monthFirst);
    QCOMPARE(p.monthLast, monthLast);
}

void HomeCountersTest::eachGroupCountsItsDayWeekAndMonth_data()
{
    QTest::addColumn<Group>("group");
    QTest::newRow("new customers") << Group::Customers;
    QTest::newRow("contact records") << Group::History;
    QTest::newRow("sales") << Group::Sales;
    QTest::newRow("sent messages") << Group::Messages;
}

void HomeCountersTest::eachGroupCountsItsDayWeekAndMonth()
{
    QFETCH(Group, group);
    // Wednesday 2024-05-15: its week runs from Monday the 13th to Sunday the 19th.
    const char* const moments[] = {
        "2024-05-15 00:00:00", // today, from its first second
        "2024-05-15 10:30:00", // today, with a time of day
        "2024-05-15 23:59:59", // today, to its last second
        "2024-05-16 00:00:00", // tomorrow: this week and month
        "2024-05-13 00:00:00", // Monday: this week
        "2024-05-19 23:59:59", // Sunday: this week
        "2024-05-12 23:59:59", // last week, this month
        "2024-05-20 00:00:00", // next week, this month
        "2024-05-01 00:00:00", // the month's first second
        "2024-05-31 23:59:59", // the month's last second
        "2024-04-30 23:59:59", // last month
        "2024-06-01 00:00:00", // next month
    };
    for (const char* m : moments)
        insertRow(group, QString::fromLatin1(m));

    QString error;
    const auto n = countPeriods(db(), group, Periods::of(kWednesday), &error);
    QVERIFY2(n, qPrintable(error));
    QCOMPARE(n->today, 3);
    QCOMPARE(n->week, 6);
    QCOMPARE(n->month, 10);
    const auto totals = countTotals(db(), &error);
    QVERIFY2(totals, qPrintable(error));
    const int all = int(std::size(moments));
    QCOMPARE(totals->customers, group == Group::Customers ? all : group == Group::History ? 1 : 0);
    QCOMPARE(totals->history, group == Group::History ? all : 0);
    QCOMPARE(totals->sales, group == Group::Sales ? all : 0);
    QCOMPARE(totals->messages, group == Group::Messages ? all : 0);
}

void HomeCountersTest::remindersAndMemosCountOnlyInTheTotal()
{
    exec(QStringLiteral("insert into S_CustomInfo (CustomId, nodeId, CustomName) values (1, 1, '客户')"));
    for (const char* recNo : {"notice", "remark", "Notice", "12"})
        exec(QStringLiteral(
                 "insert into S_CustomHistory (CustomId, recNo, recTime) values (1, ?, '2024-05-15 09:00:00')"),
            {QString::fromLatin1(recNo)});
    const auto n = countPeriods(db(), Group::History, Periods::of(kWednesday));
    QVERIFY(n);
    QCOMPARE(n->today, 1);
    QCOMPARE(n->week, 1);
    QCOMPARE(n->month, 1);
    QCOMPARE(countTotals(db())->history, 4);
}

void HomeCountersTest::recordsOfDeletedCustomersAreNotCounted()
{
    // The counters open the contact-history search, which lists only records of customers in the book.
    exec(QStringLiteral("insert into S_CustomInfo (CustomId, nodeId, CustomName) values (1, 1, '客户')"));
    exec(QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime) values (1, '0000001', ?)"),
        {QStringLiteral("2024-05-15 09:00:00")});
    exec(QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime) values (2, '0000002', ?)"),
        {QStringLiteral("2024-05-15 09:00:00")});
    exec(QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime) values (null, '0000003', ?)"),
        {QStringLiteral("2024-05-15 09:00:00")});
    const auto n = countPeriods(db(), Group::History, Periods::of(kWednesday));
    QVERIFY(n);
    QCOMPARE(n->today, 1);
    QCOMPARE(n->week, 1);
    QCOMPARE(n->month, 1);
}

void HomeCountersTest::failedMessagesAreNotCountedAsSent()
{
    exec(QStringLiteral("insert into S_SmsLog (isOk, MobileNo, CurTime) values ('是', '1', '2024-05-15 08:00:00')"));
    exec(QStringLiteral("insert into S_SmsLog (isOk, MobileNo, CurTime) values ('否', '2', '2024-05-15 08:01:00')"));
    exec(QStringLiteral("insert into S_SmsLog (isOk, MobileNo, CurTime) values (null, '3', '2024-05-15 08:02:00')"));
    exec(QStringLiteral("insert into S_SmsLog (isOk, MobileNo, CurTime) values ('否', '4', '2024-05-02 08:00:00')"));
    const auto n = countPeriods(db(), Group::Messages, Periods::of(kWednesday));
    QVERIFY(n);
    QCOMPARE(n->today, 1);
    QCOMPARE(n->week, 1);
    QCOMPARE(n->month, 1);
    QCOMPARE(countTotals(db())->messages, 1);
}

void HomeCountersTest::callsOfTheDayByKind()
{
    const struct
    {
        const char* kind;
        const char* time;
    } calls[] = {
        {"座机来电", "2024-05-15 00:00:00"}, {"手机来电", "2024-05-15 12:00:00"},
        {"未接手机来电", "2024-05-15 23:59:59"}, {"手机去电", "2024-05-15 09:00:00"},
        {"座机去电", "2024-05-15 10:00:00"}, {"手机来电", "2024-05-14 23:59:59"}, // yesterday
        {"座机去电", "2024-05-16 00:00:00"}, // tomorrow
        {"其它", "2024-05-15 11:00:00"}, // neither
    };
    for (const auto& c : calls) {
        exec(QStringLiteral("insert into S_TelRecord (CustomId, userDefField2, userDefField10) values (-1, ?, ?)"),
            {QString::fromUtf8(c.kind), QString::fromLatin1(c.time)});
    }
    const auto n = countCalls(db(), kWednesday);
    QVERIFY(n);
    QCOMPARE(n->incoming, 3);
    QCOMPARE(n->outgoing, 2);
}

void HomeCountersTest::aFailingStatementGivesTheDatabaseError()
{
    exec(QStringLiteral("drop table S_SaleMaster"));
    QString error;
    QVERIFY(!countPeriods(db(), Group::Sales, Periods::of(kWednesday), &error));
    QVERIFY2(error.contains(QStringLiteral("S_SaleMaster"), Qt::CaseInsensitive), qPrintable(error));
    error.clear();
    QVERIFY(!countTotals(db(), &error));
    QVERIFY(!error.isEmpty());
    // The others still count.
    QVERIFY(countPeriods(db(), Group::Customers, Periods::of(kWednesday)));
}

void HomeCountersTest::everyCounterSearchesAnIndex()
{
    // The period counters run on the window thread after every save: a month of a busy shop's rows must be
    // counted from the index alone, without reading each row from the table.
    QList<QPair<Statement, bool>> statements;
    for (Group g : {Group::Customers, Group::History, Group::Sales, Group::Messages}) {
        for (const Statement& s : periodStatements(g, Periods::of(kWednesday)))
            statements.append({s, true});
    }
    for (const Statement& s : callStatements(kWednesday))
        statements.append({s, false});
    // The totals but one count whole tables, which SQLite does from its b-trees; the sent one must search.
    statements.append({totalStatements()[3], true});
    for (const auto& [s, covering] : statements) {
        QSqlQuery plan = Db::query(db(), QStringLiteral("explain query plan ") + s.sql, s.values);
        QStringList details;
        while (plan.next())
            details << plan.value(3).toString();
        const QString text = details.join(QLatin1Char('\n'));
        QVERIFY2(text.startsWith(QLatin1String("SEARCH")) && text.contains(QLatin1String("INDEX")),
            qPrintable(s.sql + QStringLiteral(" -> ") + text));
        if (covering)
            QVERIFY2(text.contains(QLatin1String("COVERING INDEX")), qPrintable(s.sql + QStringLiteral(" -> ") + text));
    }
}

void HomeCountersTest::rewardStrip_data()
{
    QTest::addColumn<int>("sales");
    QTest::addColumn<QString>("marks"); // D diamond, C coin, . empty
    QTest::newRow("none") << 0 << QString(18, QLatin1Char('.'));
    QTest::newRow("one coin") << 1 << QStringLiteral("C") + QString(17, QLatin1Char('.'));
    QTest::newRow("four coins") << 4 << QStringLiteral("CCCC") + QString(14, QLatin1Char('.'));
    QTest::newRow("five make a diamond") << 5 << QStringLiteral("D") + QString(17, QLatin1Char('.'));
    QTest::newRow("23 sales") << 23 << QStringLiteral("DDDDCCC") + QString(11, QLatin1Char('.'));
    QTest::newRow("89: coins up to the last slot") << 89 << QString(17, QLatin1Char('D')) + QStringLiteral("C");
    QTest::newRow("90 fill every slot") << 90 << QString(18, QLatin1Char('D'));
    QTest::newRow("92: no room for coins") << 92 << QString(18, QLatin1Char('D'));
    QTest::newRow("a negative count") << -3 << QString(18, QLatin1Char('.'));
}

void HomeCountersTest::rewardStrip()
{
    QFETCH(int, sales);
    QFETCH(QString, marks);
    QString shown;
    for (RewardMark m : HomeCounters::rewardStrip(sales))
        shown += m == RewardMark::Diamond ? QLatin1Char('D')
            : m == RewardMark::Coin       ? QLatin1Char('C')
                                          : QLatin1Char('.');
    QCOMPARE(shown, marks);
}

void HomeCountersTest::isAreaCode_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("found");
    const QString areas
        = QStringLiteral("<Area><城市>北京</城市><区号>010</区号><省份>北京</省份><邮编>100000</邮编></Area>"
                         "<Other><区号>0999</区号></Other>"
                         "<Area><城市>杭州</城市><省份>浙江</省份><区号>0571</区号><邮编>310000</邮编></Area>");
    QTest::newRow("first area") << cityXml(areas) << "010" << true;
    QTest::newRow("code after other children") << cityXml(areas) << "0571" << true;
    QTest::newRow("no leading zero") << cityXml(areas) << "571" << false;
    QTest::newRow("a city is no code") << cityXml(areas) << "杭州" << false;
    QTest::newRow("only Area children count") << cityXml(areas) << "0999" << false;
    QTest::newRow("empty text") << cityXml(areas) << "" << false;
    QTest::newRow("empty text, empty code listed")
        << cityXml(areas + QStringLiteral("<Area><城市>某地</城市><区号></区号></Area>")) << "" << true;
    QTest::newRow("another root") << cityXml(areas, QStringLiteral("城市表")) << "010" << false;
    QTest::newRow("not xml") << "010"
                             << "010" << false;
}

void HomeCountersTest::isAreaCode()
{
    QFETCH(QString, xml);
    QFETCH(QString, code);
    QFETCH(bool, found);
    const QString file = m_folder->file(QStringLiteral("city.xml"));
    writeFile(file, xml.toUtf8());
    QCOMPARE(AreaCodes::isAreaCode(file, code), found);
}

void HomeCountersTest::isAreaCodeReadsALegacyEncodedFile()
{
    const QString file = m_folder->file(QStringLiteral("gbcity.xml"));
    QVERIFY(!AreaCodes::isAreaCode(file, QStringLiteral("0571"))); // no file
    const QString xml
        = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<全国地级市><Area><城市>杭州</城市>"
                         "<区号>0571</区号></Area></全国地级市>\n");
    writeFile(file, TextCodec::toGbk(xml));
    QVERIFY(AreaCodes::isAreaCode(file, QStringLiteral("0571")));
}

void HomeCountersTest::defaultClass_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<int>("classId"); // -1: none
    QTest::newRow("no file") << QByteArray() << false << -1;
    QTest::newRow("an existing directory") << QByteArray("2\r\n") << true << 2;
    QTest::newRow("the first number of the line") << QByteArray("2 门店\r\n9\r\n") << true << 2;
    QTest::newRow("empty file") << QByteArray() << true << -1;
    QTest::newRow("below 0") << QByteArray("-1\r\n") << true << -1;
    QTest::newRow("no number") << QByteArray("abc\r\n") << true << -1;
    QTest::newRow("no such directory") << QByteArray("77\r\n") << true << -1;
}

void HomeCountersTest::defaultClass()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, fileThere);
    QFETCH(int, classId);
    exec(QStringLiteral("insert into S_ClassType (ClassId, NodeName, prentId) values (2, '门店客户', 0)"));
    const QString file = m_folder->file(QStringLiteral("nodeid.ini"));
    if (fileThere)
        writeFile(file, content);
    MainDefaults::Directory d;
    const auto result = MainDefaults::readDefaultClass(file, db(), &d);
    QCOMPARE(result, classId < 0 ? MainDefaults::ClassResult::None : MainDefaults::ClassResult::Found);
    if (classId >= 0) {
        QCOMPARE(d.classId, classId);
        QCOMPARE(d.nodeName, QStringLiteral("门店客户"));
    }
}

void HomeCountersTest::unreadableNodeIdFile()
{
    // A folder in its place exists but cannot be read as a file.
    QVERIFY(QDir().mkpath(m_folder->file(QStringLiteral("nodeid.ini"))));
    MainDefaults::Directory d;
    QCOMPARE(MainDefaults::readDefaultClass(m_folder->file(QStringLiteral("nodeid.ini")), db(), &d),
        MainDefaults::ClassResult::Unreadable);
}

void HomeCountersTest::quickSaleCustomer_data()
{
    QTest::addColumn<QString>("setting"); // null: no file
    QTest::addColumn<QString>("customer");
    QTest::newRow("no file") << QString() << "";
    QTest::newRow("no default") << ""
                                << "";
    QTest::newRow("an existing customer") << "5"
                                          << "5";
    QTest::newRow("spaces around it") << " 5 "
                                      << "5";
    QTest::newRow("no such customer") << "6"
                                      << "";
    QTest::newRow("not a number") << "5 or 1=1"
                                  << "";
}

void HomeCountersTest::quickSaleCustomer()
{
    QFETCH(QString, setting);
    QFETCH(QString, customer);
    exec(QStringLiteral("insert into S_CustomInfo (CustomId, nodeId, CustomName) values (5, 1, '老顾客')"));
    exec(QStringLiteral("insert into S_CustomInfo (CustomId, nodeId, CustomName) values (7, 1, '新顾客')"));
    const QString file = m_folder->file(QStringLiteral("retailconfig.ini"));
    if (!setting.isNull())
        IniFile(file).writeString(QStringLiteral("OTHER"), QStringLiteral("DefaultCustom"), setting);
    QString error;
    QCOMPARE(MainDefaults::quickSaleCustomer(file, db(), &error), customer);
    QVERIFY(error.isEmpty());
}

ORVANE_TEST_CLASS(HomeCountersTest)

#include "tst_homecounters.moc"
