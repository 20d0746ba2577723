/*
 * Lists the expenses carrying one sale's number and lets the user add, change and delete them; a
 * second dialog edits a single expense. The list opens that editor modally, deletes it afterwards
 * and reads its rows again from the database when something was saved. Both dialogs start with
 * m_result at mrCancel and turn it to mrOk after a successful write, which closeResult then
 * reports to whoever opened them. Reading, checking and writing expenses is left to Expenses.
 */
#include "shop/SalePay.h"

#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/LimitBoxes.h"
#include "shop/ManPayoutName.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/Expenses.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFSalePay> FSalePay;
QPointer<TFEditPayoutList> FEditPayoutList;

using ShopWidgets::button;

TFSalePay::TFSalePay(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSalePay"));
    setWindowTitle(QStringLiteral("费用"));
    FSalePay = this;
    resize(640, 380);
    m_model = new PagedQueryModel(this);
    const QList<QPair<const char*, const char*>> titles {{"PayoutDate", "支付日期"}, {"PayoutName", "支付项目"},
        {"PayoutMoney", "支付金额"}, {"payIsDone", "支付情况"}, {"PayoutListMemo", "备注"}};
    for (const auto& t : titles)
        m_model->setTitle(QString::fromLatin1(t.first), QString::fromUtf8(t.second));
    m_model->setFormat(QStringLiteral("PayoutDate"), PagedQueryModel::Format::Date);
    m_model->setFormat(QStringLiteral("PayoutMoney"), PagedQueryModel::Format::Money);
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    DBGE_List->setFooterRowCount(1);
    DBGE_List->setFooter(QStringLiteral("PayoutName"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    DBGE_List->setFooter(QStringLiteral("PayoutMoney"), DataGrid::FooterKind::Sum);
    // The look depends on the row alone, so an unpaid expense is red in all its cells; a selected
    // row keeps its usual colours.
    DBGE_List->setCellLook([this](int row, int, bool selected) {
        DataGrid::CellLook look;
        if (!selected && m_model->value(row, QStringLiteral("payIsDone")).toString() == Expenses::unpaidMark())
            look.foreground = Qt::red;
        return look;
    });
    auto* append = button(this, "BB_Append", QStringLiteral("添加(&A)"));
    auto* edit = button(this, "BB_Edit", QStringLiteral("修改(&V)"));
    auto* remove = button(this, "BB_Delete", QStringLiteral("删除(&D)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {append, edit, remove, closeButton})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(buttons);
    connect(append, &QPushButton::clicked, this, &TFSalePay::appendClick);
    connect(edit, &QPushButton::clicked, this, &TFSalePay::editClick);
    connect(remove, &QPushButton::clicked, this, &TFSalePay::deleteClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &TFSalePay::editClick);
}

TFSalePay::~TFSalePay()
{
    if (FSalePay == this)
        FSalePay = nullptr;
}

// Has to run before anything is added: m_saleNo selects the rows and is also handed to the editor
// for new expenses.
void TFSalePay::EditState(const QString& userTableId)
{
    m_saleNo = userTableId;
    reload();
}

// Runs the query for m_saleNo afresh. With an id above 0 the current row goes back to that record,
// wherever the order now puts it; the default 0 skips this. m_result also serves as the mark of a
// first change, so callers set it before they call.
void TFSalePay::reload(int payoutListId)
{
    const Expenses::Statement s = Expenses::salePayouts(m_saleNo);
    // In the table's order until the first change, then newest payment first.
    m_model->setDefaultOrder(m_result == mrOk ? QStringLiteral("PayoutDate DESC, PayoutListID DESC")
                                              : QStringLiteral("PayoutListID"));
    if (!m_model->setQuery(ShopContext::db(), s.sql, s.values, QStringLiteral("PayoutListID")))
        Msg::plain(m_model->lastError());
    // These are hidden rather than left out of the query, since editClick and deleteClick read
    // PayoutListID from the model.
    for (const char* hidden : {"PayoutListID", "SaleNo", "userDefField1"})
        DBGE_List->setColumnHidden(QString::fromLatin1(hidden), true);
    if (payoutListId > 0)
        DBGE_List->setCurrentRow(m_model->findRow(QStringLiteral("PayoutListID"), payoutListId));
}

void TFSalePay::appendClick()
{
    auto* editor = new TFEditPayoutList;
    // The editor is deleted below, after ShowModal has returned, so it must not free itself on
    // closing.
    editor->setFreeOnClose(false);
    editor->setSaleNo(m_saleNo);
    // The editor's constructor has already called this, but while its sale number was still empty.
    // Calling it again after setSaleNo copies the number into m_rowSaleNo, which saveClick writes;
    // without it the new expense would belong to no sale.
    editor->BB_appendClick();
    editor->setWindowTitle(QStringLiteral("支出登记"));
    const bool saved = editor->ShowModal() == mrOk;
    delete editor;
    if (!saved)
        return;
    m_result = mrOk;
    reload();
    DBGE_List->setFocus();
}

void TFSalePay::editClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0)
        return;
    const int id = m_model->value(row, QStringLiteral("PayoutListID")).toInt();
    auto* editor = new TFEditPayoutList;
    editor->setFreeOnClose(false);
    editor->setSaleNo(m_saleNo);
    editor->setWindowTitle(QStringLiteral("查看支出登记"));
    // The record is read from the database, not from the list, which may be out of date. When it
    // is gone, the && below keeps the editor from being shown, and the reload further down takes
    // the row off the list.
    const bool loaded = editor->EditState(id);
    const bool saved = loaded && editor->ShowModal() == mrOk;
    delete editor;
    if (!loaded) {
        Msg::plain(QStringLiteral("该支出记录已经不存在。"));
        reload();
        return;
    }
    if (!saved)
        return;
    m_result = mrOk;
    reload(id);
}

void TFSalePay::deleteClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0)
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    QString error;
    // On failure the method leaves before m_result changes, so a failed deletion alone does not
    // report a change to the caller.
    if (!Expenses::removePayout(ShopContext::db(), m_model->value(row, QStringLiteral("PayoutListID")).toInt(),
            Clock::now(), &error)) {
        Msg::error(QStringLiteral("无法删除。\n\r\n\r") + error);
        return;
    }
    m_result = mrOk;
    reload();
    DBGE_List->setFocus();
}

