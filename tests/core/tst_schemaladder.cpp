#include "core/logic/SchemaLadder.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "tests/support/AppFolder.h"
#include "tests/support/OldDatabase.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <sqlite3.h>

using namespace OldDatabase;

namespace {

const QString kVersionRow = QStringLiteral("select DBVersion from S_DBInfo");

// Rows in the tables the migrations touch, written with the columns the version has.
bool fillRows(const AppFolder& folder, const QString& version, QString* error)
{
    Side side(folder.file(QStringLiteral("DudizURE.mdb")));
    // The book of an old release, in place of the directory a new book starts with.
    QString script = QStringLiteral(R"(
        DELETE FROM S_ClassType;
        INSERT INTO S_ClassType (ClassId, NodeName, prentId) VALUES (1, '老客户', 1);
        INSERT INTO S_CustomInfo (CustomId, nodeId, CustomName, CustomCompany, CustomMemo, AlarmContent)
            VALUES (1, 1, '李四', '北京华为科技', '记得回访', '销售时手动扣金额和次数(无卡)'),
                   (2, 1, '  abc ', NULL, NULL, '会员卡'),
                   (3, 1, '张三丰', 'ACME公司', NULL, NULL),
                   (4, 1, NULL, '', NULL, NULL),
                   (9, 1, '王五', NULL, NULL, NULL);
        DELETE FROM S_CustomInfo WHERE CustomId = 9;
        INSERT INTO S_CustomHistory (CustomId, recNo, recSubject) VALUES (1, '0000001', '回访');
        INSERT INTO S_User (user_name, user_Pass) VALUES ('店员', '1');
        INSERT INTO S_TelRecord (CustomId, FileName, RecordTime, userDefField1, userDefField5)
            VALUES (1, 'Record/1.ogg', '0:01:05', '13800000000', '呼出'), (-1, '', '0', '075512345678', '来电');
        INSERT INTO S_CustomSale (CustomId, DisCountMoney, Remark)
            VALUES (1, '12', '一'), (1, '', NULL), (2, NULL, NULL), (3, ' 7 ', NULL);
        INSERT INTO Ready_sms (SmsInfo, MobileNo) VALUES ('您好', '13800000000');
    )");
    if (version >= QLatin1String("3.2"))
        script += QStringLiteral(R"(
        INSERT INTO S_GoodsType (GoodsTypeId, TypeNo, TypeName) VALUES (1, 'T1', '水果');
        INSERT INTO S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsName, GoodsStock, SaleAmount, riskyStock, BuyNowPrice, LastPrice)
            VALUES (1, 1, '苹果', 10, 3, 1, NULL, 2.5), (2, 1, '香蕉', 5, 0, 0, 1.2, 0), (3, 1, '梨', 0, 0, 0, 0, 0);
        INSERT INTO S_SaleMaster (SaleMasterID, SaleNo, SaleDate, SaleMoney, CustomID, SendDate)
            VALUES (1, 'S1', '2023-04-01 09:00:00', 12.3456, 1, '2023-04-05 10:00:00'),
                   (2, 'S2', '2023-04-02 09:00:00', 12.3456, 2, NULL),
                   (3, 'S3', '2023-04-03 09:00:00', 5, 3, '');
        INSERT INTO S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney)
            VALUES ('S1', 1, 2, 10), ('S1', 2, 1, 2.3456), ('S2', 3, 1, 12.3456);
        INSERT INTO S_BuyMaster (BuyMasterID, BuyNo, BuyMoney, StrDef2)
            VALUES (1, 'B1', 20.125, '2023-5-6'), (2, 'B2', 8.5, ''), (3, 'B3', 4, '已付'), (4, 'B4', 1, NULL);
        INSERT INTO S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount) VALUES ('B1', 1, 12);
    )");
    if (version >= QLatin1String("3.6"))
        script += QStringLiteral(R"(
        UPDATE S_SaleMaster SET DecMoney = 5.5 WHERE SaleNo = 'S1';
        UPDATE S_SaleMaster SET DecMoney = 0 WHERE SaleNo = 'S2';
    )");
    if (version >= QLatin1String("3.3"))
        script += QStringLiteral(R"(
        INSERT INTO S_PayoutList (SaleNo, PayoutMoney)
            VALUES ('S1', 1.25), ('S1', 0.125), ('S1', NULL), ('', 3), (NULL, 2);
        INSERT INTO Events (RecordID, StartTime, UserField0, UserField1) VALUES (1, '2023-01-01 08:00:00', '2', '1');
    )");
    if (!side.run(script)) {
        *error = side.error();
        return false;
    }
    return true;
}

QMap<QString, int> rowCounts(const QSqlDatabase& db)
{
    QMap<QString, int> counts;
    QStringList tables;
    {
        QSqlQuery q = Db::query(db, QStringLiteral("select name from sqlite_master where type = 'table'"));
        while (q.next())
            tables << q.value(0).toString();
    }
    for (const QString& table : tables)
        counts[table] = Db::scalar(db, QStringLiteral("select count(*) from \"%1\"").arg(table)).toInt();
    return counts;
}

// Every table's definition and every row, to show that nothing changed; indexes too when asked.
QStringList snapshot(const QSqlDatabase& db, bool withIndexes)
{
    QStringList lines;
    QStringList tables;
    {
        QSqlQuery q = Db::query(db,
            QStringLiteral("select type, name, sql from sqlite_master where type = 'table' or ? order by name"),
            {withIndexes});
        while (q.next()) {
            lines << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ')
                    + q.value(2).toString();
            if (q.value(0).toString() == QLatin1String("table"))
                tables << q.value(1).toString();
        }
    }
    for (const QString& table : tables) {
        QSqlQuery q = Db::query(db, QStringLiteral("select * from \"%1\" order by rowid").arg(table));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
            lines << table + QStringLiteral(": ") + values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

sqlite3* handleOf(const QSqlDatabase& db)
{
    return *static_cast<sqlite3* const*>(db.driver()->handle().data());
}

// Tables with their columns (declared type, collation, not null, default, key, auto-number) and indexes.
QStringList schemaOf(const QSqlDatabase& db)
{
    QStringList lines;
    QStringList tables;
    {
        QSqlQuery q = Db::query(db,
            QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite_%' "
                           "order by name"));
        while (q.next())
            tables << q.value(0).toString();
    }
    for (const QString& table : tables) {
        QSqlQuery q = Db::query(
            db, QStringLiteral("select name, type, \"notnull\", dflt_value, pk from pragma_table_info(?)"), {table});
        while (q.next()) {
            const QByteArray column = q.value(0).toString().toUtf8();
            const char* type = nullptr;
            const char* collation = nullptr;
            int notNull = 0, primaryKey = 0, autoIncrement = 0;
            sqlite3_table_column_metadata(handleOf(db), "main", table.toUtf8().constData(), column.constData(), &type,
                &collation, &notNull, &primaryKey, &autoIncrement);
            lines << QStringLiteral("%1.%2 %3 %4 notnull=%5 default=%6 pk=%7 autoinc=%8")
                         .arg(table, q.value(0).toString(), q.value(1).toString(), QString::fromUtf8(collation))
                         .arg(q.value(2).toInt())
                         .arg(q.value(3).toString())
                         .arg(q.value(4).toInt())
                         .arg(autoIncrement);
        }
    }
    QSqlQuery q = Db::query(db,
        QStringLiteral("select m.name, m.tbl_name, group_concat(i.name, ',') from sqlite_master m, "
                       "pragma_index_info(m.name) i where m.type = 'index' group by m.name order by m.name"));
    while (q.next())
        lines << QStringLiteral("index %1 on %2 (%3)")
                     .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return lines;
}

QStringList shippedSchema()
{
    Side side(AppFolder::shippedFolder() + QStringLiteral("DudizURE.emp"), Db::OpenMode::ReadOnly);
    return schemaOf(side.db());
}

QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QVariant value(const QString& sql, const QVariantList& values = {})
{
    return Db::scalar(DM_ADOConn->ADOConn(), sql, values);
}

} // namespace

