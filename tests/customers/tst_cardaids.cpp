/*
 * Drives a customer card and the small modal windows it opens through simulated keys and clicks,
 * then compares the widgets, the card's record and the database rows. A test adds customers by
 * SQL, opens one in a card, and hands ModalDriver a callback before the click or key that brings
 * up the window. The callback works the window while that action is still running, and results
 * pass back through captured locals. Messages have to be scripted before the click that raises
 * them. The data module, scripted messages and cards are fixture state, rebuilt for each test run
 * and torn down in a fixed order.
 */
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/MyDefSetup.h"
#include "customers/SearchCompany.h"
#include "customers/SelectBelongTree.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

QVariant cell(const QString& sql, const QVariantList& values = {})
{
    return Db::scalar(db(), sql, values);
}

// Inserts one S_CustomInfo row and returns its CustomId, or -1 when the insert fails. Keys go into
// the SQL text as column names, so they must be literal column names; the values are bound, so a
// name such as O'Neil needs no escaping.
int addCustomer(const QVariantMap& values)
{
    QStringList columns;
    QStringList marks;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
        bound << it.value();
    }
    if (!Db::exec(db(),
            QStringLiteral("insert into S_CustomInfo (%1) values (%2)").arg(columns.join(','), marks.join(',')), bound))
        return -1;
    // Taking the maximum relies on the row just inserted having the highest CustomId.
    return cell(QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt();
}

/// S_MyField as rows "MyFieldName|MyFieldShow|IsShow".
QStringList fieldRows()
{
    QStringList rows;
    // Sorting by name puts MyField1 to MyField9 at indexes 0 to 8, which the tests index into.
    // This holds for single digits only: MyField10 would sort before MyField2.
    QSqlQuery q = Db::query(db(), QStringLiteral("select MyFieldName, MyFieldShow, IsShow from S_MyField order by 1"));
    while (q.next())
        rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|')
                + QString::number(q.value(2).toInt());
    return rows;
}

/// Types a caption into a cell of the field grid, as a user does after selecting it.
void typeCaption(TFMyDefSetup* setup, int row, const QString& text)
{
    QTableView* view = setup->DBGE_MyField->view();
    const QModelIndex index = setup->model()->index(row, TFMyDefSetup::Caption);
    view->setFocus();
    view->setCurrentIndex(index);
    QTest::keyClick(view, Qt::Key_F2);
    // While a cell is being edited, indexWidget() returns its editor. A failed QVERIFY here leaves
    // only this helper; the calling test carries on.
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(index));
    QVERIFY(editor);
    // Selecting everything makes the typed text replace the old caption instead of adding to it.
    editor->selectAll();
    typeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

/// Turns the "是否显示" box of a row with the Space key.
void toggleShown(TFMyDefSetup* setup, int row)
{
    QTableView* view = setup->DBGE_MyField->view();
    view->setFocus();
    view->setCurrentIndex(setup->model()->index(row, TFMyDefSetup::Shown));
    QTest::keyClick(view, Qt::Key_Space);
}

/// Clicks on a node's check box with the mouse.
void clickCheckBox(DbTreeView* tree, int id)
{
    QTreeWidgetItem* item = tree->itemOf(id);
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.rect = tree->visualItemRect(item);
    // Without this feature flag the style reserves no room for a check box and there would be no
    // usable rectangle.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.state |= QStyle::State_Enabled;
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to
    // the tree itself.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
}

// Hides the window when the caller's scope ends, including when a failed check returns early. Keep
// the result in a named variable: an unnamed guard would run at once. The QPointer turns null if
// the window is deleted first.
auto closeAtEnd(QWidget* window)
{
    return qScopeGuard([w = QPointer<QWidget>(window)] {
        if (w && w->isVisible())
            w->hide();
    });
}
} // namespace

/** The card's small windows: the user-named field set-up and the other-directory picker. */
class CardAidsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void userNamedFieldSetup_data();
    void userNamedFieldSetup();
    void userNamedFieldSetupWriteFailure();
    void otherDirectoriesArePickedInTheTree();
    void pickerWithoutAChangeKeepsTheDirectories();
    void typedCompanyOffersSimilarNames_data();
    void typedCompanyOffersSimilarNames();

