/*
 * Checks the window that lists customers sharing a mobile number, name, telephone or e-mail
 * address. The seeded customers include near misses such as blanks, nulls and pairs that look
 * alike only when joined. The list is compared with groups worked out here in C++ and with
 * customers named by hand, so a mistake in one of these does not hide in the other. Further tests
 * delete and edit through the window, with the answers to its dialogs queued beforehand, and check
 * the list, the dependent tables and the change reported to the caller.
 */
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/ViewRepeat.h"
#include "customers/logic/ManagerQueries.h"
#include "platform/DataGrid.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

using Kind = ManagerQueries::RepeatKind;
// Lets the enum travel through the data table of Qt Test. The macro has to stand outside any
// namespace and needs the type complete.
Q_DECLARE_METATYPE(ManagerQueries::RepeatKind)

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Gives the ids in the order of the list; sort them before comparing them as a set.
QList<int> listedIds(TFViewRepeat* window)
{
    QList<int> ids;
    for (int row = 0; row < window->model()->rowCount(); ++row)
        ids << window->model()->value(row, QStringLiteral("CustomId")).toInt();
    return ids;
}

// The customers sharing the key with another customer, grouped here from the plain rows: texts compared without
// case, blank keys left out, a pair of name and telephone compared as a pair.
QList<int> sharedKeys(const QStringList& columns)
{
    // The key is a list of texts, not one joined text: 张三1 with 234 and 张三 with 1234 would both
    // join to 张三1234, but stay apart as lists.
    QHash<QStringList, QList<int>> groups;
    QSqlQuery q = Db::query(db(), QStringLiteral("select CustomId, %1 from S_CustomInfo").arg(columns.join(',')));
    while (q.next()) {
        QStringList key;
        bool blank = false;
        for (int i = 0; i < columns.size(); ++i) {
            const QString value = q.value(i + 1).toString();
            // One blank part rules out the whole pair. Null counts as blank too, since it reads as
            // an empty text. The trimming serves this test alone; the key below keeps its blanks.
            blank = blank || value.trimmed().isEmpty();
            key << value.toLower();
        }
        if (!blank)
            groups[key] << q.value(0).toInt();
    }
    QList<int> ids;
    for (const QList<int>& group : std::as_const(groups)) {
        // A customer alone in a group shares the key with nobody.
        if (group.size() > 1)
            ids += group;
    }
    // The hash has no fixed order, so the ids are sorted to make them comparable.
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

// Every test starts with a new fixture and the same customers, which it addresses by the short
// keys of init instead of their ids.
class ViewRepeatTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void eachKindListsTheCustomersSharingItsKey_data();
    void eachKindListsTheCustomersSharingItsKey();
    void nameAndTelephoneCompareThePair();
    void opensOnTheMobilesWithTheirCount();
    void deleteTakesTheCustomersDependentsAndKeepsSales();
    void cancelledAnswerDeletesNothing();
    void aCustomerEditedOutOfTheKindLeavesTheList();

private:
    std::unique_ptr<CustomerFixture> m_fx;
    int m_dir = 0;
    // From the key of a row in init to its CustomId. The two customers without a name are not in
    // it.
    QHash<QString, int> m_ids;
};

