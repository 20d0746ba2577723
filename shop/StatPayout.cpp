/*
 * Builds the expense statistics window and runs its counts. statClick stores the days in m_last
 * and starts the count on m_list; when it answers, the record count and the chart are taken from
 * the same filled list as the grid. detailClick opens the expenses behind the current row for
 * m_last and counts again if that dialog ends with mrOk.
 */
#include "shop/StatPayout.h"

#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ManPayoutList.h"
#include "shop/ShopWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFStatPayout> FStatPayout;

using namespace ShopWidgets;

TFStatPayout::TFStatPayout(QWidget* owner)
    : FormBase(owner)
    , m_list(this, QStringLiteral("stat_payout"), "DBGE_list")
{
    setObjectName(QStringLiteral("TFStatPayout"));
    setWindowTitle(QStringLiteral("支出项目统计"));
    // detailClick looks the item up by this key, so the column is hidden but must stay in the
    // query.
    m_list.setHiddenColumns({QStringLiteral("payoutKey")});
    FStatPayout = this;
    resize(900, 640);
    DE_Begin = dateBox(this, "DE_Begin");
    DE_End = dateBox(this, "DE_End");
    auto* stat = button(this, "btnStat", QStringLiteral("统计(&S)"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("支出日期"), this));
    top->addWidget(DE_Begin);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(DE_End);
    top->addWidget(stat);
    top->addLayout(rangeButtons(this, {QStringLiteral("今年"), QStringLiteral("本月"), QStringLiteral("上月")},
        [this](const QString& caption) { rangeClick(caption); }));
    top->addStretch();

    PagedQueryModel* m = m_list.model();
    m->setTitle(QStringLiteral("payoutname"), QStringLiteral("支出项目"));
    m->setTitle(QStringLiteral("totalMoney"), QStringLiteral("支出金额"));
    m->setTitle(QStringLiteral("countPay"), QStringLiteral("支出次数"));
    m->setFormat(QStringLiteral("totalMoney"), PagedQueryModel::Format::Money);
    DataGrid* g = m_list.grid();
    g->setFooterRowCount(1);
    g->setFooter(QStringLiteral("payoutname"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    g->setFooter(QStringLiteral("totalMoney"), DataGrid::FooterKind::Sum);
    connect(g, &DataGrid::rowDoubleClicked, this, [this] { detailClick(); });
    m_menu = new QMenu(this);
    QAction* detail = m_menu->addAction(QStringLiteral("查看明细"), this, &TFStatPayout::detailClick);
    detail->setObjectName(QStringLiteral("N_Detail"));
    g->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area Qt gives the position in the viewport's coordinates, hence the mapping
    // through viewport(). The entry is enabled anew at each opening, as the row count can change
    // with a run.
    connect(g->view(), &QWidget::customContextMenuRequested, this, [this, detail, g](const QPoint& at) {
        detail->setEnabled(model()->rowCount() > 0);
        m_menu->popup(g->view()->viewport()->mapToGlobal(at));
    });

    lblCount = new QLabel(QStringLiteral("记录数："), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    rbBar = new QRadioButton(QStringLiteral("柱状图"), this);
    rbBar->setObjectName(QStringLiteral("rbBar"));
    rbBar->setChecked(true);
    rbPie = new QRadioButton(QStringLiteral("饼形图"), this);
    rbPie->setObjectName(QStringLiteral("rbPie"));
    DBChart1 = new StatChart(this);
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    // One connection serves both choices: the two buttons share a parent and so exclude each
    // other, and choosing the bar unchecks rbPie, which signals toggled(false) and turns the pie
    // off.
    connect(rbPie, &QRadioButton::toggled, DBChart1, &StatChart::setPie);
    auto* detailButton = button(this, "BB_edit", QStringLiteral("查看明细(&V)"));
    auto* printButton = button(this, "BB_Print", QStringLiteral("打印(&P)"));
    auto* closeButton = button(this, "BB_exit", QStringLiteral("关闭(&X)"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addStretch();
    bottom->addWidget(rbBar);
    bottom->addWidget(rbPie);
    for (QPushButton* b : {detailButton, printButton, closeButton})
        bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(g, 1);
    layout->addLayout(bottom);
    layout->addWidget(DBChart1, 1);

    connect(stat, &QPushButton::clicked, this, &TFStatPayout::statClick);
    connect(detailButton, &QPushButton::clicked, this, &TFStatPayout::detailClick);
    connect(printButton, &QPushButton::clicked, this, &TFStatPayout::printClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Opens on every expense ever recorded.
    statClick();
}

TFStatPayout::~TFStatPayout()
{
    // Leaves the global alone if a window built later has taken it over.
    if (FStatPayout == this)
        FStatPayout = nullptr;
}

void TFStatPayout::rangeClick(const QString& caption)
{
    if (fillRange(DE_Begin, DE_End, caption))
        statClick();
}

bool TFStatPayout::statClick()
{
    m_last = {dayOf(DE_Begin), dayOf(DE_End)};
    // Built at the start and copied into the callback, so the chart is titled with the days of its
    // own run even if the boxes change meanwhile.
    const QString title = rangeText(DE_Begin, DE_End) + QStringLiteral("支出项目统计");
    // The key breaks ties: two items of 100.00 each keep the same order from run to run. The count
    // label and the chart read the filled list, so they wait for the callback.
    m_list.run(SalesStats::expenseItems(m_last), QStringLiteral("totalMoney DESC, payoutKey"), [this, title](bool) {
        lblCount->setText(QStringLiteral("记录数：%1").arg(model()->rowCount()));
        DBChart1->setData(m_list, QStringLiteral("payoutname"), QStringLiteral("totalMoney"));
        DBChart1->setTitle(title);
    });
    return true;
}

void TFStatPayout::detailClick()
{
    const int row = grid()->currentRow();
    // Nothing opens without a current row, as in an empty grid.
    if (row < 0 || row >= model()->rowCount())
        return;
    auto* list = new TFManPayoutList(nullptr);
    list->setWindowTitle(QStringLiteral("查看支出明细"));
    list->showItem(m_last.begin, m_last.end, model()->value(row, QStringLiteral("payoutKey")).toString());
    // mrOk leads to a new count, which reads the days from the boxes again and so replaces m_last.
    if (list->ShowModal() == mrOk)
        statClick();
}

void TFStatPayout::printClick()
{
    grid()->printPreview(QStringLiteral("    ") + rangeText(DE_Begin, DE_End) + QStringLiteral("支出项目统计"));
}
