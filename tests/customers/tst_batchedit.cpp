#include "core/logic/PhoneTexts.h"
#include "core/logic/UnitDM.h"
#include "customers/BatchEdit.h"
#include "customers/logic/BatchEditModel.h"
#include "platform/DataGrid.h"
#include "platform/logic/Database.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

/// Every stored column of every customer as SQL literals (quote() keeps the type and every byte).
QHash<int, QHash<QString, QString>> snapshot()
{
    QStringList columns;
    QSqlQuery names = Db::query(db(), QStringLiteral("select name from pragma_table_info('S_CustomInfo')"));
    while (names.next())
        columns << names.value(0).toString();
    QStringList quoted;
    for (const QString& c : columns)
        quoted << QStringLiteral("quote(%1)").arg(c);
    QHash<int, QHash<QString, QString>> rows;
    QSqlQuery q = Db::query(
        db(), QStringLiteral("select CustomId, %1 from S_CustomInfo").arg(quoted.join(QStringLiteral(", "))));
    while (q.next()) {
        QHash<QString, QString>& row = rows[q.value(0).toInt()];
        for (int i = 0; i < columns.size(); ++i)
            row.insert(columns[i].toLower(), q.value(i + 1).toString());
    }
    return rows;
}

/// The columns whose stored bytes differ between two snapshots, as "id:column".
QStringList changedCells(const QHash<int, QHash<QString, QString>>& a, const QHash<int, QHash<QString, QString>>& b)
{
    QStringList changed;
    for (auto row = a.cbegin(); row != a.cend(); ++row) {
        for (auto cell = row->cbegin(); cell != row->cend(); ++cell) {
            if (b.value(row.key()).value(cell.key()) != cell.value())
                changed << QStringLiteral("%1:%2").arg(row.key()).arg(cell.key());
        }
    }
    changed.sort();
    return changed;
}

int rowOf(BatchEditModel* model, int customId)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->customIdAt(r) == customId)
            return r;
    }
    return -1;
}

/// Types a text into a cell through the grid's own editor and presses Enter.
void typeInto(TFBatchEdit* window, int customId, const QString& field, const QString& text)
{
    BatchEditModel* model = window->model();
    QTableView* view = window->grid()->view();
    const QModelIndex index = model->index(rowOf(model, customId), model->columnOfField(field));
    QVERIFY(index.isValid());
    view->scrollTo(index);
    view->setCurrentIndex(index);
    view->edit(index);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(index));
    QVERIFY2(editor, qPrintable(field));
    editor->selectAll();
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Delete);
    else
        typeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The grid commits the editor's text once control is back in the event loop.
    QTRY_VERIFY(!view->indexWidget(index));
}

QString shown(TFBatchEdit* window, int customId, const QString& field)
{
    BatchEditModel* model = window->model();
    return model->index(rowOf(model, customId), model->columnOfField(field)).data().toString();
}

} // namespace

class BatchEditTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void savesOnlyTheEditedCellsWithTheirInitialsAndCarrier();
    void failedSaveChangesNothingAndKeepsTheEdits();
    void editsFollowTheirCustomerThroughSortingAndPaging();
    void refusedValuesAndReadOnlyColumns();
    void cancelledSaveWritesNothingAndKeepsTheEdits();
    void titlesFromUserFieldsAndHiddenTelephones();

private:
    std::unique_ptr<CustomerFixture> m_fx;
    int m_dir = 0;
    int m_other = 0;
    QList<int> m_ids;
};

void BatchEditTest::init()
{
    m_fx = std::make_unique<CustomerFixture>();
    m_dir = CustomerFixture::addDirectory(QStringLiteral("老客户"));
    m_other = CustomerFixture::addDirectory(QStringLiteral("其他"));
    m_ids.clear();
    // Values of mixed storage: reals, texts that look like numbers, NULLs and a date with a time.
    m_ids << CustomerFixture::addCustomer(QStringLiteral("张三"), m_dir,
        {{QStringLiteral("CustomCompany"), QStringLiteral("东方贸易")},
            {QStringLiteral("mobileNo"), QStringLiteral("13800138000")},
            {QStringLiteral("MobileType"), QStringLiteral("移动")}, {QStringLiteral("fee"), 12.5},
            {QStringLiteral("CustomAge"), QStringLiteral("032")}, {QStringLiteral("MyInt1"), 1},
            {QStringLiteral("curDate"), QStringLiteral("2020-05-06 14:15:16")},
            {QStringLiteral("PersonId"), QStringLiteral("110101199003078515")}});
    m_ids << CustomerFixture::addCustomer(QStringLiteral("李四"), m_dir,
        {{QStringLiteral("mobileNo"), QStringLiteral("13800138001")},
            {QStringLiteral("MobileType"), QStringLiteral("移动")}, {QStringLiteral("NowPoint"), 3},
            {QStringLiteral("CustomMemo"), QStringLiteral("老主顾\n多行")}});
    m_ids << CustomerFixture::addCustomer(
        QStringLiteral("王五"), m_dir, {{QStringLiteral("ContactTel"), QStringLiteral("0571-88886666")}});
    m_ids << CustomerFixture::addCustomer(QStringLiteral("别的目录"), m_other);
}