private:
    TFEditPerson* editCard(int customId);

    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    QList<QPointer<TFEditPerson>> m_cards;
};

// Runs before each test function and each data row, so every run starts from a fresh folder and
// data module.
void CardAidsTest::init()
{
    m_folder = std::make_unique<AppFolder>();
    m_messages = std::make_unique<ScriptedMessages>();
    QVERIFY(m_folder->openDataModule());
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    // A fixed time keeps results independent of the day the tests run.
    Clock::setFixed(QDateTime(QDate(2024, 6, 15), QTime(10, 0)));
    QVERIFY(Db::exec(db(), QStringLiteral("delete from S_ClassType")));
    // A directory whose prentId is its own ClassId is a root: 1 and 2 are roots, while 3 and 12
    // lie under 1.
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_ClassType (ClassId, NodeName, prentId) values (1, '北京客户', 1), "
                       "(2, '上海客户', 2), (3, '朝阳', 1), (12, '海淀', 1)")));
}

// The order matters: cards are deleted while the data module is still there, and the folder goes
// after them. The timeout check comes last, so its failure cannot skip the teardown.
void CardAidsTest::cleanup()
{
    for (const QPointer<TFEditPerson>& card : m_cards)
        delete card.data();
    m_cards.clear();
    VERIFY_MESSAGES(*m_messages);
    m_messages.reset();
    Clock::reset();
    m_folder.reset();
    QVERIFY(!ModalDriver::timedOut());
}

// Opens a card on the given customer, and cleanup() deletes it through m_cards. Problems are only
// warned about, because QVERIFY cannot be used in a function that returns a value.
TFEditPerson* CardAidsTest::editCard(int customId)
{
    auto* card = new TFEditPerson;
    // Closing must not delete the card, since the tests and m_cards go on using it.
    card->setFreeOnClose(false);
    m_cards << card;
    FEditPerson = card;
    if (!card->EditState(QString::number(customId)))
        qWarning("customer %d not loaded", customId);
    card->show();
    if (!QTest::qWaitForWindowActive(card))
        qWarning("card not shown");
    return card;
}

// A choice is saved when the shown fields run from the first without a gap, or when none is shown.
// Hiding rows 3 to 8 leaves fields 1 to 3 and is accepted; hiding 2 and 4 to 8 leaves 1, 2 and 4
// and is refused. The rows assume all nine start shown, as the test toggles the boxes.
void CardAidsTest::userNamedFieldSetup_data()
{
    QTest::addColumn<QList<int>>("hide"); // rows whose box is turned off, 0-based
    QTest::addColumn<bool>("saved");
    QTest::newRow("fields 4 to 9 hidden") << QList<int> {3, 4, 5, 6, 7, 8} << true;
    QTest::newRow("all nine shown") << QList<int> {} << true;
    QTest::newRow("none shown") << QList<int> {0, 1, 2, 3, 4, 5, 6, 7, 8} << true;
    QTest::newRow("field 3 hidden between shown ones") << QList<int> {2, 4, 5, 6, 7, 8} << false;
    QTest::newRow("only the first hidden") << QList<int> {0} << false;
    QTest::newRow("only the last shown") << QList<int> {0, 1, 2, 3, 4, 5, 6, 7} << false;
}