class SchemaLadderTest : public QObject
{
    Q_OBJECT
private slots:
    void upgradedSchemaMatchesANewDatabase_data();
    void upgradedSchemaMatchesANewDatabase();
    void upgradeKeepsRowsAndMovesTheData_data();
    void upgradeKeepsRowsAndMovesTheData();
    void membersCardLogAddsUpToTheirBalance_data();
    void membersCardLogAddsUpToTheirBalance();
    void failingStepLeavesTheFileAsItWasAndRunsAgain_data();
    void failingStepLeavesTheFileAsItWasAndRunsAgain();
    void failingFirstStepShowsItsMessageAlone();
    void unknownVersionChangesNothing_data();
    void unknownVersionChangesNothing();
    void discountColumnTurnsNumericOnlyWhenEveryRowIsANumber_data();
    void discountColumnTurnsNumericOnlyWhenEveryRowIsANumber();
    void oldCalendarFileIsReportedNotRead_data();
    void oldCalendarFileIsReportedNotRead();
    void layoutFilesOfChangedListsAreDeleted_data();
    void layoutFilesOfChangedListsAreDeleted();
    void currentDatabaseIsLeftAloneButForMissingIndexes();
    void indexesOverExpressionsAreMadeOnOlderFiles();
    void tablesAndColumnsAddedSinceAreCreated();
    void typedCostsOfOlderFilesBecomeTheirLines();
    void alterColumnsKeepsRowsIndexesAndCounter();
    void alterColumnsWithTheSameDeclarationChangesNothing();
    void indexStatementsComeFromTheShippedSchema();
    void upgradeWorkGrowsWithTheSalesNotTheirSquare();
};

void SchemaLadderTest::upgradedSchemaMatchesANewDatabase_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("changesPending");
    QTest::newRow("3.0 of the first releases") << "3.0" << true;
    for (const QString& version : SchemaLadder::knownVersions().mid(1))
        QTest::newRow(qPrintable(version + QStringLiteral(", one-off changes pending"))) << version << true;
    QTest::newRow("3.6, one-off changes done") << "3.6" << false;
    QTest::newRow("4.1 without search columns") << "4.1" << false;
}

void SchemaLadderTest::upgradedSchemaMatchesANewDatabase()
{
    QFETCH(QString, version);
    QFETCH(bool, changesPending);
    AppFolder folder;
    QString error;
    // From 4.0 on the deny flags would come after GETMAXREC; that order only arises in such a made-up file.
    const bool denyFlagsPending = changesPending && version < QLatin1String("4.0");
    QVERIFY2(
        makeFixture(folder, version, {denyFlagsPending, changesPending, changesPending}, &error), qPrintable(error));
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    QCOMPARE(value(kVersionRow).toString(), QStringLiteral("4.1"));
    QCOMPARE(value(QStringLiteral("select UserDefField2 || UserDefField3 || UserDefField4 || UserDefField5 from "
                                  "S_DBInfo"))
                 .toString(),
        QStringLiteral("yesyesyesyes"));
    const QStringList expected = shippedSchema();
    QVERIFY(!expected.isEmpty());
    QCOMPARE(schemaOf(db), expected);
    QCOMPARE(
        value(QStringLiteral("select count(*) from Resources where ResourceID = 1 and Description = 'Admin'")).toInt(),
        1);
    QCOMPARE(value(QStringLiteral("select count(*) from S_MyField")).toInt(), 9);
}

void SchemaLadderTest::upgradeKeepsRowsAndMovesTheData_data()
{
    QTest::addColumn<QString>("version");
    for (const char* version : {"3.0", "3.2", "3.5", "3.8", "3.9", "4.0"})
        QTest::newRow(version) << QString::fromLatin1(version);
}

