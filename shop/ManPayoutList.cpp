/*
 * Lists payouts in a grid under date, item, memo and unpaid filters, and opens the payout, sale or
 * customer behind a row. Queries go through run, which builds a list statement and a sums
 * statement from the same filter, so the footer total covers the same records as the list. The
 * item filter has two modes held in m_exactItem: part of a name as typed by the user, or one exact
 * item set by showItem. Handlers that change data set m_result, which starts a new query but keeps
 * the mode.
 */
#include "shop/ManPayoutList.h"

#include "core/logic/Money.h"
#include "customers/EditPerson.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/MoneyRule.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/EditGoodsSale.h"
#include "shop/SalePay.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFManPayoutList> FManPayoutList;

using namespace ShopWidgets;

namespace {

// Pairs of field name and column title. The table supplies the titles in the constructor and also
// decides in run which columns are visible, so a field missing here is fetched but hidden. The
// titles are read as UTF-8.
const char* const kShown[][2]
    = {{"PayoutDate", "支出日期"}, {"PayoutName", "支出项目"}, {"PayoutMoney", "支出金额"}, {"payIsDone", "支付情况"},
        {"PayoutListMemo", "备注"}, {"SaleNo", "销售单号"}, {"CustomName", "客户姓名"}, {"CustomCompany", "客户单位"}};

} // namespace

