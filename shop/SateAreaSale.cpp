/*
 * Shows sales totals by province on the left and the cities of the current province on the right,
 * for one span of dates. statClick takes the dates and runs the province query; when that is done,
 * its callback selects the first province and calls showCities, which runs the city query. Later
 * moves between provinces go straight to showCities. m_running holds back row changes raised while
 * the provinces are being filled, so they start no city queries of their own.
 */
#include "shop/SateAreaSale.h"

#include "platform/ColumnFit.h"
#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ShopWidgets.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFSateAreaSale> FSateAreaSale;

using namespace ShopWidgets;

namespace {

// Serves both lists, which differ only in the name column, its title and the footer text. Both
// queries must therefore return the count and money columns under the same names.
void placeColumns(StatList& list, const QString& field, const QString& title, const QString& total)
{
    PagedQueryModel* m = list.model();
    m->setRowNumberColumn(QStringLiteral("序号"));
    m->setTitle(field, title);
    m->setTitle(QStringLiteral("CustomCount"), QStringLiteral("成交客户数"));
    m->setTitle(QStringLiteral("saleCount"), QStringLiteral("销售次数"));
    m->setTitle(QStringLiteral("thesaleMoney"), QStringLiteral("成交金额"));
    m->setFormat(QStringLiteral("thesaleMoney"), PagedQueryModel::Format::Money);
    DataGrid* g = list.grid();
    g->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setFooterRowCount(1);
    g->setFooter(field, DataGrid::FooterKind::Text, total);
    g->setFooter(QStringLiteral("CustomCount"), DataGrid::FooterKind::Sum, {}, 0);
    g->setFooter(QStringLiteral("saleCount"), DataGrid::FooterKind::Sum, {}, 0);
    g->setFooter(QStringLiteral("thesaleMoney"), DataGrid::FooterKind::Sum);
}

// Each column is looked up first because a result need not hold both keys. The keys are only
// hidden, as showCities reads provinceKey from the model; the callbacks call this once the query
// has run and its columns can be found.
void hideKeys(StatList& list)
{
    for (const char* f : {"provinceKey", "cityKey"})
        if (list.grid()->columnOf(QString::fromLatin1(f)) >= 0)
            list.grid()->setColumnHidden(QString::fromLatin1(f), true);
}

} // namespace

TFSateAreaSale::TFSateAreaSale(QWidget* owner)
    : FormBase(owner)
    , m_provinces(this, QStringLiteral("stat_province"), "DBGE_List")
    , m_cities(this, QStringLiteral("stat_city"), "DBGridEh1")
{
    setObjectName(QStringLiteral("TFSateAreaSale"));
    setWindowTitle(QStringLiteral("省份销售统计"));
    FSateAreaSale = this;
    resize(980, 600);
    DE_Begin = dateBox(this, "DE_Begin");
    DE_End = dateBox(this, "DE_End");
    auto* stat = button(this, "btnStat", QStringLiteral("统计(&S)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("统计日期自"), this));
    top->addWidget(DE_Begin);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(DE_End);
    top->addWidget(stat);
    top->addLayout(rangeButtons(this,
        {QStringLiteral("上月"), QStringLiteral("本月"), QStringLiteral("本周"), QStringLiteral("去年"),
            QStringLiteral("今年")},
        [this](const QString& caption) { rangeClick(caption); }));
    top->addStretch();
    top->addWidget(closeButton);
    placeColumns(m_provinces, QStringLiteral("province"), QStringLiteral("省份"), QStringLiteral("总计"));
    placeColumns(m_cities, QStringLiteral("city"), QStringLiteral("城市"), QStringLiteral("总计"));
    lblProvince = new QLabel(QStringLiteral("省份"), this);
    lblProvince->setObjectName(QStringLiteral("lblProvince"));
    lblProvince->setStyleSheet(QStringLiteral("font-weight: bold"));
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(lblProvince);
    rightLayout->addWidget(m_cities.grid(), 1);
    auto* split = new QSplitter(this);
    split->addWidget(m_provinces.grid());
    split->addWidget(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    for (DataGrid* g : {m_provinces.grid(), m_cities.grid()}) {
        auto* find = new QShortcut(QKeySequence::Find, g);
        // Limits the shortcut to the grid that has the focus. With the window-wide default the two
        // equal key sequences would be ambiguous, and neither would raise activated.
        find->setContext(Qt::WidgetWithChildrenShortcut);
        connect(find, &QShortcut::activated, g, [g] { g->setFindBoxVisible(true); });
    }
    // The cities follow the current province, by mouse or keyboard.
    connect(m_provinces.grid(), &DataGrid::currentRowChanged, this, [this](int row) {
        if (!m_running)
            showCities(row);
    });
    connect(stat, &QPushButton::clicked, this, &TFSateAreaSale::statClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

TFSateAreaSale::~TFSateAreaSale()
{
    if (FSateAreaSale == this)
        FSateAreaSale = nullptr;
}

// The boxes are filled before statClick reads them, so a click on the button for this month shows
// its figures at once. When fillRange returns false, the current figures stay.
void TFSateAreaSale::rangeClick(const QString& caption)
{
    if (fillRange(DE_Begin, DE_End, caption))
        statClick();
}

bool TFSateAreaSale::statClick()
{
    // Keeps the dates of this run. Moving to another province later uses them again, even if the
    // boxes have been changed in the meantime, so both lists cover the same days.
    m_last = {dayOf(DE_Begin), dayOf(DE_End)};
    // The cities follow once the provinces are in; the current row the filling makes is no click of the user's.
    m_running = true;
    // Highest amount first; provinceKey settles ties, so two provinces with equal amounts keep the
    // same order from run to run.
    m_provinces.run(SalesStats::provinces(m_last), QStringLiteral("thesaleMoney DESC, provinceKey"), [this](bool) {
        hideKeys(m_provinces);
        ColumnFit::fitOnce(provinceGrid());
        ColumnFit::widenToContents(provinceGrid());
        m_running = false;
        if (provinceModel()->rowCount() > 0)
            provinceGrid()->setCurrentRow(0);
        // Called directly because an empty result has no row to select: -1 then clears the cities
        // of the previous run.
        showCities(provinceModel()->rowCount() > 0 ? 0 : -1);
    });
    return true;
}

// Puts the province and the dates in the label and runs the city query for them. An empty range
// text becomes the caption for all dates, so the brackets are never empty.
void TFSateAreaSale::showCities(int provinceRow)
{
    QString days = rangeText(m_last.begin, m_last.end);
    if (days.isEmpty())
        days = QStringLiteral("全部日期");
    // Covers both the -1 for no province and a row beyond the current result.
    if (provinceRow < 0 || provinceRow >= provinceModel()->rowCount()) {
        // No province: no cities either, never the figures of other dates.
        lblProvince->setText(QStringLiteral("省份（%1）").arg(days));
        m_cities.clear();
        return;
    }
    lblProvince->setText(QStringLiteral("%1（%2）")
                             .arg(provinceModel()->value(provinceRow, QStringLiteral("province")).toString(), days));
    // Selects by provinceKey, not by the name shown in the label, and uses m_last rather than the
    // date boxes.
    m_cities.run(
        SalesStats::cities(provinceModel()->value(provinceRow, QStringLiteral("provinceKey")).toString(), m_last),
        QStringLiteral("thesaleMoney DESC, cityKey"), [this](bool) {
            hideKeys(m_cities);
            // Each province's cities whole: fitted once, widened where another province's figures need it.
            ColumnFit::fitOnce(cityGrid());
            ColumnFit::widenToContents(cityGrid());
        });
}
