/*
 * Lists income records in a grid under date and item filters and lets the user add, change,
 * delete, print and export them. The constructor builds the widgets, binds one model to the grid
 * and ends with a first query. Queries go through run, which turns the filter boxes into a
 * statement for the model; the edit and delete handlers then read the record's id from the grid's
 * current row. A handler that saves or deletes a record sets m_result and runs the query again, so
 * the grid shows what is stored.
 */
#include "shop/ManIncomeList.h"

#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/EditIncomeList.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/Expenses.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFManIncomeList> FManIncomeList;

using namespace ShopWidgets;

// The closing btnStatClick has to stay last: run uses the model, the grid and the count label, so
// all of them must exist by then. The widgets are children of the window, which frees them.
TFManIncomeList::TFManIncomeList(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFManIncomeList"));
    setWindowTitle(QStringLiteral("其它收入管理"));
    FManIncomeList = this;
    resize(760, 520);
    DE_Begin = dateBox(this, "DE_Begin");
    DE_End = dateBox(this, "DE_End");
    edtIncomeName = new QLineEdit(this);
    edtIncomeName->setObjectName(QStringLiteral("edtIncomeName"));
    btnStat = button(this, "btnStat", QStringLiteral("查询(&F)"));
    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("收入日期自"), this), 0, 0);
    filters->addWidget(DE_Begin, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("至"), this), 0, 2);
    filters->addWidget(DE_End, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("收入项目"), this), 0, 4);
    filters->addWidget(edtIncomeName, 0, 5);
    QHBoxLayout* ranges = rangeButtons(this,
        {QStringLiteral("本周"), QStringLiteral("上周"), QStringLiteral("本月"), QStringLiteral("上月")},
        [this](const QString& caption) { rangeClick(caption); });
    ranges->addStretch();
    ranges->addWidget(btnStat);

    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQ_Income"));
    m_model->setTitle(QStringLiteral("IncomeDate"), QStringLiteral("收入日期"));
    m_model->setTitle(QStringLiteral("IncomeName"), QStringLiteral("收入项目"));
    m_model->setTitle(QStringLiteral("IncomeMoney"), QStringLiteral("收入金额"));
    m_model->setTitle(QStringLiteral("IncomeListMemo"), QStringLiteral("备注"));
    m_model->setFormat(QStringLiteral("IncomeDate"), PagedQueryModel::Format::Date);
    m_model->setFormat(QStringLiteral("IncomeMoney"), PagedQueryModel::Format::Money);
    m_model->setDefaultOrder(Expenses::incomesOrder());
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    // Its printed heading stands at the left.
    DBGE_List->setPrintHeadingAlignment(Qt::AlignLeft);
    DBGE_List->setFooterRowCount(1);
    DBGE_List->setFooter(QStringLiteral("IncomeName"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    // The total is left to the grid's own Sum footer, so run has no separate sums to fetch.
    DBGE_List->setFooter(QStringLiteral("IncomeMoney"), DataGrid::FooterKind::Sum);
    DBGE_List->view()->setContextMenuPolicy(Qt::CustomContextMenu);

    m_menu = new QMenu(this);
    // The object names are needed later: updateMenu finds the actions by them with findChild,
    // which works because QMenu::addAction makes the action a child of the menu.
    const auto action = [this](const char* name, const QString& text, void (TFManIncomeList::*slot)()) {
        QAction* a = m_menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    action("N_Edit", QStringLiteral("修改"), &TFManIncomeList::editClick);
    action("N_Delete", QStringLiteral("删除"), &TFManIncomeList::deleteClick);
    m_menu->addSeparator();
    action("N_Export", QStringLiteral("导出文件"), &TFManIncomeList::exportClick);
    connect(m_menu, &QMenu::aboutToShow, this, &TFManIncomeList::updateMenu);
    // A scroll area reports this position in viewport coordinates, so it is mapped through the
    // viewport; mapping through the view would be off by the headers.
    connect(DBGE_List->view(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_menu->popup(DBGE_List->view()->viewport()->mapToGlobal(pos)); });
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &TFManIncomeList::editClick);

    auto* append = button(this, "BB_Append", QStringLiteral("收入登记(&A)"));
    auto* edit = button(this, "BB_Edit", QStringLiteral("修改(&V)"));
    auto* remove = button(this, "BB_Delete", QStringLiteral("删除(&D)"));
    auto* print = button(this, "BB_Print", QStringLiteral("打印(&P)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    lblCount = new QLabel(QStringLiteral("记录数："), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addStretch();
    for (QPushButton* b : {append, edit, remove, print, closeButton})
        bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(ranges);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(bottom);

    connect(btnStat, &QPushButton::clicked, this, &TFManIncomeList::btnStatClick);
    connect(edtIncomeName, &QLineEdit::returnPressed, this, &TFManIncomeList::btnStatClick);
    connect(append, &QPushButton::clicked, this, &TFManIncomeList::appendClick);
    connect(edit, &QPushButton::clicked, this, &TFManIncomeList::editClick);
    connect(remove, &QPushButton::clicked, this, &TFManIncomeList::deleteClick);
    connect(print, &QPushButton::clicked, this, &TFManIncomeList::printClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    btnStatClick();
}

TFManIncomeList::~TFManIncomeList()
{
    // A newer window may have taken the pointer over. If B was built after A, destroying A must
    // leave the pointer on B.
    if (FManIncomeList == this)
        FManIncomeList = nullptr;
}

void TFManIncomeList::btnStatClick()
{
    run();
}

// When fillRange answers false the list stays as it is and no query runs.
void TFManIncomeList::rangeClick(const QString& caption)
{
    if (fillRange(DE_Begin, DE_End, caption))
        btnStatClick();
}

// An id above 0 asks for that record to become the current row after the query. With the default 0
// no row is chosen here, which leaves it to the caller, as in deleteClick.
void TFManIncomeList::run(int keepIncomeListId)
{
    Expenses::IncomeFilter f;
    f.begin = dayOf(DE_Begin);
    f.end = dayOf(DE_End);
    f.name = edtIncomeName->text();
    const Expenses::Statement s = Expenses::incomes(f);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_model->setQuery(ShopContext::db(), s.sql, s.values, QStringLiteral("IncomeListId"));
    // The wait cursor comes off before a possible error message, so the dialog does not open under
    // it.
    QApplication::restoreOverrideCursor();
    if (!ok)
        Msg::plain(m_model->lastError());
    // The id must stay in the result because editClick and deleteClick read it from the row; it is
    // only hidden from the user.
    DBGE_List->setColumnHidden(QStringLiteral("IncomeListId"), true);
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
    // An edited record may no longer match the filters. A negative answer from findRow, such as
    // -1, then becomes max(0, -1) = 0, the first row.
    if (keepIncomeListId > 0)
        DBGE_List->setCurrentRow(std::max(0, m_model->findRow(QStringLiteral("IncomeListId"), keepIncomeListId)));
}

void TFManIncomeList::appendClick()
{
    auto* editor = new TFEditIncomeList(this);
    // This handler deletes the editor itself after reading its result, so the form must not also
    // free itself on closing.
    editor->setFreeOnClose(false);
    editor->setWindowTitle(QStringLiteral("其它收入登记"));
    editor->BB_appendClick();
    const bool saved = editor->ShowModal() == mrOk;
    delete editor;
    if (!saved)
        return;
    m_result = mrOk;
    // Sorting by no field drops a column sort the user chose, so the list with the new record
    // comes back in the default order.
    m_model->sortByField({}, Qt::AscendingOrder);
    run();
}

// A saved change runs the query again and returns to the same record, and a cancelled one leaves
// the list alone. A record that cannot be loaded is reported, and the query runs again because the
// listed row is out of date.
void TFManIncomeList::editClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int id = m_model->value(row, QStringLiteral("IncomeListId")).toInt();
    auto* editor = new TFEditIncomeList(this);
    editor->setFreeOnClose(false);
    editor->setWindowTitle(QStringLiteral("查看收入登记"));
    const bool loaded = editor->EditState(id);
    // The short circuit keeps an editor that loaded nothing from being shown.
    const bool saved = loaded && editor->ShowModal() == mrOk;
    delete editor;
    if (!loaded)
        Msg::plain(QStringLiteral("该收入记录已经不存在。"));
    if (saved)
        m_result = mrOk;
    if (saved || !loaded)
        run(id);
}

// A refused question or a failed removal returns before m_result is set, so neither counts as a
// change when the window closes.
void TFManIncomeList::deleteClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    QString error;
    if (!Expenses::removeIncome(
            ShopContext::db(), m_model->value(row, QStringLiteral("IncomeListId")).toInt(), &error)) {
        Msg::error(QStringLiteral("无法删除。\n\r\n\r") + error);
        return;
    }
    m_result = mrOk;
    run();
    // Keeps the selection near the deleted row. With 5 rows, deleting row 2 selects min(2, 3) = 2,
    // the next record; deleting row 4 selects min(4, 3) = 3, the new last one. An empty list gives
    // -1.
    DBGE_List->setCurrentRow(std::min(row, m_model->rowCount() - 1));
}

// Runs each time the menu is about to open. Export stays enabled on an empty list; the two record
// actions do not, and their handlers still check the current row themselves.
void TFManIncomeList::updateMenu()
{
    const bool any = m_model->rowCount() > 0;
    for (const char* name : {"N_Edit", "N_Delete"}) {
        if (auto* a = m_menu->findChild<QAction*>(QString::fromLatin1(name)))
            a->setEnabled(any);
    }
}

void TFManIncomeList::printClick()
{
    DBGE_List->printPreview(rangeText(DE_Begin, DE_End) + QStringLiteral("其它收入列表"));
}

void TFManIncomeList::exportClick()
{
    DBGE_List->exportWithDialog(QStringLiteral("Excel文件(*.xlsx)|*.xlsx|文本文件(*.txt)|*.txt"));
}