void CardAidsTest::userNamedFieldSetup()
{
    QFETCH(QList<int>, hide);
    QFETCH(bool, saved);
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}, {"MyField2", "五月"}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* setupButton = child<QPushButton>(card, "btnMyDefSetup");
    QVERIFY(setupButton->isEnabled());
    const QStringList before = fieldRows();

    QStringList defaults;
    // Registered before the click further down, because the callback has to run while that click
    // holds the window open.
    ModalDriver::whenModal<TFMyDefSetup>([&](TFMyDefSetup* setup) {
        QCOMPARE(setup->windowTitle(), QStringLiteral("自定义字段设置"));
        QCOMPARE(setup->model()->rowCount(), 9);
        for (int row = 0; row < 9; ++row)
            defaults << setup->model()->item(row, TFMyDefSetup::DefaultCaption)->text();
        // The default caption cannot be typed over.
        QVERIFY(!(setup->model()->item(0, TFMyDefSetup::DefaultCaption)->flags() & Qt::ItemIsEditable));
        // The apostrophe checks that a caption with a quote reaches the table and the label
        // unchanged.
        typeCaption(setup, 1, QStringLiteral("会员'生日"));
        for (int row : hide)
            toggleShown(setup, row);
        if (saved)
            m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        else
            m_messages->expect(MsgIcon::Warning, QStringLiteral("请自上而下连续选择是否显示。\n\r\n\r保存出错。"));
        setup->BB_Save->click();
        if (!saved) {
            // Refused: the window stays for a correction; closing it keeps what was on file.
            QVERIFY(setup->isVisible());
            setup->BB_Close->click();
        }
    });
    setupButton->click();
    // Checked before defaults is read: if no window came up the list would be empty, and first()
    // is not allowed on an empty list.
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(defaults.first(), QStringLiteral("自定义字段1"));
    QCOMPARE(defaults.last(), QStringLiteral("自定义字段9"));

    if (!saved) {
        QCOMPARE(fieldRows(), before);
        QCOMPARE(child<QLabel>(card, "lblMyField2")->text(), QStringLiteral("自定义字段2"));
        return;
    }
    // The file holds what was set, the shown fields are the first ones, and the card shows them at once.
    const QStringList rows = fieldRows();
    QCOMPARE(rows.size(), 9);
    // Index 1 is MyField2, so the expected flag is 1 with fields 4 to 9 hidden and 0 when none is
    // shown. The caption is stored in both cases.
    QCOMPARE(rows[1], QStringLiteral("MyField2|会员'生日|%1").arg(hide.contains(1) ? 0 : 1));
    for (int n = 1; n <= 9; ++n) {
        // Fields count from 1 and hide from 0: with fields 4 to 9 hidden, n = 4 looks up 3 and
        // must be hidden, while n = 3 looks up 2 and must be shown.
        const bool shown = !hide.contains(n - 1);
        QCOMPARE(rows[n - 1].endsWith(QStringLiteral("|1")), shown);
        // isHidden() reports the widget's own state; isVisible() would also be false for a field
        // on a tab that is not in front.
        QCOMPARE(child<QLineEdit>(card, qPrintable(QStringLiteral("DB_MyField%1").arg(n)))->isHidden(), !shown);
        QCOMPARE(child<QLabel>(card, qPrintable(QStringLiteral("lblMyField%1").arg(n)))->isHidden(), !shown);
    }
    if (!hide.contains(1))
        QCOMPARE(child<QLabel>(card, "lblMyField2")->text(), QStringLiteral("会员'生日"));
    // The customer's value of a field is kept, shown or not.
    QCOMPARE(child<QLineEdit>(card, "DB_MyField2")->text(), QStringLiteral("五月"));
    QCOMPARE(cell(QStringLiteral("select MyField2 from S_CustomInfo where CustomId = ?"), {id}).toString(),
        QStringLiteral("五月"));
}

// Checks that a save is all or nothing. The trigger aborts the update of MyField2, and comparing
// all rows with the earlier copy shows that the new caption of MyField1 did not stay behind.
void CardAidsTest::userNamedFieldSetupWriteFailure()
{
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    const QStringList before = fieldRows();
    // The second row cannot be written: the first, already written, goes back too.
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger refuse before update on S_MyField when new.MyFieldName = 'MyField2' "
                       "begin select raise(abort, '磁盘已满'); end")));
    // Without this flag the test could pass although the window never opened, since the unchanged
    // table and label are also what a click without effect leaves.
    bool opened = false;
    ModalDriver::whenModal<TFMyDefSetup>([&](TFMyDefSetup* setup) {
        opened = true;
        typeCaption(setup, 0, QStringLiteral("微信"));
        m_messages->expect(MsgIcon::Error, QStringLiteral("无法保存。\n\r\n\r保存出错。"));
        setup->BB_Save->click();
        QVERIFY(setup->isVisible());
        // What the user typed is still there to save again.
        QCOMPARE(setup->model()->item(0, TFMyDefSetup::Caption)->text(), QStringLiteral("微信"));
        setup->BB_Close->click();
    });
    child<QPushButton>(card, "btnMyDefSetup")->click();
    QVERIFY(opened);
    QCOMPARE(fieldRows(), before);
    QCOMPARE(child<QLabel>(card, "lblMyField1")->text(), QStringLiteral("自定义字段1"));
}