void BatchEditTest::cleanup()
{
    delete FBatchEdit.data();
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    QVERIFY2(kept, qPrintable(problems));
}

void BatchEditTest::savesOnlyTheEditedCellsWithTheirInitialsAndCarrier()
{
    const auto before = snapshot();
    auto* window = new TFBatchEdit(CustomerQueries::directory({m_dir}, m_dir));
    window->show();
    QCOMPARE(window->windowTitle(), QStringLiteral("批量修改客户资料"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("记录数：3"));
    QCOMPARE(rowOf(window->model(), m_ids[3]), -1);
    QCOMPARE(shown(window, m_ids[0], QStringLiteral("MyInt1")), QStringLiteral("批发价"));
    QCOMPARE(shown(window, m_ids[0], QStringLiteral("fee")), QStringLiteral("12.50"));

    typeInto(window, m_ids[0], QStringLiteral("CustomName"), QStringLiteral("赵六"));
    typeInto(window, m_ids[1], QStringLiteral("mobileNo"), QStringLiteral("13312345678"));
    typeInto(window, m_ids[1], QStringLiteral("CustomMemo"), QString());
    typeInto(window, m_ids[2], QStringLiteral("CustomCompany"), QStringLiteral("西湖茶庄"));
    // The stored value typed again is no change, and it is not written.
    typeInto(window, m_ids[2], QStringLiteral("ContactTel"), QStringLiteral("0571-88886666"));
    QCOMPARE(window->model()->editedCells(), 4);
    QCOMPARE(shown(window, m_ids[0], QStringLiteral("CustomName")), QStringLiteral("赵六"));

    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QSignalSpy written(DM_ADOConn, &TDM_ADOConn::customersWritten);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BB_Save")), Qt::LeftButton);
    QCOMPARE(window->modalResult(), int(mrOk));
    QCOMPARE(written.count(), 1);
    QVERIFY(DM_ADOConn->GetCustomChange());

    const auto after = snapshot();
    const QStringList expected = {QStringLiteral("%1:customname").arg(m_ids[0]),
        QStringLiteral("%1:namepy").arg(m_ids[0]), QStringLiteral("%1:custommemo").arg(m_ids[1]),
        QStringLiteral("%1:mobileno").arg(m_ids[1]), QStringLiteral("%1:mobiletype").arg(m_ids[1]),
        QStringLiteral("%1:companypy").arg(m_ids[2]), QStringLiteral("%1:customcompany").arg(m_ids[2])};
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    QCOMPARE(changedCells(before, after), sortedExpected);
    const auto text = [](int id, const char* column) {
        return Db::scalar(db(), QStringLiteral("select %1 from S_CustomInfo where CustomId = ?").arg(column), {id})
            .toString();
    };
    QCOMPARE(text(m_ids[0], "CustomName"), QStringLiteral("赵六"));
    QCOMPARE(text(m_ids[0], "NAMEPY"), QStringLiteral("ZL"));
    QCOMPARE(text(m_ids[1], "MobileType"), GetMobileCarrier(QStringLiteral("13312345678")));
    QVERIFY(text(m_ids[1], "MobileType") != QStringLiteral("移动"));
    QCOMPARE(after.value(m_ids[1]).value(QStringLiteral("custommemo")), QStringLiteral("''"));
    QCOMPARE(text(m_ids[2], "COMPANYPY"), QStringLiteral("XHCZ"));
}

void BatchEditTest::failedSaveChangesNothingAndKeepsTheEdits()
{
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger locked before update of CustomCity on S_CustomInfo when new.CustomCity = '坏城' "
                       "begin select raise(abort, '记录已锁定'); end")));
    const auto before = snapshot();
    auto* window = new TFBatchEdit(SqlCondition {});
    window->show();
    QCOMPARE(window->model()->rowCount(), 4);
    typeInto(window, m_ids[0], QStringLiteral("CustomName"), QStringLiteral("赵六"));
    typeInto(window, m_ids[1], QStringLiteral("mobileNo"), QStringLiteral("13312345678"));
    typeInto(window, m_ids[3], QStringLiteral("CustomCity"), QStringLiteral("坏城"));

    m_fx->messages().expectPrefix(MsgIcon::Error, QStringLiteral("无法保存。\n\r\n\r"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BB_Save")), Qt::LeftButton);
    QVERIFY(m_fx->messages().shown().last().text.contains(QStringLiteral("记录已锁定")));
    QVERIFY(window->isVisible());
    QVERIFY(window->modalResult() != int(mrOk));
    QCOMPARE(changedCells(before, snapshot()), QStringList());
    QCOMPARE(shown(window, m_ids[0], QStringLiteral("CustomName")), QStringLiteral("赵六"));
    QCOMPARE(shown(window, m_ids[3], QStringLiteral("CustomCity")), QStringLiteral("坏城"));

    // The user mends the one cell and saves what he typed before.
    typeInto(window, m_ids[3], QStringLiteral("CustomCity"), QStringLiteral("杭州"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BB_Save")), Qt::LeftButton);
    QCOMPARE(window->modalResult(), int(mrOk));
    QCOMPARE(Db::scalar(db(), QStringLiteral("select CustomName from S_CustomInfo where CustomId = ?"), {m_ids[0]})
                 .toString(),
        QStringLiteral("赵六"));
    QCOMPARE(Db::scalar(db(), QStringLiteral("select CustomCity from S_CustomInfo where CustomId = ?"), {m_ids[3]})
                 .toString(),
        QStringLiteral("杭州"));
}

void BatchEditTest::editsFollowTheirCustomerThroughSortingAndPaging()
{
    for (int i = 0; i < 40; ++i)
        m_ids << CustomerFixture::addCustomer(QStringLiteral("客户%1").arg(i, 2, 10, QLatin1Char('0')), m_dir,
            {{QStringLiteral("CustomNo"), QStringLiteral("N%1").arg(40 - i, 2, 10, QLatin1Char('0'))}});
    auto* window = new TFBatchEdit(CustomerQueries::directory({m_dir}, m_dir));
    BatchEditModel* model = window->model();
    model->setPageSize(5, 2);
    window->show();
    QCOMPARE(model->rowCount(), 43);
    const int first = m_ids[4]; // 客户00
    const int last = m_ids.last(); // 客户39
    typeInto(window, first, QStringLiteral("CustomMemo"), QStringLiteral("第一位"));
    typeInto(window, last, QStringLiteral("CustomMemo"), QStringLiteral("最后一位"));
    QCOMPARE(model->editedCells(), 2);

    // Sorting by the title sorts in SQL; only a few pages are held, and each edit stays with its customer.
    QTableView* view = window->grid()->view();
    view->sortByColumn(model->columnOfField(QStringLiteral("CustomNo")), Qt::DescendingOrder);
    QCOMPARE(model->sortField(), QStringLiteral("CustomNo"));
    QCOMPARE(model->customIdAt(0), first); // N40
    QCOMPARE(model->index(0, model->columnOfField(QStringLiteral("CustomMemo"))).data().toString(),
        QStringLiteral("第一位"));
    const QModelIndex end = model->index(model->rowCount() - 1, model->columnOfField(QStringLiteral("CustomMemo")));
    view->scrollTo(end);
    QVERIFY(model->cachedPages() <= 2);
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString memo = model->index(r, model->columnOfField(QStringLiteral("CustomMemo"))).data().toString();
        const int id = model->customIdAt(r);
        const QString stored
            = Db::scalar(db(), QStringLiteral("select CustomMemo from S_CustomInfo where CustomId = ?"), {id})
                  .toString();
        QCOMPARE(memo, id == first ? QStringLiteral("第一位") : id == last ? QStringLiteral("最后一位") : stored);
    }
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(window->saveClick());
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where CustomMemo = '第一位' "
                                                   "and CustomId = ?"),
                 {first}),
        1);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where CustomMemo = '最后一位' "
                                                   "and CustomId = ?"),
                 {last}),
        1);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where CustomMemo is not null "
                                                   "and CustomMemo <> ''")),
        3); // with 李四's own
}