// Ends with a first query, which needs the model, the grid and the count label, so btnStatClick
// must stay the last step.
TFManPayoutList::TFManPayoutList(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFManPayoutList"));
    setWindowTitle(QStringLiteral("支出管理"));
    FManPayoutList = this;
    resize(960, 560);
    DE_Begin = dateBox(this, "DE_Begin");
    DE_End = dateBox(this, "DE_End");
    edtPayoutName = new QLineEdit(this);
    edtPayoutName->setObjectName(QStringLiteral("edtPayoutName"));
    edtMemo = new QLineEdit(this);
    edtMemo->setObjectName(QStringLiteral("edtMemo"));
    chkNotPay = new QCheckBox(QStringLiteral("只显示未支付记录"), this);
    chkNotPay->setObjectName(QStringLiteral("chkNotPay"));
    btnStat = button(this, "btnStat", QStringLiteral("查询(&F)"));
    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("支出日期自"), this), 0, 0);
    filters->addWidget(DE_Begin, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("至"), this), 0, 2);
    filters->addWidget(DE_End, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("支出项目"), this), 0, 4);
    filters->addWidget(edtPayoutName, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("备注"), this), 0, 6);
    filters->addWidget(edtMemo, 0, 7);
    QHBoxLayout* ranges = rangeButtons(this,
        {QStringLiteral("本周"), QStringLiteral("上周"), QStringLiteral("本月"), QStringLiteral("上月")},
        [this](const QString& caption) { rangeClick(caption); });
    ranges->addWidget(chkNotPay);
    ranges->addStretch();
    ranges->addWidget(btnStat);

    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQ_Payout"));
    for (const auto& column : kShown)
        m_model->setTitle(QString::fromLatin1(column[0]), QString::fromUtf8(column[1]));
    m_model->setFormat(QStringLiteral("PayoutDate"), PagedQueryModel::Format::Date);
    m_model->setFormat(QStringLiteral("PayoutMoney"), PagedQueryModel::Format::Money);
    m_model->setDefaultOrder(Expenses::payoutsOrder());
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    DBGE_List->setFooterRowCount(1);
    // Only the label is fixed here. The amount beside it is filled in by run, from the sums query.
    DBGE_List->setFooter(QStringLiteral("PayoutName"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    // Unpaid rows are drawn in red, as the legend below the grid says. A selected row is left out
    // and keeps its usual selection colours.
    DBGE_List->setCellLook([this](int row, int, bool selected) {
        DataGrid::CellLook look;
        if (!selected && m_model->value(row, QStringLiteral("payIsDone")).toString() == Expenses::unpaidMark())
            look.foreground = Qt::red;
        return look;
    });
    DBGE_List->view()->setContextMenuPolicy(Qt::CustomContextMenu);

    m_menu = new QMenu(this);
    // updateMenu looks the actions up by these object names, so a renamed action would no longer
    // be enabled or disabled there.
    const auto action = [this](const char* name, const QString& text, void (TFManPayoutList::*slot)()) {
        QAction* a = m_menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    action("N_Customer", QStringLiteral("查看客户信息"), &TFManPayoutList::customerClick);
    action("N_Sale", QStringLiteral("查看销售单"), &TFManPayoutList::saleClick);
    action("N_View", QStringLiteral("查看支出单"), &TFManPayoutList::editClick);
    m_menu->addSeparator();
    action("N_Export", QStringLiteral("导出文件"), &TFManPayoutList::exportClick);
    connect(m_menu, &QMenu::aboutToShow, this, &TFManPayoutList::updateMenu);
    connect(DBGE_List->view(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_menu->popup(DBGE_List->view()->viewport()->mapToGlobal(pos)); });
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &TFManPayoutList::editClick);

    auto* append = button(this, "BB_Append", QStringLiteral("支出登记(&A)"));
    auto* edit = button(this, "BB_Edit", QStringLiteral("修改(&V)"));
    auto* remove = button(this, "BB_Delete", QStringLiteral("删除(&D)"));
    auto* print = button(this, "BB_Print", QStringLiteral("打印(&P)"));
    auto* exportButton = button(this, "BB_Export", QStringLiteral("导出(&E)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    lblCount = new QLabel(QStringLiteral("记录数："), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* legend = new QLabel(QStringLiteral("红色标识为未支付的记录"), this);
    legend->setStyleSheet(QStringLiteral("color: red"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addWidget(legend);
    bottom->addStretch();
    for (QPushButton* b : {append, edit, remove, print, exportButton, closeButton})
        bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(ranges);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(bottom);

    connect(btnStat, &QPushButton::clicked, this, &TFManPayoutList::btnStatClick);
    // The signal is clicked and not toggled, so a query starts when the user changes the box but
    // not when code sets it.
    connect(chkNotPay, &QCheckBox::clicked, this, &TFManPayoutList::btnStatClick);
    for (QLineEdit* e : {edtPayoutName, edtMemo})
        connect(e, &QLineEdit::returnPressed, this, &TFManPayoutList::btnStatClick);
    connect(append, &QPushButton::clicked, this, &TFManPayoutList::appendClick);
    connect(edit, &QPushButton::clicked, this, &TFManPayoutList::editClick);
    connect(remove, &QPushButton::clicked, this, &TFManPayoutList::deleteClick);
    connect(print, &QPushButton::clicked, this, &TFManPayoutList::printClick);
    connect(exportButton, &QPushButton::clicked, this, &TFManPayoutList::exportClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    btnStatClick();
}

TFManPayoutList::~TFManPayoutList()
{
    // Another window may have been built since and own the pointer now; only the window it still
    // points at may clear it.
    if (FManPayoutList == this)
        FManPayoutList = nullptr;
}

void TFManPayoutList::btnStatClick()
{
    // A query of the user's own boxes: the item box holds a part of a name again.
    m_exactItem.reset();
    run();
}

// Fills the boxes for a caller and treats the item as part of a name, just as if the user had
// typed it. The memo and unpaid boxes are not touched and still narrow the result.
void TFManPayoutList::showRange(const QDate& begin, const QDate& end, const QString& item)
{
    setBoxes(begin, end, item);
    m_exactItem.reset();
    run();
}

// Like showRange, but only the exact item matches. The mode lasts through the queries that follow
// an edit, a new record or a deletion, and ends with the next btnStatClick, including one started
// by a date button or the unpaid box.
void TFManPayoutList::showItem(const QDate& begin, const QDate& end, const QString& item)
{
    setBoxes(begin, end, item);
    m_exactItem = item;
    run();
}

// Only sets the widgets; the caller must run the query. An invalid date unticks its box and leaves
// the date inside unchanged. Setting the item text starts no query, since the box reacts only to
// Enter.
void TFManPayoutList::setBoxes(const QDate& begin, const QDate& end, const QString& item)
{
    DE_Begin->setChecked(begin.isValid());
    if (begin.isValid())
        DE_Begin->setDate(begin);
    DE_End->setChecked(end.isValid());
    if (end.isValid())
        DE_End->setDate(end);
    edtPayoutName->setText(item);
}

void TFManPayoutList::rangeClick(const QString& caption)
{
    if (fillRange(DE_Begin, DE_End, caption))
        btnStatClick();
}

// Reads the boxes afresh on each call, so a query after an edit also picks up filter text typed
// since the last one. An id above 0 names the payout to make current afterwards.
void TFManPayoutList::run(int keepPayoutListId)
{
    Expenses::Filter f;
    f.begin = dayOf(DE_Begin);
    f.end = dayOf(DE_End);
    f.item = edtPayoutName->text();
    f.memo = edtMemo->text();
    f.unpaidOnly = chkNotPay->isChecked();
    // The item box shows the exact item too, so its text is cleared from the filter; otherwise the
    // partial match would be applied alongside the exact one.
    if (m_exactItem) {
        f.item.clear();
        f.exactItem = m_exactItem;
    }
    const Expenses::Statement s = Expenses::payouts(f);
    const Expenses::Statement sums = Expenses::payoutSums(f);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    // The sums run before the list because their first column is passed on to setQuery; -1 is
    // passed when no sums row could be read. The second column becomes the footer total.
    QSqlQuery q = Db::query(ShopContext::db(), sums.sql, sums.values, &error);
    const bool summed = error.isEmpty() && q.next();
    const bool ok = m_model->setQuery(
        ShopContext::db(), s.sql, s.values, QStringLiteral("PayoutListID"), summed ? q.value(0).toInt() : -1);
    QApplication::restoreOverrideCursor();
    // At most one message appears: a failed list query is reported first, and a failed sums query
    // only when the list itself succeeded.
    if (!ok)
        Msg::plain(m_model->lastError());
    else if (!error.isEmpty())
        Msg::plain(error);
    // The total is set as text because it comes from the database and not from the grid's rows.
    // Without a sums row it shows the text of an empty ExactSum.
    DBGE_List->setFooter(QStringLiteral("PayoutMoney"), DataGrid::FooterKind::Text,
        summed ? ExactSum::fromSql(q.value(1)).text() : ExactSum().text());
    // Hides the columns that are not in kShown. PayoutListID, CustomID, saleOnFile and
    // customerOnFile disappear from view this way, yet the handlers still read them from the
    // model. Field names are compared without regard to case.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        bool shown = false;
        for (const auto& column : kShown)
            shown = shown || m_model->fieldName(c).compare(QLatin1String(column[0]), Qt::CaseInsensitive) == 0;
        DBGE_List->view()->setColumnHidden(c, !shown);
    }
    DBGE_List->refreshFooter();
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
    // A payout that the filters no longer match is not found, and a negative row becomes 0.
    if (keepPayoutListId > 0)
        DBGE_List->setCurrentRow(std::max(0, m_model->findRow(QStringLiteral("PayoutListID"), keepPayoutListId)));
}

void TFManPayoutList::appendClick()
{
    auto* editor = new TFEditPayoutList(this);
    // The editor is deleted by hand below, after its result is known, so it must not free itself
    // when it closes.
    editor->setFreeOnClose(false);
    editor->setWindowTitle(QStringLiteral("支出登记"));
    editor->BB_appendClick();
    const bool saved = editor->ShowModal() == mrOk;
    delete editor;
    if (!saved)
        return;
    m_result = mrOk;
    // Drops a column sort the user chose, so the default payout order applies again. editClick
    // does not do this, since there the user is returned to the same record.
    m_model->sortByField({}, Qt::AscendingOrder);
    run();
}

// The id is taken before the editor opens and is used to find the record again. The query is
// repeated after a save, and also when the payout could not be loaded, because the list then shows
// a record that is gone.
void TFManPayoutList::editClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int id = m_model->value(row, QStringLiteral("PayoutListID")).toInt();
    auto* editor = new TFEditPayoutList(this);
    editor->setFreeOnClose(false);
    editor->setWindowTitle(QStringLiteral("查看支出登记"));
    const bool loaded = editor->EditState(id);
    const bool saved = loaded && editor->ShowModal() == mrOk;
    delete editor;
    if (!loaded)
        Msg::plain(QStringLiteral("该支出记录已经不存在。"));
    if (saved)
        m_result = mrOk;
    if (saved || !loaded)
        run(id);
}

void TFManPayoutList::deleteClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    QString error;
    // Removal gets the current time from Clock as well as the id. On failure the error text is
    // shown, and neither the list nor m_result changes.
    if (!Expenses::removePayout(
            ShopContext::db(), m_model->value(row, QStringLiteral("PayoutListID")).toInt(), Clock::now(), &error)) {
        Msg::error(QStringLiteral("无法删除。\n\r\n\r") + error);
        return;
    }
    m_result = mrOk;
    run();
    // The row number is reused for the record that moved up, limited to the new last row: deleting
    // row 9 of 10 selects min(9, 8) = 8.
    DBGE_List->setCurrentRow(std::min(row, m_model->rowCount() - 1));
}

// Works only for a row whose customerOnFile is 1. The card's result is not looked at, so changes
// made there neither set m_result nor repeat the query.
void TFManPayoutList::customerClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount() || m_model->value(row, QStringLiteral("customerOnFile")).toInt() != 1)
        return;
    auto* card = new TFEditPerson(this);
    if (!card->EditState(m_model->value(row, QStringLiteral("CustomID")).toString())) {
        // A card that was never shown is never closed either, so it has to be deleted here. Once
        // shown, it is not touched after ShowModal, as its freeing is left to the form.
        delete card;
        return;
    }
    card->ShowModal();
}

// Opens the sale the payout belongs to, if saleOnFile is 1. The payout's id is read first because
// the query after a saved sale rebuilds the list; if the payout is gone by then, run selects the
// first row.
void TFManPayoutList::saleClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount() || m_model->value(row, QStringLiteral("saleOnFile")).toInt() != 1)
        return;
    const int id = m_model->value(row, QStringLiteral("PayoutListID")).toInt();
    auto* sale = new TFEditGoodsSale(this);
    sale->setWindowTitle(QStringLiteral("查看销售登记单"));
    if (!sale->EditState(m_model->value(row, QStringLiteral("SaleNo")).toString())) {
        delete sale;
        return;
    }
    // Its fees may change there.
    if (sale->ShowModal() != mrOk)
        return;
    m_result = mrOk;
    run(id);
}

