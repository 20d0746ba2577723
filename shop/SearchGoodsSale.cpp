/*
 * Searches sale lines by many conditions and marks those with a missing cost or without a receipt
 * date. Each way in builds a SaleLineQuery::Filter for run, which empties the list and has a
 * worker count and sum the lines; fill then opens the paged query with those results and arranges
 * the columns. m_lastFilter is what the list shows and is used to reload it after an edit, while
 * m_groupFilter is what the summary covers, and the two can differ. Column changes made by the
 * user are noted and offered for saving on closing.
 */
#include "shop/SearchGoodsSale.h"

#include "core/logic/Money.h"
#include "customers/EditPerson.h"
#include "platform/CheckedDateEdit.h"
#include "platform/ColumnFit.h"
#include "platform/DataGrid.h"
#include "platform/GridReport.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/EditGoodsSale.h"
#include "shop/ModiCost.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/ShowSaleGroup.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFSearchGoodsSale> FSearchGoodsSale;

using namespace ShopWidgets;

namespace {

// This file's existence also decides in fill whether the column widths are fitted to the contents.
const QString kLayoutFile = QStringLiteral("GLSearchGoodsSale1.ini");
const QString kLayoutSection = QStringLiteral("Sec_GoodsSale");

// Serves twice: for the titles, and through listed() as the list of columns that may show. A field
// added to the query stays hidden until it is entered here.
const char* const kColumns[][2] = {{"SaleNo", "销售单号"}, {"SaleDate", "销售日期"}, {"GoodsNo", "货号"},
    {"GoodsName", "产品名称"}, {"GoodsSize", "规格型号"}, {"SaleSlaveAmount", "销售数量"}, {"GoodsUnit", "单位"},
    {"SaleSlavePrice", "销售价格"}, {"SaleSlaveMoney", "销售金额"}, {"srefDef1", "成本单价"},
    {"SaleSlaveRemark", "明细备注"}, {"HowSend", "送货方式"}, {"HowPay", "付款方式"}, {"SaleRemark", "销售单备注"},
    {"CustomShow", "客户名称"}, {"CompanyAddress", "单位地址"}, {"SendDate", "收款日期"}, {"StrDef2", "归属业务员"},
    {"MyField1", "自定义字段1"}};

// Compares without regard to case, so the spelling in which the database returns a column name
// does not hide the column.
bool listed(const QString& field)
{
    for (const auto& column : kColumns) {
        if (field.compare(QLatin1String(column[0]), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

/** Shows a sale's number on its first line only. */
class SaleNoDelegate : public QStyledItemDelegate
{
public:
    SaleNoDelegate(PagedQueryModel* model, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
    { }

protected:
    // Blanks the number when the row above has the same one, but only in the default order. With a
    // column chosen for sorting, each line shows its number. Just the painted text changes, so
    // saleClick still reads the number from the model.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int row = index.row();
        if (row > 0 && m_model->sortField().isEmpty()
            && m_model->value(row - 1, index.column()) == m_model->value(row, index.column()))
            option->text.clear();
    }

private:
    PagedQueryModel* m_model;
};

} // namespace

TFSearchGoodsSale::TFSearchGoodsSale(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSearchGoodsSale"));
    setWindowTitle(QStringLiteral("商品销售明细查询"));
    FSearchGoodsSale = this;
    resize(1180, 680);

    DE_Begin = dateBox(this, "DE_Begin");
    DE_End = dateBox(this, "DE_End");
    // Makes a named box in which Return starts the search, as the query button does.
    const auto text = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        connect(e, &QLineEdit::returnPressed, this, &TFSearchGoodsSale::btnStatClick);
        return e;
    };
    edtNodeName = text("edtNodeName");
    edtSaleRemark = text("edtSaleRemark");
    edtGoodsName = text("edtGoodsName");
    edtSlaveRemark = text("edtSlaveRemark");
    edtGoodsNo = text("edtGoodsNo");
    edtCustomName = text("edtCustomName");
    edtCompany = text("edtCompany");
    edtTel = text("edtTel");
    edtMobile = text("edtMobile");
    edtSaleName = text("edtSaleName");
    edtMyField1 = text("edtMyField1");
    lblMyField1 = new QLabel(QStringLiteral("自定义字段1"), this);
    lblMyField1->setObjectName(QStringLiteral("lblMyField1"));
    btnStat = button(this, "btnStat", QStringLiteral("查询(&F)"));
    auto* clear = button(this, "btnClear", QStringLiteral("清除(&C)"));

    auto* filters = new QGridLayout;
    // Each logical column takes two grid cells, label then field: column 3 uses cells 6 and 7. A
    // label passed in is used instead of a new one, and the caption is then ignored.
    const auto put = [&](int row, int column, const QString& caption, QWidget* field, QLabel* label = nullptr) {
        filters->addWidget(label ? label : new QLabel(caption, this), row, column * 2);
        filters->addWidget(field, row, column * 2 + 1);
    };
    put(0, 0, QStringLiteral("所属目录"), edtNodeName);
    put(0, 1, QStringLiteral("销售日期"), DE_Begin);
    put(0, 2, QStringLiteral("至"), DE_End);
    put(0, 3, QStringLiteral("销售单备注"), edtSaleRemark);
    put(1, 0, QStringLiteral("产品名称"), edtGoodsName);
    put(1, 1, QStringLiteral("明细备注"), edtSlaveRemark);
    put(1, 2, QStringLiteral("货号"), edtGoodsNo);
    put(1, 3, QStringLiteral("客户姓名"), edtCustomName);
    put(2, 0, QStringLiteral("单位名称"), edtCompany);
    put(2, 1, QStringLiteral("客户电话"), edtTel);
    put(2, 2, QStringLiteral("客户手机"), edtMobile);
    put(2, 3, QStringLiteral("归属业务员"), edtSaleName);
    // This label is kept as a member because its text may be replaced by the shop's own name for
    // the field further down.
    put(3, 0, {}, edtMyField1, lblMyField1);
    QHBoxLayout* ranges = rangeButtons(this,
        {QStringLiteral("今天"), QStringLiteral("本周"), QStringLiteral("上周"), QStringLiteral("本月"),
            QStringLiteral("上月"), QStringLiteral("今年")},
        [this](const QString& caption) { rangeClick(caption); });
    ranges->addStretch();
    ranges->addWidget(btnStat);
    ranges->addWidget(clear);
    // Begins at cell 2 and spans 6, the space left beside the field placed in cells 0 and 1 of
    // this row.
    filters->addLayout(ranges, 3, 2, 1, 6);

    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQ_SaleLines"));
    for (const auto& column : kColumns)
        m_model->setTitle(QString::fromLatin1(column[0]), QString::fromUtf8(column[1]));
    m_model->setFormat(QStringLiteral("SaleSlaveAmount"), PagedQueryModel::Format::Number, 2);
    for (const char* money : {"SaleSlavePrice", "SaleSlaveMoney", "srefDef1"})
        m_model->setFormat(QString::fromLatin1(money), PagedQueryModel::Format::Money);
    // A value that is no valid date shows as blank.
    m_model->setFormatter(QStringLiteral("SaleDate"), [](const QVariant& v) {
        const QDateTime t = DbDates::fromValue(v);
        return t.isValid() ? t.toString(QStringLiteral("yyyy-M-d hh:mm")) : QString();
    });
    m_model->setFormat(QStringLiteral("SendDate"), PagedQueryModel::Format::Date);
    // SaleNoDelegate compares neighbouring rows, so this order has to keep the lines of one sale
    // together.
    m_model->setDefaultOrder(SaleLineQuery::linesOrder());
    // The missing-cost mark rounds as the program does, on the worker that sorts too.
    m_model->setWorkerSetUp([](const QSqlDatabase& db) { registerMoneyFunctions(db); });
    // A column chosen over many lines is sorted on a worker.
    m_model->setSortApartFrom(PagedQueryModel::kManyRows);
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    DBGE_List->setFooterRowCount(1);
    DBGE_List->setFooter(QStringLiteral("GoodsName"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    // The grid need not add up the rows for these: fill supplies the totals counted by the worker.
    for (const QString& field : SaleLineQuery::sumFields())
        DBGE_List->setFooter(field, DataGrid::FooterKind::Sum);
    m_report = new GridReport(DBGE_List, QStringLiteral("正在查询，请稍候……"));
    DBGE_List->setCellLook([this](int row, int column, bool selected) {
        DataGrid::CellLook look;
        // The sale number keeps the grid's own drawing; a selected row keeps the selection colours.
        if (selected || column == m_model->columnOfField(QStringLiteral("SaleNo")))
            return look;
        // The missing cost is tested first, so a line that lacks both its cost and its receipt
        // date is green, not red.
        if (m_model->value(row, QStringLiteral("costMissing")).toInt() == 1)
            look.foreground = Qt::darkGreen;
        else if (m_model->value(row, QStringLiteral("SendDate")).toString().isEmpty())
            look.foreground = Qt::red;
        return look;
    });
    DBGE_List->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, [this] { customerClick(true); });
    // Columns also change while fill sets them up or before the form is visible. Those changes are
    // not the user's and must not lead to the question in canClose.
    connect(DBGE_List, &DataGrid::layoutEdited, this, [this] {
        if (!m_querying && isVisible())
            m_layoutChanged = true;
    });

    m_menu = new QMenu(this);
    // The object name matters, because updateMenu finds its entries by it.
    const auto action = [this](const char* name, const QString& caption, auto slot) {
        QAction* a = m_menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    action("N_Customer", QStringLiteral("查看客户信息"), [this] { customerClick(false); });
    action("N_Sale", QStringLiteral("查看销售单"), [this] { saleClick(); });
    m_menu->addSeparator();
    action("N_Cost", QStringLiteral("批量修改成本单价"), [this] { costClick(); });
    action("N_Green", QStringLiteral("只显示绿色标识行"), [this] { greenOnlyClick(); });
    m_menu->addSeparator();
    action("N_Group", QStringLiteral("查看汇总"), [this] { groupClick(); });
    // The entries are enabled each time the menu opens, since the current row and the list may
    // have changed in between.
    connect(m_menu, &QMenu::aboutToShow, this, &TFSearchGoodsSale::updateMenu);
    // The position arrives in the viewport's coordinates, and the menu needs it in those of the
    // screen.
    connect(DBGE_List->view(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_menu->popup(DBGE_List->view()->viewport()->mapToGlobal(pos)); });

    BB_Group = button(this, "BB_Group", QStringLiteral("汇总"));
    BB_Print = button(this, "BB_Print", QStringLiteral("打印(&P)"));
    BB_Export = button(this, "BB_Export", QStringLiteral("导出(&E)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    lblCount = new QLabel(QStringLiteral("记录数："), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* legend
        = new QLabel(QStringLiteral("绿色标识为销售时没有登记成本价的商品，将导致利润统计不准确。右键可修改。"), this);
    legend->setStyleSheet(QStringLiteral("color: green"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addWidget(legend);
    bottom->addStretch();
    for (QPushButton* b : {BB_Group, BB_Print, BB_Export, closeButton})
        bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(bottom);

    connect(btnStat, &QPushButton::clicked, this, &TFSearchGoodsSale::btnStatClick);
    connect(clear, &QPushButton::clicked, this, &TFSearchGoodsSale::clearClick);
    connect(BB_Group, &QPushButton::clicked, this, &TFSearchGoodsSale::groupClick);
    connect(BB_Print, &QPushButton::clicked, this, &TFSearchGoodsSale::printClick);
    connect(BB_Export, &QPushButton::clicked, this, &TFSearchGoodsSale::exportClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Without this right both buttons go off; printClick and exportClick test it again themselves.
    if (ShopContext::denied("L20")) {
        BB_Print->setEnabled(false);
        BB_Export->setEnabled(false);
    }
    // The customer's first user-named field as the shop named it.
    QSqlQuery field = Db::query(
        ShopContext::db(), QStringLiteral("select MyFieldShow, IsShow from S_MyField where MyFieldName = 'MyField1'"));
    if (field.next()) {
        m_myFieldCaption = field.value(0).toString();
        // Used by arrangeColumns, which hides the column after each query when the field is not to
        // show.
        m_myFieldShown = field.value(1).toBool();
        // A blank name leaves the built-in caption on both the label and the column.
        if (!m_myFieldCaption.trimmed().isEmpty()) {
            lblMyField1->setText(m_myFieldCaption);
            m_model->setTitle(QStringLiteral("MyField1"), m_myFieldCaption);
        }
    }
}

TFSearchGoodsSale::~TFSearchGoodsSale()
{
    // Leaves the pointer alone when another form has taken it over since.
    if (FSearchGoodsSale == this)
        FSearchGoodsSale = nullptr;
}

// Shows the lines of one goods item. A date that cannot be parsed unchecks its box and sets no
// bound on that side, so boxes and filter agree.
void TFSearchGoodsSale::setGoodsLibId(const QString& sGoodsLibId, const QString& sBegin, const QString& sEnd)
{
    SaleLineQuery::Filter f;
    f.goodsLibId = sGoodsLibId.toInt();
    const QDate begin = DbDates::parse(sBegin).date();
    const QDate end = DbDates::parse(sEnd).date();
    DE_Begin->setChecked(begin.isValid());
    DE_End->setChecked(end.isValid());
    if (begin.isValid())
        DE_Begin->setDate(begin);
    if (end.isValid())
        DE_End->setDate(end);
    f.begin = begin;
    f.end = end;
    // This filter is not passed to m_groupFilter, so the summary button goes off until
    // btnStatClick sets a filter for it.
    BB_Group->setEnabled(false);
    run(f);
}

// Lists the lines of exactly these goods. Name and number are also put into the boxes for the user
// to see, but a later search from the boxes goes by their text and no longer by exactGoods.
void TFSearchGoodsSale::showGoods(const QDate& begin, const QDate& end, const SaleLineQuery::Filter::ExactGoods& goods)
{
    SaleLineQuery::Filter f;
    DE_Begin->setChecked(begin.isValid());
    DE_End->setChecked(end.isValid());
    if (begin.isValid())
        DE_Begin->setDate(begin);
    if (end.isValid())
        DE_End->setDate(end);
    edtGoodsName->setText(goods.goodsName);
    edtGoodsNo->setText(goods.goodsNo);
    f.begin = begin;
    f.end = end;
    f.exactGoods = goods;
    m_groupFilter = f;
    run(f);
}

// Lists the lines of the sales that another filter selects. The boxes stay as they are, so the
// next search from them drops this condition.
void TFSearchGoodsSale::DoSaleDetail(const SalesList::Filter& sales)
{
    SaleLineQuery::Filter f;
    f.sales = sales;
    m_groupFilter = f;
    run(f);
}

bool TFSearchGoodsSale::btnStatClick()
{
    SaleLineQuery::Filter f;
    f.directory = edtNodeName->text().trimmed();
    // Tested before anything is changed: with an unknown directory the list, the summary filter
    // and the buttons stay as they were. An empty box means no directory condition and skips the
    // lookup.
    if (!f.directory.isEmpty() && !SaleLineQuery::directoryExists(ShopContext::db(), f.directory)) {
        Msg::warning(QStringLiteral("目录：%1 不存在，请检查。").arg(f.directory));
        edtNodeName->setFocus();
        return false;
    }
    f.begin = dayOf(DE_Begin);
    f.end = dayOf(DE_End);
    f.saleRemark = edtSaleRemark->text();
    f.goodsName = edtGoodsName->text();
    f.lineRemark = edtSlaveRemark->text();
    f.goodsNo = edtGoodsNo->text();
    f.customName = edtCustomName->text();
    f.company = edtCompany->text();
    f.phone = edtTel->text();
    f.mobile = edtMobile->text();
    f.salesperson = edtSaleName->text();
    f.myField1 = edtMyField1->text();
    // From here on the summary covers this search, and it keeps doing so when greenOnlyClick
    // changes the list.
    m_groupFilter = f;
    BB_Group->setEnabled(true);
    run(f);
    return true;
}

void TFSearchGoodsSale::clearClick()
{
    for (QLineEdit* e : {edtNodeName, edtSaleRemark, edtGoodsName, edtSlaveRemark, edtGoodsNo, edtCustomName,
             edtCompany, edtTel, edtMobile, edtSaleName, edtMyField1})
        e->clear();
    DE_Begin->setChecked(false);
    DE_End->setChecked(false);
    // Searches with every box empty, which also makes the summary cover all lines.
    btnStatClick();
}

void TFSearchGoodsSale::rangeClick(const QString& caption)
{
    // Searches only when fillRange reports success, so a caption it does not accept leaves the
    // list alone.
    if (fillRange(DE_Begin, DE_End, caption))
        btnStatClick();
}

// Returns before the lines are there; the rest happens in fill when the worker answers. A
// keepSaleNo that is not empty names the sale to make current then.
void TFSearchGoodsSale::run(const SaleLineQuery::Filter& filter, const QString& keepSaleNo)
{
    m_lastFilter = filter;
    // Nothing acts on the lines of the query before while these are counted.
    m_model->clear();
    lblCount->setText(QStringLiteral("记录数："));
    // The count and both sums of every line in one pass on a worker; the grid then fetches only the rows it shows.
    const SaleLineQuery::Statement sums = SaleLineQuery::sumRows(filter);
    // The first function runs on the worker with the connection given to it and captures only the
    // statement, no widget. The second one changes the grid and so belongs on the form's thread.
    // Both hold copies, because run has returned by the time they are called.
    m_report->run(
        ShopContext::db(),
        [sums](const QSqlDatabase& db) {
            // The missing-cost mark rounds as the program does.
            registerMoneyFunctions(db);
            return ReportResult::countAndSum(db, sums.sql, sums.values, SaleLineQuery::sumFields());
        },
        [this, filter, keepSaleNo](const ReportResult::Counted& counted) { fill(filter, counted, keepSaleNo); });
}

void TFSearchGoodsSale::fill(
    const SaleLineQuery::Filter& filter, const ReportResult::Counted& counted, const QString& keepSaleNo)
{
    // Silences the layoutEdited handler until the end of this method. An early return added in
    // between would have to reset it, or later changes by the user would go unnoticed.
    m_querying = true;
    // The worker prepared its own connection. The rows are fetched through this one, which needs
    // the functions too.
    registerMoneyFunctions(ShopContext::db());
    const SaleLineQuery::Statement s = SaleLineQuery::lines(filter);
    // Drops a column chosen for sorting before the new query opens. That brings back the default
    // order and with it the blanking of repeated sale numbers.
    m_model->sortByField({}, Qt::AscendingOrder);
    // When the count failed, the line query is not tried. Otherwise the counted rows are handed
    // over, so the model need not count them again.
    const bool ok = counted.error.isEmpty()
        && m_model->setQuery(ShopContext::db(), s.sql, s.values, QStringLiteral("SaleSlaveID"), counted.rows);
    if (ok) {
        // Has to precede the footer refresh, which would otherwise not find these totals.
        m_model->setKnownTotals(counted.totals);
        DBGE_List->refreshFooter();
    }
    // The worker's error goes first; only without one did setQuery itself fail.
    if (!ok)
        Msg::plain(counted.error.isEmpty() ? m_model->lastError() : counted.error);
    arrangeColumns();
    // Without a layout of the user's, the columns as wide as the rows and sums the list opens with.
    if (!QFileInfo::exists(ShopContext::appPath() + kLayoutFile))
        ColumnFit::fitOnce(DBGE_List);
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
    // The list was emptied by run, so the row is looked up anew. A sale that no longer fits the
    // filter gives a negative row, which becomes 0, the first line.
    if (!keepSaleNo.isEmpty())
        DBGE_List->setCurrentRow(std::max(0, m_model->findRow(QStringLiteral("SaleNo"), keepSaleNo)));
    m_querying = false;
}

void TFSearchGoodsSale::arrangeColumns()
{
    // Before a query has opened there are no columns to arrange, and m_layoutRestored stays false
    // for the next try.
    if (m_model->columnCount() == 0)
        return;
    const QString layoutFile = ShopContext::appPath() + kLayoutFile;
    // Done once, at the first result with columns, since the column positions are unknown before.
    // Later searches keep the order and widths the user has set meanwhile.
    if (!m_layoutRestored) {
        m_layoutRestored = true;
        const int saleNo = m_model->columnOfField(QStringLiteral("SaleNo"));
        DBGE_List->view()->setItemDelegateForColumn(saleNo, new SaleNoDelegate(m_model, DBGE_List->view()));
        if (QFileInfo::exists(layoutFile))
            DBGE_List->restoreLayout(layoutFile, kLayoutSection);
    }
    // Every column of the list shows, whatever a saved layout hid; the keys and marks never do.
    for (int c = 0; c < m_model->columnCount(); ++c)
        DBGE_List->view()->setColumnHidden(c, !listed(m_model->fieldName(c)));
    // Has to follow the loop, which has just shown every listed column, this one included.
    if (ShopContext::denied("L6"))
        DBGE_List->setColumnHidden(QStringLiteral("srefDef1"), true);
    if (!m_myFieldShown)
        DBGE_List->setColumnHidden(QStringLiteral("MyField1"), true);
}

void TFSearchGoodsSale::customerClick(bool titled)
{
    const int row = DBGE_List->currentRow();
    // Guards against a click with no current row, for example while run has emptied the list.
    if (row < 0 || row >= m_model->rowCount())
        return;
    auto* card = new TFEditPerson(this);
    if (titled)
        card->setWindowTitle(QStringLiteral("查看客户资料"));
    // Fails when the customer cannot be loaded. The card is then deleted unshown and the user is
    // told.
    if (!card->EditState(m_model->value(row, QStringLiteral("CustomID")).toString())) {
        delete card;
        Msg::plain(QStringLiteral("该客户资料已经不存在。"));
        return;
    }
    card->ShowModal();
}

void TFSearchGoodsSale::saleClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Read before the dialog opens, so that the reload can find the sale again.
    const QString saleNo = m_model->value(row, QStringLiteral("SaleNo")).toString();
    auto* sale = new TFEditGoodsSale(this);
    sale->setWindowTitle(QStringLiteral("查看销售登记单"));
    if (!sale->EditState(saleNo)) {
        delete sale;
        return;
    }
    if (sale->ShowModal() != mrOk)
        return;
    m_result = mrOk;
    // Reloads with the filter of the list on screen, not with what the boxes hold now.
    run(m_lastFilter, saleNo);
}

void TFSearchGoodsSale::costClick()
{
    const int row = DBGE_List->currentRow();
    // The right is tested here as well as in updateMenu, because this method does not rely on the
    // menu entry being off.
    if (row < 0 || row >= m_model->rowCount() || ShopContext::denied("L6"))
        return;
    const QString saleNo = m_model->value(row, QStringLiteral("SaleNo")).toString();
    auto* cost = new TFModiCost(this);
    // The dialog works on the goods item of the line, so its change may reach other lines too and
    // the whole list is read again afterwards.
    cost->setGoodsLibId(m_model->value(row, QStringLiteral("GoodsLibId")).toString());
    if (cost->ShowModal() != mrOk)
        return;
    m_result = mrOk;
    run(m_lastFilter, saleNo);
}

void TFSearchGoodsSale::greenOnlyClick()
{
    // Starts from an empty filter: the result is every marked line, not just those of the search
    // before. Boxes and m_groupFilter keep their contents.
    SaleLineQuery::Filter f;
    f.greenOnly = true;
    run(f);
}

void TFSearchGoodsSale::groupClick()
{
    auto* group = new TFShowSaleGroup(this);
    // Takes the filter of the last search or opening that set one, which after greenOnlyClick is
    // not that of the list on screen.
    group->DoGroupSql(m_groupFilter);
    group->ShowModal();
}

void TFSearchGoodsSale::updateMenu()
{
    const int row = DBGE_List->currentRow();
    const bool any = row >= 0 && row < m_model->rowCount();
    const auto set = [this](const char* name, bool enabled) {
        // A name without a matching entry is passed over.
        if (auto* a = m_menu->findChild<QAction*>(QString::fromLatin1(name)))
            a->setEnabled(enabled);
    };
    set("N_Customer", any);
    set("N_Sale", any);
    set("N_Cost", any && !ShopContext::denied("L6"));
}

void TFSearchGoodsSale::printClick()
{
    if (ShopContext::denied("L20"))
        return;
    // The chosen dates go in front of the title, taken from the boxes at the time of printing.
    DBGE_List->printPreview(rangeText(DE_Begin, DE_End) + QStringLiteral("商品销售明细列表"));
}

void TFSearchGoodsSale::exportClick()
{
    if (ShopContext::denied("L20"))
        return;
    DBGE_List->exportWithDialog(
        QStringLiteral("Excel文件(*.xlsx)|*.xlsx|HTML网页(*.htm;*.html)|*.htm;*.html|CSV文件(*.csv)|*.csv"));
}

bool TFSearchGoodsSale::canClose()
{
    // Asks only after a change by the user. Once saved, the file makes later forms restore this
    // layout and skip fitting the widths.
    if (m_layoutChanged && Msg::question(QStringLiteral("列表布局已经改变，保存当前布局吗？")))
        DBGE_List->saveLayout(ShopContext::appPath() + kLayoutFile, kLayoutSection);
    // Reset whatever the answer, so the same change is not asked about twice. Declining to save
    // does not stop the closing.
    m_layoutChanged = false;
    return true;
}
