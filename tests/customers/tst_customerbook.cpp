/*
 * Checks the customer book's database operations without any window: deleting one or many
 * customers, refreshing derived columns, moving between directories, staging a group message and
 * storing the days without contact. Tests put rows straight into the tables, call CustomerBook and
 * count what is left. The deletes get the most attention, because a customer's history, calls and
 * reminders lie in separate tables and have to go together or stay together. Failures are produced
 * by triggers on S_CustomInfo that abort the delete. Each test gets a fresh fixture with one
 * directory.
 */
#include "core/logic/Pinyin.h"
#include "core/logic/UnitDM.h"
#include "customers/logic/CustomerBook.h"
#include "followup/FollowupCalendar.h"
#include "followup/logic/CalendarStore.h"
#include "platform/logic/Database.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/TestMain.h"

#include <QtTest>

namespace {

// Asks DM_ADOConn on each call instead of keeping a connection, which could outlast the fixture it
// belongs to.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Adds a history row and returns its id. The id is read back as the highest one in the table,
// which holds as long as new rows get rising ids and nothing else inserts in between.
int addHistory(int customId, const QString& recNo)
{
    Db::exec(db(), QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime) values (?, ?, ?)"),
        {customId, recNo, QStringLiteral("2024-01-01 10:00:00")});
    return Db::scalar(db(), QStringLiteral("select max(CHistoryID) from S_CustomHistory")).toInt();
}

// Adds a reminder of the given kind, with key in UserField1 naming its owner. Record ids come from
// a static counter, so the first is 101 and they keep rising across the tests of one run. The date
// is fixed at 2 January 2024, the day a test has to activate to see these events in a
// CalendarStore.
void addEvent(const QString& kind, const QString& key)
{
    static int recordId = 100;
    Db::exec(db(),
        QStringLiteral("insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, UserField0, "
                       "UserField1) values (?, ?, ?, 1, ?, ?, ?)"),
        {++recordId, QStringLiteral("2024-01-02 10:00:00"), QStringLiteral("2024-01-02 10:30:00"),
            QStringLiteral("提醒"), kind, key});
}

// Counts reminders by kind and key together. The key alone would not do, since a history id and a
// customer id can be the same number.
int events(const QString& kind, const QString& key)
{
    return CustomerFixture::count(
        QStringLiteral("select count(*) from Events where UserField0 = ? and UserField1 = ?"), {kind, key});
}

} // namespace

class CustomerBookTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void deleteTakesHistoryCallsAndRemindersAlong();
    void deleteRefusesACustomerWithSales();
    void deleteRollsBackOnFailure();
    void deleteClearsTheCalendarsLoadedReminders();
    void manyDeletesAreOneTransaction();
    void derivedColumnsFollowWhatWasStored();
    void moveChangesTheMainDirectoryOnly();
    void stagingKeepsOneRowPerMobileAndCountsTheRest();
    void daysWithoutContact();

private:
    std::unique_ptr<CustomerFixture> m_fx;
    int m_dir = 0;
};

void CustomerBookTest::init()
{
    // The old fixture is released before the new one is built. The assignment below on its own
    // would construct the new one first, and both would exist for a moment.
    m_fx.reset();
    m_fx = std::make_unique<CustomerFixture>();
    m_dir = CustomerFixture::addDirectory(QStringLiteral("老客户"));
}

void CustomerBookTest::cleanup()
{
    // The folder goes first, so that a failed check leaves no data module behind for the next test.
    const bool kept = m_fx->messages().verify();
    // Both the verdict and this text come from the fixture, so they are copied out before it is
    // released.
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    QVERIFY2(kept, qPrintable(problems));
}

