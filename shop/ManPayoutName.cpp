/*
 * Lists the expense items in a grid, adds and changes them through a modal editor and deletes them
 * through Expenses. Edit and delete work on the grid's current row. After a stored change reload()
 * runs the query again and can select a row by its PayoutTypeId. m_result starts as mrCancel and
 * turns to mrOk with the first stored change, so closeResult() tells the opener whether the items
 * have changed.
 */
#include "shop/ManPayoutName.h"

#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/EditPayoutName.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/Expenses.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFManPayoutName> FManPayoutName;

using ShopWidgets::button;

TFManPayoutName::TFManPayoutName(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFManPayoutName"));
    setWindowTitle(QStringLiteral("支出项目维护"));
    FManPayoutName = this;
    resize(560, 420);
    m_model = new PagedQueryModel(this);
    m_model->setTitle(QStringLiteral("PayoutNo"), QStringLiteral("编号"));
    m_model->setTitle(QStringLiteral("PayoutName"), QStringLiteral("支出项目"));
    m_model->setTitle(QStringLiteral("PayoutMoney"), QStringLiteral("默认金额"));
    m_model->setTitle(QStringLiteral("PayoutTypeMemo"), QStringLiteral("备注"));
    m_model->setFormat(QStringLiteral("PayoutMoney"), PagedQueryModel::Format::Money);
    m_model->setDefaultOrder(Expenses::itemsOrder());
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    auto* append = button(this, "BB_Append", QStringLiteral("新增(&A)"));
    auto* edit = button(this, "BB_Edit", QStringLiteral("修改(&E)"));
    auto* remove = button(this, "BB_Delete", QStringLiteral("删除(&D)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {append, edit, remove, closeButton})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(buttons);
    connect(append, &QPushButton::clicked, this, &TFManPayoutName::appendClick);
    connect(edit, &QPushButton::clicked, this, &TFManPayoutName::editClick);
    connect(remove, &QPushButton::clicked, this, &TFManPayoutName::deleteClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &TFManPayoutName::editClick);
    reload();
}

// The global pointer is cleared only while it still names this window, so a window opened later
// keeps its entry.
TFManPayoutName::~TFManPayoutName()
{
    if (FManPayoutName == this)
        FManPayoutName = nullptr;
}

// Rows are found by the key column, so it has to be in the result and is hidden rather than left
// out. An id of 0 means that no row is to be selected.
void TFManPayoutName::reload(int payoutTypeId)
{
    const Expenses::Statement s = Expenses::items();
    if (!m_model->setQuery(ShopContext::db(), s.sql, s.values, QStringLiteral("PayoutTypeId")))
        Msg::plain(m_model->lastError());
    DBGE_List->setColumnHidden(QStringLiteral("PayoutTypeId"), true);
    if (payoutTypeId > 0)
        DBGE_List->setCurrentRow(m_model->findRow(QStringLiteral("PayoutTypeId"), payoutTypeId));
}

void TFManPayoutName::appendClick()
{
    auto* editor = new TFEditPayoutName(this);
    // Keeps the editor alive after it closes, since its id is read after ShowModal() and it is
    // deleted here.
    editor->setFreeOnClose(false);
    editor->BB_appendClick();
    const bool saved = editor->ShowModal() == mrOk;
    const int id = editor->payoutTypeId();
    delete editor;
    if (!saved)
        return;
    m_result = mrOk;
    // The sort is set before reload(id), which selects the new row by its position; a sort after
    // it could move the row.
    m_model->sortByField({}, Qt::AscendingOrder);
    reload(id);
}

void TFManPayoutName::editClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int id = m_model->value(row, QStringLiteral("PayoutTypeId")).toInt();
    auto* editor = new TFEditPayoutName(this);
    editor->setFreeOnClose(false);
    const bool loaded = editor->EditState(id);
    const bool saved = loaded && editor->ShowModal() == mrOk;
    delete editor;
    if (!loaded)
        Msg::plain(QStringLiteral("该支出项目已经不存在。"));
    if (saved)
        m_result = mrOk;
    // Reloads also when the item was gone, so that its stale row leaves the list. A cancelled edit
    // leaves the list and the selection alone.
    if (saved || !loaded)
        reload(id);
}

void TFManPayoutName::deleteClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    QString error;
    if (!Expenses::removeItem(ShopContext::db(), m_model->value(row, QStringLiteral("PayoutTypeId")).toInt(), &error)) {
        Msg::error(QStringLiteral("无法删除。\n\r\n\r") + error);
        return;
    }
    m_result = mrOk;
    reload();
    // Keeps the selection near the deleted row: with 5 rows and row 4 deleted, min(4, 3) selects
    // row 3, the new last one. An emptied list gives -1.
    DBGE_List->setCurrentRow(std::min(row, m_model->rowCount() - 1));
}
