/*
 * Shows a list of sales that can be filtered, with sums, row colours and a hover preview, and runs
 * the commands on the selected sale. The filter boxes, the date presets and the menu commands each
 * build or reuse a SalesList::Filter and hand it to run(), which loads the model, restores the
 * layout, hides columns and refreshes the sums. run() keeps the filter and order in m_filter and
 * m_order, so a command that changes a sale can reload the same list afterwards. m_querying is set
 * while the code itself rearranges columns, so that only the user's own changes lead to the
 * question about saving the layout when the window closes.
 */
#include "shop/ManGoodsSale.h"

#include "core/logic/Money.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "platform/CheckedDateEdit.h"
#include "platform/ColumnFit.h"
#include "platform/DataGrid.h"
#include "platform/SaleList.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/MoneyRule.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/PickList.h"
#include "shop/BillPrinter.h"
#include "shop/EditGoodsSale.h"
#include "shop/PrintExpress.h"
#include "shop/SaleDetailFrame.h"
#include "shop/SearchGoodsSale.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/ShowSaleGroup.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/SaleDoors.h"
#include "shop/logic/Waybill.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Points to the window constructed last; the destructor clears it only when it still points to the
// window being destroyed.
QPointer<TFManGoodsSale> FManGoodsSale;

namespace {

// Joined directly to ShopContext::appPath() both for reading in run() and for writing in
// canClose(), so the two have to use the same name and section.
const QString kLayoutFile = QStringLiteral("GLManGoodsSale1.ini");
const QString kLayoutSection = QStringLiteral("Sec_sale");
// Layouts saved since the columns come in the list's own order carry this mark; an older layout kept the query's
// order of the columns (the sale's first, the customer's name far to the right), of which only the widths are taken.
const QString kOrderKey = QStringLiteral("ColumnOrder");
// run() compares this with the value stored under kOrderKey. Any other value, or none, puts the
// columns back in the model's order, and canClose() writes it after a successful save.
constexpr int kOrderMark = 2;

// One visible column of the list. The table built from it serves twice: buildUi() takes titles and
// money formats from it, and run() hides every query column it does not name.
struct ColumnRule
{
    // Matched without regard to case in run(), so RECIEVEMONEY also matches a query column spelled
    // RecieveMoney.
    const char* field;
    const char* title;
    // Only the sign is tested: 0 or more gives the column the Money format.
    int decimals; // -1: not money
};
// A field the commands need but the user should not see stays out of this table. CustomID is such
// a field: the customer, waybill and registration commands read it from the model while its column
// is hidden.
const ColumnRule kColumns[] = {
    {"SaleNo", "销售单号", -1},
    {"SaleDate", "销售日期", -1},
    {"CustomNo", "客户编号", -1},
    {"CustomShow", "客户名称", -1},
    {"MobileNo", "手机号码", -1},
    {"ContactTel", "联系电话", -1},
    {"SaleMoney", "销售金额", 2},
    {"RECIEVEMONEY", "已收款金额", 2},
    {"NOTRECIEVEMONEY", "未收款金额", 2},
    {"invoiceDate", "开票日期", -1},
    {"mrefDef2", "费用", 2},
    {"grossProfit", "利润", 2},
    {"StrDef2", "归属业务员", -1},
    {"mintDef2", "批发零售", -1},
    {"HowSend", "送货方式", -1},
    {"HowPay", "付款方式", -1},
    {"SaleRemark", "备注", -1},
    {"SendDate", "完成收款日期", -1},
    {"mintDef1", "成本价非空", -1},
    {"CONTRACTNO", "合同编号", -1},
    {"StrDef4", "录入员", -1},
};

using ShopWidgets::button;

// Makes an editable box whose entries come from a pick-list file in the application folder. The
// user may type a text that is not in the list; NoInsert keeps such a text out of the entries.
QComboBox* pickBox(QWidget* parent, const char* name, const QString& file)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // A long entry of the pick list does not widen the window.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->addItems(PickList::read(ShopContext::appPath() + file));
    // Filling an empty combo box makes its first entry current. Without clearing the index and the
    // text, the first query would already filter by that entry, because queryClick() reads the
    // box's text.
    box->setCurrentIndex(-1);
    box->setEditText({});
    return box;
}

// dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back 2 days, a Sunday 6,
// and a Monday stays where it is.
QDate monday(const QDate& day)
{
    return day.addDays(1 - day.dayOfWeek());
}

// The footers' sums: what is sold, received, still open, the discount and the gross profit.
const QStringList kSumFields {QStringLiteral("SaleMoney"), QStringLiteral("RECIEVEMONEY"),
    QStringLiteral("NOTRECIEVEMONEY"), QStringLiteral("mrefDef2"), QStringLiteral("grossProfit")};

} // namespace

