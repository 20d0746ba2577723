/*
 * Lists sales totals per customer for a date range and offers further work on the current or
 * selected rows: details, customer card, printing, moving, messages and a new sale. statClick
 * stores the range in m_last and runs the list; the later actions read m_last, not the date boxes,
 * so they match what is listed. Resting the pointer on a company name leads from eventFilter
 * through a timer to showPanel, which has a small panel load that customer's goods. gNowMouseRow,
 * the panel's row, is shared by these steps and reset by each new run.
 */
#include "shop/StatCustomSale.h"

#include "core/logic/CompanyData.h"
#include "core/logic/Money.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/SaveAsNode.h"
#include "customers/logic/CustomerBook.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/ModalPlacement.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ManGoodsSale.h"
#include "shop/SearchCustomSale.h"
#include "shop/ShopCommands.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFStatCustomSale> FStatCustomSale;

using namespace ShopWidgets;

namespace {

// Holds the one opener shared by all windows of this type. Being a static inside a function, it is
// created at first use, so setGroupSend can run before any window exists. It stays empty until
// then, and callers must test it.
std::function<int(QWidget*)>& groupSendOpener()
{
    static std::function<int(QWidget*)> open;
    return open;
}

// Gives an open bound as empty text, so that callers can tell it from a day.
QString dayOrEmpty(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

const QString kNote
    = QStringLiteral("重要提示：销售时的商品如果没有登记成本单价，将使利润统计不准确！可以在销售明细查询中进行修改。");

} // namespace

// The panel that floats over the customer list. m_list is built before the body runs, so its model
// and grid can be set up here straight away.
TfrmCustomSaleStat::TfrmCustomSaleStat(QWidget* parent)
    : QFrame(parent)
    , m_list(this, QStringLiteral("stat_panel"), "DBGridEh1")
{
    setObjectName(QStringLiteral("frmCustomSaleStat1"));
    setFrameShape(QFrame::Box);
    // A child widget does not fill its background by itself; without this the customer rows
    // beneath would show through. The tooltip colour sets the panel apart from the list.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    lblCustomShow = new QLabel(this);
    lblCustomShow->setObjectName(QStringLiteral("lblCustomShow"));
    lblSaleDate = new QLabel(this);
    lblSaleDate->setObjectName(QStringLiteral("lblSaleDate"));
    for (QLabel* l : {lblCustomShow, lblSaleDate})
        l->setStyleSheet(QStringLiteral("font-weight: bold"));
    PagedQueryModel* m = model();
    m->setRowNumberColumn(QStringLiteral("序号"));
    const QList<QPair<const char*, const char*>> titles
        = {{"goodsNo", "货号"}, {"GoodsName", "产品名称"}, {"StrDef1", "规格型号"}, {"GoodsUnit", "单位"},
            {"mySumAmount", "销售数量"}, {"saleSlavePrice", "销售单价"}, {"mySumMoney", "销售金额"}};
    for (const auto& t : titles)
        m->setTitle(QString::fromLatin1(t.first), QString::fromUtf8(t.second));
    m->setFormat(QStringLiteral("mySumAmount"), PagedQueryModel::Format::Number, 2);
    for (const char* f : {"saleSlavePrice", "mySumMoney"})
        m->setFormat(QString::fromLatin1(f), PagedQueryModel::Format::Money);
    DataGrid* g = grid();
    g->setFooterRowCount(1);
    g->setFooter(QStringLiteral("StrDef1"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    g->setFooter(QStringLiteral("mySumAmount"), DataGrid::FooterKind::Sum);
    g->setFooter(QStringLiteral("mySumMoney"), DataGrid::FooterKind::Sum);
    auto* header = new QHBoxLayout;
    header->addWidget(lblCustomShow);
    header->addStretch();
    header->addWidget(lblSaleDate);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(header);
    layout->addWidget(g, 1);
}

TfrmCustomSaleStat::~TfrmCustomSaleStat() = default;

// Adds to the grid's width what surrounds it on both sides. A grid of 400 with margins of 4 and a
// frame of 1 gives 400 + 4 + 4 + 2 = 410. The columns are fitted first, because the grid's answer
// depends on their present widths; the call therefore changes the grid although it is const.
int TfrmCustomSaleStat::wantedWidth() const
{
    grid()->view()->resizeColumnsToContents();
    const QMargins margins = layout()->contentsMargins();
    return grid()->wantedWidth() + margins.left() + margins.right() + 2 * frameWidth();
}

// Loads the goods of one customer within the range. listed is told how many rows the model holds
// once the run has ended, whatever its success flag says, so that the caller can size the panel;
// it may be empty.
void TfrmCustomSaleStat::EditState(
    const QVariant& customId, const SalesStats::Range& range, std::function<void(int rows)> listed)
{
    m_list.run(SalesStats::customerGoods(customId, range), SalesStats::customerGoodsOrder(),
        [this, listed = std::move(listed)](bool) {
            if (listed)
                listed(model()->rowCount());
        });
}

TFStatCustomSale::TFStatCustomSale(QWidget* owner)
    : FormBase(owner)
    , m_list(this, QStringLiteral("stat_customer"), "DBGE_list")
{
    setObjectName(QStringLiteral("TFStatCustomSale"));
    setWindowTitle(QStringLiteral("客户销售统计"));
    // Hidden from the reader, yet needed in the result: customIdAt reads the customer of a row
    // from it.
    m_list.setHiddenColumns({QStringLiteral("CustomId")});
    FStatCustomSale = this;
    resize(1040, 640);
    DE_Begin = dateBox(this, "DE_Begin");
    DE_End = dateBox(this, "DE_End");
    auto* stat = button(this, "btnStat", QStringLiteral("统计(&S)"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("统计日期"), this));
    top->addWidget(DE_Begin);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(DE_End);
    top->addWidget(stat);
    top->addLayout(rangeButtons(this,
        {QStringLiteral("上月"), QStringLiteral("本周"), QStringLiteral("本月"), QStringLiteral("本年")},
        [this](const QString& caption) { rangeClick(caption); }));
    top->addStretch();

    PagedQueryModel* m = m_list.model();
    m->setRowNumberColumn(QStringLiteral("序号"));
    const QList<QPair<const char*, const char*>> titles = {{"nodeName", "所属目录"}, {"CustomCompany", "公司名称"},
        {"CustomName", "客户姓名"}, {"MobileNo", "手机号码"}, {"ContactTel", "联系电话"}, {"totalCount", "交易次数"},
        {"SaleSumMoney", "销售金额"}, {"sumRecieve", "已收金额"}, {"sumNotRecieve", "未收金额"},
        {"SaleProfit", "毛利润"}, {"NowPoint", "目前积分"}};
    for (const auto& t : titles)
        m->setTitle(QString::fromLatin1(t.first), QString::fromUtf8(t.second));
    for (const char* f : {"SaleSumMoney", "sumRecieve", "sumNotRecieve", "SaleProfit"})
        m->setFormat(QString::fromLatin1(f), PagedQueryModel::Format::Money);
    m->setFormat(QStringLiteral("NowPoint"), PagedQueryModel::Format::Number, 2);
    DataGrid* g = m_list.grid();
    // Moving and messaging work on several customers at once, so the list must allow more than one
    // row to be selected.
    g->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setFooterRowCount(1);
    g->setFooter(QStringLiteral("CustomName"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    // A count of deals has no fraction, hence no decimals in its total.
    g->setFooter(QStringLiteral("totalCount"), DataGrid::FooterKind::Sum, {}, 0);
    for (const char* f : {"SaleSumMoney", "sumRecieve", "sumNotRecieve", "SaleProfit"})
        g->setFooter(QString::fromLatin1(f), DataGrid::FooterKind::Sum);
    // Rows with money still open, to the cent, in red.
    g->setCellLook([this](int row, int, bool) {
        DataGrid::CellLook look;
        // Rounding keeps a tiny remainder of a floating-point sum from marking a settled customer.
        // The test is for anything but zero, so a negative balance is red as well.
        if (SSWR(model()->value(row, QStringLiteral("sumNotRecieve")).toDouble()) != 0)
            look.foreground = Qt::red;
        return look;
    });
    connect(g, &DataGrid::rowDoubleClicked, this, [this] { saleDetailClick(); });
    // Columns fitted to the rows that came: the window grows to show every one of them, as far as its screen allows,
    // unless the user gave it another width meanwhile.
    connect(g, &DataGrid::columnsFitted, this, [this] {
        // m_grownWidth is the width this code gave last; any other width now means that someone
        // resized the window. Grown to 1120 and then drawn to 900 by the user, it is left at 900.
        if (!isVisible() || (m_grownWidth > 0 && width() != m_grownWidth))
            return;
        // With 1100 wanted and a grid of 1020, 80 are missing and a window of 1040 becomes 1120. A
        // grid that already has room is not made narrower.
        const int missing = grid()->wantedWidth() - grid()->width();
        if (missing <= 0)
            return;
        resize(width() + missing, height());
        ModalPlacement::keepOnScreen(this);
        // Read back after keepOnScreen, so that the width remembered is the one the window ended
        // up with.
        m_grownWidth = width();
    });

    m_menu = new QMenu(this);
    // Adds an entry and names it. updateMenu finds entries by these names, so a name changed here
    // must be changed there too.
    const auto item = [this](const char* name, const QString& text, void (TFStatCustomSale::*slot)()) {
        QAction* a = m_menu->addAction(text, this, slot);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    item("N_SaleDetail", QStringLiteral("查看销售明细"), &TFStatCustomSale::saleDetailClick);
    item("N_Customer", QStringLiteral("查看客户信息"), &TFStatCustomSale::customerClick);
    item("N_Sales", QStringLiteral("查看客户销售单"), &TFStatCustomSale::salesClick);
    item("N_PrintSum", QStringLiteral("打印客户销售汇总"), &TFStatCustomSale::printSumClick);
    m_menu->addSeparator();
    // moveClick returns a number and so does not fit the slot type that item takes; the lambda
    // drops the result.
    QAction* move = m_menu->addAction(QStringLiteral("移入其它目录(&M)"), this, [this] { moveClick(); });
    move->setObjectName(QStringLiteral("N_Move"));
    item("N_Sms", QStringLiteral("发短信(&S)"), &TFStatCustomSale::smsClick);
    m_menu->addSeparator();
    item("N_SaleAppend", QStringLiteral("销售登记"), &TFStatCustomSale::saleAppendClick);
    connect(m_menu, &QMenu::aboutToShow, this, &TFStatCustomSale::updateMenu);
    g->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position relative to its viewport, so the viewport has to
    // translate it; going through the view would shift the menu by the header's size.
    connect(g->view(), &QWidget::customContextMenuRequested, this,
        [this, g](const QPoint& at) { m_menu->popup(g->view()->viewport()->mapToGlobal(at)); });

    frmCustomSaleStat1 = new TfrmCustomSaleStat(this);
    frmCustomSaleStat1->hide();
    // The pointer passes through the panel to the rows under it: moving on to another row hides the panel (or
    // builds it for that row) instead of the panel covering the list until the pointer finds a way round it.
    frmCustomSaleStat1->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without tracking, moves arrive only while a mouse button is held. Mouse events of a table go
    // to its viewport, so tracking and the filter belong there and not on the view.
    g->view()->viewport()->setMouseTracking(true);
    g->view()->viewport()->installEventFilter(this);
    // The panel waits for the pointer to rest on a row: a sweep over many rows runs no query per row.
    m_hoverDelay.setSingleShot(true);
    m_hoverDelay.setInterval(150);
    // The row is read when the time is up, not when the timer starts, so the last row the pointer
    // came to is the one shown.
    connect(&m_hoverDelay, &QTimer::timeout, this, [this] { showPanel(m_pendingRow); });

    auto* note = new QLabel(kNote, this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setStyleSheet(QStringLiteral("color: maroon"));
    auto* exportButton = button(this, "BB_Export", QStringLiteral("导出(&E)"));
    auto* printButton = button(this, "BB_Print", QStringLiteral("打印(&P)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    const bool denied = ShopContext::denied("L20");
    exportButton->setEnabled(!denied);
    printButton->setEnabled(!denied);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note, 1);
    for (QPushButton* b : {exportButton, printButton, closeButton})
        bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(g, 1);
    layout->addLayout(bottom);

    // The lambda leaves statClick its default argument; the bool that clicked sends would not fit
    // the callback parameter.
    connect(stat, &QPushButton::clicked, this, [this] { statClick(); });
    connect(exportButton, &QPushButton::clicked, this, &TFStatCustomSale::exportClick);
    connect(printButton, &QPushButton::clicked, this, &TFStatCustomSale::printClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Opens on every customer who ever bought.
    statClick();
}

TFStatCustomSale::~TFStatCustomSale()
{
    // Left alone when a later window has already put itself there.
    if (FStatCustomSale == this)
        FStatCustomSale = nullptr;
}

void TFStatCustomSale::setGroupSend(std::function<int(QWidget*)> open)
{
    groupSendOpener() = std::move(open);
}

// Ticks and sets both boxes, then lists at once. An unknown caption changes neither the boxes nor
// the list.
void TFStatCustomSale::rangeClick(const QString& caption)
{
    if (fillRange(DE_Begin, DE_End, caption))
        statClick();
}

// Runs the list for the days now in the boxes; an unticked box leaves that side of the range open.
// The return value is true in any case, so whoever needs to know how the run ended must pass
// filled.
bool TFStatCustomSale::statClick(std::function<void(bool)> filled)
{
    m_last = {dayOf(DE_Begin), dayOf(DE_End)};
    frmCustomSaleStat1->hide();
    // After a new run the same row number may belong to another customer. With -1 no row counts as
    // shown, so hovering over that row builds the panel anew.
    gNowMouseRow = -1;
    // CustomId settles the order among customers with equal sums, so that they keep their places
    // from one run to the next.
    m_list.run(SalesStats::customerSales(m_last), QStringLiteral("SaleSumMoney DESC, CustomId"), std::move(filled));
    return true;
}

QVariant TFStatCustomSale::customIdAt(int row) const
{
    return model()->value(row, QStringLiteral("CustomId"));
}

// Returns the ids to move or to message, one lookup per row. Rows without a customer id, and ids
// with no record in S_CustomInfo, are left out: of three rows, one without an id and one no longer
// on file, a single id comes back. The result can therefore be shorter than the selection, or
// empty.
QList<int> TFStatCustomSale::selectedCustomers() const
{
    QList<int> ids;
    const QString onFile = QStringLiteral("select 1 from S_CustomInfo where CustomId = ?");
    for (int row : grid()->rowsToActOn()) {
        const QVariant id = customIdAt(row);
        if (!id.isNull() && !Db::scalar(ShopContext::db(), onFile, {id}).isNull())
            ids << id.toInt();
    }
    return ids;
}

// Runs each time the menu is about to open. N_Sms and N_SaleAppend are not touched: smsClick
// returns by itself without a current row, and a sale can be entered without one. The names must
// exist in the menu, because the result of findChild is used directly.
void TFStatCustomSale::updateMenu()
{
    const bool rows = m_list.isFilled() && model()->rowCount() > 0;
    for (const char* name : {"N_SaleDetail", "N_Customer", "N_Sales", "N_PrintSum", "N_Move"})
        m_menu->findChild<QAction*>(QString::fromLatin1(name))->setEnabled(rows);
}

void TFStatCustomSale::saleDetailClick()
{
    const int row = grid()->currentRow();
    if (row < 0 || row >= model()->rowCount())
        return;
    auto* lines = new TFSearchCustomSale(this);
    const QVariant id = customIdAt(row);
    // Passes the range of the listed run, with empty text for an open bound, so that the details
    // cover the same days as the totals in the row.
    lines->setCustomId(id.isNull() ? QString() : id.toString(), dayOrEmpty(m_last.begin), dayOrEmpty(m_last.end));
    lines->ShowModal();
}

// Opens the card of the current row's customer; a row without a customer id has none, and nothing
// happens.
void TFStatCustomSale::customerClick()
{
    const int row = grid()->currentRow();
    if (row < 0 || row >= model()->rowCount() || customIdAt(row).isNull())
        return;
    auto* card = new TFEditPerson(this);
    if (card->EditState(customIdAt(row).toString()))
        card->ShowModal();
    else
        card->deleteLater();
}

void TFStatCustomSale::salesClick()
{
    const int row = grid()->currentRow();
    if (row < 0 || row >= model()->rowCount() || customIdAt(row).isNull())
        return;
    auto* sales = new TFManGoodsSale(nullptr);
    // Carries the listed range over by the object names of the other window's date boxes. An open
    // bound unticks its box, so that a day preset there does not narrow the sales; a box that is
    // not found is skipped.
    for (const auto& [name, day] : {std::pair {"DE_Begin", m_last.begin}, std::pair {"DE_End", m_last.end}}) {
        if (auto* box = sales->findChild<CheckedDateEdit*>(QString::fromLatin1(name))) {
            box->setChecked(day.isValid());
            if (day.isValid())
                box->setDate(day);
        }
    }
    const QString company = model()->value(row, QStringLiteral("CustomCompany")).toString();
    const QString name = model()->value(row, QStringLiteral("CustomName")).toString();
    sales->setCustomId(customIdAt(row).toString(), company + name);
    sales->ShowModal();
}

// Prints the goods bought by the current row's customer within the listed range. The seller's data
// is read first, and without it there is no report. Address and date line are left out when they
// are empty.
void TFStatCustomSale::printSumClick()
{
    const int row = grid()->currentRow();
    if (row < 0 || row >= model()->rowCount())
        return;
    QString error;
    const std::optional<CompanyData::Company> company = CompanyData::read(ShopContext::db(), &error);
    if (!company) {
        Msg::error(error);
        return;
    }
    StatReport report;
    report.title = QStringLiteral("客户销售汇总");
    report.headings << QStringLiteral("销售方：") + company->name;
    if (!company->address.isEmpty())
        report.headings << QStringLiteral("地址：") + company->address;
    report.headings << QStringLiteral("购买方：") + model()->value(row, QStringLiteral("CustomCompany")).toString()
            + model()->value(row, QStringLiteral("CustomName")).toString();
    if (const QString days = ShopWidgets::rangeText(m_last.begin, m_last.end); !days.isEmpty())
        report.headings << QStringLiteral("销售日期：") + days;
    // The second text in each column is a field name of the statement used below. The rows are
    // handed over as maps keyed by field name, so the two must agree.
    report.columns = {{QStringLiteral("货号"), QStringLiteral("goodsNo"), -1, false, 1.2},
        {QStringLiteral("产品名称"), QStringLiteral("GoodsName"), -1, false, 2},
        {QStringLiteral("规格型号"), QStringLiteral("StrDef1"), -1, false, 1.2},
        {QStringLiteral("单位"), QStringLiteral("GoodsUnit"), -1, false, 0.6},
        {QStringLiteral("销售数量"), QStringLiteral("mySumAmount"), 3, true, 1},
        {QStringLiteral("销售单价"), QStringLiteral("saleSlavePrice"), 2, false, 1},
        {QStringLiteral("销售金额"), QStringLiteral("mySumMoney"), 2, true, 1}};
    const SalesStats::Statement goods = SalesStats::customerGoods(customIdAt(row), m_last);
    // Captures the statement by value, so the report can run it without relying on this method's
    // locals. It queries afresh because the window's own grid holds totals per customer, not
    // goods.
    report.walk = [goods](const auto&, const auto& addRow) {
        QSqlQuery q(ShopContext::db());
        // The rows are read once from first to last, so the driver need not keep the ones already
        // passed.
        q.setForwardOnly(true);
        // The order is kept apart from the statement, as EditState also hands it over separately,
        // and has to be appended here by hand.
        q.prepare(goods.sql + QStringLiteral(" order by ") + SalesStats::customerGoodsOrder());
        // Bound by position, so the values must go in the order in which the statement lists them.
        for (const QVariant& v : goods.values)
            q.addBindValue(v);
        if (!q.exec())
            return false;
        while (q.next()) {
            QVariantMap values;
            for (int i = 0; i < q.record().count(); ++i)
                values.insert(q.record().fieldName(i), q.value(i));
            addRow(values);
        }
        return true;
    };
    report.preview(this);
}

// Moves the selected customers to a directory picked by the user. Returns the number moved, or -1
// when there was no current row, no choice or an error.
int TFStatCustomSale::moveClick()
{
    grid()->view()->setFocus();
    if (grid()->currentRow() < 0) {
        Msg::warning(QStringLiteral("请选择要移动的客户。"));
        return -1;
    }
    // Cleared before the picker opens, so that the directory of an earlier move cannot pass for a
    // choice. A picker closed with mrOk while this is still 0 counts as cancelled.
    m_moveNodeId = 0;
    auto* picker = new TFSaveAsNode(this);
    picker->setWindowTitle(QStringLiteral("请选择要移入的目录"));
    if (picker->ShowModal() != mrOk || m_moveNodeId == 0)
        return -1;
    const QList<int> ids = selectedCustomers();
    QString error;
    // One transaction: all of them move, or none.
    const int moved = CustomerBook::moveCustomers(ShopContext::db(), ids, m_moveNodeId, &error);
    // Only a negative number is a failure. Zero goes on to the normal end.
    if (moved < 0) {
        Msg::error(error);
        return -1;
    }
    if (DM_ADOConn)
        DM_ADOConn->SetCustomChange(true);
    statClick();
    // The selection stood for the customers just moved; it is dropped so that the next action does
    // not take those rows again.
    grid()->view()->clearSelection();
    Msg::info(QStringLiteral("操作完成。\n\r\n\r共移动了%1条记录。").arg(moved));
    return moved;
}

// Stages a message for the selected customers and then opens the sending window. Those without a
// mobile number are skipped and reported by count, which does not stop the rest.
void TFStatCustomSale::smsClick()
{
    grid()->view()->setFocus();
    if (grid()->currentRow() < 0)
        return;
    // Each customer's own directory and number, from his own row.
    const CustomerBook::Staged staged = CustomerBook::stageGroupMessage(ShopContext::db(), selectedCustomers());
    if (!staged.ok) {
        Msg::error(staged.error);
        return;
    }
    if (staged.skipped > 0)
        Msg::info(QStringLiteral("所选记录中有%1条手机号码为空的记录没有添加。").arg(staged.skipped));
    // Calling an empty std::function throws, so without a registered opener the method ends after
    // staging.
    if (groupSendOpener())
        groupSendOpener()(nullptr);
}

// Enters a new sale, preset with the current row's customer if there is one, otherwise with an
// empty id. If saleAppend returns false, list and result stay as they were.
void TFStatCustomSale::saleAppendClick()
{
    const int row = grid()->currentRow();
    const QVariant id = row >= 0 && row < model()->rowCount() ? customIdAt(row) : QVariant();
    if (!ShopCommands::saleAppend(id.isNull() ? QString() : id.toString()))
        return;
    m_result = mrOk;
    m_last = {dayOf(DE_Begin), dayOf(DE_End)};
    // The list is sorted by money, so the new sale can move the customer: from 900 to 1300 he may
    // rise from row 5 to row 2. He is therefore found again by id once the list has run. Without
    // an id, or when he is not in the range, the current row is not set.
    statClick([this, id](bool) {
        const int again = id.isNull() ? -1 : model()->findRow(QStringLiteral("CustomId"), id);
        if (again >= 0)
            grid()->setCurrentRow(again);
    });
}

void TFStatCustomSale::exportClick()
{
    grid()->exportWithDialog(QStringLiteral("Excel文件(*.xlsx)|*.xlsx|文本文件(*.txt)|*.txt|网页文件(*.html)|*.html"));
}

void TFStatCustomSale::printClick()
{
    // The list alone, without a heading.
    grid()->printPreview({});
}

// Watches the pointer over the customer list. Only the company column opens the panel; other
// columns of the panel's row leave it open, while other rows and empty space stop the timer and
// hide it. The event is passed on in every case, so the table still handles its own moves.
bool TFStatCustomSale::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid()->view()->viewport() && event->type() == QEvent::MouseMove) {
        const QModelIndex at = grid()->view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        const int company = grid()->columnOf(QStringLiteral("CustomCompany"));
        if (!at.isValid() || at.column() != company) {
            // Along the panel's own row the panel stays.
            if (!at.isValid() || at.row() != gNowMouseRow) {
                m_hoverDelay.stop();
                frmCustomSaleStat1->hide();
            }
        } else if (at.row() != gNowMouseRow) {
            m_pendingRow = at.row();
            // Starting a running timer begins its 150 ms again. Sweeping from row 3 to row 7 thus
            // restarts it at each new row, and one panel is built, for the row where the pointer
            // rests.
            m_hoverDelay.start();
        }
    }
    return FormBase::eventFilter(watched, event);
}

// Builds the panel for one row: customer and dates at once, the goods when EditState has loaded
// them.
void TFStatCustomSale::showPanel(int row)
{
    // The list may have been run again while the timer was waiting, and the pending row may lie
    // beyond its new end.
    if (row < 0 || row >= model()->rowCount()) {
        frmCustomSaleStat1->hide();
        return;
    }
    // From here on eventFilter takes this row as the one shown, so further moves along it do not
    // start the timer again.
    gNowMouseRow = row;
    const QVariant id = customIdAt(row);
    frmCustomSaleStat1->lblCustomShow->setText(model()->value(row, QStringLiteral("CustomCompany")).toString()
        + model()->value(row, QStringLiteral("CustomName")).toString());
    QString begin = dayOrEmpty(m_last.begin);
    QString end = dayOrEmpty(m_last.end);
    // An open bound is shown as the customer's own first or last sale day, so this query runs only
    // when one is missing. A bound the user did set is kept.
    if (begin.isEmpty() || end.isEmpty()) {
        const QPair<QString, QString> span = SalesStats::saleSpan(ShopContext::db(), id);
        if (begin.isEmpty())
            begin = span.first.left(10);
        if (end.isEmpty())
            end = span.second.left(10);
    }
    frmCustomSaleStat1->lblSaleDate->setText(QStringLiteral("销售日期：") + begin + QStringLiteral("至") + end);
    // Below the hovered cell, inside the window: as high as its rows need, at most what the window has below. It
    // shows at once, counting, and takes its height when its rows are in.
    QTableView* view = grid()->view();
    const int company = grid()->columnOf(QStringLiteral("CustomCompany"));
    const QRect cell = view->visualRect(model()->index(row, company));
    // The cell is measured in the viewport, but the panel is a child of the window, so the point
    // must be in the window's coordinates. The offset of 30 and 3 keeps the panel just clear of
    // the cell.
    const QPoint topLeft = view->viewport()->mapTo(this, cell.bottomLeft()) + QPoint(30, 3);
    // Captures by value, because EditState calls it again after this method may have returned.
    const auto place = [this, topLeft, view](int rows) {
        const int rowHeight = view->verticalHeader()->defaultSectionSize();
        // With rows 24 high, 5 goods want 120 + 96 + 24 = 240. In a window 640 high with the
        // panel's top at 300 there is room for 336: 240 fits, while 20 goods, wanting 600, are cut
        // to 336. Four row heights, here 96, are the least it gets, even where less room is left.
        const int wanted = rows * rowHeight + 4 * rowHeight + 24;
        const int height = std::max(4 * rowHeight, std::min(wanted, this->height() - topLeft.y() - 4));
        // As wide as its columns need, every one of them in sight; moved left when the window has not that room.
        const int width = std::min(frmCustomSaleStat1->wantedWidth(), this->width() - 8);
        // In a window 1040 wide, a panel of 700 starting at 400 would pass the edge, so it moves
        // left to 1040 - 4 - 700 = 336. One at the full 1032 starts at 4, which leaves the same
        // gap on both sides.
        const int left = std::max(4, std::min(topLeft.x(), this->width() - 4 - width));
        frmCustomSaleStat1->setGeometry(left, topLeft.y(), width, height);
    };
    // Gives the panel a first size, 120 with rows 24 high, before its goods are known; the same
    // function then runs again as the callback with the real count.
    place(0);
    // The panel was created before some of its sibling widgets, so it is lifted above them before
    // it shows.
    frmCustomSaleStat1->raise();
    frmCustomSaleStat1->show();
    frmCustomSaleStat1->EditState(id, m_last, place);
}
