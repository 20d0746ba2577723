#include "core/logic/UnitDM.h"
#include "customers/logic/CustomerQueries.h"
#include "platform/logic/Database.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/TestMain.h"

#include <QtTest>

namespace {

QStringList namesOf(const SqlCondition& condition)
{
    QString error;
    QSqlQuery q = Db::query(DM_ADOConn->ADOConn(),
        CustomerQueries::select(condition) + QStringLiteral(" order by CustomId"), condition.values, &error);
    if (!error.isEmpty())
        qWarning("query failed: %s", qPrintable(error));
    QStringList names;
    while (q.next())
        names << q.value(QStringLiteral("CustomName")).toString();
    return names;
}

void setInput(CustomerSearch& in, const QString& field, const QString& value)
{
    const QHash<QString, QString CustomerSearch::*> texts {
        {QStringLiteral("num"), &CustomerSearch::num},
        {QStringLiteral("company"), &CustomerSearch::company},
        {QStringLiteral("companyAddress"), &CustomerSearch::companyAddress},
        {QStringLiteral("city"), &CustomerSearch::city},
        {QStringLiteral("customType"), &CustomerSearch::customType},
        {QStringLiteral("email"), &CustomerSearch::email},
        {QStringLiteral("nodeName"), &CustomerSearch::nodeName},
        {QStringLiteral("name"), &CustomerSearch::name},
        {QStringLiteral("customNo"), &CustomerSearch::customNo},
        {QStringLiteral("remark"), &CustomerSearch::remark},
        {QStringLiteral("qq"), &CustomerSearch::qq},
        {QStringLiteral("sex"), &CustomerSearch::sex},
        {QStringLiteral("customNotice"), &CustomerSearch::customNotice},
        {QStringLiteral("wangwang"), &CustomerSearch::wangwang},
    };
    if (field == QLatin1String("begin"))
        in.begin = QDate::fromString(value, Qt::ISODate);
    else if (field == QLatin1String("end"))
        in.end = QDate::fromString(value, Qt::ISODate);
    else if (texts.contains(field))
        in.*texts.value(field) = value;
    else
        qFatal("no input %s", qPrintable(field));
}

} // namespace

class CustomerQueriesTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void searchFindsTheRows_data();
    void searchFindsTheRows();
    void inputsCombine();
    void customFieldModeUsesLikeForTheCompanyAndSkipsTwoInputs();
    void directoryTakesDescendantsAndOwnTokenOnly();
    void filtersOfDaysExpiryMobileAndEmail();
    void sortOrderKeepsOnlyKnownColumns();

private:
    std::unique_ptr<CustomerFixture> m_fx;
    QVector<DirectoryName> m_dirs;
    int m_a = 0, m_a1 = 0, m_b = 0, m_b1 = 0;
};

void CustomerQueriesTest::init()
{
    m_fx.reset();
    m_fx = std::make_unique<CustomerFixture>();
    m_a = CustomerFixture::addDirectory(QStringLiteral("A区客户"));
    m_a1 = CustomerFixture::addDirectory(QStringLiteral("A区金卡"), m_a);
    m_b = CustomerFixture::addDirectory(QStringLiteral("B区客户"));
    m_b1 = CustomerFixture::addDirectory(QStringLiteral("b区散客"), m_b);
    m_dirs = {{m_a, QStringLiteral("A区客户")}, {m_a1, QStringLiteral("A区金卡")}, {m_b, QStringLiteral("B区客户")},
        {m_b1, QStringLiteral("b区散客")}};
    using M = QVariantMap;
    CustomerFixture::addCustomer(QStringLiteral("张三"), m_a,
        M {{"mobileNo", "13800001111"}, {"CustomCompany", "杭州阿里巴巴"}, {"CustomCity", "杭州"},
            {"CustomMemo", "喜欢100%纯棉"}, {"CustomSex", "男"}, {"curDate", "2024-02-29 18:00:00"},
            {"ContactEmail", "zs@example.com"}, {"userDefField1", "12345"}});
    CustomerFixture::addCustomer(QStringLiteral("O'Neil"), m_a1,
        M {{"mobileNo", "13900002222"}, {"ContactTel", "0571-88886666"}, {"CustomCompany", "O'Brien & Co"},
            {"CustomMemo", "100 percent"}, {"curDate", "2024-03-01 00:00:00"}});
    CustomerFixture::addCustomer(QStringLiteral("王_五"), m_b,
        M {{"CustomNo", "KH_001"}, {"CustomType", "VIP客户"}, {"curDate", "2024-03-01 23:59:59"}, {"MyField11", "茶叶"},
            {"StrDef3", "wang_wang"}});
    CustomerFixture::addCustomer(QStringLiteral("王二五"), m_b1,
        M {{"CustomNo", "KHX001"}, {"CustomSex", "女"}, {"curDate", "2024-03-02 00:00:00"},
            {"MyDbField3", QStringLiteral("\"%1\",").arg(m_a)}});
    CustomerFixture::addCustomer(QStringLiteral("张小明"), m_b,
        M {{"CustomSex", "女"}, {"mobileNo", "  "}, {"CustomCompany", "宁波海运"},
            {"MyDbField3", QStringLiteral("\"%1\",").arg(m_a1)}});
}

