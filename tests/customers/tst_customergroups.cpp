/*
 * Drives the customer statistics window and the companies window against a small database filled
 * afresh for each test, and checks the numbers, lists and messages they show. The statistics are
 * compared with counts that a separate Python process takes from the same database file, so both
 * sides cannot share one wrong query. The companies window groups its customers in the background,
 * so the tests wait for the count after opening, filtering, clearing, deleting or editing before
 * they read rows. Dialogs and message boxes block their caller, so the reaction to each is
 * registered before the click or command that raises it.
 */
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/CompanyUser.h"
#include "customers/CustomerCommands.h"
#include "customers/EditPerson.h"
#include "customers/StateCustomType.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/Counting.h"
#include "tests/support/GridText.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestMain.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// A query run by Python's own sqlite3 over the database file: [[value, ...], ...].
QJsonArray pythonQuery(const QString& sql, const QVariantList& values = {})
{
    // The values travel as one JSON argument and are bound to the question marks by Python, so
    // dates arrive as text and nothing is spliced into the SQL.
    QJsonArray params;
    for (const QVariant& v : values)
        params << QJsonValue::fromVariant(v);
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import json,sqlite3,sys\n"
                           "c=sqlite3.connect(sys.argv[1])\n"
                           "print(json.dumps(c.execute(sys.argv[2],json.loads(sys.argv[3])).fetchall()))"),
            db().databaseName(), sql, QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))});
    // Waits up to 30 seconds. If Python fails or does not finish, its output does not parse and
    // the caller gets an empty array, so callers need a check that cannot pass on empty data, such
    // as a total above zero.
    python.waitForFinished(30000);
    const QByteArray err = python.readAllStandardError();
    // Python's traceback goes to the test log, as the empty result alone would not tell why the
    // query failed.
    if (!err.isEmpty())
        qWarning("%s", err.constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Ids of the customers in the model, sorted so that a comparison does not depend on the order in
// which the grid shows them. The expected list has to be ascending too.
QList<int> listedIds(PagedQueryModel* model)
{
    QList<int> ids;
    for (int row = 0; row < model->rowCount(); ++row)
        ids << model->value(row, QStringLiteral("CustomId")).toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

/** Companies per directory with their customers, and customers counted by type, trade, city and province. */
class CustomerGroupsTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and once more for each data row, with cleanup()
    // after it, so a test starts from the same eight customers whatever the one before it deleted
    // or edited.
    void init();
    void cleanup();

    void commandsOpenBothWindows();
    void statisticsMatchAnIndependentCount_data();
    void statisticsMatchAnIndependentCount();
    void statisticsGroupByTheChosenColumn();
    void companiesAreCountedPerDirectoryById();
    void companiesAreGroupedOnAWorker();
    void choosingACompanyListsExactlyWhatItCounted();
    void directoriesShowTheirPath();
    void filterIsBoundAndClearShowsAll();
    void deleteKeepsCustomersWithSalesAndRecounts();
    void addStartsACardOfTheCompanyInItsDirectory();
    void editedCompanyIsCountedAgain();
    void changedLayoutIsAskedAboutAndRestored();
    void companiesShowEveryColumnBesideTheScrollBar();

private:
    // Lives from init() to cleanup(). It also holds the message expectations, which is why
    // cleanup() reads them before letting it go.
    std::unique_ptr<CustomerFixture> m_fx;
    // Directory ids. The first two directories share one name, so only the id tells their
    // companies apart.
    int m_shop1 = 0, m_shop2 = 0, m_head = 0;
    // Customer ids by the company row that should count them: 阿里 in the first shop (2), no company
    // in the first shop (2), 阿里 in the second shop (1), and ALI with ali in the head office (2).
    QList<int> m_ali1, m_none1, m_ali2, m_headAli;
    int m_stray = 0;
};

void CustomerGroupsTest::init()
{
    // The clock is pinned before the fixture is built, so code that reads it sees 10:00 on 1 June
    // 2024 throughout the test.
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    m_fx = std::make_unique<CustomerFixture>();
    // Two directories of one name.
    m_shop1 = CustomerFixture::addDirectory(QStringLiteral("门店"));
    m_shop2 = CustomerFixture::addDirectory(QStringLiteral("门店"));
    m_head = CustomerFixture::addDirectory(QStringLiteral("总部"));
    using M = QVariantMap;
    // Adds one customer and returns its id. The city column is left out when no city is given, so
    // these customers fall into the statistics' blank city group.
    const auto add = [](const QString& name, int node, const QVariant& company, const QVariant& type,
                         const QString& date, const QString& city = {}) {
        M columns {{"CustomCompany", company}, {"customType", type}, {"curDate", date}};
        if (!city.isEmpty())
            columns.insert(QStringLiteral("CustomCity"), city);
        return CustomerFixture::addCustomer(name, node, columns);
    };
    // Qt Test keeps one object for the whole run, so without clearing, the ids of earlier tests
    // would pile up in these lists.
    m_ali1.clear();
    m_none1.clear();
    m_ali2.clear();
    m_headAli.clear();
    m_ali1 << add("甲", m_shop1, "阿里", "VIP", "2024-01-01 00:00:00", "杭州")
           << add("乙", m_shop1, "阿里", "vip", "2024-03-31 18:00:00", "杭州");
    // One has an empty company and type, the other null in both. They must land in the same group
    // in either window.
    m_none1 << add("丙", m_shop1, "", "", "2024-04-01 00:00:00")
            << add("丁", m_shop1, QVariant(), QVariant(), "2024-02-10 00:00:00", "宁波");
    m_ali2 << add("戊", m_shop2, "阿里", "普通", "2023-12-31 23:59:59");
    // The two spellings differ only in letter case and must make one company row. The second
    // customer has a blank date, so it drops out of the statistics as soon as a date bound is set.
    m_headAli << add("己", m_head, "ALI", "VIP", "2024-05-01 00:00:00") << add("庚", m_head, "ali", "", "");
    // A customer whose directory is gone counts in the statistics, not among the companies.
    m_stray = add("辛", 999, "阿里", "VIP", "2024-01-15 00:00:00");
}

// Takes the test down in a fixed order: read the outcomes, destroy the windows, drop the fixture,
// release the clock, and only then assert. QVERIFY returns from the function when it fails, so an
// earlier assertion would leave windows, commands and the pinned clock behind for the next test.
void CustomerGroupsTest::cleanup()
{
    const bool timedOut = ModalDriver::timedOut();
    // Windows waiting on a deferred delete are destroyed now, while the fixture they work with
    // still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    // Only the command test creates these three; in the others the pointers are null and delete
    // does nothing.
    delete FMainFrm.data();
    delete FSmsState.data();
    delete FMySch.data();
    TFMainFrm::clearCommands();
    m_fx.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!timedOut);
}