void CardAidsTest::otherDirectoriesArePickedInTheTree()
{
    // Directory 99 is gone: it ticks nothing and is not written back.
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}, {"MyDbField3", "\"12\",\"99\","}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* names = child<QLineEdit>(card, "E_belongNames");
    QCOMPARE(names->text(), QStringLiteral("海淀/"));
    auto* button = child<QToolButton>(card, "btnBelong");
    QVERIFY(button->isEnabled());

    QStringList ticked;
    ModalDriver::whenModal<TFSelectBelongTree>([&](TFSelectBelongTree* picker) {
        QCOMPARE(picker->windowTitle(), QStringLiteral("选择隶属目录"));
        DbTreeView* tree = picker->TV_Belong;
        // Collected here and compared after the click.
        for (int node : {1, 2, 3, 12}) {
            if (tree->itemOf(node)->checkState(0) == Qt::Checked)
                ticked << QString::number(node);
        }
        QCOMPARE(picker->GetBelongStr(), QStringLiteral("\"12\","));
        // 上海客户 by the keyboard, 朝阳 by the mouse, and 海淀 off by the mouse.
        tree->setFocus();
        // Space acts on the current item, so focus and current item are set first.
        tree->setCurrentItem(tree->itemOf(2));
        QTest::keyClick(tree->viewport(), Qt::Key_Space);
        QCOMPARE(tree->itemOf(2)->checkState(0), Qt::Checked);
        clickCheckBox(tree, 3);
        QCOMPARE(tree->itemOf(3)->checkState(0), Qt::Checked);
        clickCheckBox(tree, 12);
        QCOMPARE(tree->itemOf(12)->checkState(0), Qt::Unchecked);
        picker->BB_Ok->click();
    });
    button->click();
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(ticked, QStringList {QStringLiteral("12")});
    // Tree order: 北京客户 (朝阳, 海淀), then 上海客户.
    QCOMPARE(card->record().text(QStringLiteral("MyDbField3")), QStringLiteral("\"3\",\"2\","));
    QCOMPARE(names->text(), QStringLiteral("朝阳/上海客户"));
    QVERIFY(card->hasUnsavedChanges());
    m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    child<QPushButton>(card, "BB_Save")->click();
    // Read from the table this time, to show that the save wrote what the record held.
    QCOMPARE(cell(QStringLiteral("select MyDbField3 from S_CustomInfo where CustomId = ?"), {id}).toString(),
        QStringLiteral("\"3\",\"2\","));
}

// The counterpart of the previous test: with no change confirmed, even the vanished 99 stays in
// the stored text, although the picker itself would give only "12",.
void CardAidsTest::pickerWithoutAChangeKeepsTheDirectories()
{
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}, {"MyDbField3", "\"12\",\"99\","}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    int opened = 0;
    // Registers a callback anew for each opening, then clicks. The counter proves at the end that
    // both windows really came up, as the record would look the same without them.
    const auto run = [&](const std::function<void(TFSelectBelongTree*)>& action) {
        ModalDriver::whenModal<TFSelectBelongTree>([&](TFSelectBelongTree* picker) {
            ++opened;
            action(picker);
        });
        child<QToolButton>(card, "btnBelong")->click();
    };
    // OK without touching a box, or "退出(&X)" after ticking one: the customer keeps his directories.
    run([](TFSelectBelongTree* picker) { picker->BB_Ok->click(); });
    QCOMPARE(card->record().text(QStringLiteral("MyDbField3")), QStringLiteral("\"12\",\"99\","));
    run([](TFSelectBelongTree* picker) {
        picker->TV_Belong->itemOf(2)->setCheckState(0, Qt::Checked);
        picker->BB_Exit->click();
    });
    QCOMPARE(card->record().text(QStringLiteral("MyDbField3")), QStringLiteral("\"12\",\"99\","));
    QVERIFY(!card->hasUnsavedChanges());
    QCOMPARE(opened, 2);
}

