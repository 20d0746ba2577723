#include "followup/logic/HistoryQueries.h"
#include "platform/logic/Database.h"
#include "platform/logic/DatePresets.h"
#include "platform/logic/DbDates.h"
#include "tests/followup/FollowupFixture.h"
#include "tests/support/TestMain.h"

#include <QSqlQuery>
#include <QtTest>

using namespace HistoryQueries;
using F = FollowupFixture;

Q_DECLARE_METATYPE(HistoryQueries::ContactFilter)
Q_DECLARE_METATYPE(HistoryQueries::MemoFilter)

namespace {

// The subjects of the rows a statement finds, in key order.
QStringList subjectsOf(const Statement& s)
{
    QString error;
    QSqlQuery q = Db::query(F::db(), s.sql + QStringLiteral(" order by CHistoryID"), s.values, &error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    QStringList subjects;
    while (q.next())
        subjects << q.value(QStringLiteral("recSubject")).toString();
    return subjects;
}

int addRow(int customId, const QString& recNo, const QDateTime& recTime, const QDateTime& nextTime,
    const QString& subject, const QVariantMap& more = {})
{
    const int id = F::addHistory(customId, recNo, recTime, nextTime, subject);
    for (auto it = more.cbegin(); it != more.cend(); ++it) {
        Db::exec(F::db(), QStringLiteral("update S_CustomHistory set %1 = ? where CHistoryID = ?").arg(it.key()),
            {it.value(), id});
    }
    return id;
}

ContactFilter byName(const QString& name)
{
    ContactFilter f;
    f.name = name;
    return f;
}

} // namespace

/** The SQL of the contact-history and memo searches against a real database file. */
class HistoryQueriesTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_fixture.reset(); }
    void contactFilters_data();
    void contactFilters();
    void countsMatchTheRows_data();
    void countsMatchTheRows();
    void memoFilters_data();
    void memoFilters();
    void customerTextsReadCustomersFirst();
    void presets_data();
    void presets();

private:
    std::unique_ptr<FollowupFixture> m_fixture;
};

void HistoryQueriesTest::init()
{
    m_fixture = std::make_unique<FollowupFixture>(false);
    const int wang = F::addCustomer(QStringLiteral("王_五"), m_fixture->directory,
        {{QStringLiteral("CustomCompany"), QStringLiteral("100%公司")}, {QStringLiteral("ContactTel"), "010-5555"},
            {QStringLiteral("CustomCity"), QStringLiteral("上海")},
            {QStringLiteral("CustomProvince"), QStringLiteral("上海市")},
            {QStringLiteral("CompanyAddress"), QStringLiteral("O'Brien路1号")}});
    // 张三: first and last second of September, and the first second of October.
    addRow(m_fixture->zhang, QStringLiteral("0000001"), F::at(2024, 9, 1), F::at(2024, 9, 20, 9), QStringLiteral("a"),
        {{QStringLiteral("whoDo"), QStringLiteral("小李")}, {QStringLiteral("NextContent"), QStringLiteral("送样品")}});
    addRow(m_fixture->zhang, QStringLiteral("0000002"), F::at(2024, 9, 30, 23, 59, 59), {}, QStringLiteral("b"),
        {{QStringLiteral("howDo"), QStringLiteral("打折10%")}});
    addRow(m_fixture->zhang, QStringLiteral("0000003"), F::at(2024, 10, 1), F::at(2024, 9, 18, 0, 0, 0),
        QStringLiteral("c"));
    // 李四, with a subject that holds the wildcard characters themselves.
    addRow(m_fixture->li, QStringLiteral("0000004"), F::at(2024, 8, 31, 23, 59, 59), F::at(2024, 9, 19, 15),
        QStringLiteral("满100%送_礼"));
    // 王_五.
    addRow(wang, QStringLiteral("0000005"), F::at(2024, 9, 15), F::at(2024, 9, 18, 23, 59, 59), QStringLiteral("e"));
    // Not contact records: a memo, a special reminder; and a record of a customer who was deleted.
    addRow(m_fixture->zhang, QStringLiteral("remark"), F::at(2024, 9, 5), {}, QStringLiteral("memo"),
        {{QStringLiteral("recContent"), QStringLiteral("备忘50%")}});
    addRow(m_fixture->zhang, QStringLiteral("notice"), F::at(2024, 9, 5), F::at(2024, 9, 18), QStringLiteral("notice"));
    addRow(9999, QStringLiteral("0000006"), F::at(2024, 9, 5), F::at(2024, 9, 18, 10), QStringLiteral("orphan"));
    addRow(wang, QStringLiteral("remark"), F::at(2024, 8, 1), {}, QStringLiteral("memo2"));
    addRow(9999, QStringLiteral("remark"), F::at(2024, 9, 6), {}, QStringLiteral("orphan memo"));
}