// Gives one customer a row in each dependent table and a second customer rows of the same sort,
// then deletes the first. The second one's rows show that the delete is bound to the customer and
// does not empty the tables.
void CustomerBookTest::deleteTakesHistoryCallsAndRemindersAlong()
{
    const int gone = CustomerFixture::addCustomer(QStringLiteral("要删除的"), m_dir);
    const int kept = CustomerFixture::addCustomer(QStringLiteral("留下的"), m_dir);
    const int contact = addHistory(gone, QStringLiteral("1"));
    const int notice = addHistory(gone, QStringLiteral("notice"));
    const int keptContact = addHistory(kept, QStringLiteral("1"));
    // Kinds '1' and '5' are keyed by the history row, kinds '2' and '3' by the customer. The
    // delete therefore has to find the first two through the customer's history ids.
    addEvent(QStringLiteral("1"), QString::number(contact));
    addEvent(QStringLiteral("5"), QString::number(notice));
    addEvent(QStringLiteral("2"), QString::number(gone));
    addEvent(QStringLiteral("3"), QString::number(gone));
    addEvent(QStringLiteral("1"), QString::number(keptContact));
    addEvent(QStringLiteral("2"), QString::number(kept));
    Db::exec(
        db(), QStringLiteral("insert into S_TelRecord (CustomId, userDefField1) values (?, '13800001111')"), {gone});
    // A call that belongs to no customer. It must survive, which is why the total count of
    // S_TelRecord below is 1 and not 0.
    Db::exec(db(), QStringLiteral("insert into S_TelRecord (CustomId, userDefField1) values (-1, '13800002222')"));
    Db::exec(db(), QStringLiteral("insert into S_PrintCoverTemp (customId) values (?)"), {gone});

    QString error;
    // No calendar is passed here, so this covers the tables alone; the loaded calendar has its own
    // test.
    QCOMPARE(CustomerBook::deleteCustomer(db(), gone, nullptr, &error), CustomerBook::DeleteOutcome::Deleted);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where CustomId = ?"), {gone}), 0);
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select count(*) from S_CustomHistory where CustomId = ?"), {gone}), 0);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_TelRecord where CustomId = ?"), {gone}), 0);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_TelRecord")), 1);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_PrintCoverTemp")), 0);
    QCOMPARE(events(QStringLiteral("1"), QString::number(contact)), 0);
    QCOMPARE(events(QStringLiteral("5"), QString::number(notice)), 0);
    QCOMPARE(events(QStringLiteral("2"), QString::number(gone)), 0);
    QCOMPARE(events(QStringLiteral("3"), QString::number(gone)), 0);
    QCOMPARE(events(QStringLiteral("1"), QString::number(keptContact)), 1);
    QCOMPARE(events(QStringLiteral("2"), QString::number(kept)), 1);
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select count(*) from S_CustomHistory where CustomId = ?"), {kept}), 1);
}

// One sale is enough to refuse the delete. The outcome is HasSales and not Failed, and the
// customer, the history and the reminder all stay.
void CustomerBookTest::deleteRefusesACustomerWithSales()
{
    const int buyer = CustomerFixture::addCustomer(QStringLiteral("买过的"), m_dir);
    addHistory(buyer, QStringLiteral("1"));
    addEvent(QStringLiteral("2"), QString::number(buyer));
    Db::exec(db(), QStringLiteral("insert into S_SaleMaster (SaleNo, CustomID) values ('202401010001', ?)"), {buyer});
    QCOMPARE(CustomerBook::deleteCustomer(db(), buyer), CustomerBook::DeleteOutcome::HasSales);
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where CustomId = ?"), {buyer}), 1);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomHistory")), 1);
    QCOMPARE(events(QStringLiteral("2"), QString::number(buyer)), 1);
}

void CustomerBookTest::deleteRollsBackOnFailure()
{
    const int customer = CustomerFixture::addCustomer(QStringLiteral("删不掉"), m_dir);
    addHistory(customer, QStringLiteral("1"));
    // The last step fails: nothing before it may stay deleted.
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger no_delete before delete on S_CustomInfo begin "
                       "select raise(abort, '记录已锁定'); end")));
    QString error;
    QCOMPARE(CustomerBook::deleteCustomer(db(), customer, nullptr, &error), CustomerBook::DeleteOutcome::Failed);
    // The text given to raise() in the trigger has to reach the caller, so that the user can be
    // told the reason.
    QVERIFY(error.contains(QStringLiteral("记录已锁定")));
    // The history row is back, or was not lost, although the customer's own row was the one that
    // refused.
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomHistory")), 1);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo")), 1);
}

// Passes a calendar whose store has the reminders in memory. A successful delete has to take them
// out there as well as in the table, otherwise the calendar would go on showing reminders of a
// customer who no longer exists.
void CustomerBookTest::deleteClearsTheCalendarsLoadedReminders()
{
    const int gone = CustomerFixture::addCustomer(QStringLiteral("要删除的"), m_dir);
    const int kept = CustomerFixture::addCustomer(QStringLiteral("留下的"), m_dir);
    const int contact = addHistory(gone, QStringLiteral("1"));
    addEvent(QStringLiteral("1"), QString::number(contact));
    addEvent(QStringLiteral("3"), QString::number(gone));
    addEvent(QStringLiteral("2"), QString::number(kept));
    // The store works on the same database connection, by its name, and so sees the rows added
    // above.
    CalendarStore store(db().connectionName());
    QVERIFY(store.connectStore());
    FollowupCalendar calendar(&store);
    // Matches the start date that addEvent writes. The three events of that day are loaded: two of
    // the customer to delete, one of the other.
    QVERIFY(store.setActiveDate(QDate(2024, 1, 2)));
    QCOMPARE(store.events().size(), 3);
    QString error;
    QCOMPARE(CustomerBook::deleteCustomer(db(), gone, &calendar, &error), CustomerBook::DeleteOutcome::Deleted);
    QCOMPARE(store.events().size(), 1);
    // UserField[1] is the key column, so the event left over is the kept customer's.
    QCOMPARE(store.events().first().UserField[1], QString::number(kept));
    // A delete that fails leaves the calendar as it was, in the table and in the store.
    addHistory(kept, QStringLiteral("1"));
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger no_delete before delete on S_CustomInfo begin "
                       "select raise(abort, '记录已锁定'); end")));
    QCOMPARE(CustomerBook::deleteCustomer(db(), kept, &calendar, &error), CustomerBook::DeleteOutcome::Failed);
    QCOMPARE(store.events().size(), 1);
    QCOMPARE(events(QStringLiteral("2"), QString::number(kept)), 1);
}