void BatchEditTest::refusedValuesAndReadOnlyColumns()
{
    const auto before = snapshot();
    auto* window = new TFBatchEdit(SqlCondition {});
    window->show();
    BatchEditModel* model = window->model();
    m_fx->messages().expectPrefix(MsgIcon::Warning, QStringLiteral("费用必须是数字"));
    typeInto(window, m_ids[0], QStringLiteral("fee"), QStringLiteral("十二"));
    m_fx->messages().expectPrefix(MsgIcon::Warning, QStringLiteral("姓名最多只能填写40个字"));
    typeInto(window, m_ids[0], QStringLiteral("CustomName"), QString(41, QChar(0x5F20)));
    QCOMPARE(model->editedCells(), 0);
    QCOMPARE(shown(window, m_ids[0], QStringLiteral("fee")), QStringLiteral("12.50"));
    for (const char* field : {"curDate", "AlarmDate", "endDate", "CustomBirth"}) {
        const QModelIndex index = model->index(0, model->columnOfField(QLatin1String(field)));
        QVERIFY2(!(model->flags(index) & Qt::ItemIsEditable), field);
        QVERIFY(!model->setData(index, QStringLiteral("2024-01-01")));
    }
    // The price kind is chosen from its two texts.
    QTableView* view = window->grid()->view();
    const QModelIndex price = model->index(rowOf(model, m_ids[1]), model->columnOfField(QStringLiteral("MyInt1")));
    view->setCurrentIndex(price);
    view->edit(price);
    auto* box = qobject_cast<QComboBox*>(view->indexWidget(price));
    QVERIFY(box);
    box->setCurrentIndex(box->findText(QStringLiteral("零售价")));
    typeInto(window, m_ids[1], QStringLiteral("beginDate"), QStringLiteral("2024-3-5"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(window->saveClick());
    QCOMPARE(changedCells(before, snapshot()),
        QStringList({QStringLiteral("%1:begindate").arg(m_ids[1]), QStringLiteral("%1:myint1").arg(m_ids[1])}));
    QCOMPARE(Db::scalar(db(),
                 QStringLiteral("select quote(MyInt1) || '/' || beginDate from S_CustomInfo "
                                "where CustomId = ?"),
                 {m_ids[1]})
                 .toString(),
        QStringLiteral("0/2024-03-05 00:00:00"));
}

void BatchEditTest::titlesFromUserFieldsAndHiddenTelephones()
{
    Db::exec(db(), QStringLiteral("delete from S_MyField"));
    Db::exec(db(),
        QStringLiteral("insert into S_MyField (MyFieldName, MyFieldShow, IsShow) values ('MyField1', '车牌号', 0)"));
    Db::exec(db(), QStringLiteral("insert into S_User (user_name, L1, L3, L14) values ('店员', 1, 1, 1)"));
    QVERIFY(DM_ADOConn->setRightByUserID(
        Db::scalar(db(), QStringLiteral("select user_Id from S_User where user_name = '店员'")).toString()));
    auto* window = new TFBatchEdit(SqlCondition {});
    window->show();
    DataGrid* grid = window->grid();
    QCOMPARE(grid->columnTitle(grid->columnOf(QStringLiteral("MyField1"))), QStringLiteral("车牌号"));
    // Every column is shown here, even one the list hides.
    QVERIFY(!grid->view()->isColumnHidden(grid->columnOf(QStringLiteral("MyField1"))));
    QVERIFY(grid->view()->isColumnHidden(grid->columnOf(QStringLiteral("mobileNo"))));
    QVERIFY(grid->view()->isColumnHidden(grid->columnOf(QStringLiteral("ContactTel"))));
    QVERIFY(!grid->view()->isColumnHidden(grid->columnOf(QStringLiteral("CustomName"))));
    QVERIFY(grid->view()->isColumnHidden(grid->columnOf(QStringLiteral("CustomId"))));
    window->close();
    DM_ADOConn->clearRights();
}

void BatchEditTest::cancelledSaveWritesNothingAndKeepsTheEdits()
{
    for (int i = 0; i < 120; ++i)
        CustomerFixture::addCustomer(QStringLiteral("客户%1").arg(i), m_dir);
    const auto before = snapshot();
    auto* window = new TFBatchEdit(SqlCondition {});
    window->show();
    BatchEditModel* model = window->model();
    const int memo = model->columnOfField(QStringLiteral("CustomMemo"));
    for (int row = 0; row < model->rowCount(); ++row)
        QVERIFY(model->setData(model->index(row, memo), QStringLiteral("备注%1").arg(row)));
    QCOMPARE(model->editedRows(), 124);

    // Stopped after 100 customers were written: none of them stays.
    bool cancelled = false;
    int lastSeen = 0;
    QString error;
    QVERIFY(!model->save(
        &error,
        [&](int done, int) {
            lastSeen = done;
            return done < 100;
        },
        &cancelled));
    QVERIFY(cancelled);
    QVERIFY(error.isEmpty());
    QCOMPARE(lastSeen, 100);
    QCOMPARE(changedCells(before, snapshot()), QStringList());
    QCOMPARE(model->editedRows(), 124);

    // The progress window's cancel button does the same.
    QTimer::singleShot(0, window, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* cancel = w->findChild<QPushButton*>(QStringLiteral("Bcancel")); cancel && w->isVisible())
                cancel->click();
        }
    });
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("已取消保存，没有修改任何客户资料。"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BB_Save")), Qt::LeftButton);
    QCOMPARE(changedCells(before, snapshot()), QStringList());
    QVERIFY(window->isVisible());

    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BB_Save")), Qt::LeftButton);
    QCOMPARE(window->modalResult(), int(mrOk));
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where CustomMemo like '备注%'")), 124);
}

ORVANE_TEST_CLASS(BatchEditTest)
#include "tst_batchedit.moc"