void HistoryQueriesTest::contactFilters_data()
{
    QTest::addColumn<ContactFilter>("filter");
    QTest::addColumn<QStringList>("subjects");
    const QStringList all {"a", "b", "c", "满100%送_礼", "e"};
    QTest::newRow("nothing typed") << ContactFilter {} << all;
    QTest::newRow("blanks only") << byName(QStringLiteral("  ")) << all;
    QTest::newRow("name, trimmed") << byName(QStringLiteral(" 张 ")) << QStringList {"a", "b", "c"};
    QTest::newRow("underscore is itself") << byName(QStringLiteral("_")) << QStringList {"e"};
    ContactFilter f;
    f.subject = QStringLiteral("%");
    QTest::newRow("percent is itself") << f << QStringList {"满100%送_礼"};
    f = {};
    f.subject = QStringLiteral("0%送_");
    QTest::newRow("both wildcards in a text") << f << QStringList {"满100%送_礼"};
    f = {};
    f.howDo = QStringLiteral("10%");
    QTest::newRow("handling note") << f << QStringList {"b"};
    f = {};
    f.company = QStringLiteral("100%");
    QTest::newRow("company") << f << QStringList {"e"};
    f = {};
    f.address = QStringLiteral("O'Brien");
    QTest::newRow("quote in an address") << f << QStringList {"e"};
    f = {};
    f.phone = QStringLiteral("5555");
    QTest::newRow("telephone") << f << QStringList {"e"};
    f.phone = QStringLiteral("1390");
    QTest::newRow("mobile") << f << QStringList {"满100%送_礼"};
    f = {};
    f.city = QStringLiteral("上海");
    f.province = QStringLiteral("上海");
    QTest::newRow("city and province") << f << QStringList {"e"};
    f = {};
    f.whoDo = QStringLiteral("小李");
    f.nextContent = QStringLiteral("样品");
    QTest::newRow("handler and reminder text") << f << QStringList {"a"};
    f = {};
    f.first = QDate(2024, 9, 1);
    f.last = QDate(2024, 9, 30);
    QTest::newRow("September by record date, both ends in") << f << QStringList {"a", "b", "e"};
    f.last = {};
    QTest::newRow("from September on") << f << QStringList {"a", "b", "c", "e"};
    f.first = {};
    f.last = QDate(2024, 8, 31);
    QTest::newRow("up to August") << f << QStringList {"满100%送_礼"};
    f = {};
    f.dateField = DateField::ReminderDate;
    QTest::newRow("reminder view without dates lists every record") << f << all;
    f.first = QDate(2024, 9, 18);
    QTest::newRow("reminders from a day on leave out records without one")
        << f << QStringList {"a", "c", "满100%送_礼", "e"};
    f.last = QDate(2024, 9, 18);
    QTest::newRow("reminders of one day, midnight and last second") << f << QStringList {"c", "e"};
    f = byName(QStringLiteral("张"));
    f.subject = QStringLiteral("b");
    QTest::newRow("conditions add up") << f << QStringList {"b"};
}

void HistoryQueriesTest::contactFilters()
{
    QFETCH(ContactFilter, filter);
    QFETCH(QStringList, subjects);
    QCOMPARE(subjectsOf(contactSearch(filter)), subjects);
}

void HistoryQueriesTest::countsMatchTheRows_data()
{
    QTest::addColumn<ContactFilter>("filter");
    QTest::newRow("whole history, counted on indexes") << ContactFilter {};
    QTest::newRow("a name") << byName(QStringLiteral("张"));
    ContactFilter f;
    f.dateField = DateField::ReminderDate;
    f.first = QDate(2024, 9, 18);
    QTest::newRow("reminder dates") << f;
}

void HistoryQueriesTest::countsMatchTheRows()
{
    QFETCH(ContactFilter, filter);
    // A record with a missing customer id counts as a record of nobody.
    F::addHistory(0, QStringLiteral("0000007"), F::at(2024, 9, 9));
    Db::exec(F::db(), QStringLiteral("update S_CustomHistory set CustomId = null where recNo = '0000007'"));
    QString error;
    const int n = countContacts(F::db(), filter, &error);
    QVERIFY2(n >= 0, qPrintable(error));
    QCOMPARE(n, int(subjectsOf(contactSearch(filter)).size()));
}

