/*
 * Builds two windows that count by month, one for sales and one for expenses, on shared helpers
 * for the month columns, the chart and the days of a row. In both, rangeClick fills the date boxes
 * and calls statClick, which needs both days, keeps its filter in members and starts the run; the
 * callback then hides the helper columns and feeds the chart. detailClick turns the current month
 * into days within that run. The sales window can also write its chart, or one chart for each
 * goods item and a last one for all goods, to a PDF.
 */
#include "shop/StatSaleMonth.h"

#include "platform/DataGrid.h"
#include "platform/FileDialogs.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ManGoodsLib.h"
#include "shop/ManPayoutList.h"
#include "shop/SearchGoodsSale.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/GoodsRecord.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFStatSaleMonth> FStatSaleMonth;
QPointer<TFStatPayoutMonth> FStatPayoutMonth;

using namespace ShopWidgets;

namespace {

// The month grid's columns, with the titles of sales or of expenses.
void monthColumns(StatList& list, const QString& money, const QString& count)
{
    // totoalMoney1 is the amount the grid shows and sums; totoalMoney, the one the chart draws,
    // gets no title here because hideHelpers takes it out of sight.
    PagedQueryModel* m = list.model();
    m->setTitle(QStringLiteral("TempMonthId"), QStringLiteral("月份"));
    m->setTitle(QStringLiteral("totoalMoney1"), money);
    m->setTitle(QStringLiteral("totalCount"), count);
    m->setFormat(QStringLiteral("totoalMoney1"), PagedQueryModel::Format::Money);
    DataGrid* g = list.grid();
    g->setFooterRowCount(1);
    g->setFooter(QStringLiteral("TempMonthId"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    // showChart reads its total from this footer, so the sum is needed for the chart's title as
    // well as for the grid.
    g->setFooter(QStringLiteral("totoalMoney1"), DataGrid::FooterKind::Sum);
    g->setFooter(QStringLiteral("totalCount"), DataGrid::FooterKind::Sum, {}, 0);
    // A year's twelve months in sight at once; the chart takes what is left.
    QTableView* view = g->view();
    // Height for the header, twelve months and the footer row, plus frame, scroll bar and a
    // margin. With rows of 30, a header of 25, a frame of 1 and a scroll bar of 16 this gives 30 +
    // 13 * 30 + 2 + 16 + 8 = 446.
    const int row = view->verticalHeader()->defaultSectionSize();
    g->setMinimumHeight(std::max(view->horizontalHeader()->sizeHint().height(), row) + (12 + 1) * row
        + 2 * view->frameWidth() + view->horizontalScrollBar()->sizeHint().height() + 8);
}

void hideHelpers(StatList& list)
{
    // Called from the callback of each run, after the list is filled. The columns must stay in the
    // query, as chartOf reads totoalMoney.
    for (const char* f : {"totoalMoney", "showMonth"})
        list.grid()->setColumnHidden(QString::fromLatin1(f), true);
}

// The chart over the month rows: bars of the months with records, the pie over every month.
void chartOf(const StatList& list, StatChart* chart)
{
    // exportAllClick reads the same two columns for its pages, so a change here has to be made
    // there too, or exported charts differ from the one in the window.
    chart->setData(list, QStringLiteral("TempMonthId"), QStringLiteral("totoalMoney"));
}

// The days of a month row inside the run's range: the days its figures count.
QPair<QDate, QDate> monthDays(const QString& month, const SalesStats::Range& range)
{
    // Month 2024-02 in a range from 2024-02-10 to 2024-03-15: first is 2024-02-01, last is
    // 2024-03-01 less one day, 2024-02-29, which works for months of any length. The begin moves
    // first to 2024-02-10; the end lies after last and changes nothing, so the result is
    // 2024-02-10 to 2024-02-29.
    QDate first = QDate::fromString(month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    QDate last = first.addMonths(1).addDays(-1);
    // An invalid date is an open end and leaves the month's edge as it is. Without the clipping a
    // detail list could show more records than the row counted.
    if (range.begin.isValid() && range.begin > first)
        first = range.begin;
    if (range.end.isValid() && range.end < last)
        last = range.end;
    return {first, last};
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& text)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

QLabel* link(QWidget* parent, const char* name, const QString& text)
{
    // The text goes into the markup unescaped, so it must hold no markup characters. The target #
    // leads nowhere: a click emits linkActivated, to which the constructor connects the picker.
    auto* l
        = new QLabel(QStringLiteral("<a href=\"#\" style=\"color: blue; font-weight: bold\">%1</a>").arg(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setToolTip(QStringLiteral("点击选择产品"));
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

} // namespace

TFStatSaleMonth::TFStatSaleMonth(QWidget* owner)
    : FormBase(owner)
    , m_list(this, QStringLiteral("stat_salemonth"), "DBGE_list")
{
    setObjectName(QStringLiteral("TFStatSaleMonth"));
    setWindowTitle(QStringLiteral("月份销售统计"));
    FStatSaleMonth = this;
    resize(900, 680);
    DE_Begin = dateBox(this, "DE_Begin");
    DE_End = dateBox(this, "DE_End");
    auto* stat = button(this, "btnStat", QStringLiteral("统计(&S)"));
    const auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    edtGoodsName = box("edtGoodsName");
    edtGoodsNo = box("edtGoodsNo");
    edtSize = box("edtSize");
    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("销售日期自"), this));
    dates->addWidget(DE_Begin);
    dates->addWidget(new QLabel(QStringLiteral("至"), this));
    dates->addWidget(DE_End);
    dates->addLayout(rangeButtons(this,
        {QStringLiteral("上月"), QStringLiteral("本月"), QStringLiteral("今年"), QStringLiteral("去年")},
        [this](const QString& caption) { rangeClick(caption); }));
    dates->addStretch();
    auto* goods = new QHBoxLayout;
    for (const auto& [name, text, edit] : {std::tuple {"lblGoodsName", QStringLiteral("产品名称"), edtGoodsName},
             std::tuple {"lblGoodsNo", QStringLiteral("货号"), edtGoodsNo},
             std::tuple {"lblSize", QStringLiteral("型号规格"), edtSize}}) {
        QLabel* l = link(this, name, text);
        connect(l, &QLabel::linkActivated, this, [this] { pickGoodsClick(); });
        goods->addWidget(l);
        goods->addWidget(edit);
        // Enter in a filter box runs the statistics.
        connect(edit, &QLineEdit::returnPressed, this, [this] { statClick(); });
    }
    goods->addWidget(stat);

    monthColumns(m_list, QStringLiteral("销售金额"), QStringLiteral("销售次数"));
    DataGrid* g = m_list.grid();
    connect(g, &DataGrid::rowDoubleClicked, this, [this] { detailClick(); });
    auto* gridMenu = new QMenu(this);
    QAction* detail = gridMenu->addAction(QStringLiteral("查看明细"), this, &TFStatSaleMonth::detailClick);
    detail->setObjectName(QStringLiteral("N_Detail"));
    g->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(g->view(), &QWidget::customContextMenuRequested, this, [this, detail, gridMenu, g](const QPoint& at) {
        detail->setEnabled(model()->rowCount() > 0);
        gridMenu->popup(g->view()->viewport()->mapToGlobal(at));
    });

    rbBar = radio(this, "rbBar", QStringLiteral("柱状图"));
    rbBar->setChecked(true);
    rbPie = radio(this, "rbPie", QStringLiteral("饼形图"));
    DBChart1 = new StatChart(this);
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    DBChart1->setToolTip(QStringLiteral("右键可导出统计图"));
    connect(rbPie, &QRadioButton::toggled, DBChart1, &StatChart::setPie);
    m_chartMenu = new QMenu(this);
    m_chartMenu->addAction(QStringLiteral("导出该图表到word"), this, &TFStatSaleMonth::exportChartClick)
        ->setObjectName(QStringLiteral("N_ExportChart"));
    m_chartMenu->addSeparator();
    m_chartMenu->addAction(QStringLiteral("导出所有产品到word"), this, &TFStatSaleMonth::exportAllClick)
        ->setObjectName(QStringLiteral("N_ExportAll"));
    DBChart1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBChart1, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { m_chartMenu->popup(DBChart1->mapToGlobal(at)); });

    auto* detailButton = button(this, "BB_edit", QStringLiteral("查看明细(&V)"));
    auto* printButton = button(this, "btnPringtAll", QStringLiteral("打印列表(&P)"));
    auto* chartButton = button(this, "btnPrnChart", QStringLiteral("打印统计图(&T)"));
    auto* closeButton = button(this, "BB_exit", QStringLiteral("关闭(&X)"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(rbBar);
    bottom->addWidget(rbPie);
    bottom->addStretch();
    for (QPushButton* b : {detailButton, printButton, chartButton, closeButton})
        bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dates);
    layout->addLayout(goods);
    layout->addWidget(g, 1);
    layout->addLayout(bottom);
    layout->addWidget(DBChart1, 2);

    connect(stat, &QPushButton::clicked, this, &TFStatSaleMonth::statClick);
    connect(detailButton, &QPushButton::clicked, this, &TFStatSaleMonth::detailClick);
    connect(printButton, &QPushButton::clicked, this, &TFStatSaleMonth::printClick);
    connect(chartButton, &QPushButton::clicked, this, &TFStatSaleMonth::printChartClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Must stay last: it fills both boxes and counts at once, using the goods boxes, the grid and
    // the chart. The window isn't visible yet, so statClick skips its goods check.
    rangeClick(QStringLiteral("今年"));
}

TFStatSaleMonth::~TFStatSaleMonth()
{
    if (FStatSaleMonth == this)
        FStatSaleMonth = nullptr;
}

void TFStatSaleMonth::setGoods(const QString& goodsNo, const QString& goodsName, const QString& size)
{
    // Only fills the boxes. The figures follow with the next statClick, which callers start
    // themselves.
    edtGoodsNo->setText(goodsNo);
    edtGoodsName->setText(goodsName);
    edtSize->setText(size);
}

void TFStatSaleMonth::rangeClick(const QString& caption)
{
    if (fillRange(DE_Begin, DE_End, caption))
        statClick();
}

bool TFStatSaleMonth::statClick()
{
    // Both days are required here. The first box without a day gets the focus, and the early
    // return leaves the former result with its m_last and m_lastGoods untouched.
    for (CheckedDateEdit* d : {DE_Begin, DE_End}) {
        if (!d->isChecked()) {
            Msg::warning(QStringLiteral("请选择销售日期。"));
            d->setFocus();
            return false;
        }
    }
    m_last = {dayOf(DE_Begin), dayOf(DE_End)};
    // The trimmed filter is kept for the chart's title, the detail list and the print heading, so
    // they name the goods that were counted and not what has been typed since.
    m_lastGoods = SalesStats::GoodsKey {edtGoodsNo->text(), edtGoodsName->text(), edtSize->text()}.trimmed();
    // The lookup runs only for a filter in a visible window. An unknown item gets a warning but
    // the count goes on, so the grid answers for the filter entered.
    if (!m_lastGoods.isEmpty() && isVisible() && SalesStats::goodsMatching(ShopContext::db(), m_lastGoods) == 0)
        Msg::warning(QStringLiteral("该商品不存在。"));
    // The chart is titled with the days of this run, whatever the boxes hold when it answers.
    const QString days = rangeText(DE_Begin, DE_End);
    // The chart comes after the fill because its title takes the total from the grid's footer.
    m_list.run(SalesStats::monthlySales(m_last, m_lastGoods), QStringLiteral("TempMonthId"), [this, days](bool) {
        hideHelpers(m_list);
        showChart(days);
    });
    return true;
}

void TFStatSaleMonth::showChart(const QString& days)
{
    chartOf(m_list, DBChart1);
    // A run for Tea in 500g with a footer of 1200.00 is titled with the days, then Tea500g, the
    // chart's name and the total 1200.00 in brackets. Without a goods filter the name and size are
    // empty, and the days stand directly before the chart's name.
    DBChart1->setTitle(days + QStringLiteral(" ") + m_lastGoods.goodsName + m_lastGoods.size
        + QStringLiteral("销售统计图 (总计：") + grid()->footerText(0, grid()->columnOf(QStringLiteral("totoalMoney1")))
        + QStringLiteral("元)"));
}

void TFStatSaleMonth::detailClick()
{
    const int row = grid()->currentRow();
    if (row < 0 || row >= model()->rowCount())
        return;
    // The row's month is cut to the days counted, so a range starting on the 10th lists no sales
    // from the 1st to the 9th.
    const auto days = monthDays(model()->value(row, QStringLiteral("TempMonthId")).toString(), m_last);
    auto* lines = new TFSearchGoodsSale(this);
    lines->setWindowTitle(QStringLiteral("查看销售明细"));
    lines->showGoods(days.first, days.second, {m_lastGoods.goodsNo, m_lastGoods.goodsName, m_lastGoods.size});
    if (lines->ShowModal() == mrOk)
        statClick();
}

void TFStatSaleMonth::printClick()
{
    grid()->printPreview(QStringLiteral("    ") + m_lastGoods.goodsName + m_lastGoods.goodsNo + m_lastGoods.size
        + rangeText(DE_Begin, DE_End) + QStringLiteral("月份销售统计"));
}

void TFStatSaleMonth::printChartClick()
{
    DBChart1->printChart(DBChart1->title());
}

void TFStatSaleMonth::pickGoodsClick()
{
    auto* library = new TFManGoodsLib(this);
    library->findClick();
    // SetGoodsLibId is the way from a library id to the three boxes; after mrOk the count uses
    // whatever they hold.
    if (library->ShowModal() == mrOk)
        statClick();
}

void TFStatSaleMonth::SetGoodsLibId(const QString& goodsLibId)
{
    GoodsRecord goods;
    QString error;
    // A failed load shows its message and leaves the boxes as they were. An id that is no number
    // becomes 0 through toInt and is looked up as such.
    if (!goods.load(ShopContext::db(), goodsLibId.toInt(), &error)) {
        Msg::error(error);
        return;
    }
    setGoods(goods.text(QStringLiteral("GoodsNo")), goods.text(QStringLiteral("GoodsName")),
        goods.text(QStringLiteral("StrDef1")));
}

namespace {

QString askPdf(QWidget* parent)
{
    return FileDialogs::chooseSaveFile(parent, QStringLiteral("导出文件"), {}, QStringLiteral("PDF文件(*.pdf)|*.pdf"));
}

bool finishPdf(ChartDocument& doc, const QString& file)
{
    // finish() comes first, as the file has to be complete before it is checked and opened. A
    // document that reports success but left no file counts as failed too.
    if (!doc.finish() || !QFileInfo::exists(file)) {
        Msg::warning(QStringLiteral("无法写入文件：%1").arg(file));
        return false;
    }
    FileDialogs::instance()->openDocument(file);
    return true;
}

} // namespace

bool TFStatSaleMonth::exportChartClick()
{
    // Nothing to export while the months are being counted.
    if (!m_list.isFilled())
        return false;
    const QString file = askPdf(this);
    if (file.isEmpty())
        return false;
    ChartDocument doc(file);
    doc.addChart(DBChart1);
    return finishPdf(doc, file);
}

bool TFStatSaleMonth::exportAllClick()
{
    if (!m_list.isFilled())
        return false;
    // Checked ahead of the file dialog, so an empty library asks for no file. The count also sets
    // the progress range.
    const int goodsCount = Db::scalar(ShopContext::db(), QStringLiteral("select count(*) from S_GoodsLib")).toInt();
    if (goodsCount == 0) {
        Msg::plain(QStringLiteral("没有产品"));
        return false;
    }
    const QString file = askPdf(this);
    if (file.isEmpty())
        return false;
    ChartDocument doc(file);
    // The processEvents call in the loop can let the dialog be closed and destroyed, so it is held
    // by a QPointer that turns null in that case.
    QPointer<TfrmShowProgress> progress = new TfrmShowProgress(this);
    progress->setWindowModality(Qt::ApplicationModal);
    progress->STtitle->setText(QStringLiteral("正在导出统计图，请稍候..."));
    // One step for each goods item and one for the closing chart of all goods: 3 items give a
    // range of 0 to 4 and prompts from 1/4 to 3/4.
    progress->PB_status->setRange(0, goodsCount + 1);
    progress->Bcancel->setEnabled(true);
    progress->show();
    // One goods item at a time, each chart written to the file at once: memory stays flat however many goods.
    QSqlQuery goods(ShopContext::db());
    goods.setForwardOnly(true);
    bool stopped = false;
    int done = 0;
    const QString range = rangeText(DE_Begin, DE_End) + QStringLiteral(" ");
    // Counts one key's months straight from the database and not through m_list, so the window's
    // grid keeps its result meanwhile. The range is m_last, that of the last run. false means the
    // query failed, after its message was shown.
    const auto chartFor = [&](const SalesStats::GoodsKey& key) {
        const SalesStats::Statement s = SalesStats::monthlySales(m_last, key);
        QString error;
        QSqlQuery q = Db::query(ShopContext::db(), s.sql, s.values, &error);
        if (!error.isEmpty()) {
            Msg::error(error);
            return false;
        }
        QStringList labels;
        QList<QVariant> values;
        // The page has no grid footer to read, so the total is added up here from the column the
        // footer sums.
        ExactSum total;
        while (q.next()) {
            labels << q.value(QStringLiteral("TempMonthId")).toString();
            values << q.value(QStringLiteral("totoalMoney"));
            total.add(q.value(QStringLiteral("totoalMoney1")).toDouble());
        }
        // A chart of its own for each page, gone with everything it drew once the page is written: the window's
        // chart would keep the drawings of every goods item, freed only after the export.
        StatChart page;
        page.setPie(DBChart1->isPie());
        page.resize(DBChart1->size());
        page.setData(labels, values);
        page.setTitle(range + key.goodsName + key.size + QStringLiteral("销售统计图 (总计：") + total.text()
            + QStringLiteral("元)"));
        doc.addChart(&page);
        return true;
    };
    bool failed = !goods.exec(QStringLiteral("select GoodsNo, GoodsName, StrDef1 from S_GoodsLib order by GoodsNo, "
                                             "GoodsLibId"));
    while (!failed && goods.next()) {
        failed = !chartFor({goods.value(0).toString(), goods.value(1).toString(), goods.value(2).toString()});
        progress->PB_status->setValue(++done);
        progress->STprompt->setText(QStringLiteral("%1/%2").arg(done).arg(goodsCount + 1));
        QCoreApplication::processEvents();
        // The pointer is tested first, since the events just handled may have destroyed the
        // dialog; a vanished dialog counts as cancelled.
        if (!progress || progress->getIsCancel()) {
            stopped = true;
            break;
        }
    }
    // An empty key sets no goods filter, so this last chart covers all goods.
    if (!stopped && !failed)
        failed = !chartFor({});
    if (progress)
        progress->close();
    // The boxes stay empty: the window shows all goods again.
    setGoods({}, {}, {});
    statClick();
    if (stopped || failed) {
        // The document is finished in this case too, but after a cancel or failure the file is
        // neither checked nor opened.
        doc.finish();
        return false;
    }
    return finishPdf(doc, file);
}

TFStatPayoutMonth::TFStatPayoutMonth(QWidget* owner)
    : FormBase(owner)
    , m_list(this, QStringLiteral("stat_payoutmonth"), "DBGE_list")
{
    setObjectName(QStringLiteral("TFStatPayoutMonth"));
    setWindowTitle(QStringLiteral("月份支出统计"));
    FStatPayoutMonth = this;
    resize(860, 640);
    DE_Begin = dateBox(this, "DE_Begin");
    DE_End = dateBox(this, "DE_End");
    edtPayoutName = new QLineEdit(this);
    edtPayoutName->setObjectName(QStringLiteral("edtPayoutName"));
    // Room for an item's name of eight characters, whatever the buttons beside it take.
    edtPayoutName->setMinimumWidth(edtPayoutName->fontMetrics().horizontalAdvance(QString(8, QChar(0x5B57))) + 16);
    auto* stat = button(this, "btnStat", QStringLiteral("统计(&S)"));
    connect(edtPayoutName, &QLineEdit::returnPressed, this, [this] { statClick(); });
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("支出日期"), this));
    top->addWidget(DE_Begin);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(DE_End);
    top->addWidget(new QLabel(QStringLiteral("支出项目"), this));
    top->addWidget(edtPayoutName);
    top->addWidget(stat);
    top->addLayout(rangeButtons(this,
        {QStringLiteral("今年"), QStringLiteral("本月"), QStringLiteral("上月"), QStringLiteral("去年")},
        [this](const QString& caption) { rangeClick(caption); }));
    top->addStretch();
    // The expenses come in the same column names as the sales, which lets both windows share the
    // month helpers.
    monthColumns(m_list, QStringLiteral("支出金额"), QStringLiteral("支出次数"));
    DataGrid* g = m_list.grid();
    connect(g, &DataGrid::rowDoubleClicked, this, [this] { detailClick(); });
    auto* gridMenu = new QMenu(this);
    QAction* detail = gridMenu->addAction(QStringLiteral("查看明细"), this, &TFStatPayoutMonth::detailClick);
    detail->setObjectName(QStringLiteral("N_Detail"));
    g->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(g->view(), &QWidget::customContextMenuRequested, this, [this, detail, gridMenu, g](const QPoint& at) {
        detail->setEnabled(model()->rowCount() > 0);
        gridMenu->popup(g->view()->viewport()->mapToGlobal(at));
    });
    lblCount = new QLabel(QStringLiteral("记录数："), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    rbBar = radio(this, "rbBar", QStringLiteral("柱状图"));
    rbBar->setChecked(true);
    rbPie = radio(this, "rbPie", QStringLiteral("饼形图"));
    DBChart1 = new StatChart(this);
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    connect(rbPie, &QRadioButton::toggled, DBChart1, &StatChart::setPie);
    auto* detailButton = button(this, "BB_edit", QStringLiteral("查看明细(&V)"));
    auto* printButton = button(this, "BB_Print", QStringLiteral("打印(&P)"));
    auto* closeButton = button(this, "BB_exit", QStringLiteral("关闭(&X)"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addWidget(rbBar);
    bottom->addWidget(rbPie);
    bottom->addStretch();
    for (QPushButton* b : {detailButton, printButton, closeButton})
        bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(g, 1);
    layout->addLayout(bottom);
    layout->addWidget(DBChart1, 2);
    connect(stat, &QPushButton::clicked, this, &TFStatPayoutMonth::statClick);
    connect(detailButton, &QPushButton::clicked, this, &TFStatPayoutMonth::detailClick);
    connect(printButton, &QPushButton::clicked, this, &TFStatPayoutMonth::printClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Comes last because it counts at once and needs the widgets built above.
    rangeClick(QStringLiteral("今年"));
}

TFStatPayoutMonth::~TFStatPayoutMonth()
{
    if (FStatPayoutMonth == this)
        FStatPayoutMonth = nullptr;
}

void TFStatPayoutMonth::rangeClick(const QString& caption)
{
    if (fillRange(DE_Begin, DE_End, caption))
        statClick();
}

bool TFStatPayoutMonth::statClick()
{
    // As with the sales, no day may be open; the run is refused and m_last stays with the figures
    // shown.
    for (CheckedDateEdit* d : {DE_Begin, DE_End}) {
        if (!d->isChecked()) {
            Msg::warning(QStringLiteral("请选择支出日期。"));
            d->setFocus();
            return false;
        }
    }
    m_last = {dayOf(DE_Begin), dayOf(DE_End)};
    // Kept for detailClick, so the list it opens is filtered by the item that was counted.
    m_lastName = edtPayoutName->text().trimmed();
    // Can be built before the run, unlike the sales title, since it holds no total. Copying it
    // keeps the title with its own run.
    const QString title = rangeText(DE_Begin, DE_End) + m_lastName + QStringLiteral("月份支出统计图");
    m_list.run(SalesStats::monthlyExpenses(m_last, m_lastName), QStringLiteral("TempMonthId"), [this, title](bool) {
        hideHelpers(m_list);
        lblCount->setText(QStringLiteral("记录数：%1").arg(model()->rowCount()));
        chartOf(m_list, DBChart1);
        DBChart1->setTitle(title);
    });
    return true;
}

void TFStatPayoutMonth::detailClick()
{
    const int row = grid()->currentRow();
    if (row < 0 || row >= model()->rowCount())
        return;
    // Cut to the run's range, as the row's figures are.
    const auto days = monthDays(model()->value(row, QStringLiteral("TempMonthId")).toString(), m_last);
    auto* list = new TFManPayoutList(nullptr);
    list->setWindowTitle(QStringLiteral("查看支出明细"));
    list->showRange(days.first, days.second, m_lastName);
    if (list->ShowModal() == mrOk)
        statClick();
}

void TFStatPayoutMonth::printClick()
{
    grid()->printPreview(QStringLiteral("    ") + rangeText(DE_Begin, DE_End) + QStringLiteral("月份支出统计"));
}