// Runs three passes over the same five customers: one cancelled, one failing on the last customer,
// one going through. The first two must leave all five with their events and histories, which is
// also what the next pass starts from.
void CustomerBookTest::manyDeletesAreOneTransaction()
{
    QList<int> ids;
    for (int i = 0; i < 5; ++i) {
        ids << CustomerFixture::addCustomer(QStringLiteral("客户%1").arg(i), m_dir);
        addEvent(QStringLiteral("2"), QString::number(ids.last()));
        addHistory(ids.last(), QStringLiteral("1"));
    }
    // The second customer has a sale and is to be passed over without stopping the others.
    Db::exec(db(), QStringLiteral("insert into S_SaleMaster (SaleNo, CustomID) values ('202401010001', ?)"), {ids[1]});

    // Cancelled half-way: the first ones deleted so far come back.
    auto cancelAtThree = [](int done, int) { return done < 3; };
    CustomerBook::DeleteResult cancelled = CustomerBook::deleteCustomers(db(), ids, cancelAtThree);
    QVERIFY(cancelled.cancelled);
    // Reports zero although the run was already under way, because the rollback undid what had
    // been deleted.
    QCOMPARE(cancelled.deleted, 0);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo")), 5);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from Events")), 5);

    // A failure on the last one takes back every other delete.
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger no_delete before delete on S_CustomInfo when old.CustomId = %1 begin "
                       "select raise(abort, '记录已锁定'); end")
            .arg(ids[4])));
    // The trigger fires for ids[4] alone, so the earlier customers are worked through before the
    // error occurs.
    CustomerBook::DeleteResult failed = CustomerBook::deleteCustomers(db(), ids);
    QVERIFY(!failed.ok);
    QVERIFY(failed.error.contains(QStringLiteral("记录已锁定")));
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo")), 5);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomHistory")), 5);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from Events")), 5);

    QVERIFY(Db::exec(db(), QStringLiteral("drop trigger no_delete")));
    QList<int> seen;
    CustomerBook::DeleteResult done = CustomerBook::deleteCustomers(db(), ids, [&](int n, int total) {
        seen << n;
        // Agrees as long as the count stays within the total; a count running past it would cancel
        // the run and fail the checks below.
        return n <= total;
    });
    QVERIFY2(done.ok, qPrintable(done.error));
    // Four deleted and one with sales make five. Progress counts the refused customer too, so the
    // last value seen is 5.
    QCOMPARE(done.deleted, 4);
    QCOMPARE(done.withSales, 1);
    QCOMPARE(seen.last(), 5);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo")), 1);
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select count(*) from S_CustomHistory where CustomId <> ?"), {ids[1]}),
        0);
    // Five reminders were added, one for each customer; the one left belongs to the customer with
    // the sale.
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from Events")), 1);
    QCOMPARE(events(QStringLiteral("2"), QString::number(ids[1])), 1);
}

void CustomerBookTest::derivedColumnsFollowWhatWasStored()
{
    // NAMEPY and MobileType are stored with values that do not fit the name and number, so a
    // refresh that did nothing would be noticed.
    const int a = CustomerFixture::addCustomer(QStringLiteral("张三"), m_dir,
        {{"CustomCompany", QStringLiteral("华东贸易")}, {"mobileNo", "13912345678"}, {"NAMEPY", "OLD"},
            {"MobileType", QStringLiteral("联通")}});
    // The apostrophe would break a statement that pasted the name into its SQL.
    const int b = CustomerFixture::addCustomer(QStringLiteral("O'Neil 李"), m_dir, {{"mobileNo", ""}});
    QString error;
    // The id 999999 belongs to no customer; it must not turn the whole refresh into a failure.
    QVERIFY2(
        CustomerBook::refreshDerived(db(), {a, b, 999999}, CustomerBook::Derived::Initials, &error), qPrintable(error));
    // The column name is spliced in because a placeholder can stand for values but not for
    // identifiers; the id is bound.
    auto text = [](const char* column, int id) {
        return Db::scalar(
            db(), QStringLiteral("select %1 from S_CustomInfo where CustomId = ?").arg(QLatin1String(column)), {id})
            .toString();
    };
    // One letter for each character: 张三 gives ZS, 华东贸易 gives HDMY.
    QCOMPARE(text("NAMEPY", a), QStringLiteral("ZS"));
    QCOMPARE(text("COMPANYPY", a), QStringLiteral("HDMY"));
    QCOMPARE(text("NAMEPY", b), searchInitials(QStringLiteral("O'Neil 李")));
    QCOMPARE(text("MobileType", a), QStringLiteral("联通")); // initials only
    QVERIFY2(CustomerBook::refreshDerived(db(), {a, b}, CustomerBook::Derived::Carrier, &error), qPrintable(error));
    QCOMPARE(text("MobileType", a), QStringLiteral("移动"));
    // An empty number has no carrier, so the column is empty and not left to a guess.
    QCOMPARE(text("MobileType", b), QString());
}