// Names match in both directions: those containing the typed text and those contained in it, but
// not the typed name itself. As wildcards, 100% would also bring up "100 Tools" and A_B would
// bring up "AxB贸易", which is why both are on file. Lists are compared whole, so the order counts
// too.
void CardAidsTest::typedCompanyOffersSimilarNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered"); // empty: no list comes up
    QTest::newRow("a quote in the name") << "O'Neil" << QStringList {"O'Neil 100%"};
    QTest::newRow("a percent sign is a character") << "100%" << QStringList {"O'Neil 100%"};
    QTest::newRow("an underscore is a character") << "A_B" << QStringList {"A_B贸易"};
    QTest::newRow("part of names on file") << "长城" << QStringList {"大长城", "长城公司", "长城公司北京分部"};
    QTest::newRow("names held in the typed one")
        << "长城公司北京分部二处" << QStringList {"长城公司", "长城公司北京分部"};
    QTest::newRow("exactly a name on file") << "长城公司" << QStringList {"长城公司北京分部"};
    QTest::newRow("nothing alike") << "黄河" << QStringList {};
}

void CardAidsTest::typedCompanyOffersSimilarNames()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    for (const char* company :
        {"长城公司", "长城公司北京分部", "大长城", "O'Neil 100%", "100 Tools", "A_B贸易", "AxB贸易"})
        addCustomer({{"CustomName", "同事"}, {"nodeId", 1}, {"CustomCompany", QString::fromUtf8(company)}});
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* company = child<QLineEdit>(card, "DB_CustomCompany");
    QStringList listed;
    ModalDriver::whenModal<TFSearchCompany>(
        [&](TFSearchCompany* search) {
            QCOMPARE(search->windowTitle(), QStringLiteral("单位名称查询"));
            for (int row = 0; row < search->model()->rowCount(); ++row)
                listed << search->model()->value(row, QStringLiteral("CustomCompany")).toString();
            search->DBGE_Company->setCurrentRow(0);
            search->BB_Select->click();
        },
        offered.isEmpty() ? 500 : 5000);
    company->setFocus();
    typeText(company, typed);
    QTest::keyClick(company, Qt::Key_Return);
    if (offered.isEmpty()) {
        // No list came up: the watch for one gives up unanswered.
        bool gaveUp = false;
        // QTRY_VERIFY evaluates its expression repeatedly, so a timeout once seen is kept in
        // gaveUp and does not depend on timedOut() staying true.
        QTRY_VERIFY_WITH_TIMEOUT(gaveUp = gaveUp || ModalDriver::timedOut(), 5000);
        QCOMPARE(company->text(), typed);
        return;
    }
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(listed, offered);
    // The first name offered replaces the typed one, and the colleagues of that company are listed.
    QCOMPARE(company->text(), offered.first());
    QCOMPARE(card->record().text(QStringLiteral("CustomCompany")), offered.first());
    // The customer on the card is left out of the count. Each company was added once, so the tab
    // is expected to show 1.
    const int colleagues
        = cell(QStringLiteral("select count(*) from S_CustomInfo where CustomCompany = ? and CustomId <> ?"),
            {offered.first(), id})
              .toInt();
    QCOMPARE(child<QTabWidget>(card, "pgcOther")->tabText(4), QStringLiteral("同单位联系人(%1)").arg(colleagues));
}

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included after it.
ORVANE_TEST_CLASS(CardAidsTest)

#include "tst_cardaids.moc"