void SchemaLadderTest::upgradeKeepsRowsAndMovesTheData()
{
    QFETCH(QString, version);
    AppFolder folder;
    QString error;
    QVERIFY2(makeFixture(folder, version, {true, true, true}, &error), qPrintable(error));
    QVERIFY2(fillRows(folder, version, &error), qPrintable(error));
    QMap<QString, int> before;
    {
        Side side(folder.file(QStringLiteral("DudizURE.mdb")));
        before = rowCounts(side.db());
    }
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QCOMPARE(value(kVersionRow).toString(), QStringLiteral("4.1"));

    // Every row is kept.
    const QMap<QString, int> after = rowCounts(DM_ADOConn->ADOConn());
    before.remove(QStringLiteral("sqlite_sequence"));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));

    // Search initials of every customer.
    const auto initials = [](int id) {
        return value(QStringLiteral("select NAMEPY || '/' || COMPANYPY from S_CustomInfo where CustomId = ?"), {id})
            .toString();
    };
    QCOMPARE(initials(1), QStringLiteral("LS/BJHWKJ"));
    QCOMPARE(initials(2), QStringLiteral("ABC/"));
    QCOMPARE(initials(3), QStringLiteral("ZSF/ACMEGS"));
    QCOMPARE(initials(4), QStringLiteral("/"));
    QCOMPARE(value(QStringLiteral("select CustomMemo from S_CustomInfo where CustomId = 1")).toString(),
        QStringLiteral("记得回访"));
    // Keys handed out before stay used, also where a table was made anew.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("insert into S_CustomInfo (CustomName) values ('新')")));
    QCOMPARE(value(QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt(), 10);

    // Deny flags of old users are off; call records keep their texts.
    QCOMPARE(value(QStringLiteral("select L1 + L21 + L30 from S_User where user_name = '店员'")).toInt(), 0);
    QCOMPARE(value(QStringLiteral("select userDefField1 || RecordTime from S_TelRecord where CustomId = 1")).toString(),
        QStringLiteral("138000000000:01:05"));
    QVERIFY(value(QStringLiteral("select userDefField10 from S_TelRecord where CustomId = 1")).isNull());

    if (version == QLatin1String("3.0")) {
        // The legacy discount column turned into whole numbers; empty texts became nothing.
        QCOMPARE(value(QStringLiteral("select group_concat(coalesce(DisCountMoney, 'null') || ':' || "
                                      "typeof(DisCountMoney), ',') from S_CustomSale"))
                     .toString(),
            QStringLiteral("12:integer,null:null,null:null,7:integer"));
    }

    const bool ledger = version >= QLatin1String("3.2");
    if (!ledger)
        return;
    // Quantities hold fractions.
    QCOMPARE(value(QStringLiteral("select typeof(GoodsStock) || typeof(SaleAmount) || typeof(riskyStock) from "
                                  "S_GoodsLib where GoodsLibId = 1"))
                 .toString(),
        QStringLiteral("realrealreal"));
    QCOMPARE(value(QStringLiteral("select GoodsStock from S_GoodsLib where GoodsLibId = 1")).toDouble(), 10.0);
    QCOMPARE(value(QStringLiteral("select typeof(SaleSlaveAmount) from S_SaleSlave where GoodsLibId = 1")).toString(),
        QStringLiteral("real"));
    QCOMPARE(value(QStringLiteral("select typeof(BuySlaveAmount) from S_BuySlave")).toString(), QStringLiteral("real"));

    const auto sale = [](const char* columns, const char* saleNo) {
        return value(QStringLiteral("select %1 from S_SaleMaster where SaleNo = ?").arg(QLatin1String(columns)),
            {QLatin1String(saleNo)});
    };
    if (version <= QLatin1String("3.5")) {
        // Cost and profit fill.
        QCOMPARE(value(QStringLiteral("select BuyNowPrice from S_GoodsLib where GoodsLibId = 1")).toDouble(), 2.5);
        QCOMPARE(value(QStringLiteral("select group_concat(coalesce(srefDef1, 'null'), ',') from (select srefDef1 "
                                      "from S_SaleSlave order by SaleSlaveID)"))
                     .toString(),
            QStringLiteral("2.5,1.2,null"));
        QCOMPARE(sale("mrefDef1", "S1").toDouble(), 6.15);
        QCOMPARE(sale("mintDef1", "S1").toInt(), -1);
        QVERIFY(sale("mintDef1", "S2").isNull());
        // Fees of the expenses linked to a sale (the expense table came with 3.3).
        if (version >= QLatin1String("3.3"))
            QCOMPARE(sale("mrefDef2", "S1").toDouble(), 1.38);
        else
            QVERIFY(sale("mrefDef2", "S1").isNull());
        QVERIFY(sale("mrefDef2", "S2").isNull());
    } else {
        QVERIFY(value(QStringLiteral("select BuyNowPrice from S_GoodsLib where GoodsLibId = 1")).isNull());
    }
    if (version <= QLatin1String("3.8")) {
        QCOMPARE(value(QStringLiteral("select group_concat(GOODSPY, ',') from (select GOODSPY from S_GoodsLib order "
                                      "by GoodsLibId)"))
                     .toString(),
            QStringLiteral("PG,XJ,L"));
        QCOMPARE(sale("RECIEVEMONEY", "S1").toDouble(), 12.35);
        QCOMPARE(sale("NOTRECIEVEMONEY", "S1").toDouble(), 0.0);
        QCOMPARE(sale("RECIEVEMONEY", "S2").toDouble(), 0.0);
        QCOMPARE(sale("NOTRECIEVEMONEY", "S2").toDouble(), 12.35);
        QCOMPARE(sale("NOTRECIEVEMONEY", "S3").toDouble(), 5.0);
        QCOMPARE(value(QStringLiteral("select group_concat(SaleNo || ' ' || RECIEVEDATE || ' ' || RECIEVEMONEY) from "
                                      "S_RECIEVELIST"))
                     .toString(),
            QStringLiteral("S1 2023-04-05 10:00:00 12.35"));
    } else {
        QCOMPARE(value(QStringLiteral("select count(*) from S_RECIEVELIST")).toInt(), 0);
        QVERIFY(sale("NOTRECIEVEMONEY", "S2").isNull());
    }
    const auto alarm = [](int id) {
        return value(QStringLiteral("select AlarmContent from S_CustomInfo where CustomId = ?"), {id}).toString();
    };
    QCOMPARE(alarm(2), QStringLiteral("会员卡"));
    if (version <= QLatin1String("3.9")) {
        QCOMPARE(alarm(1), QStringLiteral("充值扣款"));
        // What the member cards paid before the card log is in it: one deduction row per sale, carried over.
        const QString carried = QStringLiteral(
            "select group_concat(SALENO || ' ' || LOGTIME || ' ' || LOGFLAG || ' ' || CUSTOMID || ' ' || CHARGETYPE "
            "|| ' ' || CHARGEMONEY || ' ' || REMARK, ',') from S_MONEYLOG2");
        if (version >= QLatin1String("3.6"))
            QCOMPARE(value(carried).toString(), QStringLiteral("S1 2023-04-01 09:00:00 2 1 扣款 -5.5 升级前的扣款"));
        else
            QVERIFY(value(carried).isNull());
        const auto buy = [](const char* buyNo) {
            return value(QStringLiteral("select PAYMONEY || '/' || NOTPAY from S_BuyMaster where BuyNo = ?"),
                {QLatin1String(buyNo)})
                .toString();
        };
        QCOMPARE(buy("B1"), QStringLiteral("20.13/0.0"));
        QCOMPARE(buy("B2"), QStringLiteral("0.0/8.5"));
        QCOMPARE(buy("B3"), QStringLiteral("4.0/0.0"));
        QCOMPARE(buy("B4"), QStringLiteral("0.0/1.0"));
        // A paid date that is no date still gives the payment, without a date.
        QCOMPARE(value(QStringLiteral("select group_concat(BUYNO || ' ' || coalesce(BUYPAYDATE, 'null') || ' ' || "
                                      "BUYPAYMONEY, ',') from (select * from S_BUYPAYLIST order by BUYPAYLISTID)"))
                     .toString(),
            QStringLiteral("B1 2023-05-06 00:00:00 20.13,B3 null 4.0"));
    } else {
        QCOMPARE(alarm(1), QStringLiteral("销售时手动扣金额和次数(无卡)"));
        QCOMPARE(value(QStringLiteral("select count(*) from S_BUYPAYLIST")).toInt(), 0);
    }
}

void SchemaLadderTest::membersCardLogAddsUpToTheirBalance_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("failFirst");
    QTest::addColumn<QStringList>("openings");
    const QStringList beforeDeductions = {
        QStringLiteral("712 2021-03-01 00:00:00 3646.16"),
        QStringLiteral("714 2024-06-15 10:00:00 88.8"),
        QStringLiteral("716 2022-01-01 00:00:00 12.34"),
        QStringLiteral("717 2020-01-01 00:00:00 -5.0"),
        QStringLiteral("718 2024-01-01 00:00:00 10.0"),
    };
    const QStringList withDeductions = {
        QStringLiteral("712 2021-03-01 00:00:00 3676.16"),
        QStringLiteral("713 2023-02-01 09:00:00 30.0"),
        QStringLiteral("714 2024-06-15 10:00:00 88.8"),
        QStringLiteral("716 2022-01-01 00:00:00 12.34"),
        QStringLiteral("718 2023-06-01 08:00:00 12.0"),
    };
    QTest::newRow("3.4, balances without deductions") << "3.4" << false << beforeDeductions;
    QTest::newRow("3.6") << "3.6" << false << withDeductions;
    QTest::newRow("3.9") << "3.9" << false << withDeductions;
    QTest::newRow("3.9, upgrade failed once") << "3.9" << true << withDeductions;
    QTest::newRow("4.0, upgraded before") << "4.0" << false << QStringList();
}

