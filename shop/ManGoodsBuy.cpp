/*
 * Lists purchases under a filter and runs the commands on them. queryClick gathers the boxes into
 * a BuyList::Filter, and run() stores it in m_filter, loads the model and refreshes columns,
 * footers and selection. Later reruns, the line query and the summary use m_filter, not the boxes,
 * so they keep to what was last queried even if the user has since typed something else. Commands
 * on one purchase take the grid's current row and find its BuyNo through buyNoAt. Those that
 * change data set m_changed, which closeResult hands to the caller, and then run the list again.
 */
#include "shop/ManGoodsBuy.h"

#include "core/logic/Money.h"
#include "platform/CheckedDateEdit.h"
#include "platform/ColumnFit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/BillPrinter.h"
#include "shop/EditGoodsBuy.h"
#include "shop/SearchGoodsBuy.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/ShowBuyGroup.h"
#include "shop/logic/BuyBill.h"
#include "shop/logic/BuyDoors.h"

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
#include <QPrinter>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFManGoodsBuy> FManGoodsBuy;

namespace {

using ShopWidgets::button;

// The footers' sums: what was bought, paid and is still to pay.
const QStringList kSumFields {QStringLiteral("BuyMoney"), QStringLiteral("PAYMONEY"), QStringLiteral("NOTPAY")};

// A column the list shows. The order of kColumns is the order on screen: run() hides the query's
// other fields and moves these to the front, so a field missing here stays hidden.
struct ColumnRule
{
    const char* field;
    const char* title;
    // The constructor tests this for 0 or more to choose the money format.
    int decimals; // -1: not money
};
const ColumnRule kColumns[] = {
    {"BuyNo", "入库单号", -1},
    {"BuyDate", "入库日期", -1},
    {"BuySubject", "摘要描述", -1},
    {"GProviderName", "供应商", -1},
    {"BuyMoney", "入库金额", 2},
    {"StrDef2", "付款日期", -1},
    {"BuyRemark", "备注", -1},
    {"PAYMONEY", "已付金额", 2},
    {"NOTPAY", "未付金额", 2},
    {"StrDef3", "录入员", -1},
};

// dayOfWeek() counts Monday as 1 and Sunday as 7. A Wednesday (3) moves by 1 - 3 = -2 days, a
// Sunday by -6, and a Monday stays where it is.
QDate monday(const QDate& day)
{
    return day.addDays(1 - day.dayOfWeek());
}

} // namespace