void CustomerBookTest::moveChangesTheMainDirectoryOnly()
{
    const int other = CustomerFixture::addDirectory(QStringLiteral("新客户"));
    // MyDbField3 gets a value of its own, so that a move which touched this column would show at
    // the end.
    const int a = CustomerFixture::addCustomer(QStringLiteral("甲"), m_dir, {{"MyDbField3", "\"7\","}});
    const int b = CustomerFixture::addCustomer(QStringLiteral("乙"), m_dir);
    const int c = CustomerFixture::addCustomer(QStringLiteral("丙"), m_dir);
    // Returns the number of customers moved. The one not named in the list must keep its
    // directory.
    QCOMPARE(CustomerBook::moveCustomers(db(), {a, c}, other), 2);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where NodeId = ?"), {other}), 2);
    // count returns the single number a query yields, here the NodeId itself.
    QCOMPARE(CustomerFixture::count(QStringLiteral("select NodeId from S_CustomInfo where CustomId = ?"), {b}), m_dir);
    QCOMPARE(Db::scalar(db(), QStringLiteral("select MyDbField3 from S_CustomInfo where CustomId = ?"), {a}).toString(),
        QStringLiteral("\"7\","));
}

void CustomerBookTest::stagingKeepsOneRowPerMobileAndCountsTheRest()
{
    // Left from an earlier message. Staging has to clear it, or the final check for a single row
    // would fail.
    Db::exec(db(), QStringLiteral("insert into Temp_Ready_sms (mobileNo) values ('old row')"));
    const int a = CustomerFixture::addCustomer(QStringLiteral("甲"), m_dir,
        {{"mobileNo", "13800001111"}, {"MobileType", "移动"}, {"CustomPosition", "经理"}, {"CustomSex", "男"},
            {"MyField10", "老甲"}, {"NowPoint", 12.5}});
    // A mobile number of blanks counts as none. This customer and the next, who has no number at
    // all, make the two skipped.
    const int b = CustomerFixture::addCustomer(QStringLiteral("乙"), m_dir, {{"mobileNo", "  "}});
    const int c = CustomerFixture::addCustomer(QStringLiteral("丙"), m_dir);
    const CustomerBook::Staged staged = CustomerBook::stageGroupMessage(db(), {a, b, c});
    QVERIFY(staged.ok);
    QCOMPARE(staged.staged, 1);
    QCOMPARE(staged.skipped, 2);
    // Read without a filter, so a second row of any origin would show. StrDef1 takes MyField10,
    // and StrDef2 takes NowPoint as text with two decimals: 12.5 becomes 12.50.
    QSqlQuery q = Db::query(db(),
        QStringLiteral(
            "select mobileNo, CustomName, MobileType, CustomPosition, CustomSex, StrDef1, StrDef2, nodeName, "
            "SmsInfo from Temp_Ready_sms"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("13800001111"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("甲"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("移动"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("经理"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("男"));
    QCOMPARE(q.value(5).toString(), QStringLiteral("老甲"));
    QCOMPARE(q.value(6).toString(), QStringLiteral("12.50"));
    QCOMPARE(q.value(7).toString(), QStringLiteral("老客户"));
    QVERIFY(q.value(8).isNull());
    QVERIFY(!q.next());
}

void CustomerBookTest::daysWithoutContact()
{
    QVERIFY(CustomerBook::setDaysWithoutContact(db(), QStringLiteral("45")));
    QCOMPARE(CustomerBook::daysWithoutContact(db()), 45);
    // Text that is not a number is accepted without an error and reads back as 0.
    QVERIFY(CustomerBook::setDaysWithoutContact(db(), QStringLiteral("abc")));
    QCOMPARE(CustomerBook::daysWithoutContact(db()), 0);
}

ORVANE_TEST_CLASS(CustomerBookTest)
#include "tst_customerbook.moc"