// Ends by filling the drop-down and starting an empty record, so a new dialog can be used for
// adding at once. setSaleNo comes after that, which is why a caller adding a fee of a sale runs
// BB_appendClick once more.
TFEditPayoutList::TFEditPayoutList(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditPayoutList"));
    setWindowTitle(QStringLiteral("支出登记"));
    FEditPayoutList = this;
    dtpDate = new DateTimeBox(this, DateTimeBox::Mode::Date);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    edtPayoutName = new QComboBox(this);
    edtPayoutName->setObjectName(QStringLiteral("edtPayoutName"));
    edtPayoutName->setEditable(true);
    // Return in an editable combo box would otherwise add the typed text to the list; new names
    // become items in saveClick instead.
    edtPayoutName->setInsertPolicy(QComboBox::NoInsert);
    edtMoney = new NumberEdit(this);
    edtMoney->setObjectName(QStringLiteral("edtMoney"));
    edtMoney->setMoney();
    edtMemo = new QPlainTextEdit(this);
    edtMemo->setObjectName(QStringLiteral("edtMemo"));
    edtMemo->setTabChangesFocus(true);
    cbbMark = new QComboBox(this);
    cbbMark->setObjectName(QStringLiteral("cbbMark"));
    // The order counts: BB_appendClick selects index 0 for paid, and EditState selects index 1 for
    // unpaid.
    cbbMark->addItems({Expenses::paidMark(), Expenses::unpaidMark()});
    // The blue button opens the item list; the drop-down follows what was changed there.
    auto* itemsButton = button(this, "btnPayoutName", QStringLiteral("支出项目"));
    itemsButton->setStyleSheet(QStringLiteral("color: blue"));
    connect(itemsButton, &QPushButton::clicked, this, &TFEditPayoutList::itemsClick);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("支出日期"), dtpDate);
    form->addRow(itemsButton, edtPayoutName);
    form->addRow(QStringLiteral("支出金额"), edtMoney);
    form->addRow(QStringLiteral("备注"), edtMemo);
    form->addRow(QStringLiteral("如果未完成付款请标识"), cbbMark);
    BB_Append = button(this, "BB_Append", QStringLiteral("新增(&A)"));
    auto* save = button(this, "BB_Save", QStringLiteral("保存(&S)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {BB_Append, save, closeButton})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(BB_Append, &QPushButton::clicked, this, &TFEditPayoutList::BB_appendClick);
    connect(save, &QPushButton::clicked, this, &TFEditPayoutList::saveClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // The cast gives the braced list one element type, without which it would not compile. The
    // memo is left out because Return starts a new line there.
    for (QLineEdit* e : {dtpDate->lineEdit(), edtPayoutName->lineEdit(), static_cast<QLineEdit*>(edtMoney)})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    loadItems();
    BB_appendClick();
}

TFEditPayoutList::~TFEditPayoutList()
{
    if (FEditPayoutList == this)
        FEditPayoutList = nullptr;
}

// Leaves no item chosen and the edit text empty, so a caller that wants to keep the text must save
// it first.
void TFEditPayoutList::loadItems()
{
    edtPayoutName->clear();
    const QStringList names = Expenses::itemNames(ShopContext::db());
    edtPayoutName->addItems(names);
    // Makes the drop-down tall enough for all names without scrolling: 12 names give 12 rows, and
    // an empty list still gives 1.
    edtPayoutName->setMaxVisibleItems(std::max(1, int(names.size())));
    edtPayoutName->setCurrentIndex(-1);
}

void TFEditPayoutList::itemsClick()
{
    auto* items = new TFManPayoutName(this);
    items->setFreeOnClose(false);
    const bool changed = items->ShowModal() == mrOk;
    delete items;
    if (!changed)
        return;
    // Taken before loadItems empties the field. Putting it back as plain text keeps the entry even
    // when the item was renamed or removed in the item list.
    const QString typed = edtPayoutName->currentText();
    loadItems();
    edtPayoutName->setEditText(typed);
}

// Id 0 marks the record as not yet saved. m_rowSaleNo is set from m_saleNo here, at the start of
// the record, so a later setSaleNo does not reach a record already begun.
void TFEditPayoutList::BB_appendClick()
{
    m_id = 0;
    m_rowSaleNo = m_saleNo;
    dtpDate->setDateTime(QDateTime(Clock::today(), QTime(0, 0)));
    edtPayoutName->setCurrentIndex(-1);
    edtPayoutName->setEditText({});
    edtMoney->setValue(QVariant());
    edtMemo->clear();
    cbbMark->setCurrentIndex(0);
}

// A missing record returns before any field is touched. The sale number comes from the record
// itself, not from setSaleNo, so saving puts the expense back under the sale it had. Any mark
// other than the unpaid one is shown as paid. Adding is disabled, so an opened record cannot turn
// into a new one halfway through.
bool TFEditPayoutList::EditState(int userTableId)
{
    const std::optional<Expenses::Payout> p = Expenses::loadPayout(ShopContext::db(), userTableId);
    if (!p)
        return false;
    m_id = p->id;
    m_rowSaleNo = p->saleNo;
    dtpDate->setDateTime(QDateTime(p->date, QTime(0, 0)));
    edtPayoutName->setEditText(p->name);
    edtMoney->setValue(p->money);
    edtMemo->setPlainText(p->memo);
    cbbMark->setCurrentIndex(p->mark == Expenses::unpaidMark() ? 1 : 0);
    BB_Append->setEnabled(false);
    return true;
}

// Checks the name, then the refusal, then writes; each failure returns false with the dialog still
// open and the entries kept. Only a completed write sets m_result and closes the dialog.
bool TFEditPayoutList::saveClick()
{
    const QString name = edtPayoutName->currentText().trimmed();
    if (name.isEmpty()) {
        Msg::warning(QStringLiteral("请选择支出项目。"));
        edtPayoutName->setFocus();
        return false;
    }
    Expenses::Payout p;
    p.id = m_id;
    // A date box without a valid date falls back to today instead of saving an invalid one.
    p.date = dtpDate->dateTime().isValid() ? dtpDate->dateTime().date() : Clock::today();
    p.name = name;
    p.money = edtMoney->number();
    p.memo = edtMemo->toPlainText();
    p.saleNo = m_rowSaleNo;
    p.mark = cbbMark->currentText();
    // The check gets the complete record, id included, and a refusal ends the save before anything
    // is written.
    if (LimitBoxes::refuse(edtMoney, Expenses::payoutRefusal(ShopContext::db(), p)))
        return false;
    QString error;
    const int id = Expenses::savePayout(ShopContext::db(), p, Clock::now(), &error);
    // Id 0 means that nothing was saved. m_id is unchanged then, so another attempt saves the same
    // new or existing record.
    if (id == 0) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r保存出错。") + (error.isEmpty() ? QString() : QStringLiteral("\n") + error));
        return false;
    }
    // A name typed in that is no item yet becomes one, once the expense is on file.
    Expenses::addItemName(ShopContext::db(), name);
    m_id = id;
    m_result = mrOk;
    Msg::info(QStringLiteral("保存完成！"));
    setModalResult(mrOk);
    return true;
}