void SchemaLadderTest::membersCardLogAddsUpToTheirBalance()
{
    QFETCH(QString, version);
    QFETCH(bool, failFirst);
    QFETCH(QStringList, openings);
    Clock::setFixed(QDateTime(QDate(2024, 6, 15), QTime(10, 0)));
    const auto resetClock = qScopeGuard([] { Clock::reset(); });
    AppFolder folder;
    QString error;
    QVERIFY2(makeFixture(folder, version, {}, &error), qPrintable(error));
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    {
        Side side(mdb);
        // 712 spent 30 of 3676.16; 713 spent all; 714 never spent; 715 has no card; 716's balance carries float
        // noise; 717's one sale explains its balance; 718 registered after its sale; 999 is gone.
        QString script = QStringLiteral(R"(
            INSERT INTO S_CustomInfo (CustomId, nodeId, CustomName, RemainMoney, curDate) VALUES
                (712, 1, '老会员', 3646.16, '2021-03-01 00:00:00'), (713, 1, '刷完', 0, NULL),
                (714, 1, '只充值', 88.8, NULL), (715, 1, '非会员', NULL, '2021-01-01 00:00:00'),
                (716, 1, '余额不整', 12.340000000001, '2022-01-01 00:00:00'),
                (717, 1, '已对上', -5, '2020-01-01 00:00:00'), (718, 1, '后登记', 10, '2024-01-01 00:00:00');
            INSERT INTO S_SaleMaster (SaleMasterID, SaleNo, SaleDate, SaleMoney, CustomID) VALUES
                (11, 'M1', '2023-05-01 10:00:00', 100, 712), (12, 'M2', '2023-02-01 09:00:00', 25, 713),
                (13, 'M3', '2023-03-01 09:00:00', 10, 713), (14, 'M4', '2023-04-01 09:00:00', 5, 717),
                (15, 'M5', '2023-06-01 08:00:00', 2, 718), (16, 'M6', '2023-07-01 08:00:00', 7, 999),
                (17, 'M7', '2023-07-02 08:00:00', 3, 714);
        )");
        if (version >= QLatin1String("3.6"))
            script += QStringLiteral(R"(
            UPDATE S_SaleMaster SET DecMoney = CASE SaleNo WHEN 'M1' THEN 30 WHEN 'M2' THEN 20.5 WHEN 'M3' THEN 9.5
                WHEN 'M4' THEN 5 WHEN 'M5' THEN 2 WHEN 'M6' THEN 7 ELSE 0 END;
            )");
        if (failFirst)
            script += QStringLiteral(
                "CREATE TRIGGER sabotage BEFORE UPDATE ON S_BuyMaster BEGIN SELECT RAISE(ABORT, 'boom'); END;"
                "INSERT INTO S_BuyMaster (BuyNo, BuyMoney) VALUES ('B1', 1);");
        QVERIFY2(side.run(script), qPrintable(side.error()));
    }
    if (failFirst) {
        // A step that fails after the openings were written leaves none of them behind.
        ScriptedMessages messages;
        messages.expectPrefix(MsgIcon::Error, QStringLiteral("更新BuyPayList出错4.0。"));
        QVERIFY(folder.openDataModule());
        VERIFY_MESSAGES(messages);
        folder.closeDataModule();
        Side side(mdb);
        QVERIFY(!Db::tableExists(side.db(), QStringLiteral("S_MONEYLOG2")));
        QVERIFY(side.run(QStringLiteral("DROP TRIGGER sabotage;")));
    }
    const QString log = QStringLiteral("select group_concat(line, ',') from (select CUSTOMID || ' ' || LOGTIME || ' ' "
                                       "|| CHARGEMONEY as line from S_MONEYLOG2 where REMARK = ? order by MONEYLOGID)");
    QStringList written;
    {
        ScriptedMessages messages;
        QVERIFY(folder.openDataModule());
        VERIFY_MESSAGES(messages);
        QCOMPARE(value(kVersionRow).toString(), QStringLiteral("4.1"));
        const QString shown = value(log, {QStringLiteral("升级前的充值")}).toString();
        QCOMPARE(shown.isEmpty() ? QStringList() : shown.split(QLatin1Char(',')), openings);
        // An opening is a top-up of the log: no bonus, no sale, no user.
        QCOMPARE(value(QStringLiteral("select count(*) from S_MONEYLOG2 where REMARK = ? and (LOGFLAG <> 1 or "
                                      "CHARGETYPE <> '充值' or CHARGEBONUS <> 0 or SALENO is not null or SALEMONEY is "
                                      "not null or USERNAME <> '')"),
                     {QStringLiteral("升级前的充值")})
                     .toInt(),
            0);
        if (version == QLatin1String("4.0")) {
            QCOMPARE(value(QStringLiteral("select count(*) from S_MONEYLOG2")).toInt(), 0);
        } else {
            // Every member's log adds up to his balance, as the member-card log sums it.
            QCOMPARE(value(QStringLiteral(
                               "select group_concat(CustomId) from S_CustomInfo c where abs(coalesce(RemainMoney, 0) - "
                               "(select coalesce(sum(CHARGEMONEY + coalesce(CHARGEBONUS, 0)), 0) from S_MONEYLOG2 g "
                               "where g.CUSTOMID = c.CustomId)) >= 0.005"))
                         .toString(),
                QString());
            // Newest first, the opening is the member's oldest row.
            if (version >= QLatin1String("3.6"))
                QCOMPARE(value(QStringLiteral("select group_concat(CHARGETYPE || CHARGEMONEY, ',') from (select * "
                                              "from S_MONEYLOG2 where CUSTOMID = 713 order by LOGTIME desc, "
                                              "MONEYLOGID desc)"))
                             .toString(),
                    QStringLiteral("扣款-9.5,扣款-20.5,充值30.0"));
        }
        written = snapshot(DM_ADOConn->ADOConn(), false).filter(QRegularExpression(QStringLiteral("^S_MONEYLOG2: ")));
        folder.closeDataModule();
    }
    // The next start of the upgraded file adds nothing.
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QCOMPARE(snapshot(DM_ADOConn->ADOConn(), false).filter(QRegularExpression(QStringLiteral("^S_MONEYLOG2: "))),
        written);
}

