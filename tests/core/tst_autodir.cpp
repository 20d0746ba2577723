#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QtTest>

namespace {

int addDirectory(const QString& name)
{
    Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("insert into S_ClassType (NodeName) values (?)"), {name});
    return Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select max(ClassId) from S_ClassType")).toInt();
}

int addCustomer(const QString& name, int nodeId)
{
    Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("insert into S_CustomInfo (CustomName, NodeId) values (?, ?)"),
        {name, nodeId});
    return Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt();
}

void addRule(int classId, double threshold)
{
    Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("insert into S_AUTOCLASSSETUP (CLASSID, SALEMONEY_LOW) values (?, ?)"), {classId, threshold});
}

void addReceipt(int customId, double amount)
{
    static int serial = 0;
    Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("insert into S_SaleMaster (SaleNo, CustomID, RECIEVEMONEY) values (?, ?, ?)"),
        {QStringLiteral("202401010%1").arg(++serial, 3, 10, QLatin1Char('0')), customId, amount});
}

int directoryOf(int customId)
{
    return Db::scalar(
        DM_ADOConn->ADOConn(), QStringLiteral("select NodeId from S_CustomInfo where CustomId = ?"), {customId})
        .toInt();
}

} // namespace

class AutoDirTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void moves_data();
    void moves();
    void customerWithoutSalesOrRecord();
    void customerInADeletedDirectory();
    void dirAutoCountsRulesOfExistingDirectories();
    void dirAutoKeepsItsValueOnError();

private:
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    int m_old = 0, m_silver = 0, m_gold = 0;
};

void AutoDirTest::init()
{
    m_folder = std::make_unique<AppFolder>();
    m_messages = std::make_unique<ScriptedMessages>();
    QVERIFY(m_folder->openDataModule());
    m_old = addDirectory(QStringLiteral("普通客户"));
    m_silver = addDirectory(QStringLiteral("银卡客户"));
    m_gold = addDirectory(QStringLiteral("金卡客户"));
}

void AutoDirTest::cleanup()
{
    VERIFY_MESSAGES(*m_messages);
    m_messages.reset();
    m_folder.reset();
}

void AutoDirTest::moves_data()
{
    QTest::addColumn<QList<double>>("receipts");
    QTest::addColumn<bool>("withSilverRule");
    QTest::addColumn<QString>("directory"); // where the customer ends, "" when he stays
    QTest::addColumn<QString>("total");
    QTest::newRow("exactly the threshold")
        << QList<double> {600, 400} << false << QStringLiteral("金卡客户") << QStringLiteral("1000.00");
    QTest::newRow("a cent below") << QList<double> {999.99} << false << QString() << QString();
    QTest::newRow("highest reached wins")
        << QList<double> {1000, 500} << true << QStringLiteral("金卡客户") << QStringLiteral("1500.00");
    QTest::newRow("lower rule") << QList<double> {500.5} << true << QStringLiteral("银卡客户")
                                << QStringLiteral("500.50");
    QTest::newRow("nothing reached") << QList<double> {499} << true << QString() << QString();
}

void AutoDirTest::moves()
{
    QFETCH(QList<double>, receipts);
    QFETCH(bool, withSilverRule);
    QFETCH(QString, directory);
    QFETCH(QString, total);
    addRule(m_gold, 1000);
    if (withSilverRule)
        addRule(m_silver, 500);
    const int customer = addCustomer(QStringLiteral("张三"), m_old);
    const int other = addCustomer(QStringLiteral("李四"), m_old);
    addReceipt(other, 5000);
    for (double r : receipts)
        addReceipt(customer, r);
    QString message = QStringLiteral("old");
    const bool moved = DM_ADOConn->DoAutoDir(customer, message);
    QCOMPARE(moved, !directory.isEmpty());
    if (moved) {
        QCOMPARE(message,
            QStringLiteral("客户 张三 所有交易的付款金额达到 %1，自动由原目录 普通客户 转到新目录 %2。")
                .arg(total, directory));
        QCOMPARE(directoryOf(customer), directory == QStringLiteral("金卡客户") ? m_gold : m_silver);
    } else {
        QCOMPARE(message, QString());
        QCOMPARE(directoryOf(customer), m_old);
    }
    QCOMPARE(directoryOf(other), m_old);
    // A second call finds him where the rules want him.
    QVERIFY(!DM_ADOConn->DoAutoDir(customer, message));
}

void AutoDirTest::customerWithoutSalesOrRecord()
{
    addRule(m_gold, 0);
    const int customer = addCustomer(QStringLiteral("王五"), m_old);
    QString message;
    QVERIFY(DM_ADOConn->DoAutoDir(customer, message));
    QCOMPARE(
        message, QStringLiteral("客户 王五 所有交易的付款金额达到 0.00，自动由原目录 普通客户 转到新目录 金卡客户。"));
    QVERIFY(!DM_ADOConn->DoAutoDir(customer + 100, message));
    QCOMPARE(message, QString());
}

void AutoDirTest::customerInADeletedDirectory()
{
    addRule(m_gold, 100);
    const int gone = addDirectory(QStringLiteral("已删除"));
    addRule(gone, 200); // a rule to a deleted directory never chooses
    const int customer = addCustomer(QStringLiteral("赵六"), gone);
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("delete from S_ClassType where ClassId = ?"), {gone}));
    addReceipt(customer, 300);
    QString message;
    QVERIFY(DM_ADOConn->DoAutoDir(customer, message));
    QCOMPARE(directoryOf(customer), m_gold);
    QCOMPARE(message, QStringLiteral("客户 赵六 所有交易的付款金额达到 300.00，自动由原目录  转到新目录 金卡客户。"));
}

void AutoDirTest::dirAutoCountsRulesOfExistingDirectories()
{
    DM_ADOConn->SetDirAutoOrNot();
    QVERIFY(!DM_ADOConn->GetDirAutoOrNot());
    addRule(m_gold + 50, 100);
    DM_ADOConn->SetDirAutoOrNot();
    QVERIFY(!DM_ADOConn->GetDirAutoOrNot());
    addRule(m_gold, 100);
    DM_ADOConn->SetDirAutoOrNot();
    QVERIFY(DM_ADOConn->GetDirAutoOrNot());
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("delete from S_ClassType where ClassId = ?"), {m_gold}));
    DM_ADOConn->SetDirAutoOrNot();
    QVERIFY(!DM_ADOConn->GetDirAutoOrNot());
}

void AutoDirTest::dirAutoKeepsItsValueOnError()
{
    addRule(m_gold, 100);
    DM_ADOConn->SetDirAutoOrNot();
    QVERIFY(DM_ADOConn->GetDirAutoOrNot());
    // A database of an older release has no rules table.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("drop table S_AUTOCLASSSETUP")));
    m_messages->expect(MsgIcon::Error,
        QStringLiteral("如果使用局域网共享功能，主机电脑请使用最新的版本。\n\n数据库文件 %1 中没有表 S_AUTOCLASSSETUP")
            .arg(QDir::toNativeSeparators(DM_ADOConn->databaseFile())));
    DM_ADOConn->SetDirAutoOrNot();
    QVERIFY(DM_ADOConn->GetDirAutoOrNot());
    QCOMPARE(m_messages->shown().last().caption, QStringLiteral("出错提示"));
}

ORVANE_TEST_CLASS(AutoDirTest)
#include "tst_autodir.moc"