// Runs both menu commands through the main window and looks inside the window each one opens. The
// windows are modal, so the callbacks must also close them, or runCommand() would not return.
void CustomerGroupsTest::commandsOpenBothWindows()
{
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    FMySch = new TFMySch;
    FSmsState = new TFSmsState;
    CustomerCommands::install();
    FMainFrm = new TFMainFrm;
    FMainFrm->show();
    QVERIFY(TFMainFrm::hasCommand(MainCommand::CustomerTypeStats));
    QVERIFY(TFMainFrm::hasCommand(MainCommand::CompanyGrouping));
    // Stays -1 if the window never appears, so the comparison below fails rather than passing on a
    // leftover value.
    int rows = -1;
    ModalDriver::whenModal<TFStateCustomType>([&](TFStateCustomType* w) {
        // The counts are there when the window shows.
        rows = w->table()->rowCount();
        w->BB_Close->click();
    });
    FMainFrm->runCommand(MainCommand::CustomerTypeStats);
    // Three customer types: VIP in either letter case, 普通, and blank.
    QCOMPARE(rows, 3);
    QString caption;
    ModalDriver::whenModal<TFCompanyUser>([&](TFCompanyUser* w) {
        caption = w->windowTitle();
        w->BB_Close->click();
    });
    FMainFrm->runCommand(MainCommand::CompanyGrouping);
    QCOMPARE(caption, QStringLiteral("按企业管理客户"));
}