void SchemaLadderTest::failingStepLeavesTheFileAsItWasAndRunsAgain_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("sabotage");
    QTest::addColumn<QString>("repair");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("exact");

    const auto trigger = [](const char* table) {
        return QStringLiteral("CREATE TRIGGER sabotage BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'boom'); END;")
            .arg(QLatin1String(table));
    };
    const QString dropTrigger = QStringLiteral("DROP TRIGGER sabotage;");
    QTest::newRow("3.3 statements") << "3.2"
                                    << "CREATE TABLE S_PayoutType (x);"
                                    << "DROP TABLE S_PayoutType;"
                                    << "升级数据库出错33。\r\n"
                                    << false;
    QTest::newRow("3.6 cost fill") << "3.5" << trigger("S_GoodsLib") << dropTrigger
                                   << "更新商品库成本单价出错。\r\n操作数据库文件 %1 时出错" << true;
    QTest::newRow("3.6 profit fill") << "3.5" << trigger("S_SaleMaster") << dropTrigger << "更新销售单利润出错。"
                                     << true;
    QTest::newRow("3.9 statements") << "3.8"
                                    << "CREATE TABLE S_RECIEVELIST (x);"
                                    << "DROP TABLE S_RECIEVELIST;"
                                    << "升级数据库出错3.9。\r\n"
                                    << false;
    QTest::newRow("3.9 goods initials") << "3.8" << trigger("S_GoodsLib") << dropTrigger
                                        << "PY出错:v3.9。\r\n操作数据库文件 %1 时出错" << true;
    QTest::newRow("3.9 sale receipts") << "3.8" << trigger("S_SaleMaster") << dropTrigger
                                       << "更新RecieveList出错3.9。\r\n操作数据库文件 %1 时出错" << true;
    QTest::newRow("4.0 card kind") << "3.9" << trigger("S_CustomInfo") << dropTrigger
                                   << "1009:\r\n操作数据库文件 %1 时出错" << true;
    QTest::newRow("4.0 purchase payments") << "3.9" << trigger("S_BuyMaster") << dropTrigger
                                           << "更新BuyPayList出错4.0。\r\n操作数据库文件 %1 时出错" << true;
    QTest::newRow("4.1 statements") << "4.0"
                                    << "CREATE TABLE S_AUTOCLASSSETUP (x);"
                                    << "DROP TABLE S_AUTOCLASSSETUP;"
                                    << "升级数据库出错41。\r\n"
                                    << false;
    QTest::newRow("search initials") << "4.1" << trigger("S_CustomInfo") << dropTrigger
                                     << "生成客户拼音简码出错。\r\n操作数据库文件 %1 时出错" << true;
}

void SchemaLadderTest::failingStepLeavesTheFileAsItWasAndRunsAgain()
{
    QFETCH(QString, version);
    QFETCH(QString, sabotage);
    QFETCH(QString, repair);
    QFETCH(QString, message);
    QFETCH(bool, exact);
    AppFolder folder;
    QString error;
    QVERIFY2(makeFixture(folder, version, {}, &error), qPrintable(error));
    QVERIFY2(fillRows(folder, version, &error), qPrintable(error));
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    // SQLite's text of the failure (the trigger's "boom") goes to the log; the box names the file.
    if (message.contains(QLatin1String("%1")))
        message = message.arg(QDir::toNativeSeparators(mdb));
    QStringList before;
    {
        Side side(mdb);
        QVERIFY2(side.run(sabotage), qPrintable(side.error()));
        before = snapshot(side.db(), false);
    }

    {
        ScriptedMessages messages;
        if (exact)
            messages.expect(MsgIcon::Error, message);
        else
            messages.expectPrefix(MsgIcon::Error, message);
        QVERIFY(folder.openDataModule());
        VERIFY_MESSAGES(messages);
        QVERIFY2(messages.texts().first().size() > message.size() || exact, "the error text is shown");
        folder.closeDataModule();
    }
    {
        Side side(mdb);
        QCOMPARE(Db::scalar(side.db(), kVersionRow).toString(), version);
        QCOMPARE(snapshot(side.db(), false), before);
        QVERIFY2(side.run(repair), qPrintable(side.error()));
    }

    // The next start tries again and goes through.
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QCOMPARE(value(kVersionRow).toString(), QStringLiteral("4.1"));
    QCOMPARE(schemaOf(DM_ADOConn->ADOConn()), shippedSchema());
    QCOMPARE(
        value(QStringLiteral("select NAMEPY from S_CustomInfo where CustomId = 1")).toString(), QStringLiteral("LS"));
    if (version <= QLatin1String("3.8"))
        QCOMPARE(value(QStringLiteral("select count(*) from S_RECIEVELIST")).toInt(), 1);
    if (version <= QLatin1String("3.9"))
        QCOMPARE(value(QStringLiteral("select count(*) from S_BUYPAYLIST")).toInt(), 2);
}

void SchemaLadderTest::failingFirstStepShowsItsMessageAlone()
{
    AppFolder folder;
    QString error;
    QVERIFY2(makeBaseDatabase(folder, &error), qPrintable(error));
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    {
        Side side(mdb);
        QVERIFY(side.run(QStringLiteral("ALTER TABLE S_CustomSale RENAME TO Kept;")));
    }
    {
        ScriptedMessages messages;
        messages.expect(MsgIcon::Error, QStringLiteral("客户资料备注字段仍旧为100字节。"))
            .expect(MsgIcon::Information, QStringLiteral("进销存的数量字段仍旧为整型。"));
        QVERIFY(folder.openDataModule());
        VERIFY_MESSAGES(messages);
        // The column changes with marks of their own went through on their own.
        QCOMPARE(value(kVersionRow).toString(), QStringLiteral("3.0"));
        QCOMPARE(value(QStringLiteral("select type from pragma_table_info('S_CustomInfo') where name = 'CustomMemo'"))
                     .toString(),
            QStringLiteral("VARCHAR(100)"));
        QVERIFY(Db::columnExists(DM_ADOConn->ADOConn(), QStringLiteral("S_User"), QStringLiteral("L30")));
        QVERIFY(
            Db::columnExists(DM_ADOConn->ADOConn(), QStringLiteral("S_TelRecord"), QStringLiteral("userDefField10")));
        QCOMPARE(value(QStringLiteral("select coalesce(UserDefField2, '') || '/' || UserDefField3 || '/' || "
                                      "UserDefField5 from S_DBInfo"))
                     .toString(),
            QStringLiteral("/yes/yes"));
        folder.closeDataModule();
    }
    {
        Side side(mdb);
        QVERIFY(side.run(QStringLiteral("ALTER TABLE Kept RENAME TO S_CustomSale;")));
    }
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QCOMPARE(value(kVersionRow).toString(), QStringLiteral("4.1"));
    QCOMPARE(schemaOf(DM_ADOConn->ADOConn()), shippedSchema());
}