// buildUi() has to come first, since the permission checks and the captions below work on the
// widgets and the model it creates.
TFManGoodsSale::TFManGoodsSale(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFManGoodsSale"));
    setWindowTitle(QStringLiteral("商品销售管理"));
    FManGoodsSale = this;
    buildUi();
    // Either denial is enough to hide the profit. run() hides the column again, because restoring
    // a layout there makes all columns visible first.
    if (ShopContext::denied("L6") || ShopContext::denied("L10"))
        DBGE_List->setColumnHidden(QStringLiteral("grossProfit"), true);
    if (ShopContext::denied("L20")) {
        BB_Print->setEnabled(false);
        BB_Export->setEnabled(false);
    }
    // The captions the retail settings give some fields.
    const RetailConfig::Settings settings = RetailConfig::read(ShopContext::appPath());
    // The first three entries must stay in the order of `labels` below, because the loop pairs the
    // two lists by index. The last two have no filter label, so only their column titles change.
    const QList<QPair<RetailConfig::CaptionField, QString>> captioned {
        {RetailConfig::CaptionField::HowSend, QStringLiteral("HowSend")},
        {RetailConfig::CaptionField::HowPay, QStringLiteral("HowPay")},
        {RetailConfig::CaptionField::WhoSale, QStringLiteral("StrDef2")},
        {RetailConfig::CaptionField::ContractNo, QStringLiteral("CONTRACTNO")},
        {RetailConfig::CaptionField::InvoiceDate, QStringLiteral("invoiceDate")}};
    const QList<QLabel*> labels {lblHowSend, lblHowPay, lblSaleName};
    for (int i = 0; i < captioned.size(); ++i) {
        const QString caption = settings.captionFor(captioned[i].first);
        // An empty caption keeps the built-in title from kColumns and the built-in label text.
        if (caption.isEmpty())
            continue;
        m_model->setTitle(captioned[i].second, caption);
        if (i < labels.size())
            labels[i]->setText(caption);
    }
}

// With two windows open, closing the older one must not clear the pointer to the newer one, hence
// the comparison.
TFManGoodsSale::~TFManGoodsSale()
{
    if (FManGoodsSale == this)
        FManGoodsSale = nullptr;
}