TFManGoodsBuy::TFManGoodsBuy(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFManGoodsBuy"));
    setWindowTitle(QStringLiteral("商品入库管理(所有供应商)"));
    FManGoodsBuy = this;
    resize(1100, 620);
    DE_Begin = new CheckedDateEdit(this);
    DE_Begin->setObjectName(QStringLiteral("DE_Begin"));
    DE_End = new CheckedDateEdit(this);
    DE_End->setObjectName(QStringLiteral("DE_End"));
    for (CheckedDateEdit* d : {DE_Begin, DE_End}) {
        d->setDate(Clock::today());
        // Both boxes show today but start unticked, so queryClick sets no date limit until the
        // user or a preset ticks them.
        d->setChecked(false);
    }
    cbbProvider = new QComboBox(this);
    cbbProvider->setObjectName(QStringLiteral("cbbProvider"));
    cbbProvider->setEditable(true);
    // Return in this box runs the query (connected below); without NoInsert it would also add the
    // typed text to the provider list.
    cbbProvider->setInsertPolicy(QComboBox::NoInsert);
    {
        QSqlQuery q = Db::query(ShopContext::db(),
            QStringLiteral("select distinct GProviderName from S_GoodsProvider where coalesce(GProviderName, '') <> '' "
                           "order by GProviderName"));
        while (q.next())
            cbbProvider->addItem(q.value(0).toString());
    }
    // Adding the first item to an empty combo box makes it current. Without this reset the first
    // provider would become a filter the user had not chosen.
    cbbProvider->setCurrentIndex(-1);
    cbbProvider->setEditText({});
    edtRemark = new QLineEdit(this);
    edtRemark->setObjectName(QStringLiteral("edtRemark"));
    chkNotPay = new QCheckBox(QStringLiteral("只显示未付款记录"), this);
    chkNotPay->setObjectName(QStringLiteral("chkNotPay"));
    BB_Query = button(this, "BB_Query", QStringLiteral("查询(&F)"));
    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("入库日期自"), this), 0, 0);
    filters->addWidget(DE_Begin, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("至"), this), 0, 2);
    filters->addWidget(DE_End, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("供应商"), this), 0, 4);
    filters->addWidget(cbbProvider, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("备注"), this), 0, 6);
    filters->addWidget(edtRemark, 0, 7);
    auto* presets = new QHBoxLayout;
    for (const char* preset : {"本周", "上周", "本月", "上月", "前月"}) {
        const QString name = QString::fromUtf8(preset);
        auto* b = button(this, "btnPreset", name);
        // Replaces the name given to button(), so that each preset can be told apart: "btn本周",
        // "btn上周" and so on.
        b->setObjectName(QStringLiteral("btn") + name);
        connect(b, &QPushButton::clicked, this, [this, name] { presetClick(name); });
        presets->addWidget(b);
    }
    presets->addWidget(chkNotPay);
    presets->addStretch();
    presets->addWidget(BB_Query);

    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQ_Buy"));
    for (const ColumnRule& c : kColumns) {
        const QString field = QString::fromLatin1(c.field);
        m_model->setTitle(field, QString::fromUtf8(c.title));
        if (c.decimals >= 0)
            m_model->setFormat(field, PagedQueryModel::Format::Money);
    }
    // Keeps 16 characters: text of the form yyyy-MM-dd hh:mm:ss loses its seconds and ends with
    // the minutes.
    m_model->setFormatter(QStringLiteral("BuyDate"), [](const QVariant& v) { return v.toString().left(16); });
    m_model->setDefaultOrder(BuyList::purchasesOrder());
    // The footers' sums are read with the count, in one pass over the query.
    for (const QString& field : kSumFields)
        m_model->addSumField(field);
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    DBGE_List->setFooterRowCount(1);
    DBGE_List->setFooter(QStringLiteral("GProviderName"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    // The three sums of the whole query in one pass over it (run()).
    // Not paid in full: red.
    DBGE_List->setCellLook([this](int row, int, bool) {
        DataGrid::CellLook look;
        // The colour goes by StrDef2, the payment date, and not by the open amount; showMenu looks
        // at both.
        if (m_model->value(row, QStringLiteral("StrDef2")).toString().isEmpty())
            look.foreground = Qt::red;
        return look;
    });
    DBGE_List->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGE_List->view(), &QWidget::customContextMenuRequested, this, &TFManGoodsBuy::showMenu);
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, [this] {
        if (BB_View->isEnabled())
            viewClick();
    });

    m_menu = new QMenu(this);
    const auto action = [this](const char* name, const QString& text, auto slot) {
        QAction* a = m_menu->addAction(text);
        // showMenu finds the actions by these names, so a name changed here has to be changed
        // there too. addAction(text) makes the menu their parent, which is what lets findChild
        // reach them.
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    action("N_MarkPaid", QStringLiteral("设为已付款(&G)"), [this] { markPaidClick(); });
    action("N_Lines", QStringLiteral("查看入库商品明细"), [this] { linesClick(); });
    action("N_Summary", QStringLiteral("查看入库商品汇总"), [this] { summaryClick(); });

    BB_Append = button(this, "BB_Append", QStringLiteral("入库登记(&A)"));
    BB_View = button(this, "BB_View", QStringLiteral("查看(&V)"));
    BB_Delete = button(this, "BB_Delete", QStringLiteral("删除(&D)"));
    BB_Detail = button(this, "BB_Detail", QStringLiteral("明细(&L)"));
    auto* print = button(this, "BB_Print", QStringLiteral("打印(&P)"));
    auto* printMenu = new QMenu(print);
    QAction* printList = printMenu->addAction(QStringLiteral("打印上图列表"));
    printList->setObjectName(QStringLiteral("N_PrintList"));
    QAction* printBills = printMenu->addAction(QStringLiteral("打印上图入库单"));
    printBills->setObjectName(QStringLiteral("N_PrintBills"));
    // A button with a menu opens it when pressed, so the two actions are connected below and the
    // button itself is not.
    print->setMenu(printMenu);
    auto* exportButton = button(this, "BB_Export", QStringLiteral("导出(&E)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    lblCount = new QLabel(QStringLiteral("记录数："), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addWidget(new QLabel(QStringLiteral("红色标识为未付款记录"), this));
    bottom->addStretch();
    for (QPushButton* b : {BB_Append, BB_View, BB_Delete, BB_Detail, print, exportButton, closeButton})
        bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(presets);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(bottom);

    // The user's deny flags.
    const bool noEntry = ShopContext::denied("L7");
    const bool noView = ShopContext::denied("L8");
    // The enabled state of these buttons also carries the user's rights: appendClick, viewClick,
    // deleteClick and linesClick test it again, since they are public and can be called without
    // the button. Enabling a button elsewhere would therefore grant the command.
    BB_Append->setEnabled(!noEntry);
    BB_View->setEnabled(!noView);
    // The lines need both the entry and the view right; either flag alone turns them off, for the
    // menu entry as well.
    BB_Detail->setEnabled(!noEntry && !noView);
    BB_Delete->setEnabled(!ShopContext::denied("L9"));

    connect(BB_Query, &QPushButton::clicked, this, &TFManGoodsBuy::queryClick);
    // clicked, unlike toggled, is not sent when code sets the box, so only the user's click starts
    // a query here.
    connect(chkNotPay, &QCheckBox::clicked, this, &TFManGoodsBuy::queryClick);
    connect(edtRemark, &QLineEdit::returnPressed, this, &TFManGoodsBuy::queryClick);
    connect(cbbProvider->lineEdit(), &QLineEdit::returnPressed, this, &TFManGoodsBuy::queryClick);
    connect(BB_Append, &QPushButton::clicked, this, &TFManGoodsBuy::appendClick);
    connect(BB_View, &QPushButton::clicked, this, &TFManGoodsBuy::viewClick);
    connect(BB_Delete, &QPushButton::clicked, this, &TFManGoodsBuy::deleteClick);
    connect(BB_Detail, &QPushButton::clicked, this, &TFManGoodsBuy::linesClick);
    connect(printList, &QAction::triggered, this, &TFManGoodsBuy::printListClick);
    connect(printBills, &QAction::triggered, this, [this] { printBillsClick(); });
    connect(exportButton, &QPushButton::clicked, this, &TFManGoodsBuy::exportClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // m_filter is still a default one here, so the window opens with a list before setProviderID
    // or any query narrows it.
    run(m_filter);
}

TFManGoodsBuy::~TFManGoodsBuy()
{
    // Leaves the pointer alone when a newer window has already taken it.
    if (FManGoodsBuy == this)
        FManGoodsBuy = nullptr;
}

QString TFManGoodsBuy::buyNoAt(int row) const
{
    return m_model->value(row, QStringLiteral("BuyNo")).toString();
}

// Starts from an empty filter, so dates, remark and the unpaid choice of an earlier query are
// dropped. The id stays in m_providerId, from where queryClick puts it into each later filter.
void TFManGoodsBuy::setProviderID(const QString& sID)
{
    m_providerId = sID.toInt();
    cbbProvider->setEnabled(false);
    m_filter = {};
    m_filter.providerId = m_providerId;
    run(m_filter);
}

void TFManGoodsBuy::queryClick()
{
    BuyList::Filter f;
    if (DE_Begin->isChecked())
        f.begin = DE_Begin->date();
    if (DE_End->isChecked())
        f.end = DE_End->date();
    f.providerId = m_providerId;
    // A fixed provider is filtered by id and the greyed box is ignored; 0 means no fixed provider,
    // and then the typed name is used.
    if (m_providerId == 0)
        f.provider = cbbProvider->currentText();
    f.remark = edtRemark->text();
    f.unpaidOnly = chkNotPay->isChecked();
    run(f);
}

void TFManGoodsBuy::presetClick(const QString& preset)
{
    const QDate today = Clock::today();
    QDate from;
    if (preset == QStringLiteral("本周") || preset == QStringLiteral("上周")) {
        // Last week is the Monday of the day 7 days ago. From a Wednesday that goes back 7 days
        // and then 2 more, and the end is the Sunday 6 days after that Monday.
        from = monday(preset == QStringLiteral("本周") ? today : today.addDays(-7));
        DE_End->setDate(from.addDays(6));
    } else {
        const int back = preset == QStringLiteral("上月") ? 1 : preset == QStringLiteral("前月") ? 2 : 0;
        // Going to the 1st before stepping back avoids month lengths: from 31 March, one month
        // back gives 1 February, and the end is 1 March less a day, so leap years come out right.
        // Two back from January gives 1 November of the year before.
        from = QDate(today.year(), today.month(), 1).addMonths(-back);
        DE_End->setDate(from.addMonths(1).addDays(-1));
    }
    DE_Begin->setDate(from);
    DE_Begin->setChecked(true);
    // queryClick ignores an unticked date, so both must be ticked before it is called.
    DE_End->setChecked(true);
    queryClick();
}

// Every reload of the list goes through here. With keepBuyNo the cursor returns to that purchase,
// otherwise it goes to the first row; callers that want another row set it afterwards.
void TFManGoodsBuy::run(const BuyList::Filter& filter, const QString& keepBuyNo)
{
    // Many callers pass m_filter itself, so `filter` may be the very same object: changing
    // m_filter further down would change the query being built.
    m_filter = filter;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const BuyList::Statement s = BuyList::purchases(filter);
    const BuyList::Statement counted = BuyList::countPurchases(filter);
    if (!counted.sql.isEmpty())
        m_model->setCountSelect(counted.sql, counted.values);
    const bool ok = m_model->setQuery(ShopContext::db(), s.sql, s.values, QStringLiteral("BuyMasterID"));
    // Restored before the error message, which would otherwise be shown under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!ok)
        Msg::plain(m_model->lastError());
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString field = m_model->fieldName(c);
        bool shown = false;
        // Case is ignored because the query may spell a field differently from kColumns.
        for (const ColumnRule& rule : kColumns)
            shown = shown || field.compare(QLatin1String(rule.field), Qt::CaseInsensitive) == 0;
        DBGE_List->view()->setColumnHidden(c, !shown);
    }
    auto* header = DBGE_List->view()->horizontalHeader();
    int visual = 0;
    for (const ColumnRule& rule : kColumns) {
        const int logical = m_model->columnOfField(QString::fromLatin1(rule.field));
        // `visual` advances only for a field the query has, so a missing one leaves no gap:
        // without BuySubject, GProviderName takes position 2 instead of 3. Going from left to
        // right, each move leaves the columns already placed where they are.
        if (logical >= 0)
            header->moveSection(header->visualIndex(logical), visual++);
    }
    // After a failed query the sums are blanked, so the footer doesn't keep the figures of the
    // list before. The totals are looked up by the field name in lower case.
    const FooterTotals totals = ok ? m_model->totals(kSumFields) : FooterTotals();
    for (const QString& field : kSumFields)
        DBGE_List->setFooter(field, DataGrid::FooterKind::Text, ok ? totals.value(field.toLower()).text(2) : QString());
    DBGE_List->refreshFooter();
    // The columns as wide as the rows and sums the list opens with.
    if (!m_widthsSet)
        ColumnFit::fitToContents(DBGE_List);
    // Stays false while the lists are empty, so the first list with rows is still fitted. After
    // that, widths the user has dragged survive each new query.
    m_widthsSet = m_widthsSet || m_model->rowCount() > 0;
    // A purchase the filter no longer lists isn't found; max() turns a negative result into row 0.
    if (!keepBuyNo.isEmpty())
        DBGE_List->setCurrentRow(std::max(0, m_model->findRow(QStringLiteral("BuyNo"), keepBuyNo)));
    else if (m_model->rowCount() > 0)
        DBGE_List->setCurrentRow(0);
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
}

void TFManGoodsBuy::appendClick()
{
    if (!BB_Append->isEnabled())
        return;
    auto* entry = new TFEditGoodsBuy(this);
    entry->BuyAppend();
    // A list of one provider starts its purchases with that provider.
    if (m_providerId > 0)
        entry->SetProviderId(QString::number(m_providerId));
    if (entry->ShowModal() != mrOk)
        return;
    m_changed = mrOk;
    run(m_filter);
}

void TFManGoodsBuy::viewClick()
{
    const int row = DBGE_List->currentRow();
    if (!BB_View->isEnabled() || row < 0 || row >= m_model->rowCount())
        return;
    const QString buyNo = buyNoAt(row);
    auto* entry = new TFEditGoodsBuy(this);
    entry->setWindowTitle(QStringLiteral("查看入库登记单"));
    // The purchase could not be loaded, so the list is read again in case the row is out of date.
    // The editor is deleted here because this path leaves before ShowModal.
    if (!entry->EditState(buyNo)) {
        delete entry;
        run(m_filter);
        return;
    }
    if (entry->ShowModal() != mrOk)
        return;
    m_changed = mrOk;
    run(m_filter, buyNo);
}

void TFManGoodsBuy::deleteClick()
{
    const int row = DBGE_List->currentRow();
    if (!BB_Delete->isEnabled() || row < 0 || row >= m_model->rowCount())
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    // Taken before the questions and the reload, so the number asked about is the number deleted.
    const QString buyNo = buyNoAt(row);
    // Goods sold since would be left below 0: said and asked, not passed over.
    const QList<BuyDoors::StockShortfall> below = BuyDoors::shortfalls(ShopContext::db(), buyNo);
    if (!below.isEmpty()) {
        QStringList items;
        for (const BuyDoors::StockShortfall& s : below)
            items << QStringLiteral("%1（删除后库存%2）").arg(s.goodsName).arg(s.stockAfter);
        if (!Msg::questionDefaultNo(QStringLiteral("以下商品已经售出，删除该入库单后库存将为负数：\r\n")
                + items.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n确定要删除吗？")))
            return;
    }
    const BuyDoors::Result r = BuyDoors::deletePurchase(ShopContext::db(), buyNo, Clock::now());
    if (!r.ok) {
        Msg::error(QStringLiteral("无法删除。\n\r\n\r") + r.error);
        return;
    }
    Msg::info(QStringLiteral("删除完成，库存改变。"));
    // The deletion has gone through at this point; these goods merely kept the cost they had, and
    // the user is told which ones to check.
    if (!r.costsKept.isEmpty())
        Msg::info(QStringLiteral("以下商品的成本单价无法根据入库记录重新计算，请在商品资料中核对：")
            + r.costsKept.join(QStringLiteral("、")));
    m_changed = mrOk;
    run(m_filter);
    // The row that moved up takes the deleted one's place. Deleting row 9, the last of ten, leaves
    // nine rows, and min(9, 8) selects row 8.
    DBGE_List->setCurrentRow(std::min(row, m_model->rowCount() - 1));
    DBGE_List->view()->setFocus();
}

void TFManGoodsBuy::markPaidClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QString buyNo = buyNoAt(row);
    // Asked of the database and not read from the grid, whose figure may be older. With nothing
    // open the list is reloaded, so the row shows its present state.
    const double open = BuyDoors::openAmount(ShopContext::db(), buyNo);
    if (open <= 0) {
        Msg::plain(QStringLiteral("该入库单已经付款完毕。"));
        run(m_filter, buyNo);
        return;
    }
    if (!Msg::question(
            QStringLiteral("确定要将该入库单设置为已付款吗？\r\n\r\n付款：") + QString::number(open, 'f', 2)))
        return;
    const BuyDoors::MarkPaidResult r
        = BuyDoors::markPaid(ShopContext::db(), buyNo, Clock::now(), ShopContext::userName());
    if (!r.ok) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r") + r.error);
        return;
    }
    m_changed = mrOk;
    run(m_filter);
    // Goes back by position, not by number: under the unpaid filter the purchase just paid can
    // drop out of the list, and the next one then takes its row.
    DBGE_List->setCurrentRow(std::min(row, m_model->rowCount() - 1));
}

// Also reached from the context menu, so BB_Detail's state is tested here. The line window gets
// m_filter and so covers the listed purchases; mrOk from it is taken as a change, and the list is
// read again.
void TFManGoodsBuy::linesClick()
{
    if (!BB_Detail->isEnabled())
        return;
    auto* lines = new TFSearchGoodsBuy(this);
    lines->setSql(m_filter);
    if (lines->ShowModal() == mrOk) {
        m_changed = mrOk;
        run(m_filter);
    }
}

// The summary's result is not looked at: unlike the line window, it leads to no reload and no
// change of m_changed.
void TFManGoodsBuy::summaryClick()
{
    auto* summary = new TFShowBuyGroup(this);
    summary->DoGroupSql(m_filter);
    summary->ShowModal();
}

void TFManGoodsBuy::showMenu(const QPoint& pos)
{
    const int row = DBGE_List->currentRow();
    // `any` guards the reads below: with an empty list there is no row to ask for its values, and
    // marking as paid is greyed.
    const bool any = row >= 0 && row < m_model->rowCount();
    // Also a row that says paid while something is open: marking it paid mends it.
    const bool open = any
        && (m_model->value(row, QStringLiteral("StrDef2")).toString().isEmpty()
            || SSWR(m_model->value(row, QStringLiteral("NOTPAY")).toDouble()) > 0);
    if (auto* a = m_menu->findChild<QAction*>(QStringLiteral("N_MarkPaid")))
        a->setEnabled(open);
    if (auto* a = m_menu->findChild<QAction*>(QStringLiteral("N_Lines")))
        a->setEnabled(BB_Detail->isEnabled());
    // The signal of a scroll area gives the position in its viewport, so the viewport does the
    // mapping; mapping from the view would shift the menu by the height of the header.
    m_menu->popup(DBGE_List->view()->viewport()->mapToGlobal(pos));
}

void TFManGoodsBuy::printListClick()
{
    DBGE_List->printPreview(ShopWidgets::rangeText(DE_Begin, DE_End) + QStringLiteral("入库单列表"));
}

int TFManGoodsBuy::printBillsClick(QPrinter* printer)
{
    // Each early return answers 0, for no bill printed: an empty list, a declined question or no
    // layout file.
    if (m_model->rowCount() == 0) {
        Msg::info(QStringLiteral("没有记录。"));
        return 0;
    }
    if (!Msg::question(QStringLiteral("确定要打印上图所示的所有入库单吗？")))
        return 0;
    // A missing layout is told once, not once per purchase.
    if (!QFileInfo::exists(TFEditGoodsBuy::billFile())) {
        Msg::plain(QStringLiteral("不存在报表文件，请到官方网站下载完整版软件安装到原目录。"));
        return 0;
    }
    // The numbers only; each bill is loaded, drawn and let go in turn.
    QStringList numbers;
    // The numbers are collected before printing starts, so the printing no longer depends on the
    // model. Returning true goes on to the next row.
    m_model->forEachRow([&numbers](int, const QSqlRecord& record) {
        numbers << record.value(QStringLiteral("BuyNo")).toString();
        return true;
    });
    // Declared outside the `if` because `printer` may point to it until the end of the method. A
    // printer passed in is used as the caller set it up; prepare() is for this one alone.
    QPrinter own(QPrinter::HighResolution);
    if (!printer) {
        printer = &own;
        BillPrinter::prepare(printer);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int printed = BillPrinter::printPurchases(printer, TFEditGoodsBuy::billFile(), numbers);
    QApplication::restoreOverrideCursor();
    return printed;
}

void TFManGoodsBuy::exportClick()
{
    DBGE_List->exportWithDialog(
        QStringLiteral("Excel文件(*.xlsx)|*.xlsx|HTML网页(*.htm;*.html)|*.htm;*.html|CSV文件(*.csv)|*.csv"));
}