void SchemaLadderTest::unknownVersionChangesNothing_data()
{
    QTest::addColumn<QString>("setVersion");
    QTest::addColumn<QString>("message");
    const QString newer = QStringLiteral("数据库的版本是%1，比本程序所用的版本4.1新。\r\n数据库未升级，也未作任何更改；"
                                         "请用新版本的程序打开它。");
    const QString unknown = QStringLiteral("无法识别数据库的版本“%1”。\r\n数据库未升级，也未作任何更改。");
    QTest::newRow("4.2") << "UPDATE S_DBInfo SET DBVersion = '4.2';" << newer.arg(QStringLiteral("4.2"));
    QTest::newRow("4.10") << "UPDATE S_DBInfo SET DBVersion = '4.10';" << newer.arg(QStringLiteral("4.10"));
    QTest::newRow("5.0") << "UPDATE S_DBInfo SET DBVersion = '5.0';" << newer.arg(QStringLiteral("5.0"));
    QTest::newRow("2.9") << "UPDATE S_DBInfo SET DBVersion = '2.9';" << unknown.arg(QStringLiteral("2.9"));
    QTest::newRow("letters") << "UPDATE S_DBInfo SET DBVersion = 'abc';" << unknown.arg(QStringLiteral("abc"));
    QTest::newRow("spaces around") << "UPDATE S_DBInfo SET DBVersion = ' 3.5';" << unknown.arg(QStringLiteral(" 3.5"));
    QTest::newRow("null") << "UPDATE S_DBInfo SET DBVersion = NULL;" << unknown.arg(QString());
    QTest::newRow("no version row") << "DELETE FROM S_DBInfo;"
                                    << QStringLiteral("数据库中没有版本信息，数据库未升级，也未作任何更改。");
}

void SchemaLadderTest::unknownVersionChangesNothing()
{
    QFETCH(QString, setVersion);
    QFETCH(QString, message);
    AppFolder folder;
    QString error;
    // Everything would change on this file: steps, one-off changes, search columns, indexes.
    QVERIFY2(makeDatabaseAt(folder, QStringLiteral("3.5"), {true, true, true}, &error), qPrintable(error));
    QVERIFY2(fillRows(folder, QStringLiteral("3.5"), &error), qPrintable(error));
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    QStringList before;
    {
        Side side(mdb);
        QVERIFY2(side.run(setVersion), qPrintable(side.error()));
        // The set-up would write '60' here on a file it knows.
        QVERIFY2(side.run(QStringLiteral("UPDATE S_ComSetup SET userDefField1 = 'x';")), qPrintable(side.error()));
        before = snapshot(side.db(), true);
        // As a closed program leaves it: in rollback-journal mode, where a switch of journal writes the header.
        QVERIFY2(side.run(QStringLiteral("PRAGMA journal_mode=DELETE;")), qPrintable(side.error()));
    }
    const QByteArray bytes = fileBytes(mdb);
    ScriptedMessages messages;
    messages.expect(MsgIcon::Error, message);
    // The program ends: nobody works on a file whose layout it does not know.
    QVERIFY(!folder.openDataModule());
    VERIFY_MESSAGES(messages);
    folder.closeDataModule();
    QVERIFY(fileBytes(mdb) == bytes);
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QVERIFY2(!QFile::exists(mdb + QLatin1String(suffix)), suffix);
    Side side(mdb);
    QCOMPARE(snapshot(side.db(), true), before);
}

void SchemaLadderTest::discountColumnTurnsNumericOnlyWhenEveryRowIsANumber_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("after");
    QTest::newRow("numbers and nothing") << "('12'), (''), (NULL), (' 7 '), ('-3')"
                                         << "INTEGER"
                                         << "12:integer,null:null,null:null,7:integer,-3:integer";
    QTest::newRow("one word among numbers") << "('12'), ('打折'), ('')"
                                            << "VARCHAR(50)"
                                            << "12:text,打折:text,:text";
    QTest::newRow("no rows") << ""
                             << "INTEGER"
                             << "";
}

void SchemaLadderTest::discountColumnTurnsNumericOnlyWhenEveryRowIsANumber()
{
    QFETCH(QString, rows);
    QFETCH(QString, type);
    QFETCH(QString, after);
    AppFolder folder;
    QString error;
    QVERIFY2(makeBaseDatabase(folder, &error), qPrintable(error));
    if (!rows.isEmpty()) {
        Side side(folder.file(QStringLiteral("DudizURE.mdb")));
        QVERIFY2(side.run(QStringLiteral("INSERT INTO S_CustomSale (DisCountMoney) VALUES %1;").arg(rows)),
            qPrintable(side.error()));
    }
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QCOMPARE(value(QStringLiteral("select type from pragma_table_info('S_CustomSale') where name = 'DisCountMoney'"))
                 .toString(),
        type);
    QCOMPARE(
        value(QStringLiteral("select group_concat(coalesce(DisCountMoney, 'null') || ':' || typeof(DisCountMoney), "
                             "',') from (select DisCountMoney from S_CustomSale order by CustomSaleId)"))
            .toString(),
        after);
    QCOMPARE(value(kVersionRow).toString(), QStringLiteral("4.1"));
}

void SchemaLadderTest::oldCalendarFileIsReportedNotRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("reported");
    QTest::newRow("no data folder") << "" << false;
    QTest::newRow("data folder without the table") << "Data/Customers.db" << false;
    QTest::newRow("old calendar table") << "Data/Events.db" << true;
    QTest::newRow("names in other case") << "DATA/EVENTS.DB" << true;
}

void SchemaLadderTest::oldCalendarFileIsReportedNotRead()
{
    QFETCH(QString, file);
    QFETCH(bool, reported);
    AppFolder folder;
    QString error;
    QVERIFY2(makeDatabaseAt(folder, QStringLiteral("3.2"), {}, &error), qPrintable(error));
    if (!file.isEmpty()) {
        QVERIFY(QDir().mkpath(folder.file(file.section(QLatin1Char('/'), 0, 0))));
        QFile table(folder.file(file));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write(QByteArray("\x02\x0b\x00\x00", 4) + QByteArray(2044, '\0'));
    }
    ScriptedMessages messages;
    if (reported)
        messages.expectPrefix(MsgIcon::Warning, QStringLiteral("添加事件出错。\r\n"));
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    if (reported)
        QVERIFY2(messages.texts().first().contains(QDir::toNativeSeparators(folder.file(file))),
            qPrintable(messages.texts().first()));
    // The step stands: the calendar starts empty and the ladder goes on.
    QCOMPARE(value(kVersionRow).toString(), QStringLiteral("4.1"));
    QCOMPARE(value(QStringLiteral("select count(*) from Events")).toInt(), 0);
    QVERIFY(file.isEmpty() || QFile::exists(folder.file(file)));
}

void SchemaLadderTest::layoutFilesOfChangedListsAreDeleted_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("3.0") << "3.0" << QStringList {};
    QTest::newRow("3.6") << "3.6" << QStringList {"BillStyle.ini"};
    QTest::newRow("3.9") << "3.9" << QStringList {"BillStyle.ini", "GLCustomInfo.ini", "GLGoodsLib.ini"};
}

