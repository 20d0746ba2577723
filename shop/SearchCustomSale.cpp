/*
 * Shows one customer's sale lines in a grid and the same range as a money-over-time chart. The
 * constructor builds both views empty, and setCustomId then fills them with two separate
 * statements made from the same customer and range. The grid pages through its model, while the
 * chart rows are read in full to find the limits of the axes. Where charts cannot be drawn, a
 * label with the reason takes the chart's place and m_chart stays null, so chart code has to test
 * it first.
 */
#include "shop/SearchCustomSale.h"

#include "platform/ColumnFit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ChartModule.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/SalesStats.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QPointer<TFSearchCustomSale> FSearchCustomSale;

TFSearchCustomSale::TFSearchCustomSale(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSearchCustomSale"));
    setWindowTitle(QStringLiteral("客户销售明细查询"));
    FSearchCustomSale = this;
    resize(980, 680);
    QString chartError;
    if (ChartModule::Charts* charts = ChartModule::charts(&chartError)) {
        m_chart = charts->makeTimeLineView(this, QStringLiteral("销售金额示意图"), QStringLiteral("销售金额"));
        DBChart1 = m_chart->widget();
    } else {
        // DBChart1 is a widget in both cases, so the naming, the minimum height and the layout
        // below need no case of their own.
        DBChart1 = new QLabel(chartError, this);
    }
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    DBChart1->setMinimumHeight(220);

    m_model = new PagedQueryModel(this);
    const QList<QPair<const char*, const char*>> titles
        = {{"SaleDate", "销售日期"}, {"CustomShow", "客户名称"}, {"GoodsName", "产品名称"}, {"StrDef1", "规格型号"},
            {"SaleSlaveAmount", "销售数量"}, {"SaleSlavePrice", "销售价格"}, {"SaleSlaveMoney", "销售金额"},
            {"HowSend", "送货方式"}, {"HowPay", "付款方式"}, {"SendDate", "收款日期"}};
    for (const auto& t : titles)
        m_model->setTitle(QString::fromLatin1(t.first), QString::fromUtf8(t.second));
    m_model->setFormat(QStringLiteral("SaleSlaveAmount"), PagedQueryModel::Format::Number, 2);
    for (const char* f : {"SaleSlavePrice", "SaleSlaveMoney"})
        m_model->setFormat(QString::fromLatin1(f), PagedQueryModel::Format::Money);
    m_model->setFormat(QStringLiteral("SaleDate"), PagedQueryModel::Format::DateTime);
    m_model->setFormat(QStringLiteral("SendDate"), PagedQueryModel::Format::DateTime);
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    DBGE_List->setFooterRowCount(1);
    DBGE_List->setFooter(QStringLiteral("GoodsName"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    DBGE_List->setFooter(QStringLiteral("SaleSlaveAmount"), DataGrid::FooterKind::Sum);
    DBGE_List->setFooter(QStringLiteral("SaleSlaveMoney"), DataGrid::FooterKind::Sum);
    // Lines of sales not fully paid in red.
    DBGE_List->setCellLook([this](int row, int, bool) {
        DataGrid::CellLook look;
        // The colour comes from a column that setCustomId hides; the model still delivers its
        // value.
        if (m_model->value(row, QStringLiteral("unpaid")).toInt() == 1)
            look.foreground = Qt::red;
        return look;
    });
    lblCount = new QLabel(QStringLiteral("记录数：0"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* closeButton = ShopWidgets::button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addStretch();
    bottom->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBChart1, 1);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(bottom);
}

TFSearchCustomSale::~TFSearchCustomSale()
{
    // A form opened later may have taken over the global pointer, and that one must not be cleared
    // by the older form's end.
    if (FSearchCustomSale == this)
        FSearchCustomSale = nullptr;
}

void TFSearchCustomSale::setCustomId(const QString& sCustomId, const QString& sBegin, const QString& sEnd)
{
    // An empty id becomes a null value and not the number 0, which is how the sales without
    // customer are asked for.
    const QVariant id = sCustomId.trimmed().isEmpty() ? QVariant() : QVariant(sCustomId.toInt());
    const SalesStats::Range range {DbDates::parse(sBegin).date(), DbDates::parse(sEnd).date()};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SalesStats::Statement lines = SalesStats::customerLines(id, range);
    // The order has to be in place before setQuery reads the first rows.
    m_model->setDefaultOrder(SalesStats::customerLinesOrder());
    if (!m_model->setQuery(ShopContext::db(), lines.sql, lines.values, QStringLiteral("SaleSlaveID")))
        Msg::error(m_model->lastError());
    // Key and mark have to be in the query, for the model and for the red lines, but are not meant
    // for the user.
    for (const char* f : {"SaleSlaveID", "unpaid"})
        DBGE_List->setColumnHidden(QString::fromLatin1(f), true);
    ColumnFit::fitOnce(DBGE_List);
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));

    // One point per sale time; the axes span the data, so that returns below 0 show too.
    const SalesStats::Statement points = SalesStats::customerChart(id, range);
    QString error;
    QSqlQuery q = Db::query(ShopContext::db(), points.sql, points.values, &error);
    QList<QPointF> data;
    double low = 0;
    double high = 0;
    QDateTime first;
    QDateTime last;
    while (q.next()) {
        const QDateTime when = DbDates::fromValue(q.value(0));
        const double money = q.value(1).toDouble();
        // The first row seeds both limits. Starting from 0 would be wrong for rows of -300 and
        // -100, whose highest value is -100.
        if (data.isEmpty()) {
            low = high = money;
            first = when;
        }
        low = std::min(low, money);
        high = std::max(high, money);
        // First and last are taken from the row order, so the chart statement has to deliver its
        // rows by ascending time.
        last = when;
        data << QPointF(when.toMSecsSinceEpoch(), money);
    }
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        Msg::error(error);
    if (!m_chart)
        return;
    // Without points the axes still need a span: the asked range, with today for a missing bound,
    // and 0 to 1 for the money.
    if (data.isEmpty()) {
        m_chart->setPoints(data, QDateTime(range.begin.isValid() ? range.begin : QDate::currentDate(), QTime(0, 0)),
            QDateTime(range.end.isValid() ? range.end : QDate::currentDate(), QTime(23, 59, 59)), 0, 1);
        return;
    }
    // A single sale time would give a time axis of no width, so it gets 12 hours on each side:
    // 10:00 is drawn between 22:00 of the day before and 22:00.
    if (first == last) {
        first = first.addSecs(-43200);
        last = last.addSecs(43200);
    }
    // The margin is 5% of the spread, or of the value itself when all are equal, but then at least
    // 1. Values 100 and 300 give 10 and an axis from 0 to 310; -50 and 150 give 10 and an axis
    // from -60 to 160.
    const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(high) * 0.05);
    m_chart->setPoints(data, first, last, std::min(0.0, low - (low < 0 ? margin : 0)), high + margin);
}