// An invalid date means that the bound is switched off, so the first row counts all eight
// customers.
void CustomerGroupsTest::statisticsMatchAnIndependentCount_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::newRow("all") << QDate() << QDate();
    // Leaves 乙, 丙, 丁 and 己: two VIP and two blank. The customer without a date is out as well.
    QTest::newRow("from") << QDate(2024, 2, 1) << QDate();
    // The end day counts whole: 18:00 on 31 March is in.
    QTest::newRow("to") << QDate() << QDate(2024, 3, 31);
    // Leaves 甲, 乙, 丁 and 辛: three VIP and one blank.
    QTest::newRow("both") << QDate(2024, 1, 1) << QDate(2024, 3, 31);
}

// Sets the date bounds in the window, counts, and compares every group, the sum and the footer
// with the result of the same question asked through Python.
void CustomerGroupsTest::statisticsMatchAnIndependentCount()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    TFStateCustomType window;
    window.show();
    // The check mark decides whether a bound applies; the date is set only when the data row has
    // one.
    window.DE_Begin->setChecked(first.isValid());
    if (first.isValid())
        window.DE_Begin->setDate(first);
    window.DE_End->setChecked(last.isValid());
    if (last.isValid())
        window.DE_End->setDate(last);
    window.BB_Stat->click();

    // The always-true condition lets each bound be added with "and", whichever of them are
    // present. date() cuts off the time of day, so 2024-03-31 18:00:00 still passes an end date of
    // 2024-03-31, and it yields null for a blank date, which no comparison accepts.
    QString where = QStringLiteral("where 1=1");
    QVariantList values;
    if (first.isValid()) {
        where += QStringLiteral(" and date(curDate) >= ?");
        values << first.toString(Qt::ISODate);
    }
    if (last.isValid()) {
        where += QStringLiteral(" and date(curDate) <= ?");
        values << last.toString(Qt::ISODate);
    }
    // Null and empty types become one group, and upper() merges VIP with vip, which is the
    // grouping the window has to show.
    const QJsonArray expected = pythonQuery(
        QStringLiteral("select upper(ifnull(customType,'')), count(*) from S_CustomInfo %1 group by 1").arg(where),
        values);
    // The answer is a single cell, [[8]] for the row without bounds, hence the two nested at(0).
    const int total = pythonQuery(QStringLiteral("select count(*) from S_CustomInfo %1").arg(where), values)
                          .at(0)
                          .toArray()
                          .at(0)
                          .toInt();
    // Guards the whole comparison: had Python returned nothing, the total would be 0 and an empty
    // table could look right.
    QVERIFY(total > 0);
    QStandardItemModel* table = window.table();
    QCOMPARE(table->rowCount(), expected.size());
    // Keyed the way the SQL names its groups: upper case, with the label for blank turned back
    // into an empty string. Without that the lookups below would miss.
    QMap<QString, int> shown;
    int sum = 0;
    // Starts at the largest int so that the first row passes the descending check.
    int previous = INT_MAX;
    for (int row = 0; row < table->rowCount(); ++row) {
        QCOMPARE(table->item(row, 0)->text(), QString::number(row + 1));
        const QString name = table->item(row, 1)->text();
        const int count = table->item(row, 2)->text().toInt();
        QVERIFY2(count <= previous, "largest group first");
        previous = count;
        shown.insert(name == QStringLiteral("(空)") ? QString() : name.toUpper(), count);
        sum += count;
    }
    // A group that the window does not show yields -1, which no count equals.
    for (const QJsonValue& group : expected)
        QCOMPARE(shown.value(group.toArray().at(0).toString(), -1), group.toArray().at(1).toInt());
    // Catches rows that the map would hide, such as two spellings of one type listed separately,
    // since the later would overwrite the earlier.
    QCOMPARE(sum, total);
    QCOMPARE(window.DBGE_List->footerText(0, 1), QStringLiteral("总计"));
    QCOMPARE(window.DBGE_List->footerText(0, 2), QString::number(total));
}

