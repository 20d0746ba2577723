#include "core/logic/Money.h"
#include "core/logic/PhoneTexts.h"
#include "core/logic/Pinyin.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"
#include "tools/LargeDb.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Small enough to stay fast, large enough that every kind of row occurs.
constexpr double kScale = 0.002;
// A leap day: birthdays and yearly reminders on 29 February must still land on real days.
const QDate kToday(2024, 2, 29);

QByteArray digest(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QString emptyDatabase()
{
    return AppFolder::shippedFolder() + QStringLiteral("DudizURE.emp");
}

} // namespace

class LargeDbTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameSeedMakesTheSameFile();
    void rowsRespectTheRelations_data();
    void rowsRespectTheRelations();
    void salesFollowTheLedgerRules_data();
    void salesFollowTheLedgerRules();
    void customersLookReal();
    void activityLiesWithinTheYears();
    void theDataModuleOpensIt();
    void aLargeCatalogueOnRequest();

private:
    bool make(const QString& file, quint64 seed, QString* error);
    int count(const QString& sql);

    QTemporaryDir m_dir;
    QString m_file;
    QSqlDatabase m_db;
};

void LargeDbTest::aLargeCatalogueOnRequest()
{
    LargeDb::Options options;
    options.seed = 3;
    options.scale = 0.0002;
    options.today = kToday;
    options.goods = 8000;
    const QString file = m_dir.filePath(QStringLiteral("goods.mdb"));
    QString error;
    QVERIFY2(LargeDb::generate(emptyDatabase(), file, options, {}, &error), qPrintable(error));
    QVERIFY(Db::open(QStringLiteral("largegoods"), file, Db::OpenMode::ReadOnly, &error));
    {
        const QSqlDatabase db = Db::connection(QStringLiteral("largegoods"));
        QCOMPARE(Db::scalar(db, QStringLiteral("select count(*) from S_GoodsLib")).toInt(), 8000);
        QCOMPARE(Db::scalar(db, QStringLiteral("select count(distinct GoodsName || '|' || StrDef1) from S_GoodsLib"))
                     .toInt(),
            8000);
        QCOMPARE(Db::scalar(db, QStringLiteral("select count(distinct GoodsBar) from S_GoodsLib")).toInt(), 8000);
        QCOMPARE(Db::scalar(db,
                     QStringLiteral("select count(*) from S_GoodsLib where GoodsStock is null or "
                                    "SaleAmount is null or GoodsPoint is null or riskyStock is null"))
                     .toInt(),
            0);
    }
    Db::close(QStringLiteral("largegoods"));
}

bool LargeDbTest::make(const QString& file, quint64 seed, QString* error)
{
    LargeDb::Options options;
    options.seed = seed;
    options.scale = kScale;
    options.today = kToday;
    return LargeDb::generate(emptyDatabase(), file, options, {}, error);
}

int LargeDbTest::count(const QString& sql)
{
    QString error;
    const QVariant value = Db::scalar(m_db, sql, {}, &error);
    if (!value.isValid())
        qWarning("%s: %s", qPrintable(sql), qPrintable(error));
    return value.isValid() ? value.toInt() : -1;
}

void LargeDbTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("large.mdb"));
    QString error;
    QVERIFY2(make(m_file, 7, &error), qPrintable(error));
    QVERIFY(!QFile::exists(m_file + QStringLiteral(".part")));
    QVERIFY2(Db::open(QStringLiteral("largedb"), m_file, Db::OpenMode::ReadOnly, &error), qPrintable(error));
    m_db = Db::connection(QStringLiteral("largedb"));
}

void LargeDbTest::cleanupTestCase()
{
    m_db = {};
    Db::close(QStringLiteral("largedb"));
}

void LargeDbTest::sameSeedMakesTheSameFile()
{
    const QString again = m_dir.filePath(QStringLiteral("again.mdb"));
    const QString other = m_dir.filePath(QStringLiteral("other.mdb"));
    QString error;
    QVERIFY2(make(again, 7, &error), qPrintable(error));
    QVERIFY2(make(other, 8, &error), qPrintable(error));
    const QByteArray first = digest(m_file);
    QVERIFY(!first.isEmpty());
    QCOMPARE(digest(again), first);
    QVERIFY(digest(other) != first);
}