void ViewRepeatTest::init()
{
    m_fx = std::make_unique<CustomerFixture>();
    m_dir = CustomerFixture::addDirectory(QStringLiteral("客户"));
    struct Row
    {
        const char* key;
        const char* name;
        const char* mobile;
        const char* tel;
        const char* email;
    };
    // zhang and zhangB agree in all fields except the case of the e-mail address. zhang1 and
    // zhangC differ in name and telephone but join to the same text. wang and zhao share just the
    // prefix 0571-, tel1 and tel2 just the telephone. The blank rows, one with a single space as
    // mobile, must not count as sharing anything.
    const Row rows[] = {
        {"zhang", "张三", "13800001111", "0571-1234", "zs@example.com"},
        {"zhangB", "张三", "13800001111", "0571-1234", "ZS@example.com"},
        {"wang", "王五", "13900002222", "0571-9999", ""},
        {"zhao", "赵六", "", "0571-8888", ""},
        {"zhang1", "张三1", "", "234", " "},
        {"zhangC", "张三", "", "1234", " "},
        {"blank1", "", "", "", ""},
        {"blank2", "", " ", "", ""},
        {"tel1", "钱七", "", "88886666", ""},
        {"tel2", "孙八", "13700003333", "88886666", ""},
    };
    for (const Row& r : rows) {
        m_ids.insert(QString::fromLatin1(r.key),
            CustomerFixture::addCustomer(QString::fromUtf8(r.name), m_dir,
                {{"mobileNo", QString::fromUtf8(r.mobile)}, {"ContactTel", QString::fromUtf8(r.tel)},
                    {"ContactEmail", QString::fromUtf8(r.email)}}));
    }
    // Names, telephones and e-mail addresses never filled.
    const int nulls = CustomerFixture::addCustomer(QStringLiteral("空"), m_dir);
    Db::exec(db(), QStringLiteral("update S_CustomInfo set CustomName = null, ContactTel = null where CustomId = ?"),
        {nulls});
    // A second customer whose name is null: grouping in SQL puts nulls together, so a list that
    // forgot to leave them out would show these two under the kind for names.
    CustomerFixture::addCustomer(QStringLiteral("无名"), m_dir);
    Db::exec(db(), QStringLiteral("update S_CustomInfo set CustomName = null where CustomName = '无名'"));
}

// The messages are read before the fixture that holds them is released, and the checks come last
// because a failing one returns at once and would skip the rest.
void ViewRepeatTest::cleanup()
{
    const bool timedOut = ModalDriver::timedOut();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    m_ids.clear();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!timedOut);
}

// Qt Test runs the function of the same name without _data once for each row. The columns feed
// sharedKeys, while the expected keys are the answer worked out by hand.
void ViewRepeatTest::eachKindListsTheCustomersSharingItsKey_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("mobile") << Kind::Mobile << QStringList {"mobileNo"} << QStringList {"zhang", "zhangB"};
    QTest::newRow("name and telephone") << Kind::NameAndTel << QStringList {"CustomName", "ContactTel"}
                                        << QStringList {"zhang", "zhangB"};
    QTest::newRow("name") << Kind::Name << QStringList {"CustomName"} << QStringList {"zhang", "zhangB", "zhangC"};
    QTest::newRow("telephone") << Kind::Tel << QStringList {"ContactTel"}
                               << QStringList {"zhang", "zhangB", "tel1", "tel2"};
    QTest::newRow("e-mail") << Kind::Email << QStringList {"ContactEmail"} << QStringList {"zhang", "zhangB"};
}

void ViewRepeatTest::eachKindListsTheCustomersSharingItsKey()
{
    QFETCH(Kind, kind);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, expected);
    QScopedPointer<TFViewRepeat> window(new TFViewRepeat);
    window->show();
    // The buttons are named after the number of the kind, so the enum values and the names
    // rbKind0, rbKind1 and so on must stay in step.
    const int index = int(kind);
    window->findChild<QRadioButton*>(QStringLiteral("rbKind%1").arg(index))->click();
    QCOMPARE(window->kind(), kind);
    QList<int> listed = listedIds(window.data());
    QList<int> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    // Compared with the groups counted from the plain rows first, then with the customers named in
    // the data row.
    QCOMPARE(sorted, sharedKeys(columns));
    QList<int> wanted;
    for (const QString& key : std::as_const(expected))
        wanted << m_ids.value(key);
    std::sort(wanted.begin(), wanted.end());
    QCOMPARE(sorted, wanted);
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QString::number(listed.size()));
    // The customers of one key stand together.
    const QString first = columns.first();
    QString previous;
    // Values already met. A change to a value in this set means its group was split: with the
    // order A, A, B, A the fourth row differs from B but A was seen, and the check fails.
    QSet<QString> seen;
    for (int row = 0; row < window->model()->rowCount(); ++row) {
        const QString value = window->model()->value(row, first).toString().toLower();
        if (value != previous)
            QVERIFY2(!seen.contains(value), qPrintable(value));
        seen.insert(value);
        previous = value;
    }
}