// Counts by type, city and trade in turn. The total stays at eight each time, because a customer
// without a value is counted under the blank label and not dropped.
void CustomerGroupsTest::statisticsGroupByTheChosenColumn()
{
    TFStateCustomType window;
    window.show();
    window.statClick();
    QCOMPARE(window.table()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("客户类型"));
    // Empty and missing values are one group; "VIP" and "vip" another.
    QCOMPARE(window.table()->item(0, 1)->text().toUpper(), QStringLiteral("VIP"));
    // 甲, 乙, 己 and 辛. The last one sits in directory 999, which does not exist, and is still
    // counted here.
    QCOMPARE(window.table()->item(0, 2)->text(), QStringLiteral("4"));
    QCOMPARE(window.table()->item(1, 1)->text(), QStringLiteral("(空)"));
    QCOMPARE(window.table()->item(1, 2)->text(), QStringLiteral("3"));
    QCOMPARE(window.table()->item(2, 1)->text(), QStringLiteral("普通"));
    QCOMPARE(window.DBGE_List->footerText(0, 2), QStringLiteral("8"));
    // Clicking the radio button is enough to count again; the statistics button is not pressed.
    window.rbCity->click();
    QCOMPARE(window.table()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("城市"));
    QCOMPARE(window.table()->rowCount(), 3);
    QCOMPARE(window.table()->item(0, 1)->text(), QStringLiteral("(空)"));
    // Only 甲, 乙 and 丁 were given a city, so five of the eight are blank, and 杭州 follows with two.
    QCOMPARE(window.table()->item(0, 2)->text(), QStringLiteral("5"));
    QCOMPARE(window.table()->item(1, 1)->text(), QStringLiteral("杭州"));
    QCOMPARE(window.DBGE_List->footerText(0, 2), QStringLiteral("8"));
    window.rbTrade->click();
    QCOMPARE(window.table()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("行业类型"));
    // No customer was given a trade, so the blank group is the only one and holds all eight.
    QCOMPARE(window.table()->rowCount(), 1);
    QCOMPARE(window.table()->item(0, 2)->text(), QStringLiteral("8"));
}

// Company rows belong to a directory id, not to a directory name: 阿里 appears twice, once for each
// of the two directories called 门店.
void CustomerGroupsTest::companiesAreCountedPerDirectoryById()
{
    TFCompanyUser window;
    window.show();
    counted(&window);
    PagedQueryModel* companies = window.companies();
    QCOMPARE(companies->rowCount(), 4);
    QCOMPARE(window.L_CompanyNum->text(), QStringLiteral("公司总数：4"));
    // Comes to 2 + 2 + 1 + 2 = 7: the eight customers less the one whose directory does not exist.
    int sum = 0;
    QSet<QPair<int, QString>> rows;
    for (int row = 0; row < companies->rowCount(); ++row) {
        sum += companies->value(row, QStringLiteral("contactNum")).toInt();
        rows << qMakePair(companies->value(row, QStringLiteral("ClassId")).toInt(),
            companies->value(row, QStringLiteral("customCompany")).toString());
    }
    // Every customer with a directory, once.
    QCOMPARE(sum,
        pythonQuery(
            QStringLiteral("select count(*) from S_CustomInfo where NodeId in (select ClassId from S_ClassType)"))
            .at(0)
            .toArray()
            .at(0)
            .toInt());
    QVERIFY(rows.contains(qMakePair(m_shop1, QStringLiteral("阿里"))));
    QVERIFY(rows.contains(qMakePair(m_shop1, QStringLiteral("未知"))));
    QVERIFY(rows.contains(qMakePair(m_shop2, QStringLiteral("阿里"))));
    QCOMPARE(
        window.DBGE_company->columnTitle(window.DBGE_company->visibleColumns().value(0)), QStringLiteral("所属目录"));
}