// Creates the widgets, the model and the menus and connects them, but loads no sales; the list
// stays empty until something calls run().
void TFManGoodsSale::buildUi()
{
    resize(1100, 640);
    DE_Begin = new CheckedDateEdit(this);
    DE_Begin->setObjectName(QStringLiteral("DE_Begin"));
    DE_End = new CheckedDateEdit(this);
    DE_End->setObjectName(QStringLiteral("DE_End"));
    // Both boxes start at today but unticked, so no date enters the filter until the user ticks a
    // box or presses a preset.
    for (CheckedDateEdit* d : {DE_Begin, DE_End}) {
        d->setDate(Clock::today());
        d->setChecked(false);
    }
    const auto text = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    edtRemark = text("edtRemark");
    edtPhone = text("edtPhone");
    edtCustomName = text("edtCustomName");
    cbbHowSend = pickBox(this, "cbbHowSend", QStringLiteral("saleSend.ini"));
    cbbHowPay = pickBox(this, "cbbHowPay", QStringLiteral("salePay.ini"));
    cbbSaleName = pickBox(this, "cbbSaleName", TFSaleList::kFileName);
    chkNotRecieve = new QCheckBox(QStringLiteral("只显示未收款记录"), this);
    chkNotRecieve->setObjectName(QStringLiteral("chkNotRecieve"));
    lblHowSend = new QLabel(QStringLiteral("送货方式"), this);
    lblHowPay = new QLabel(QStringLiteral("付款方式"), this);
    lblSaleName = new QLabel(QStringLiteral("归属业务员"), this);
    BB_Query = button(this, "BB_Query", QStringLiteral("查询(&F)"));

    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("销售日期"), this), 0, 0);
    filters->addWidget(DE_Begin, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("至"), this), 0, 2);
    filters->addWidget(DE_End, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("销售单备注"), this), 0, 4);
    filters->addWidget(edtRemark, 0, 5);
    filters->addWidget(lblHowSend, 0, 6);
    filters->addWidget(cbbHowSend, 0, 7);
    filters->addWidget(new QLabel(QStringLiteral("手机或电话"), this), 1, 0);
    filters->addWidget(edtPhone, 1, 1);
    filters->addWidget(lblHowPay, 1, 2);
    filters->addWidget(cbbHowPay, 1, 3);
    filters->addWidget(lblSaleName, 1, 4);
    filters->addWidget(cbbSaleName, 1, 5);
    filters->addWidget(new QLabel(QStringLiteral("客户名称"), this), 1, 6);
    filters->addWidget(edtCustomName, 1, 7);
    auto* presets = new QHBoxLayout;
    // The captions are also the keys presetClick() compares with, so a text changed here has to be
    // changed there too. A caption it does not know would act like 今天.
    for (const char* preset : {"今天", "本周", "上周", "本月", "上月", "本年", "上年"}) {
        const QString name = QString::fromUtf8(preset);
        auto* b = button(this, "btnPreset", name);
        b->setObjectName(QStringLiteral("btn") + name);
        connect(b, &QPushButton::clicked, this, [this, name] { presetClick(name); });
        presets->addWidget(b);
    }
    presets->addWidget(chkNotRecieve);
    presets->addStretch();
    presets->addWidget(BB_Query);

    // The model has to exist before the grid below, which takes it in setModel() and reads it for
    // the cell colours.
    m_model = new PagedQueryModel(this);
    // A column chosen over many sales is sorted on a worker.
    m_model->setSortApartFrom(PagedQueryModel::kManyRows);
    m_model->setObjectName(QStringLiteral("ADOQ_Sale"));
    for (const ColumnRule& c : kColumns) {
        const QString field = QString::fromLatin1(c.field);
        m_model->setTitle(field, QString::fromUtf8(c.title));
        if (c.decimals >= 0)
            m_model->setFormat(field, PagedQueryModel::Format::Money);
    }
    // A null or unknown value ends as 零售, since toInt() gives 0 for null: 1 is 批发, 2 is 大客户,
    // everything else 零售.
    m_model->setFormatter(QStringLiteral("mintDef2"), [](const QVariant& v) {
        return v.toInt() == 1 ? QStringLiteral("批发")
            : v.toInt() == 2  ? QStringLiteral("大客户")
                              : QStringLiteral("零售");
    });
    // A check box in the grid; exports and printouts say 是 or 否.
    m_model->setCheckColumn(QStringLiteral("mintDef1"), [](const QVariant& v) { return v.toInt() == -1; });
    // The footers' sums are read with the count, in one pass over the query.
    for (const QString& field : kSumFields)
        m_model->addSumField(field);
    m_model->setFormatter(QStringLiteral("mintDef1"),
        [](const QVariant& v) { return v.toInt() == -1 ? QStringLiteral("是") : QStringLiteral("否"); });
    // Kept in m_order from the start, so the member already matches the model's default order
    // before the first run().
    m_order = SalesList::defaultOrder();
    m_model->setDefaultOrder(m_order);
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    // Widths fitted to the rows of the list's first screen, not to a thousand rows read for it on opening.
    DBGE_List->view()->horizontalHeader()->setResizeContentsPrecision(40);
    DBGE_List->setFooterRowCount(1);
    DBGE_List->setFooter(QStringLiteral("CustomShow"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    // Red comes first: a sale with an empty SendDate is red whatever its costs are, even when
    // selected. Of the others, a row whose mintDef1 is not -1 is dark green, or white when
    // selected so that it stays readable on the selection colour.
    DBGE_List->setCellLook([this](int row, int, bool selected) {
        DataGrid::CellLook look;
        if (m_model->value(row, QStringLiteral("SendDate")).toString().isEmpty())
            look.foreground = Qt::red;
        else if (m_model->value(row, QStringLiteral("mintDef1")).toInt() != -1)
            look.foreground = selected ? QColor(Qt::white) : QColor(Qt::darkGreen);
        return look;
    });
    DBGE_List->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Without tracking, Qt sends mouse moves only while a button is held, and the preview would
    // not follow the pointer.
    DBGE_List->view()->setMouseTracking(true);
    // The filter sits on the viewport because that is the widget that receives the mouse events
    // over the cells, and eventFilter() compares against exactly this object.
    DBGE_List->view()->viewport()->installEventFilter(this);
    connect(DBGE_List->view(), &QWidget::customContextMenuRequested, this, &TFManGoodsSale::showMenu);
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &TFManGoodsSale::viewClick);
    // Layout changes made by run(), or while the window is not yet visible, do not count as the
    // user's; otherwise closing would ask about a layout nobody touched.
    connect(DBGE_List, &DataGrid::layoutEdited, this, [this] {
        if (!m_querying && isVisible())
            m_layoutChanged = true;
    });

    m_menu = new QMenu(this);
    // Adds an entry to the context menu under an object name. showMenu() finds the entries by
    // these names, so the two places have to agree.
    const auto action = [this](const char* name, const QString& text, auto slot) {
        QAction* a = m_menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action("N_Customer", QStringLiteral("查看客户信息(&C)"), [this] { customerClick(); });
    action("N_View", QStringLiteral("查看销售单(&E)"), [this] { viewClick(); });
    action("N_Append", QStringLiteral("销售登记(&A)"), [this] { appendClick(true); });
    action("N_MarkPaid", QStringLiteral("设为已收款(&G)"), [this] { markPaidClick(); });
    m_menu->addSeparator();
    action("N_SortCustomer", QStringLiteral("按客户编号排序(&O)"), [this] { sortByCustomerClick(); });
    action("N_Green", QStringLiteral("只显示绿色标识的记录"), [this] { greenOnlyClick(); });
    m_menu->addSeparator();
    action("N_Express", QStringLiteral("打印快递单(&P)"), [this] { waybillClick(); });
    action("N_SaleDetail", QStringLiteral("查看销售商品明细"), [this] { saleLinesClick(); });
    action("N_SaleGroup", QStringLiteral("查看销售商品汇总"), [this] { saleGroupClick(); });

    auto* view = button(this, "BB_View", QStringLiteral("查看(&V)"));
    auto* append = button(this, "BB_Append", QStringLiteral("销售登记(&A)"));
    auto* remove = button(this, "BB_Delete", QStringLiteral("删除(&D)"));
    BB_Print = button(this, "BB_Print", QStringLiteral("打印(&P)"));
    auto* printMenu = new QMenu(BB_Print);
    QAction* printList = printMenu->addAction(QStringLiteral("打印上图列表"));
    printList->setObjectName(QStringLiteral("N_PrintList"));
    QAction* printBills = printMenu->addAction(QStringLiteral("打印上图送货单"));
    printBills->setObjectName(QStringLiteral("N_PrintBills"));
    BB_Print->setMenu(printMenu);
    BB_Export = button(this, "BB_Export", QStringLiteral("导出(&E)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    connect(BB_Query, &QPushButton::clicked, this, &TFManGoodsSale::queryClick);
    connect(view, &QPushButton::clicked, this, &TFManGoodsSale::viewClick);
    connect(append, &QPushButton::clicked, this, [this] { appendClick(false); });
    connect(remove, &QPushButton::clicked, this, &TFManGoodsSale::deleteClick);
    connect(printList, &QAction::triggered, this, &TFManGoodsSale::printListClick);
    connect(printBills, &QAction::triggered, this, [this] { printBillsClick(); });
    connect(BB_Export, &QPushButton::clicked, this, &TFManGoodsSale::exportClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // `clicked` comes from the user's click and not from setChecked(), so code may set the box
    // without starting a query.
    connect(chkNotRecieve, &QCheckBox::clicked, this, &TFManGoodsSale::queryClick);
    for (CheckedDateEdit* d : {DE_Begin, DE_End})
        connect(d, &CheckedDateEdit::edited, this, [this, d] {
            // An unticked date does not take part in the filter, so editing it would only repeat
            // the same query.
            if (d->isChecked() && isVisible())
                queryClick();
        });
    for (QLineEdit* e :
        {edtRemark, edtPhone, edtCustomName, cbbHowSend->lineEdit(), cbbHowPay->lineEdit(), cbbSaleName->lineEdit()})
        connect(e, &QLineEdit::returnPressed, this, &TFManGoodsSale::queryClick);

    lblCount = new QLabel(QStringLiteral("记录数："), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblRecieve = new QLabel(QStringLiteral("已收款金额："), this);
    lblRecieve->setObjectName(QStringLiteral("lblRecieve"));
    lblNotRecieve = new QLabel(QStringLiteral("未收款金额："), this);
    lblNotRecieve->setObjectName(QStringLiteral("lblNotRecieve"));
    // The colours explained on a line of their own, under the sums and the commands: on one line with them the
    // window would not fit a laptop's screen.
    auto* legend = new QHBoxLayout;
    for (const auto& [text, colour] : {std::pair {QStringLiteral("红色标识为未完成收款记录"), QColor(Qt::red)},
             std::pair {QStringLiteral("绿色标识为所销售的明细中包含没有登记成本价的商品，利润统计不准。"),
                 QColor(Qt::darkGreen)}}) {
        auto* l = new QLabel(text, this);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
        legend->addWidget(l);
    }
    legend->addStretch();
    auto* bottom = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*> {lblCount, lblRecieve, lblNotRecieve})
        bottom->addWidget(w);
    bottom->addStretch();
    for (QPushButton* b : {view, append, remove, BB_Print, BB_Export, closeButton})
        bottom->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(presets);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(bottom);
    layout->addLayout(legend);

    // A child of the grid and not of the window, because previewRow() computes its position in the
    // grid's coordinates. It stays hidden until the pointer reaches a customer cell.
    m_preview = new TfrmSaleDetail(DBGE_List);
    m_preview->setObjectName(QStringLiteral("frmSaleDetail"));
    m_preview->hide();
}

// Ties the window to one customer and queries at once. A text that is not a number gives 0, which
// appendClick() takes as no customer; the id also stays in force for later queries and for
// greenOnlyClick().
void TFManGoodsSale::setCustomId(const QString& sCustomId, const QString& sCustomName)
{
    m_customId = sCustomId.toInt();
    setWindowTitle(QStringLiteral("商品销售记录(客户姓名：") + sCustomName + QStringLiteral(")"));
    queryClick();
}

QString TFManGoodsSale::saleNoAt(int row) const
{
    return m_model->value(row, QStringLiteral("SaleNo")).toString();
}

// Collects the boxes into a new filter, so conditions left by greenOnlyClick() do not carry over.
// A date is filled in only when its box is ticked; otherwise that end keeps the filter's default.
void TFManGoodsSale::queryClick()
{
    SalesList::Filter f;
    if (DE_Begin->isChecked())
        f.begin = DE_Begin->date();
    if (DE_End->isChecked())
        f.end = DE_End->date();
    f.remark = edtRemark->text();
    f.howSend = cbbHowSend->currentText();
    f.phone = edtPhone->text();
    f.howPay = cbbHowPay->currentText();
    f.salesperson = cbbSaleName->currentText();
    f.customer = edtCustomName->text();
    f.customId = m_customId;
    f.unpaidOnly = chkNotRecieve->isChecked();
    run(f, SalesList::defaultOrder());
}

// Sets both dates to whole periods, ticks them and queries with the other boxes as they are. 今天
// matches no branch and keeps today for both ends.
void TFManGoodsSale::presetClick(const QString& preset)
{
    const QDate today = Clock::today();
    QDate from = today;
    QDate to = today;
    if (preset == QStringLiteral("本周") || preset == QStringLiteral("上周")) {
        // Seven days back always falls in the previous week, so its Monday starts 上周; six days
        // later is the Sunday. On a Wednesday, 本周 runs from two days ago to four days ahead.
        from = monday(preset == QStringLiteral("本周") ? today : today.addDays(-7));
        to = from.addDays(6);
    } else if (preset == QStringLiteral("本月") || preset == QStringLiteral("上月")) {
        // The month is shifted from its first day, so a day that the other month lacks never
        // matters. On 31 March, 上月 goes from 1 March to 1 February, and the end is 1 March less
        // one day, the last of February in any year.
        from = QDate(today.year(), today.month(), 1);
        if (preset == QStringLiteral("上月"))
            from = from.addMonths(-1);
        to = from.addMonths(1).addDays(-1);
    } else if (preset == QStringLiteral("本年") || preset == QStringLiteral("上年")) {
        const int year = today.year() - (preset == QStringLiteral("上年") ? 1 : 0);
        from = QDate(year, 1, 1);
        to = QDate(year, 12, 31);
    }
    DE_Begin->setDate(from);
    DE_Begin->setChecked(true);
    DE_End->setDate(to);
    DE_End->setChecked(true);
    queryClick();
}

// The single way the list is loaded. Filter and order are stored first so later commands can
// repeat them. A non-empty keepSaleNo selects that sale again after loading, and Sort::Reset drops
// the column sorting the user chose.
void TFManGoodsSale::run(const SalesList::Filter& filter, const QString& order, const QString& keepSaleNo, Sort sort)
{
    m_filter = filter;
    m_order = order;
    // Loading the query may change the columns, which must not count as a layout edited by the
    // user.
    m_querying = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SalesList::Statement s = SalesList::select(filter);
    // The order is given to the model before setQuery(), so that the rows are loaded in it.
    m_model->setDefaultOrder(order);
    // The model's sort and the arrow in the header are cleared together; section -1 shows no
    // arrow. Otherwise the header could point to a column the rows are no longer sorted by.
    if (sort == Sort::Reset) {
        m_model->sortByField({}, Qt::AscendingOrder);
        DBGE_List->view()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    const SalesList::Statement counted = SalesList::countSelect(filter);
    // Set before setQuery(), so that the count belongs to the statement about to be loaded.
    if (!counted.sql.isEmpty())
        m_model->setCountSelect(counted.sql, counted.values);
    const bool ok = m_model->setQuery(ShopContext::db(), s.sql, s.values, QStringLiteral("SaleNo"));
    QApplication::restoreOverrideCursor();
    m_querying = false;
    // After a failed query the message is shown and the steps below still run, on whatever the
    // model then holds; the layout is restored only if there are columns.
    if (!ok)
        Msg::plain(m_model->lastError());
    // The saved layout, once the columns are there; every column of the list shows.
    const QString layoutFile = ShopContext::appPath() + kLayoutFile;
    // Column positions and widths can be restored only once the query has supplied columns, so
    // this waits for the first load that has some.
    if (!m_layoutRestored && m_model->columnCount() > 0 && QFileInfo::exists(layoutFile)) {
        m_querying = true;
        DBGE_List->restoreLayout(layoutFile, kLayoutSection);
        QHeaderView* header = DBGE_List->view()->horizontalHeader();
        if (IniFile(layoutFile).readInteger(kLayoutSection, kOrderKey) != kOrderMark) {
            // Moves column 0 to place 0, then column 1 to place 1 and so on; each move leaves the
            // places already filled alone. From the order 2, 0, 1 the first step gives 0, 2, 1 and
            // the second 0, 1, 2. The restored widths stay with their columns.
            for (int c = 0; c < m_model->columnCount(); ++c)
                header->moveSection(header->visualIndex(c), c);
        }
        // Shows everything first, including columns the saved layout had hidden; the loop over
        // kColumns and the permission check below then hide what must not show.
        for (int c = 0; c < m_model->columnCount(); ++c)
            DBGE_List->view()->setColumnHidden(c, false);
        m_querying = false;
    }
    // Set even when there was no file, so a layout saved later is not applied in the middle of
    // this window's use.
    m_layoutRestored = m_layoutRestored || m_model->columnCount() > 0;
    // Repeated at every load, after any restore. A query column that kColumns does not name
    // remains readable through the model but not visible.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString field = m_model->fieldName(c);
        bool shown = false;
        for (const ColumnRule& rule : kColumns)
            shown = shown || field.compare(QLatin1String(rule.field), Qt::CaseInsensitive) == 0;
        if (!shown)
            DBGE_List->view()->setColumnHidden(c, true);
    }
    // Must come after the restore above, which would otherwise bring the profit column back for
    // users who may not see it.
    if (ShopContext::denied("L6") || ShopContext::denied("L10"))
        DBGE_List->setColumnHidden(QStringLiteral("grossProfit"), true);
    // A sale that no longer meets the filter is not found; the negative result becomes 0 and the
    // first row is selected.
    if (!keepSaleNo.isEmpty())
        DBGE_List->setCurrentRow(std::max(0, m_model->findRow(QStringLiteral("SaleNo"), keepSaleNo)));
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
    refreshSums();
    // Without a layout of the user's, the columns as wide as the rows and sums the list opens with (a date with its
    // time whole).
    if (!QFileInfo::exists(layoutFile)) {
        // Fitting the widths changes the layout too, so it is shielded in the same way as the
        // restore.
        m_querying = true;
        ColumnFit::fitOnce(DBGE_List);
        m_querying = false;
    }
    // The preview belongs to a row number, and after a reload that number may stand for another
    // sale.
    previewRow(-1);
}

// Writes the sums to the footer and to the two labels. Also called on its own after a failed
// deletion. Without a query there is nothing to add up, and default totals are used.
void TFManGoodsSale::refreshSums()
{
    // The five sums of the whole query, exact whatever the number of sales.
    const FooterTotals totals = m_model->selectText().isEmpty() ? FooterTotals() : m_model->totals(kSumFields);
    QStringList texts;
    for (const QString& field : kSumFields) {
        // The totals are looked up under lower-case names, so the mixed spellings in kSumFields
        // are lowered first; the footer takes the name as it stands.
        texts << totals.value(field.toLower()).text(2);
        DBGE_List->setFooter(field, DataGrid::FooterKind::Text, texts.last());
    }
    // The positions follow kSumFields: 1 is the received money and 2 the open money. Reordering
    // that list would put the wrong sums into these labels.
    lblRecieve->setText(QStringLiteral("已收款金额：") + texts[1]);
    lblNotRecieve->setText(QStringLiteral("未收款金额：") + texts[2]);
}

// Opens the selected sale in the editor. Only mrOk reloads the list; after a cancel it stays
// untouched.
void TFManGoodsSale::viewClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QString saleNo = saleNoAt(row);
    auto* sale = new TFEditGoodsSale(this);
    sale->setWindowTitle(QStringLiteral("查看销售登记单"));
    if (!sale->EditState(saleNo)) {
        // The editor was never shown on this path, so it is removed here instead of staying as a
        // child until this window goes.
        delete sale;
        return;
    }
    if (sale->ShowModal() != mrOk)
        return;
    m_changed = mrOk;
    // The same conditions and the order the user chose.
    run(m_filter, m_order, saleNo, Sort::Keep);
}

// The menu passes true and takes the customer of the selected row, doing nothing without one. The
// button passes false and takes the customer the window is tied to, or an empty id, so it also
// works on an empty list.
void TFManGoodsSale::appendClick(bool forRowCustomer)
{
    QString customId = m_customId != 0 ? QString::number(m_customId) : QString();
    if (forRowCustomer) {
        const int row = DBGE_List->currentRow();
        if (row < 0 || row >= m_model->rowCount())
            return;
        customId = m_model->value(row, QStringLiteral("CustomID")).toString();
    }
    auto* sale = new TFEditGoodsSale(this);
    sale->setWindowTitle(QStringLiteral("商品销售登记"));
    sale->SaleAppend(customId);
    if (sale->ShowModal() != mrOk)
        return;
    m_changed = mrOk;
    // The new sale appears only if it meets the filter in force, as the conditions are not widened
    // for it.
    run(m_filter, SalesList::defaultOrder());
}

// The row number is taken before the question and used again after the reload, when the deleted
// sale can no longer be looked up.
void TFManGoodsSale::deleteClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    const SaleDoors::DeleteResult r
        = SaleDoors::deleteSale(ShopContext::db(), saleNoAt(row), Clock::now(), ShopContext::userName());
    if (!r.ok) {
        Msg::error(QStringLiteral("无法删除。\n\r\n\r") + r.error);
        refreshSums();
        return;
    }
    // Points are mentioned when either figure is not 0, and the refund line is added only for a
    // credited amount other than 0.
    QString done = r.points != 0 || r.totalPoints != 0 ? QStringLiteral("删除完成，库存改变，积分改变。")
                                                       : QStringLiteral("删除完成，库存改变。");
    if (r.credited != 0)
        done += QStringLiteral("\r\n\r\n扣款退回会员卡：") + QString::number(r.credited, 'f', 2) + QStringLiteral("元");
    Msg::info(done);
    m_changed = mrOk;
    run(m_filter, SalesList::defaultOrder());
    // The row that moved up becomes current. Deleting row 9 of ten leaves nine rows and selects
    // row 8; deleting the only one gives -1, no row.
    DBGE_List->setCurrentRow(std::min(row, m_model->rowCount() - 1));
    // The customer comes from the deletion's result, because the row has already left the list.
    autoDirectory(r.customId);
}

// Records the selected sale as fully paid. Requires the L21 permission and an empty SendDate, the
// same conditions under which showMenu() enables the entry.
void TFManGoodsSale::markPaidClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount() || ShopContext::denied("L21")
        || !m_model->value(row, QStringLiteral("SendDate")).toString().isEmpty())
        return;
    const QString saleNo = saleNoAt(row);
    // Read before the reload: with the unpaid filter on, the sale leaves the list once it is paid,
    // and the row would show another customer.
    const int customId = m_model->value(row, QStringLiteral("CustomID")).toInt();
    // The list shows the state of its last load, so the database is asked again. If the sale has
    // been paid in the meantime, the user is told and the list is reloaded with that sale
    // selected.
    if (SaleDoors::isPaid(ShopContext::db(), saleNo)) {
        Msg::plain(QStringLiteral("该销售单已经收款完毕。"));
        run(m_filter, SalesList::defaultOrder(), saleNo);
        return;
    }
    // The amount in the question is read from the database as well, not from the possibly older
    // row.
    const double open = SaleDoors::openAmount(ShopContext::db(), saleNo);
    if (!Msg::question(
            QStringLiteral("确定要将该销售单设置为已收款吗？\r\n\r\n收款：") + QString::number(open, 'f', 2)))
        return;
    const SaleDoors::MarkPaidResult r = SaleDoors::markPaid(ShopContext::db(), saleNo, Clock::now());
    if (!r.ok) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r") + r.error);
        return;
    }
    // Put back after the reload, so that this command neither adds nor loses a pending question
    // about the layout.
    const bool layoutChanged = m_layoutChanged;
    run(m_filter, SalesList::defaultOrder());
    DBGE_List->setCurrentRow(std::min(row, m_model->rowCount() - 1));
    m_layoutChanged = layoutChanged;
    autoDirectory(customId);
}