void ViewRepeatTest::nameAndTelephoneCompareThePair()
{
    // Added up as numbers, every "0571-" telephone would be 571, and the names nothing.
    QCOMPARE(Db::scalar(db(),
                 QStringLiteral("select count(*) from S_CustomInfo where (CustomName+ContactTel) in "
                                "(select CustomName+ContactTel from S_CustomInfo group by "
                                "CustomName+ContactTel having count(*) > 1)"))
                 .toInt(),
        8);
    QScopedPointer<TFViewRepeat> window(new TFViewRepeat);
    window->showKind(Kind::NameAndTel);
    const QList<int> listed = listedIds(window.data());
    QCOMPARE(listed.size(), 2);
    // wang and zhao would be listed if the parts were added as numbers, zhang1 and zhangC if they
    // were joined as texts.
    for (const char* key : {"wang", "zhao", "zhang1", "zhangC"})
        QVERIFY2(!listed.contains(m_ids.value(QLatin1String(key))), key);
}

// The window is not shown here, so the first list, its count and the columns must be ready once it
// is constructed.
void ViewRepeatTest::opensOnTheMobilesWithTheirCount()
{
    QScopedPointer<TFViewRepeat> window(new TFViewRepeat);
    QCOMPARE(window->windowTitle(), QStringLiteral("重复记录列表"));
    QVERIFY(window->findChild<QRadioButton*>(QStringLiteral("rbKind0"))->isChecked());
    QCOMPARE(window->findChild<QRadioButton*>(QStringLiteral("rbKind0"))->text(), QStringLiteral("手机号码重复"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("2"));
    QCOMPARE(window->grid()->columnTitle(window->grid()->visibleColumns().first()), QStringLiteral("省份"));
    QCOMPARE(window->grid()->visibleColumns().size(), 30);
}

void ViewRepeatTest::deleteTakesTheCustomersDependentsAndKeepsSales()
{
    const int zhang = m_ids.value(QStringLiteral("zhang"));
    const int zhangB = m_ids.value(QStringLiteral("zhangB"));
    const int tel2 = m_ids.value(QStringLiteral("tel2"));
    // A sale is what must protect 孙八 from being deleted.
    Db::exec(db(), QStringLiteral("insert into S_SaleMaster (SaleNo, CustomID) values ('202406010001', ?)"), {tel2});
    // zhangB gets the same dependent rows as zhang, so the test can tell a delete limited to one
    // customer from one that empties the tables.
    for (int id : {zhang, zhangB}) {
        Db::exec(
            db(), QStringLiteral("insert into S_CustomHistory (CustomId, recTime) values (?, '2024-05-01')"), {id});
        Db::exec(db(), QStringLiteral("insert into S_TelRecord (CustomId) values (?)"), {id});
        Db::exec(db(), QStringLiteral("insert into S_PrintCoverTemp (customId) values (?)"), {id});
    }
    QScopedPointer<TFViewRepeat> window(new TFViewRepeat);
    window->show();
    window->showKind(Kind::Tel);
    QCOMPARE(window->model()->rowCount(), 4);
    const int rowZhang = window->model()->findRow(QStringLiteral("CustomId"), zhang);
    const int rowTel2 = window->model()->findRow(QStringLiteral("CustomId"), tel2);
    QItemSelectionModel* selection = window->grid()->view()->selectionModel();
    window->grid()->setCurrentRow(rowZhang);
    // Adds both rows to the selection without clearing it; the Rows flag widens the one cell to
    // its whole row.
    for (int row : {rowZhang, rowTel2})
        selection->select(window->model()->index(row, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // One question covers the whole selection. The refusal for 孙八 then follows as a warning and
    // does not stop 张三 from being deleted.
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("客户：孙八 有销售记录，不能删除！"));
    window->findChild<QPushButton*>(QStringLiteral("BB_Delete"))->click();
    // 张三 is gone with everything kept for him; 张三B no longer shares his telephone.
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where CustomId = ?"), {zhang}), 0);
    for (const char* table : {"S_CustomHistory", "S_TelRecord", "S_PrintCoverTemp"}) {
        const QString sql = QStringLiteral("select count(*) from %1 where CustomId = ?").arg(QLatin1String(table));
        QCOMPARE(CustomerFixture::count(sql, {zhang}), 0);
        QCOMPARE(CustomerFixture::count(sql, {zhangB}), 1);
    }
    // Of the four customers with a shared telephone, tel1 and tel2 remain.
    QCOMPARE(listedIds(window.data()).size(), 2);
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("2"));
    QVERIFY(DM_ADOConn->GetCustomChange());
    // The manager hears that customers went.
    window->setFreeOnClose(false);
    window->hide();
    // Has to be queued before ShowModal, which blocks until the window is closed. Although it is
    // merely closed, the result is mrOk, because customers were deleted.
    ModalDriver::whenModal<TFViewRepeat>([](TFViewRepeat* w) { w->close(); });
    QCOMPARE(window->ShowModal(), int(mrOk));
}

void ViewRepeatTest::cancelledAnswerDeletesNothing()
{
    QScopedPointer<TFViewRepeat> window(new TFViewRepeat);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.data()));
    // Enter, typed for anything else, asks nothing.
    QTest::keyClick(window.data(), Qt::Key_Return);
    QVERIFY(window->isVisible());
    QCOMPARE(m_fx->messages().shown().size(), 0);
    m_fx->messages().expect(
        MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), mrNo);
    window->deleteClick();
    QCOMPARE(window->model()->rowCount(), 2);
    // With the answer no, the change mark must stay unset, or others would reload for nothing.
    QVERIFY(!DM_ADOConn->GetCustomChange());
}