void SchemaLadderTest::layoutFilesOfChangedListsAreDeleted()
{
    QFETCH(QString, version);
    QFETCH(QStringList, kept);
    AppFolder folder;
    QString error;
    QVERIFY2(makeFixture(folder, version, {}, &error), qPrintable(error));
    const QStringList files = {"BillStyle.ini", "GLCustomInfo.ini", "GLGoodsLib.ini", "GLCustomHis.ini"};
    for (const QString& name : files) {
        QFile f(folder.file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    for (const QString& name : files) {
        const bool expectKept = kept.contains(name) || name == QLatin1String("GLCustomHis.ini");
        QVERIFY2(QFile::exists(folder.file(name)) == expectKept, qPrintable(name));
    }
}

void SchemaLadderTest::currentDatabaseIsLeftAloneButForMissingIndexes()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    folder.closeDataModule();
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    QStringList before;
    {
        Side side(mdb);
        before = snapshot(side.db(), true);
        QVERIFY(side.run(QStringLiteral("DROP INDEX IX_SmsLog_CurTime; DROP INDEX IX_CustomInfo_NAMEPY;")));
    }
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QCOMPARE(snapshot(DM_ADOConn->ADOConn(), true), before);
}

void SchemaLadderTest::indexesOverExpressionsAreMadeOnOlderFiles()
{
    // Indexes whose terms are expressions (with parentheses of their own), one of them partial: a file made before
    // them gets them at its next start, the same as a new file has them.
    const QString names = QStringLiteral("('IX_Events_repeat_monthday', 'IX_Events_span')");
    const auto definitions = [&](const QSqlDatabase& db) {
        QStringList list;
        QSqlQuery q = Db::query(
            db, QStringLiteral("select name, sql from sqlite_master where name in %1 order by name").arg(names));
        while (q.next())
            list << q.value(0).toString() + QLatin1Char(':')
                    + q.value(1).toString().remove(QStringLiteral("IF NOT EXISTS ")).simplified();
        return list;
    };
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    const QStringList shipped = definitions(DM_ADOConn->ADOConn());
    QCOMPARE(shipped.size(), 2);
    folder.closeDataModule();
    {
        Side side(folder.file(QStringLiteral("DudizURE.mdb")));
        QVERIFY(side.run(QStringLiteral("DROP INDEX IX_Events_repeat_monthday; DROP INDEX IX_Events_span;")));
        QVERIFY(definitions(side.db()).isEmpty());
    }
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QCOMPARE(definitions(DM_ADOConn->ADOConn()), shipped);
    // The reader keeps each term whole.
    const QStringList statements = SchemaLadder::indexStatements();
    QVERIFY(
        statements.contains(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_Events_repeat_monthday ON Events "
                                           "(RepeatCode, coalesce(UserField4, '') <> '', substr(StartTime, 6, 5))")));
    QVERIFY(statements.contains(
        QStringLiteral("CREATE INDEX IF NOT EXISTS IX_Events_span ON Events (ResourceID, "
                       "julianday(EndTime) - julianday(StartTime)) WHERE coalesce(RepeatCode, 0) <= 0")));
}

void SchemaLadderTest::tablesAndColumnsAddedSinceAreCreated()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    const QStringList expected = schemaOf(DM_ADOConn->ADOConn());
    folder.closeDataModule();
    {
        Side side(folder.file(QStringLiteral("DudizURE.mdb")));
        // The last columns of the queue, one of them with a default SQLite cannot add; an older file has no
        // index over them either.
        QVERIFY(side.run(QStringLiteral("DROP TABLE Temp_Ready_sms; DROP INDEX IX_ReadySms_MobileNo_SmsInfo;"
                                        "ALTER TABLE Ready_sms DROP COLUMN SendState;"
                                        "ALTER TABLE Ready_sms DROP COLUMN cur_time;"
                                        "INSERT INTO Ready_sms (SmsInfo, MobileNo) VALUES ('你好', '13800000000');"
                                        "ALTER TABLE S_SmsLog DROP COLUMN WholeText;"
                                        "INSERT INTO S_SmsLog (isOk, SmsInfo, MobileNo) VALUES ('否', '旧', '1');")));
    }
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QCOMPARE(schemaOf(DM_ADOConn->ADOConn()), expected);
    QCOMPARE(value(QStringLiteral("select SmsInfo || MobileNo || coalesce(cur_time, 'null') || SendState "
                                  "from Ready_sms"))
                 .toString(),
        QStringLiteral("你好13800000000null0"));
    // A sent-log row of the older file keeps its text and has no whole text beside it.
    QCOMPARE(value(QStringLiteral("select SmsInfo || coalesce(WholeText, 'null') from S_SmsLog")).toString(),
        QStringLiteral("旧null"));
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("insert into Ready_sms (SmsInfo) values ('新')")));
    QVERIFY(value(QStringLiteral("select cur_time from Ready_sms where SmsInfo = '新'")).toString().size() == 19);
}

void SchemaLadderTest::typedCostsOfOlderFilesBecomeTheirLines()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    folder.closeDataModule();
    {
        // A file from before lines kept their typed costs: "手工输入" kept the cost as its step's rule.
        Side side(folder.file(QStringLiteral("DudizURE.mdb")));
        QVERIFY(side.run(QStringLiteral(
            "ALTER TABLE S_BuySlave DROP COLUMN TypedCost;"
            "INSERT INTO S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, CostRule, CostAfter) "
            "VALUES ('B1', 1, 2, 4, 7.5), ('B1', 1, 3, 4, 7.5), ('B2', 1, 1, 1, 6);"
            "INSERT INTO S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount) VALUES ('B3', 1, 1);")));
    }
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QCOMPARE(value(QStringLiteral("select group_concat(BuyNo || ':' || coalesce(TypedCost, '-'), ' ') from "
                                  "(select BuyNo, TypedCost from S_BuySlave order by BuySlaveID)"))
                 .toString(),
        QStringLiteral("B1:7.5 B1:7.5 B2:- B3:-"));
}