// Runs after a deletion or a payment, for a real customer id and only when GetDirAutoOrNot() says
// so. The message is shown only if DoAutoDir() returns true.
void TFManGoodsSale::autoDirectory(int customId)
{
    if (customId <= 0 || !DM_ADOConn || !DM_ADOConn->GetDirAutoOrNot())
        return;
    QString message;
    if (DM_ADOConn->DoAutoDir(customId, message))
        Msg::info(message);
}

// Opens the customer card of the selected sale. The list is not reloaded afterwards, whatever the
// card returns.
void TFManGoodsSale::customerClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    auto* card = new TFEditPerson(this);
    card->setWindowTitle(QStringLiteral("查看客户资料"));
    if (!card->EditState(m_model->value(row, QStringLiteral("CustomID")).toString())) {
        delete card;
        return;
    }
    card->ShowModal();
}

void TFManGoodsSale::waybillClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QStringList r
        = Waybill::recipientOf(ShopContext::db(), m_model->value(row, QStringLiteral("CustomID")).toInt());
    auto* waybill = new TFPrintExpress(this);
    // Entries 0 to 7 are read by position, so recipientOf() has to return at least eight strings,
    // in the order setSjr() takes them.
    waybill->setSjr(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
    waybill->ShowModal();
}

void TFManGoodsSale::sortByCustomerClick()
{
    // The order is kept in m_order, so viewing and saving a sale reloads in it, while commands
    // that pass defaultOrder() return to the usual one.
    run(m_filter, QStringLiteral("CustomNo, CustomShow, SaleDate DESC"));
}