void ViewRepeatTest::aCustomerEditedOutOfTheKindLeavesTheList()
{
    const int zhangB = m_ids.value(QStringLiteral("zhangB"));
    QScopedPointer<TFViewRepeat> window(new TFViewRepeat);
    window->setFreeOnClose(false);
    window->show();
    window->grid()->setCurrentRow(window->model()->findRow(QStringLiteral("CustomId"), zhangB));
    QString title;
    // Starts with a value that is no customer, so the check below fails if the card does not open.
    int shown = -1;
    // Runs while trigger() is still waiting for the card, so the captured locals are alive. The
    // new number is saved before the card is closed.
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        title = card->windowTitle();
        shown = card->currentCustomId();
        card->setFieldValue(QStringLiteral("mobileNo"), QStringLiteral("13600009999"));
        card->SaveCustomer();
        card->findChild<QPushButton*>(QStringLiteral("BB_Close"))->click();
    });
    // Other messages that come up while the card is open are answered with mrOk and do not count
    // against the test.
    m_fx->messages().allowOthers(mrOk);
    window->findChild<QAction*>(QStringLiteral("N_View"))->trigger();
    QCOMPARE(title, QStringLiteral("编辑客户资料"));
    QCOMPARE(shown, zhangB);
    // 张三 alone keeps the number: nobody shares a mobile any more.
    QCOMPARE(window->model()->rowCount(), 0);
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("0"));
    window->hide();
    ModalDriver::whenModal<TFViewRepeat>([](TFViewRepeat* w) { w->close(); });
    // An edit made from this window is reported to the caller by mrOk, just as a deletion is.
    QCOMPARE(window->ShowModal(), int(mrOk));
}

ORVANE_TEST_CLASS(ViewRepeatTest)
#include "tst_viewrepeat.moc"