// Checks the window in the moment before the background grouping has delivered, then again
// afterwards. Nothing may process events between show() and the first checks, or the result could
// already be in.
void CustomerGroupsTest::companiesAreGroupedOnAWorker()
{
    // Attached before the window exists, so that statements issued while it opens are recorded
    // too.
    StatementLog log(db());
    TFCompanyUser window;
    window.show();
    // There at once, grouping: no rows yet, a line over them that says so, the busy cursor over the window.
    QVERIFY(window.DBGE_company->isCounting());
    QCOMPARE(window.companies()->rowCount(), 0);
    QCOMPARE(window.cursor().shape(), Qt::BusyCursor);
    // Waits for the grouping to arrive; the row count, label and cursor are settled only after
    // this.
    QVERIFY(waitCounted(&window));
    QCOMPARE(window.companies()->rowCount(), 4);
    QCOMPARE(window.L_CompanyNum->text(), QStringLiteral("公司总数：4"));
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    // The window's connection pages the rows it was handed; it never groups the book itself.
    for (const QString& sql : log.containing(QStringLiteral("group by")))
        QVERIFY2(!sql.contains(QLatin1String("S_CustomInfo"), Qt::CaseInsensitive), qPrintable(sql));
    // In the order of directory and name, as before.
    QStringList order;
    // Builds keys such as "门店/阿里" from the directory path and the company, then compares them with
    // a sorted copy. The sort goes by character code, so the model has to deliver its rows in that
    // same order.
    for (int row = 0; row < window.companies()->rowCount(); ++row)
        order << window.companies()->value(row, QStringLiteral("nodePath")).toString() + QLatin1Char('/')
                + window.companies()->value(row, QStringLiteral("customCompany")).toString();
    QStringList sorted = order;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(order, sorted);
}

// Walks through every company row and checks that the customers listed below are the very ones its
// number counted, compared by id and not just by how many there are.
void CustomerGroupsTest::choosingACompanyListsExactlyWhatItCounted()
{
    TFCompanyUser window;
    window.show();
    counted(&window);
    PagedQueryModel* companies = window.companies();
    // Keyed by directory id and company name together, since 阿里 alone would be ambiguous.
    QHash<QPair<int, QString>, QList<int>> expected {{{m_shop1, QStringLiteral("阿里")}, m_ali1},
        {{m_shop1, QStringLiteral("未知")}, m_none1}, {{m_shop2, QStringLiteral("阿里")}, m_ali2}};
    for (int row = 0; row < companies->rowCount(); ++row) {
        // Making a row current is what fills the customer list, so the ids are read after it.
        window.DBGE_company->setCurrentRow(row);
        const QList<int> ids = listedIds(window.customers());
        QCOMPARE(int(ids.size()), companies->value(row, QStringLiteral("contactNum")).toInt());
        const auto key = qMakePair(companies->value(row, QStringLiteral("ClassId")).toInt(),
            companies->value(row, QStringLiteral("customCompany")).toString());
        // This row merges ALI and ali, and either spelling may stand for the group, so it is
        // recognised by its directory alone.
        if (key.first == m_head) {
            QCOMPARE(ids, m_headAli);
            continue;
        }
        QList<int> want = expected.value(key);
        std::sort(want.begin(), want.end());
        QCOMPARE(ids, want);
    }
}