void LargeDbTest::rowsRespectTheRelations_data()
{
    QTest::addColumn<QString>("orphans");
    const auto row = [](const char* name, const char* sql) { QTest::newRow(name) << QString::fromUtf8(sql); };
    row("sale line without its sale",
        "select count(*) from S_SaleSlave s where not exists (select 1 from S_SaleMaster m where m.SaleNo = s.SaleNo)");
    row("receipt without its sale",
        "select count(*) from S_RECIEVELIST r where not exists (select 1 from S_SaleMaster m where m.SaleNo = "
        "r.SaleNo)");
    row("sale without its customer",
        "select count(*) from S_SaleMaster m where not exists (select 1 from S_CustomInfo c where c.CustomId = "
        "m.CustomID)");
    row("sale line without its goods",
        "select count(*) from S_SaleSlave s where not exists "
        "(select 1 from S_GoodsLib g where g.GoodsLibId = s.GoodsLibId)");
    row("goods without its type",
        "select count(*) from S_GoodsLib g where not exists "
        "(select 1 from S_GoodsType t where t.GoodsTypeId = g.GoodsTypeId)");
    row("goods type under a type that is not top-level",
        "select count(*) from S_GoodsType t where PARENTID <> 0 and not exists "
        "(select 1 from S_GoodsType p where p.GoodsTypeId = t.PARENTID and p.PARENTID = 0)");
    row("customer outside the directories",
        "select count(*) from S_CustomInfo c where not exists (select 1 from S_ClassType d where d.ClassId = "
        "c.nodeId)");
    row("directory under a missing one",
        "select count(*) from S_ClassType d where not exists (select 1 from S_ClassType p where p.ClassId = "
        "d.prentId)");
    row("contact row without its customer",
        "select count(*) from S_CustomHistory h where not exists "
        "(select 1 from S_CustomInfo c where c.CustomId = h.CustomId)");
    row("call of a customer that does not exist",
        "select count(*) from S_TelRecord t where CustomId <> -1 and not exists "
        "(select 1 from S_CustomInfo c where c.CustomId = t.CustomId)");
    row("sent message naming someone else than the holder of the number",
        "select count(*) from S_SmsLog s where CustomName <> '' and not exists "
        "(select 1 from S_CustomInfo c where c.mobileNo = s.MobileNo and c.CustomName = s.CustomName)");
    row("reminder without kind or key",
        "select count(*) from Events where coalesce(UserField0, '') = '' or coalesce(UserField1, '') = ''");
    row("next-contact reminder that is not its record's next contact",
        "select count(*) from Events e where UserField0 = '1' and not exists (select 1 from S_CustomHistory h "
        "where h.CHistoryID = cast(e.UserField1 as integer) and h.nextTime = e.StartTime "
        "and h.recNo <> 'notice' and h.recNo <> 'remark')");
    row("next contact without its reminder",
        "select count(*) from S_CustomHistory h where nextTime is not null and recNo <> 'notice' and recNo <> 'remark' "
        "and (select count(*) from Events e where UserField0 = '1' and UserField1 = cast(h.CHistoryID as text)) <> 1");
    row("special reminder without its one event",
        "select count(*) from S_CustomHistory h where recNo = 'notice' and (select count(*) from Events e "
        "where UserField0 in ('4', '5') and UserField1 = cast(h.CHistoryID as text)) <> 1");
    row("birthday or service reminder of nobody",
        "select count(*) from Events e where UserField0 in ('2', '3') and not exists "
        "(select 1 from S_CustomInfo c where c.CustomId = cast(e.UserField1 as integer))");
    row("event not ending after its start", "select count(*) from Events where EndTime <= StartTime");
    row("purchase line without its purchase",
        "select count(*) from S_BuySlave l where not exists (select 1 from S_BuyMaster m where m.BuyNo = l.BuyNo)");
    row("payment without its purchase",
        "select count(*) from S_BUYPAYLIST p where not exists (select 1 from S_BuyMaster m where m.BuyNo = p.BUYNO)");
    row("purchase without its provider",
        "select count(*) from S_BuyMaster m where not exists "
        "(select 1 from S_GoodsProvider p where p.GProviderID = m.GProviderID)");
    row("purchase line without its goods",
        "select count(*) from S_BuySlave l where not exists (select 1 from S_GoodsLib g where g.GoodsLibId = "
        "l.GoodsLibId)");
    row("event counter behind the events",
        "select count(*) from RecordIDS where EventID <> (select max(RecordID) from Events)");
}

void LargeDbTest::rowsRespectTheRelations()
{
    QFETCH(QString, orphans);
    QCOMPARE(count(orphans), 0);
}