void TFManGoodsSale::greenOnlyClick()
{
    // Starts from an empty filter: dates and texts in the boxes are ignored but not cleared, and
    // only the customer is kept. The next press of the query button applies the boxes again.
    SalesList::Filter f;
    f.greenOnly = true;
    f.customId = m_customId;
    run(f, SalesList::defaultOrder());
}

void TFManGoodsSale::saleLinesClick()
{
    auto* lines = new TFSearchGoodsSale(this);
    // Hands over the filter of the loaded list, so text typed into the boxes since then has no
    // effect on the lines shown.
    lines->DoSaleDetail(m_filter);
    if (lines->ShowModal() != mrOk)
        return;
    m_changed = mrOk;
    run(m_filter, SalesList::defaultOrder());
}

void TFManGoodsSale::saleGroupClick()
{
    SaleLineQuery::Filter f;
    // The sale conditions are nested in the line filter, so the summary covers the same sales as
    // the list.
    f.sales = m_filter;
    auto* group = new TFShowSaleGroup(this);
    group->DoGroupSql(f);
    group->ShowModal();
}

void TFManGoodsSale::printListClick()
{
    DBGE_List->printPreview(ShopWidgets::rangeText(DE_Begin, DE_End) + QStringLiteral("销售单列表"));
}

// Prints every sale of the list and returns what printSales() reports, or 0 when the list is empty
// or the user declines. A caller may pass its own printer, which is then used as it is; only the
// local one is prepared here.
int TFManGoodsSale::printBillsClick(QPrinter* printer)
{
    if (m_model->rowCount() == 0) {
        Msg::plain(QStringLiteral("没有记录。"));
        return 0;
    }
    if (!Msg::question(QStringLiteral("确定要打印上图所示的所有销售单吗？")))
        return 0;
    // The numbers only; each bill is loaded, drawn and let go in turn.
    QStringList numbers;
    m_model->forEachRow([&numbers](int, const QSqlRecord& record) {
        numbers << record.value(QStringLiteral("SaleNo")).toString();
        return true;
    });
    // Declared outside the branch because `printer` may point to it until printSales() has
    // returned.
    QPrinter own(QPrinter::HighResolution);
    if (!printer) {
        printer = &own;
        BillPrinter::prepare(printer);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int printed
        = BillPrinter::printSales(printer, ShopContext::appPath() + QStringLiteral("SaleBill.rmf"), numbers);
    QApplication::restoreOverrideCursor();
    return printed;
}

void TFManGoodsSale::exportClick()
{
    DBGE_List->exportWithDialog(
        QStringLiteral("Excel文件(*.xlsx)|*.xlsx|HTML网页(*.htm;*.html)|*.htm;*.html|CSV文件(*.csv)|*.csv"));
}

// Shows the lines of one sale beside its customer cell; -1 or a row outside the list hides the
// preview and forgets the row.
void TFManGoodsSale::previewRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        m_preview->hide();
        m_previewRow = -1;
        return;
    }
    // Mouse moves arrive constantly, so the sale is not read again while its preview is already
    // showing.
    if (row == m_previewRow && m_preview->isVisible())
        return;
    m_previewRow = row;
    int lines = 0;
    // EditState() also reports the number of lines, from which the height is computed below.
    if (!m_preview->EditState(saleNoAt(row), lines)) {
        m_preview->hide();
        return;
    }
    m_preview->customerLabel()->setText(m_model->value(row, QStringLiteral("CustomShow")).toString());
    m_preview->saleDateLabel()->setText(
        QStringLiteral("销售日期：") + m_model->value(row, QStringLiteral("SaleDate")).toString().left(10));
    // Beside the customer cell of the next row, inside the list's first 497 pixels.
    QTableView* view = DBGE_List->view();
    const int column = m_model->columnOfField(QStringLiteral("CustomShow"));
    // The next row's cell puts the preview just under the hovered row. The last row has no next
    // one, so its own cell is taken and its height added to `top`.
    const QRect cell = view->visualRect(m_model->index(std::min(row + 1, m_model->rowCount() - 1), column));
    const QPoint topLeft = view->viewport()->mapTo(DBGE_List, cell.topLeft());
    const int top = topLeft.y() - 3 + (row + 1 >= m_model->rowCount() ? cell.height() : 0);
    // 15 pixels for each line plus 88, cut at pixel 497 but never below 88. With top at 200, 4
    // lines take 148; with top at 300, 20 lines would need 388 and get 197; with top at 450 only
    // 47 remain, so it gets 88.
    const int height = std::min(15 * lines + 88, std::max(88, 497 - top));
    m_preview->setGeometry(topLeft.x() + 30, top, 480, height);
    m_preview->show();
    // Raised above the grid's other child widgets, which would otherwise cover it.
    m_preview->raise();
}