void CustomerGroupsTest::directoriesShowTheirPath()
{
    // Two "A类客户" under different cities, one a level further down, and one whose parent is gone.
    const int shenzhen = CustomerFixture::addDirectory(QStringLiteral("深圳"));
    const int guangzhou = CustomerFixture::addDirectory(QStringLiteral("广州"));
    const int tianhe = CustomerFixture::addDirectory(QStringLiteral("天河"), guangzhou);
    const int szA = CustomerFixture::addDirectory(QStringLiteral("A类客户"), shenzhen);
    const int thA = CustomerFixture::addDirectory(QStringLiteral("A类客户"), tianhe);
    const int orphan = CustomerFixture::addDirectory(QStringLiteral("A类客户"), 9999);
    // One company name in three directories of the same name: only the path can tell the rows
    // apart on screen.
    for (int node : {szA, thA, orphan})
        CustomerFixture::addCustomer(QStringLiteral("客户%1").arg(node), node, {{"CustomCompany", "华为"}});
    TFCompanyUser window;
    window.show();
    counted(&window);
    PagedQueryModel* companies = window.companies();
    DataGrid* grid = window.DBGE_company;
    // The first column as displayed, given as a model column number, so the text read below is the
    // one the user sees and not the raw field.
    const int shown = grid->visibleColumns().value(0);
    QCOMPARE(grid->columnTitle(shown), QStringLiteral("所属目录"));
    // Keyed by id, because the directory names repeat.
    QHash<int, QString> paths;
    for (int row = 0; row < companies->rowCount(); ++row)
        paths.insert(companies->value(row, QStringLiteral("ClassId")).toInt(), companies->displayText(row, shown));
    QCOMPARE(paths.value(szA), QStringLiteral("深圳/A类客户"));
    // Two levels of parents are followed, from 天河 up to 广州, and written from the top down.
    QCOMPARE(paths.value(thA), QStringLiteral("广州/天河/A类客户"));
    // Parent 9999 does not exist, so the path starts at the directory itself and the row is still
    // listed.
    QCOMPARE(paths.value(orphan), QStringLiteral("A类客户"));
    QCOMPARE(paths.value(m_shop1), QStringLiteral("门店"));
}

void CustomerGroupsTest::filterIsBoundAndClearShowsAll()
{
    TFCompanyUser window;
    window.show();
    counted(&window);
    window.E_company->insert(QStringLiteral("阿"));
    window.BB_Query->click();
    counted(&window);
    // Part of a name is enough: 阿 finds 阿里 in both shops.
    QCOMPARE(window.companies()->rowCount(), 2);
    // This is the label shown for customers with no company, not a stored value, and the filter
    // has to find them by it.
    window.E_company->setText(QStringLiteral("未知"));
    window.BB_Query->click();
    counted(&window);
    QCOMPARE(window.companies()->rowCount(), 1);
    // No row was chosen by hand: the customers of the first company row are listed as soon as the
    // count is in.
    QCOMPARE(listedIds(window.customers()), m_none1);
    // A quote or a wildcard is a character of the name.
    window.E_company->setText(QStringLiteral("'%"));
    window.BB_Query->click();
    counted(&window);
    QCOMPARE(window.companies()->rowCount(), 0);
    // With no company row left, the customer list must empty too and not keep the customers of the
    // previous filter.
    QCOMPARE(window.customers()->rowCount(), 0);
    // The count label stays as it was when the window opened.
    QCOMPARE(window.L_CompanyNum->text(), QStringLiteral("公司总数：4"));
    window.BB_Clear->click();
    counted(&window);
    QVERIFY(window.E_company->text().isEmpty());
    QCOMPARE(window.companies()->rowCount(), 4);
}