void LargeDbTest::salesFollowTheLedgerRules_data()
{
    QTest::addColumn<QString>("breaches");
    const auto row = [](const char* name, const char* sql) { QTest::newRow(name) << QString::fromUtf8(sql); };
    row("total is not the sum of the lines",
        "select count(*) from S_SaleMaster m where abs(SaleMoney - "
        "(select sum(SaleSlaveMoney) from S_SaleSlave s where s.SaleNo = m.SaleNo)) > 0.005");
    row("received and open do not make the total",
        "select count(*) from S_SaleMaster where abs(RECIEVEMONEY + NOTRECIEVEMONEY - SaleMoney) > 0.005");
    row("received is not the sum of the receipts",
        "select count(*) from S_SaleMaster m where abs(RECIEVEMONEY - "
        "coalesce((select sum(RECIEVEMONEY) from S_RECIEVELIST r where r.SaleNo = m.SaleNo), 0)) > 0.005");
    row("paid date on an open sale, or none on a paid one",
        "select count(*) from S_SaleMaster where SaleMoney > 0 and (SendDate is null) <> (NOTRECIEVEMONEY > 0.005)");
    row("receipt before its sale",
        "select count(*) from S_RECIEVELIST r join S_SaleMaster m on m.SaleNo = r.SaleNo "
        "where r.RECIEVEDATE < m.SaleDate");
    row("sale number not the day and a serial",
        "select count(*) from S_SaleMaster where length(SaleNo) <> 12 "
        "or substr(SaleNo, 1, 8) <> replace(substr(SaleDate, 1, 10), '-', '')");
    row("sale number twice", "select count(*) - count(distinct SaleNo) from S_SaleMaster");
    row("serials out of the order of the day",
        "select count(*) from S_SaleMaster a join S_SaleMaster b on substr(a.SaleNo, 1, 8) = substr(b.SaleNo, 1, 8) "
        "and a.SaleNo < b.SaleNo where a.SaleDate > b.SaleDate");
    row("money with more than two decimals",
        "select (select count(*) from S_SaleSlave where abs(SaleSlaveMoney * 100 - round(SaleSlaveMoney * 100)) > 1e-6)"
        " + (select count(*) from S_SaleMaster where abs(SaleMoney * 100 - round(SaleMoney * 100)) > 1e-6)"
        " + (select count(*) from S_RECIEVELIST where abs(RECIEVEMONEY * 100 - round(RECIEVEMONEY * 100)) > 1e-6)"
        " + (select count(*) from S_GoodsLib where abs(GoodsPrice * 100 - round(GoodsPrice * 100)) > 1e-6)");
    row("points of a customer not those of the sales",
        "select count(*) from S_CustomInfo c where abs(coalesce(NowPoint, 0) - coalesce((select sum(SaleSlavePoint) "
        "from S_SaleSlave s join S_SaleMaster m on m.SaleNo = s.SaleNo where m.CustomID = c.CustomId), 0)) > 0.01");
    row("last sale date not the last sale",
        "select count(*) from S_CustomInfo c where coalesce(LastSaleDate, '') <> "
        "coalesce((select max(SaleDate) from S_SaleMaster m where m.CustomID = c.CustomId), '')");
    row("card balance not the sum of its log",
        "select count(*) from S_CustomInfo c where abs(coalesce(RemainMoney, 0) - coalesce((select "
        "sum(CHARGEMONEY + coalesce(CHARGEBONUS, 0)) from S_MONEYLOG2 g where g.CUSTOMID = c.CustomId), 0)) >= 0.005");
    row("card log of a customer without a prepaid card, or of nobody",
        "select count(*) from S_MONEYLOG2 g where not exists (select 1 from S_CustomInfo c "
        "where c.CustomId = g.CUSTOMID and c.AlarmContent = '充值扣款')");
    row("top-up that is not a positive amount in two decimals",
        "select count(*) from S_MONEYLOG2 where LOGFLAG <> 1 or CHARGETYPE <> '充值' or CHARGEMONEY <= 0 "
        "or CHARGEBONUS < 0 or abs(CHARGEMONEY * 100 - round(CHARGEMONEY * 100)) > 1e-6 "
        "or abs(CHARGEBONUS * 100 - round(CHARGEBONUS * 100)) > 1e-6");
    row("goods with an empty counter, decimals or pinyin",
        "select count(*) from S_GoodsLib where GoodsStock is null or SaleAmount is null or GoodsPoint is null "
        "or riskyStock is null or IntDef1 is null or GOODSPY is null or GOODSPY = ''");
    row("purchase total is not the sum of its lines",
        "select count(*) from S_BuyMaster m where abs(BuyMoney - "
        "(select sum(BuySlaveMoney) from S_BuySlave l where l.BuyNo = m.BuyNo)) > 0.005");
    row("paid is not the sum of the payments, or paid and open do not make the total",
        "select count(*) from S_BuyMaster m where abs(PAYMONEY - coalesce((select sum(BUYPAYMONEY) from S_BUYPAYLIST p "
        "where p.BUYNO = m.BuyNo), 0)) > 0.005 or abs(PAYMONEY + NOTPAY - BuyMoney) > 0.005");
    row("paid date on an open purchase, or none on a paid one",
        "select count(*) from S_BuyMaster where (coalesce(StrDef2, '') = '') <> (NOTPAY > 0.005)");
    row("paid date not the last payment",
        "select count(*) from S_BuyMaster m where coalesce(StrDef2, '') <> '' and StrDef2 <> "
        "(select max(BUYPAYDATE) from S_BUYPAYLIST p where p.BUYNO = m.BuyNo)");
    row("purchase number not the day and a serial, or twice",
        "select (select count(*) from S_BuyMaster where length(BuyNo) <> 12 "
        "or substr(BuyNo, 1, 8) <> replace(substr(BuyDate, 1, 10), '-', '')) "
        "+ (select count(*) - count(distinct BuyNo) from S_BuyMaster)");
    row("goods whose stock needs a start below 0",
        "select count(*) from S_GoodsLib g where GoodsStock - coalesce((select sum(BuySlaveAmount) from S_BuySlave l "
        "where l.GoodsLibId = g.GoodsLibId), 0) + SaleAmount < -1e-6");
    row("cost and last purchase price not those of the last purchase",
        "select count(*) from S_GoodsLib g join (select GoodsLibId, CostAfter, BuySlavePrice, row_number() over "
        "(partition by GoodsLibId order by CostStep desc, BuySlaveID desc) as n from S_BuySlave) l "
        "on l.GoodsLibId = g.GoodsLibId and l.n = 1 "
        "where abs(g.BuyNowPrice - l.CostAfter) > 1e-9 or abs(g.LastPrice - l.BuySlavePrice) > 1e-9");
    row("a purchase's cost before not the one before it gave",
        "select count(*) from (select CostBefore, lag(CostAfter) over (partition by GoodsLibId order by CostStep) as "
        "prev from (select distinct GoodsLibId, CostStep, CostBefore, CostAfter from S_BuySlave)) "
        "where prev is not null and abs(coalesce(CostBefore, 0) - prev) > 1e-9");
    row("a purchase's stock before not the one before, its quantity and the sales between",
        "with steps as (select l.GoodsLibId as g, l.CostStep as k, min(l.StockBefore) as stock, "
        "sum(l.BuySlaveAmount) as q, min(m.BuyDate) as d from S_BuySlave l join S_BuyMaster m on m.BuyNo = l.BuyNo "
        "group by l.GoodsLibId, l.CostStep), "
        "chain as (select g, stock, q, d, lead(stock) over w as next, lead(d) over w as nextDay from steps "
        "window w as (partition by g order by k)) "
        "select count(*) from chain where next is not null and abs(next - (stock + q - coalesce((select "
        "sum(s.SaleSlaveAmount) from S_SaleSlave s join S_SaleMaster sm on sm.SaleNo = s.SaleNo where s.GoodsLibId = "
        "chain.g and sm.SaleDate >= chain.d and sm.SaleDate < chain.nextDay), 0))) > 1e-6");
    row("sold amount of goods not that of the lines",
        "select count(*) from S_GoodsLib g where abs(SaleAmount - "
        "coalesce((select sum(SaleSlaveAmount) from S_SaleSlave s where s.GoodsLibId = g.GoodsLibId), 0)) > 1e-6");
}