// Entering a customer cell opens the preview. Moving sideways to another cell of the same row
// leaves it open, while another row or the empty area closes it. The event goes on to the base
// class, so selecting and scrolling work as usual.
bool TFManGoodsSale::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGE_List->view()->viewport() && event->type() == QEvent::MouseMove) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = DBGE_List->view()->indexAt(pos);
        const int column = m_model->columnOfField(QStringLiteral("CustomShow"));
        if (!index.isValid())
            previewRow(-1);
        else if (index.column() == column)
            previewRow(index.row());
        else if (index.row() != m_previewRow)
            previewRow(-1);
    }
    return FormBase::eventFilter(watched, event);
}

// Enables the entries that need a row before the menu opens. Those not listed here, such as
// sorting and the sales lines, act on the whole list and stay enabled.
void TFManGoodsSale::showMenu(const QPoint& pos)
{
    const int row = DBGE_List->currentRow();
    const bool any = row >= 0 && row < m_model->rowCount();
    const auto set = [this](const char* name, bool enabled) {
        if (auto* a = m_menu->findChild<QAction*>(QString::fromLatin1(name)))
            a->setEnabled(enabled);
    };
    set("N_Customer", any);
    set("N_Express", any);
    set("N_View", any);
    set("N_Append", any);
    set("N_MarkPaid",
        any && m_model->value(row, QStringLiteral("SendDate")).toString().isEmpty() && !ShopContext::denied("L21"));
    // For a scroll area Qt reports the position in viewport coordinates, so it is mapped from the
    // viewport; mapping from the view would shift the menu by the header.
    m_menu->popup(DBGE_List->view()->viewport()->mapToGlobal(pos));
}

// Never prevents closing: the question only decides whether the layout is saved, and a "no" drops
// the change.
bool TFManGoodsSale::canClose()
{
    if (m_layoutChanged && Msg::question(QStringLiteral("列表布局已经改变，保存当前布局吗？"))) {
        const QString file = ShopContext::appPath() + kLayoutFile;
        if (DBGE_List->saveLayout(file, kLayoutSection))
            IniFile(file).writeInteger(kLayoutSection, kOrderKey, kOrderMark);
    }
    // Cleared after either answer, so a second call does not ask again.
    m_layoutChanged = false;
    return true;
}