// The two customers without a company differ in what hangs on them: the first has a sale and must
// survive, the second has only a history record and is deleted together with it.
void CustomerGroupsTest::deleteKeepsCustomersWithSalesAndRecounts()
{
    Db::exec(
        db(), QStringLiteral("insert into S_SaleMaster (SaleNo, CustomID) values ('202406010001', ?)"), {m_none1[0]});
    Db::exec(db(),
        QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime) values (?, '0000001', "
                       "'2024-01-01 00:00:00')"),
        {m_none1[1]});
    TFCompanyUser window;
    window.show();
    counted(&window);
    window.E_company->setText(QStringLiteral("未知"));
    window.BB_Query->click();
    counted(&window);
    // Nothing selected.
    window.DBGE_list->view()->clearSelection();
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请先选中要删除的记录。"));
    window.BB_Delete->click();
    counted(&window);
    window.DBGE_list->view()->selectAll();
    // Expected in this order: the question, answered with yes, then the notice that one of the two
    // selected customers was kept.
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("有1个客户有销售记录，不能删除，已保留。"));
    window.BB_Delete->click();
    counted(&window);
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where CustomId = ?"), {m_none1[0]}),
        1);
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where CustomId = ?"), {m_none1[1]}),
        0);
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select count(*) from S_CustomHistory where CustomId = ?"), {m_none1[1]}),
        0);
    // The company row counts again and lists what is left.
    QCOMPARE(window.companies()->value(0, QStringLiteral("contactNum")).toInt(), 1);
    QCOMPARE(listedIds(window.customers()), QList<int> {m_none1[0]});
    // Deleting has to raise the flag that customer data has changed.
    QVERIFY(DM_ADOConn->GetCustomChange());
}

// Adding from a company row opens a new card already filled with that company, its address as
// found on an existing customer, and the directory of the row.
void CustomerGroupsTest::addStartsACardOfTheCompanyInItsDirectory()
{
    Db::exec(db(),
        QStringLiteral("update S_CustomInfo set CompanyAddress = '文一路1号', userDefField3 = '0571' where "
                       "CustomId = ?"),
        {m_ali2[0]});
    TFCompanyUser window;
    window.show();
    counted(&window);
    int row = -1;
    // Searched by directory id, as the name 阿里 occurs in both shops; the second shop has only this
    // one company.
    for (int r = 0; r < window.companies()->rowCount(); ++r) {
        if (window.companies()->value(r, QStringLiteral("ClassId")).toInt() == m_shop2)
            row = r;
    }
    QVERIFY(row >= 0);
    window.DBGE_company->setCurrentRow(row);
    // Values are copied out while the card is open and compared afterwards. An assertion that
    // failed inside the callback would leave only the callback, and the card would stay open.
    QVariantMap seen;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        seen.insert(QStringLiteral("title"), card->windowTitle());
        seen.insert(QStringLiteral("mode"), card->mode());
        for (const char* f : {"CustomCompany", "CompanyAddress", "NodeId"})
            seen.insert(QString::fromLatin1(f), card->record().value(QString::fromLatin1(f)));
        QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("BB_Close")), Qt::LeftButton);
    });
    // Other messages raised along the way, for instance on closing the card, are answered with no,
    // so nothing is saved.
    m_fx->messages().allowOthers(mrNo);
    window.BB_Add->click();
    QCOMPARE(seen.value(QStringLiteral("title")).toString(), QStringLiteral("新增客户资料"));
    QCOMPARE(seen.value(QStringLiteral("CustomCompany")).toString(), QStringLiteral("阿里"));
    QCOMPARE(seen.value(QStringLiteral("CompanyAddress")).toString(), QStringLiteral("文一路1号"));
    QCOMPARE(seen.value(QStringLiteral("NodeId")).toInt(), m_shop2);
}

void CustomerGroupsTest::editedCompanyIsCountedAgain()
{
    TFCompanyUser window;
    window.show();
    counted(&window);
    window.E_company->setText(QStringLiteral("未知"));
    window.BB_Query->click();
    counted(&window);
    QCOMPARE(window.customers()->rowCount(), 2);
    // Remembered before the edit, since the customer will have left this list when it is checked.
    const int id = window.customers()->value(1, QStringLiteral("CustomId")).toInt();
    window.DBGE_list->setCurrentRow(1);
    QString title;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        title = card->windowTitle();
        card->setFieldValue(QStringLiteral("CustomCompany"), QStringLiteral("新公司"));
        QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("BB_SaveClose")), Qt::LeftButton);
    });
    // Registered before the edit button is clicked, because the card opens, saves and reports all
    // within that click.
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    window.BB_Edit->click();
    counted(&window);
    QCOMPARE(title, QStringLiteral("编辑客户资料"));
    // The customer left the row: it counts and lists the one left.
    QCOMPARE(window.companies()->value(0, QStringLiteral("contactNum")).toInt(), 1);
    QVERIFY(!listedIds(window.customers()).contains(id));
    window.BB_Clear->click();
    counted(&window);
    // The four rows from the start plus the new company. The row for no company stays, as it still
    // has one customer.
    QCOMPARE(window.companies()->rowCount(), 5);
}