void LargeDbTest::salesFollowTheLedgerRules()
{
    QFETCH(QString, breaches);
    QCOMPARE(count(breaches), 0);
}

void LargeDbTest::customersLookReal()
{
    static const QRegularExpression mobile(QStringLiteral("^1[3-9]\\d{9}$"));
    static const QRegularExpression landline(QStringLiteral("^0\\d{2,3}-[2-8]\\d{6,7}$"));
    static const QRegularExpression chineseName(QStringLiteral("^\\p{Han}{2,4}$"));
    QSqlQuery q = Db::query(m_db,
        QStringLiteral(
            "select CustomId, CustomName, mobileNo, MobileType, ContactTel, CustomCompany, NAMEPY, COMPANYPY "
            "from S_CustomInfo where CustomId > 1"));
    int rows = 0;
    int mobiles = 0;
    int landlines = 0;
    while (q.next()) {
        ++rows;
        const QString id = q.value(0).toString();
        const QString name = q.value(1).toString();
        QVERIFY2(chineseName.match(name).hasMatch(), qPrintable(id + QLatin1Char(' ') + name));
        QCOMPARE(q.value(6).toString(), transGB2PY(name));
        QCOMPARE(q.value(7).toString(), transGB2PY(q.value(5).toString()));
        const QString number = q.value(2).toString();
        if (!number.isEmpty()) {
            ++mobiles;
            QVERIFY2(mobile.match(number).hasMatch(), qPrintable(id + QLatin1Char(' ') + number));
            QCOMPARE(q.value(3).toString(), GetMobileCarrier(number));
        }
        const QString tel = q.value(4).toString().section(QLatin1Char(' '), 0, 0);
        if (tel.startsWith(QLatin1Char('0'))) {
            ++landlines;
            QVERIFY2(landline.match(tel).hasMatch(), qPrintable(id + QLatin1Char(' ') + tel));
        }
    }
    QVERIFY(rows > 0);
    // Most customers have a mobile, many a landline: the checks above saw real numbers.
    QVERIFY(mobiles > rows * 8 / 10);
    QVERIFY(landlines > rows / 5);
}