void HistoryQueriesTest::memoFilters_data()
{
    QTest::addColumn<MemoFilter>("filter");
    QTest::addColumn<QStringList>("subjects");
    QTest::newRow("every memo of an existing customer") << MemoFilter {} << QStringList {"memo", "memo2"};
    MemoFilter f;
    f.remark = QStringLiteral("50%");
    QTest::newRow("remark with a percent sign") << f << QStringList {"memo"};
    f.remark = QStringLiteral("5_%");
    QTest::newRow("wildcards typed match nothing else") << f << QStringList {};
    f = {};
    f.first = QDate(2024, 9, 1);
    QTest::newRow("from September") << f << QStringList {"memo"};
    f = {};
    f.name = QStringLiteral("王");
    QTest::newRow("by name") << f << QStringList {"memo2"};
}

void HistoryQueriesTest::memoFilters()
{
    QFETCH(MemoFilter, filter);
    QFETCH(QStringList, subjects);
    QCOMPARE(subjectsOf(memoSearch(filter)), subjects);
}

void HistoryQueriesTest::customerTextsReadCustomersFirst()
{
    const auto plan = [](const Statement& s) {
        QSqlQuery q = Db::query(F::db(), QStringLiteral("EXPLAIN QUERY PLAN ") + s.sql, s.values);
        QStringList lines;
        while (q.next())
            lines << q.value(3).toString();
        return lines.join(QLatin1Char('\n'));
    };
    // A name typed finds few customers: their records come by the customer index, not by reading every record.
    QVERIFY(plan(contactSearch(byName(QStringLiteral("张")))).contains(QStringLiteral("IX_CustomHistory_CustomId")));
    ContactFilter f;
    f.phone = QStringLiteral("138");
    QVERIFY(plan(contactSearch(f)).contains(QStringLiteral("IX_CustomHistory_CustomId")));
    // Days of the record date read the date index.
    f = {};
    f.first = QDate(2024, 9, 1);
    f.last = QDate(2024, 9, 30);
    QVERIFY(plan(contactSearch(f)).contains(QStringLiteral("IX_CustomHistory_recTime")));
}

void HistoryQueriesTest::presets_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    const QDate tuesday(2024, 9, 17);
    QTest::newRow("today") << "今天" << tuesday << tuesday << tuesday;
    QTest::newRow("this week") << "本周" << tuesday << QDate(2024, 9, 16) << QDate(2024, 9, 22);
    QTest::newRow("this week on Sunday") << "本周" << QDate(2024, 9, 22) << QDate(2024, 9, 16) << QDate(2024, 9, 22);
    QTest::newRow("last week") << "上周" << tuesday << QDate(2024, 9, 9) << QDate(2024, 9, 15);
    QTest::newRow("this month") << "本月" << tuesday << QDate(2024, 9, 1) << QDate(2024, 9, 30);
    QTest::newRow("last month in January") << "上月" << QDate(2024, 1, 31) << QDate(2023, 12, 1) << QDate(2023, 12, 31);
    QTest::newRow("this year") << "今年" << tuesday << QDate(2024, 1, 1) << QDate(2024, 12, 31);
    QTest::newRow("tomorrow at the year's end")
        << "明天" << QDate(2024, 12, 31) << QDate(2025, 1, 1) << QDate(2025, 1, 1);
    QTest::newRow("next week") << "下周" << tuesday << QDate(2024, 9, 23) << QDate(2024, 9, 29);
    QTest::newRow("next month from 31 January")
        << "下月" << QDate(2024, 1, 31) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("tomorrow and later") << "明天及以后" << tuesday << QDate(2024, 9, 18) << QDate();
    QTest::newRow("unknown") << "后天" << tuesday << QDate() << QDate();
}

void HistoryQueriesTest::presets()
{
    QFETCH(QString, preset);
    QFETCH(QDate, today);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    const auto r = DatePresets::range(preset, today);
    QCOMPARE(r.has_value(), first.isValid());
    if (r) {
        QCOMPARE(r->first, first);
        QCOMPARE(r->second, last);
    }
}

ORVANE_TEST_CLASS(HistoryQueriesTest)
#include "tst_historyqueries.moc"