void CustomerQueriesTest::cleanup()
{
    // The folder goes first, so that a failed check leaves no data module behind for the next test.
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    QVERIFY2(kept, qPrintable(problems));
}

void CustomerQueriesTest::searchFindsTheRows_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");
    const QStringList all {"张三", "O'Neil", "王_五", "王二五", "张小明"};
    QTest::newRow("empty input: whole book") << "name"
                                             << "" << all;
    QTest::newRow("blank input: whole book") << "name"
                                             << "   " << all;
    QTest::newRow("Chinese name part") << "name"
                                       << "张" << QStringList {"张三", "张小明"};
    QTest::newRow("trimmed") << "name"
                             << " 小明 " << QStringList {"张小明"};
    QTest::newRow("initials") << "name"
                              << "zs" << QStringList {"张三"};
    QTest::newRow("initials are a prefix") << "name"
                                           << "XM" << QStringList {};
    QTest::newRow("initials of three") << "name"
                                       << "ZXM" << QStringList {"张小明"};
    QTest::newRow("quote in a name") << "name"
                                     << "O'N" << QStringList {"O'Neil"};
    QTest::newRow("quote attack finds nothing") << "name"
                                                << "' or '1'='1" << QStringList {};
    QTest::newRow("underscore is text") << "name"
                                        << "_" << QStringList {"王_五"};
    QTest::newRow("percent is text") << "remark"
                                     << "100%" << QStringList {"张三"};
    QTest::newRow("percent alone") << "remark"
                                   << "%" << QStringList {"张三"};
    QTest::newRow("underscore in a number") << "customNo"
                                            << "KH_" << QStringList {"王_五"};
    QTest::newRow("backslash is text") << "customNo"
                                       << "\\" << QStringList {};
    QTest::newRow("mobile part") << "num"
                                 << "0000" << QStringList {"张三", "O'Neil"};
    QTest::newRow("phone part") << "num"
                                << "0571-8888" << QStringList {"O'Neil"};
    QTest::newRow("company part, with case") << "company"
                                             << "阿里" << QStringList {"张三"};
    QTest::newRow("company with a quote") << "company"
                                          << "O'Brien" << QStringList {"O'Neil"};
    QTest::newRow("company differs in case") << "company"
                                             << "o'brien" << QStringList {};
    QTest::newRow("company initials") << "company"
                                      << "nbhy" << QStringList {"张小明"};
    QTest::newRow("city") << "city"
                          << "杭" << QStringList {"张三"};
    QTest::newRow("type") << "customType"
                          << "vip" << QStringList {"王_五"};
    QTest::newRow("email") << "email"
                           << "@example" << QStringList {"张三"};
    QTest::newRow("qq") << "qq"
                        << "234" << QStringList {"张三"};
    QTest::newRow("sex is exact") << "sex"
                                  << "女" << QStringList {"王二五", "张小明"};
    QTest::newRow("interests") << "customNotice"
                               << "茶" << QStringList {"王_五"};
    QTest::newRow("messenger id underscore") << "wangwang"
                                             << "g_w" << QStringList {"王_五"};
    QTest::newRow("directory name and its other-directory tokens")
        << "nodeName"
        << "A区" << QStringList {"张三", "O'Neil", "王二五", "张小明"};
    QTest::newRow("directory names compare with case for tokens") << "nodeName"
                                                                  << "b区" << QStringList {"王_五", "王二五", "张小明"};
    QTest::newRow("registered from, whole day") << "begin"
                                                << "2024-03-01" << QStringList {"O'Neil", "王_五", "王二五"};
    QTest::newRow("registered to, whole day") << "end"
                                              << "2024-03-01" << QStringList {"张三", "O'Neil", "王_五"};
}

void CustomerQueriesTest::searchFindsTheRows()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    CustomerSearch in;
    setInput(in, field, value);
    QCOMPARE(namesOf(CustomerQueries::search(in, m_dirs)), expected);
}

void CustomerQueriesTest::inputsCombine()
{
    CustomerSearch in;
    in.name = QStringLiteral("王");
    in.sex = QStringLiteral("女");
    QCOMPARE(namesOf(CustomerQueries::search(in, m_dirs)), QStringList {QStringLiteral("王二五")});
    in.begin = QDate(2024, 3, 3);
    QVERIFY(namesOf(CustomerQueries::search(in, m_dirs)).isEmpty());
}