void LargeDbTest::activityLiesWithinTheYears()
{
    const QString first = DbDates::text(kToday.addYears(-6));
    const QString last = DbDates::text(QDateTime(kToday, QTime(23, 59, 59)));
    const QStringList stamps = {QStringLiteral("S_CustomInfo.curDate"), QStringLiteral("S_CustomHistory.recTime"),
        QStringLiteral("S_SaleMaster.SaleDate"), QStringLiteral("S_RECIEVELIST.RECIEVEDATE"),
        QStringLiteral("S_SmsLog.CurTime"), QStringLiteral("S_TelRecord.userDefField10"),
        QStringLiteral("S_MONEYLOG2.LOGTIME")};
    for (const QString& stamp : stamps) {
        const QString table = stamp.section(QLatin1Char('.'), 0, 0);
        const QString column = stamp.section(QLatin1Char('.'), 1);
        QSqlQuery q = Db::query(m_db, QStringLiteral("select min(%1), max(%1), count(*) from %2").arg(column, table));
        QVERIFY2(q.next(), qPrintable(stamp));
        QVERIFY2(q.value(2).toInt() > 0, qPrintable(stamp));
        QVERIFY2(DbDates::parse(q.value(0).toString()).isValid(), qPrintable(stamp));
        QVERIFY2(q.value(0).toString() >= first, qPrintable(stamp + QLatin1Char(' ') + q.value(0).toString()));
        QVERIFY2(q.value(1).toString() <= last, qPrintable(stamp + QLatin1Char(' ') + q.value(1).toString()));
    }
    // Activity follows the customer: nothing happens to a customer before the registration.
    QCOMPARE(count(QStringLiteral("select count(*) from S_SaleMaster m join S_CustomInfo c on c.CustomId = m.CustomID "
                                  "where m.SaleDate < c.curDate")),
        0);
    QCOMPARE(
        count(QStringLiteral("select count(*) from S_CustomHistory h join S_CustomInfo c on c.CustomId = h.CustomId "
                             "where h.recTime < c.curDate")),
        0);
    QCOMPARE(count(QStringLiteral("select count(*) from S_MONEYLOG2 g join S_CustomInfo c on c.CustomId = g.CUSTOMID "
                                  "where g.LOGTIME < c.curDate")),
        0);
}

void LargeDbTest::theDataModuleOpensIt()
{
    AppFolder folder; // the shipped files, with the large database beside them
    QVERIFY(QFile::copy(m_file, folder.file(QStringLiteral("DudizURE.mdb"))));
    QFile(folder.file(QStringLiteral("DudizURE.mdb"))).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QCOMPARE(DM_ADOConn->readDbVersion(), TDM_ADOConn::kCurrentVersion);
    QVERIFY(!DM_ADOConn->getTitleName().isEmpty());
    QCOMPARE(Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select count(*) from S_CustomInfo")).toInt(),
        LargeDb::countsFor(kScale).customers);
}

ORVANE_TEST_CLASS(LargeDbTest)

#include "tst_largedb.moc"