void SchemaLadderTest::alterColumnsKeepsRowsIndexesAndCounter()
{
    AppFolder folder(QStringList {});
    Side side(folder.file(QStringLiteral("t.db")), Db::OpenMode::Create);
    QVERIFY(side.run(QStringLiteral(R"(
        CREATE TABLE T (Id INTEGER PRIMARY KEY AUTOINCREMENT, Qty INTEGER, -- a comment, with a comma
            Name VARCHAR(10) COLLATE NOCASE NOT NULL, Stamp DATETIME DEFAULT (strftime('%Y-%m-%d', 'now')));
        CREATE INDEX IX_T_Name ON T (Name);
        INSERT INTO T (Id, Qty, Name) VALUES (1, 3, '甲'), (2, NULL, 'b'), (5, 7, 'c');
        DELETE FROM T WHERE Id = 5;
    )")));
    QString error;
    {
        Db::Transaction transaction(side.db());
        QVERIFY2(SchemaLadder::alterColumns(side.db(), QStringLiteral("t"),
                     {{QStringLiteral("qty"), QStringLiteral("REAL"), {}},
                         {QStringLiteral("Name"), QStringLiteral("TEXT COLLATE NOCASE NOT NULL"), {}}},
                     &error),
            qPrintable(error));
        QVERIFY(transaction.commit());
    }
    const auto scalar = [&](const char* sql) { return Db::scalar(side.db(), QString::fromUtf8(sql)); };
    QCOMPARE(scalar("select group_concat(name || ' ' || type, ', ') from pragma_table_info('T')").toString(),
        QStringLiteral("Id INTEGER, Qty REAL, Name TEXT, Stamp DATETIME"));
    QCOMPARE(scalar("select group_concat(Id || ':' || coalesce(Qty, 'null') || ':' || typeof(Qty) || ':' || Name, ',') "
                    "from T")
                 .toString(),
        QStringLiteral("1:3.0:real:甲,2:null:null:b"));
    QCOMPARE(scalar("select count(*) from sqlite_master where name = 'IX_T_Name' and tbl_name = 'T'").toInt(), 1);
    QCOMPARE(scalar("select count(*) from T where Name = 'B'").toInt(), 1);
    QVERIFY(!Db::exec(side.db(), QStringLiteral("insert into T (Qty) values (1)")));
    QVERIFY(Db::exec(side.db(), QStringLiteral("insert into T (Qty, Name) values (0.5, 'd')")));
    QCOMPARE(scalar("select Id from T where Name = 'd'").toInt(), 6);
    QVERIFY(!scalar("select Stamp from T where Name = 'd'").isNull());
    QVERIFY(!Db::tableExists(side.db(), QStringLiteral("T__rebuilt")));

    // A column or table that is not there is an error.
    QVERIFY(!SchemaLadder::alterColumns(
        side.db(), QStringLiteral("T"), {{QStringLiteral("Nope"), QStringLiteral("REAL"), {}}}, &error));
    QVERIFY2(error.contains(QLatin1String("Nope")), qPrintable(error));
    QVERIFY(!SchemaLadder::alterColumns(
        side.db(), QStringLiteral("Gone"), {{QStringLiteral("Qty"), QStringLiteral("REAL"), {}}}, &error));
    QVERIFY2(error.contains(QLatin1String("Gone")), qPrintable(error));
}

void SchemaLadderTest::alterColumnsWithTheSameDeclarationChangesNothing()
{
    AppFolder folder(QStringList {});
    Side side(folder.file(QStringLiteral("t.db")), Db::OpenMode::Create);
    QVERIFY(side.run(QStringLiteral("CREATE TABLE T (Id INTEGER PRIMARY KEY, Memo TEXT COLLATE NOCASE);")));
    const QString sql
        = Db::scalar(side.db(), QStringLiteral("select sql from sqlite_master where name = 'T'")).toString();
    QString error;
    QVERIFY(SchemaLadder::alterColumns(side.db(), QStringLiteral("T"),
        {{QStringLiteral("memo"), QStringLiteral("text   collate nocase"), {}}}, &error));
    QCOMPARE(Db::scalar(side.db(), QStringLiteral("select sql from sqlite_master where name = 'T'")).toString(), sql);
}

void SchemaLadderTest::indexStatementsComeFromTheShippedSchema()
{
    const QStringList statements = SchemaLadder::indexStatements();
    const QString schema = readText(AppFolder::sourceFolder() + QStringLiteral("resources/schema.sql"));
    QCOMPARE(statements.size(),
        schema.count(QStringLiteral("CREATE INDEX")) + schema.count(QStringLiteral("CREATE UNIQUE INDEX")));
    // A partial unique index keeps its condition.
    QVERIFY(statements.contains(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS UX_SaleMaster_SaleNo12 ON "
                                               "S_SaleMaster (SaleNo) WHERE length(SaleNo) = 12")));
    QVERIFY(statements.contains(
        QStringLiteral("CREATE INDEX IF NOT EXISTS IX_CustomInfo_NAMEPY ON S_CustomInfo (NAMEPY)")));
    QVERIFY(statements.contains(
        QStringLiteral("CREATE INDEX IF NOT EXISTS IX_Events_kind_key ON Events (UserField0, UserField1)")));
}

void SchemaLadderTest::upgradeWorkGrowsWithTheSalesNotTheirSquare()
{
    // The work of SQLite's virtual machine, counted in steps of a hundred instructions, for an upgrade from 3.5
    // of a shop with n sales (two lines and a fee each): linear work grows fourfold from n to 4n, work that looks
    // every sale up by a scan sixteenfold.
    const auto work = [](int sales) -> qint64 {
        AppFolder folder;
        QString error;
        if (!makeDatabaseAt(folder, QStringLiteral("3.5"), {}, &error)
            || !fillRows(folder, QStringLiteral("3.5"), &error))
            qFatal("%s", qPrintable(error));
        const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
        {
            Side side(mdb);
            const QString sql = QStringLiteral(R"(
                WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
                INSERT INTO S_SaleMaster (SaleNo, SaleDate, SaleMoney, CustomID, SendDate)
                    SELECT printf('X%06d', i), '2023-05-01 10:00:00', 10 + i % 7, 1,
                           CASE WHEN i % 2 THEN '2023-05-02 10:00:00' END FROM n;
                INSERT INTO S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney)
                    SELECT SaleNo, 1, 1, 6 FROM S_SaleMaster WHERE SaleNo LIKE 'X%'
                    UNION ALL SELECT SaleNo, 2, 2, 4 FROM S_SaleMaster WHERE SaleNo LIKE 'X%';
                INSERT INTO S_PayoutList (SaleNo, PayoutMoney) SELECT SaleNo, 0.5 FROM S_SaleMaster WHERE SaleNo LIKE 'X%';
            )")
                                    .arg(sales);
            if (!side.run(sql))
                qFatal("%s", qPrintable(side.error()));
        }
        ScriptedMessages messages;
        if (!Db::open(QStringLiteral("ladder"), mdb, Db::OpenMode::ReadWrite, &error))
            qFatal("%s", qPrintable(error));
        qint64 steps = 0;
        {
            const QSqlDatabase db = Db::connection(QStringLiteral("ladder"));
            sqlite3_progress_handler(
                handleOf(db), 100, [](void* counter) { return ++*static_cast<qint64*>(counter), 0; }, &steps);
            SchemaLadder ladder(db, folder.path());
            if (ladder.checkVersion()) {
                ladder.runEarlySteps();
                ladder.runColumnChanges();
                ladder.runLadder();
            }
            sqlite3_progress_handler(handleOf(db), 0, nullptr, nullptr);
            if (Db::scalar(db, kVersionRow).toString() != QLatin1String("4.1")
                || Db::scalar(db, QStringLiteral("select count(*) from S_SaleMaster where mintDef1 = -1")).toInt()
                    < sales)
                steps = -1;
        }
        Db::close(QStringLiteral("ladder"));
        return messages.verify() ? steps : -1;
    };
    const qint64 none = work(0);
    const qint64 some = work(1000);
    const qint64 more = work(4000);
    QVERIFY(none > 0 && some > none && more > some);
    const double growth = double(more - none) / double(some - none);
    QVERIFY2(growth < 6,
        qPrintable(QStringLiteral("%1 hundred steps without sales, %2 with 1000, %3 with 4000")
                       .arg(none)
                       .arg(some)
                       .arg(more)));
}

ORVANE_TEST_CLASS(SchemaLadderTest)
#include "tst_schemaladder.moc"