void CustomerGroupsTest::changedLayoutIsAskedAboutAndRestored()
{
    {
        auto* window = new TFCompanyUser;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QHeaderView* header = window->DBGE_list->view()->horizontalHeader();
        // moveSection() takes positions on screen while columnOf() gives the model column, so
        // visualIndex() translates. Moving the name to the front is the change that makes the
        // window ask when it closes.
        header->moveSection(header->visualIndex(window->DBGE_list->columnOf(QStringLiteral("CustomName"))), 0);
        m_fx->messages().expect(MsgIcon::Question, QStringLiteral("列表布局已经改变，保存当前布局吗？"), mrYes);
        window->close();
        // No event loop runs here to carry out deferred deletes, so they are delivered by hand and
        // the first window can go before the second one opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A fresh window, so the column order can only come from the saved layout.
    TFCompanyUser again;
    again.show();
    const QList<int> order = again.DBGE_list->visibleColumns();
    QCOMPARE(again.DBGE_list->columnTitle(order.first()), QStringLiteral("姓名"));
}

void CustomerGroupsTest::companiesShowEveryColumnBesideTheScrollBar()
{
    // More companies than the list shows at once, under a directory a level down, with long names.
    const int city = CustomerFixture::addDirectory(QStringLiteral("华南区域客户"));
    const int node = CustomerFixture::addDirectory(QStringLiteral("深圳市重点客户"), city);
    for (int i = 0; i < 40; ++i) {
        // Gives the companies 1, 2 or 3 customers in turn: company 0 gets one, company 1 two,
        // company 2 three, company 3 one again.
        for (int j = 0; j <= i % 3; ++j) {
            CustomerFixture::addCustomer(QStringLiteral("客户%1-%2").arg(i).arg(j), node,
                {{"CustomCompany", QStringLiteral("深圳市南山区科技园第%1电子有限公司").arg(i)}});
        }
    }
    // At the size it opens with, on the test's 1366 x 768 screen.
    auto* window = new TFCompanyUser;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTableView* view = window->DBGE_company->view();
    // Retries until the bar appears, which takes the place of waiting for the count: the list is
    // empty until the grouping arrives. Measured earlier, the columns would still have the full
    // width without the bar.
    QTRY_VERIFY(view->verticalScrollBar()->isVisible());
    for (int column : window->DBGE_company->visibleColumns()) {
        const QString title = window->DBGE_company->columnTitle(column);
        // In sight beside the scroll bar, its texts whole.
        const QRect cell = view->visualRect(window->companies()->index(0, column));
        // Cell and viewport use the same coordinates, and the viewport ends where the scroll bar
        // begins, so a cell inside it is not covered.
        QVERIFY2(view->viewport()->rect().contains(cell),
            qPrintable(QStringLiteral("%1 at %2 to %3, the list %4 wide")
                           .arg(title)
                           .arg(cell.left())
                           .arg(cell.right())
                           .arg(view->viewport()->width())));
        // The directory path may be shortened when it is long; the other columns must show their
        // texts in full.
        if (title != QLatin1String("所属目录")) {
            const QStringList cut = GridText::cutShort(window->DBGE_company, title);
            QVERIFY2(cut.isEmpty(), qPrintable(title + QStringLiteral(": ") + cut.join(QStringLiteral(" | "))));
        }
    }
    // A maximum of 0 means there is nothing to scroll to sideways.
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    window->close();
}

// The class is declared in this source file and uses Q_OBJECT, so the generated moc code has to be
// included below it.
ORVANE_TEST_CLASS(CustomerGroupsTest)
#include "tst_customergroups.moc"