void CustomerQueriesTest::customFieldModeUsesLikeForTheCompanyAndSkipsTwoInputs()
{
    CustomerSearch in;
    in.company = QStringLiteral("o'brien");
    in.customNotice = QStringLiteral("no such interest");
    in.wangwang = QStringLiteral("no such id");
    QCOMPARE(namesOf(CustomerQueries::search(in, m_dirs, CustomerQueries::SearchMode::CustomField)),
        QStringList {QStringLiteral("O'Neil")});
    QVERIFY(namesOf(CustomerQueries::search(in, m_dirs)).isEmpty());
}

void CustomerQueriesTest::directoryTakesDescendantsAndOwnTokenOnly()
{
    // A and its child, plus 王二五 who names A itself; 张小明 names only the child A1.
    QCOMPARE(namesOf(CustomerQueries::directory({m_a, m_a1}, m_a)),
        (QStringList {QStringLiteral("张三"), QStringLiteral("O'Neil"), QStringLiteral("王二五")}));
    QCOMPARE(namesOf(CustomerQueries::directory({m_a1}, m_a1)),
        (QStringList {QStringLiteral("O'Neil"), QStringLiteral("张小明")}));
    QCOMPARE(CustomerQueries::countWithOthers(DM_ADOConn->ADOConn(), {m_b, m_b1}, m_b), 3);
    const QHash<int, int> own = CustomerQueries::directoryCounts(DM_ADOConn->ADOConn());
    QCOMPARE(own.value(m_a), 1);
    QCOMPARE(own.value(m_b), 2);
    QCOMPARE(own.value(m_a1), 1);
}

void CustomerQueriesTest::filtersOfDaysExpiryMobileAndEmail()
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    Db::exec(db, QStringLiteral("update S_CustomInfo set AlarmDate = ? where CustomName = ?"),
        {QStringLiteral("2024-05-01 09:00:00"), QStringLiteral("张三")});
    Db::exec(db, QStringLiteral("update S_CustomInfo set AlarmDate = ? where CustomName = ?"),
        {QStringLiteral("2024-05-02 23:00:00"), QStringLiteral("O'Neil")});
    Db::exec(db, QStringLiteral("update S_CustomInfo set endDate = ? where CustomName = ?"),
        {QStringLiteral("2024-05-31 00:00:00"), QStringLiteral("王_五")});
    Db::exec(db, QStringLiteral("update S_CustomInfo set endDate = ? where CustomName = ?"),
        {QStringLiteral("2024-06-01 00:00:00"), QStringLiteral("王二五")});
    const QDate today(2024, 6, 1);
    // 31 whole days lie between 2024-05-01 and 2024-06-01: "more than 30" holds, "more than 31" does not.
    QCOMPARE(namesOf(CustomerQueries::notContactedFor(30, today)), QStringList {QStringLiteral("张三")});
    QVERIFY(namesOf(CustomerQueries::notContactedFor(31, today)).isEmpty());
    QCOMPARE(CustomerQueries::countNotContacted(db, 29, today), 2);
    QCOMPARE(namesOf(CustomerQueries::expired(today)), QStringList {QStringLiteral("王_五")});
    QCOMPARE(CustomerQueries::countExpired(db, today), 1);
    QCOMPARE(namesOf(CustomerQueries::withMobile()),
        (QStringList {QStringLiteral("张三"), QStringLiteral("O'Neil"), QStringLiteral("张小明")}));
    QCOMPARE(namesOf(CustomerQueries::withEmail()), QStringList {QStringLiteral("张三")});
    SqlCondition both = CustomerQueries::directory({m_a, m_a1}, m_a);
    both += CustomerQueries::withMobile();
    QCOMPARE(namesOf(both), (QStringList {QStringLiteral("张三"), QStringLiteral("O'Neil")}));
}

void CustomerQueriesTest::sortOrderKeepsOnlyKnownColumns()
{
    const QStringList fields {QStringLiteral("CustomName"), QStringLiteral("curDate")};
    QCOMPARE(CustomerQueries::sortOrder(QStringLiteral("CustomName"), 0, QStringLiteral("curDate"), 1, fields),
        QStringLiteral("\"CustomName\", \"curDate\" DESC"));
    QCOMPARE(
        CustomerQueries::sortOrder(QString(), 0, QStringLiteral("curDate"), 0, fields), QStringLiteral("\"curDate\""));
    QCOMPARE(CustomerQueries::sortOrder(QStringLiteral("CustomName; drop table S_CustomInfo"), 1, QString(), 0, fields),
        QString());
}

ORVANE_TEST_CLASS(CustomerQueriesTest)
#include "tst_customerqueries.moc"