// The conditions build on each other: viewing the payout needs a current row, the sale entry also
// needs saleOnFile to be 1, and the customer entry needs customerOnFile on top of that. Since any
// is tested first, the model is not read with an invalid row.
void TFManPayoutList::updateMenu()
{
    const int row = DBGE_List->currentRow();
    const bool any = row >= 0 && row < m_model->rowCount();
    const bool sale = any && m_model->value(row, QStringLiteral("saleOnFile")).toInt() == 1;
    const bool customer = sale && m_model->value(row, QStringLiteral("customerOnFile")).toInt() == 1;
    const auto set = [this](const char* name, bool enabled) {
        if (auto* a = m_menu->findChild<QAction*>(QString::fromLatin1(name)))
            a->setEnabled(enabled);
    };
    set("N_View", any);
    set("N_Sale", sale);
    set("N_Customer", customer);
}

// Prints the grid as it stands, without a new query; the heading joins the range text of the two
// date boxes with the list's name.
void TFManPayoutList::printClick()
{
    DBGE_List->printPreview(rangeText(DE_Begin, DE_End) + QStringLiteral("支出费用列表"));
}

void TFManPayoutList::exportClick()
{
    DBGE_List->exportWithDialog(QStringLiteral("Excel文件(*.xlsx)|*.xlsx|文本文件(*.txt)|*.txt"));
}
